// What one run of orb mcp does, decided before anything is written: the streams to copy in one massive
// transfer, and around them, for a local target, the folders to make and the symbolic links to make;
// with what is skipped (special files, existing targets with --no-clobber) and what cannot be read, each
// with its reason, so nothing is dropped silently.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "OrbUtils/KorOrbUrl.h"
#include "platform/KorArk/KorArkArray.h"
#include "platform/sysbase0/KorResult.h"
#include "tools/orb/OrbTree.h"

namespace orb::lib {

struct McpOptions {
  bool follow = false;     // -L: copy what symbolic links name
  bool noClobber = false;  // -n: leave existing targets alone
  bool preserve = false;   // -p: the sources' times and permission bits (stat kept in the plan)
  bool sizes = false;      // the sources' sizes are wanted (a progress total)
};

// What a plan keeps of a source's stat: its size, and for -p its permission bits and times.
using McpInfo = TreeInfo;

// One stream to copy. Its URLs travel beside it (McpSink::Item, McpPlan::sources and targets). A list
// item keeps the words the error lines show (as written); a tree item keeps only the path below the
// source folder, and the words shown (the typed folders joined with it) are made for an error line
// alone (McpTree).
struct McpItem {
  std::string source, target;  // list: the words as written; tree: `source` is the path below, `target` empty
  McpInfo info;                // the source's when known
  bool haveInfo = false;
  bool inTree = false;
};

// The words a tree copy was given, to show its items' names.
struct McpTree {
  std::string fromWord, toWord;  // the folders as typed
  std::string Source(const McpItem& item) const;
  std::string Target(const McpItem& item) const;
};

struct McpFolder {
  std::string target;      // as shown
  std::string targetPath;  // native path
  McpInfo info;            // the source folder's
};

struct McpLink {
  std::string source, target;  // as shown
  std::string targetPath;      // native path of the link to make
  std::string linkTarget;      // what the link says
};

struct McpNote {
  std::string what;      // as shown
  std::string reason;    // plain words
  HRESULT code = S_OK;   // for failures: the code; S_OK for a skipped entry
};

// Receives a plan as the planner makes it, in order: a folder before what it holds (the target folder
// itself first), each link and item after its folder.
class McpSink {
 public:
  virtual ~McpSink() = default;
  // The words of the items of a tree copy; called before its first item.
  virtual void Tree(const McpTree& tree) = 0;
  virtual void Folder(McpFolder folder) = 0;
  virtual void Link(McpLink link) = 0;
  virtual void Item(McpItem item, KorOrbUrl source, KorOrbUrl target) = 0;
  virtual void Skipped(McpNote note) = 0;
  virtual void Failed(McpNote note) = 0;  // an entry that could not be read
};

// A whole plan, kept.
struct McpPlan final : McpSink {
  McpTree tree;
  std::vector<McpFolder> folders;  // parents first
  std::vector<McpLink> links;
  std::vector<McpItem> items;
  KorArkArray<KorOrbUrl> sources, targets;  // the URLs of items[i]: sources[i] and targets[i]
  std::vector<McpNote> skipped;
  std::vector<McpNote> failed;  // entries that could not be read
  std::uint64_t bytes = 0;       // sizes of the items, 0 when unknown

  std::string ShownSource(std::size_t i) const { return tree.Source(items[i]); }
  std::string ShownTarget(std::size_t i) const { return tree.Target(items[i]); }

  void Tree(const McpTree& words) override { tree = words; }
  void Folder(McpFolder folder) override { folders.push_back(std::move(folder)); }
  void Link(McpLink link) override { links.push_back(std::move(link)); }
  void Item(McpItem item, KorOrbUrl source, KorOrbUrl target) override {
    if (item.haveInfo) bytes += static_cast<std::uint64_t>(item.info.size);
    items.push_back(std::move(item));
    sources.Append(std::move(source));
    targets.Append(std::move(target));
  }
  void Skipped(McpNote note) override { skipped.push_back(std::move(note)); }
  void Failed(McpNote note) override { failed.push_back(std::move(note)); }
  // Room for `count` more items.
  void ReserveItems(std::size_t count) {
    const std::size_t total = items.size() + count;
    items.reserve(total);
    sources.Reserve(static_cast<int>(total));
    targets.Reserve(static_cast<int>(total));
  }
};

// The plan of the tree `from` (a local folder, path or local-file URL, or an object-store folder
// "s3://BUCKET/DIR/", listed through the S3 site) into `to` (a path or any URL), handed to `sink` while
// the tree is walked. False with a one-line `error`, the code in `code` and in `failedOperand` the
// operand at fault when `from` is not a readable folder or `to` cannot take a tree (nothing was handed
// to `sink` then); every other problem is a note of the plan.
bool PlanFolders(const std::string& from, const std::string& to, const McpOptions& options, McpSink& sink,
                 std::string& error, HRESULT& code, std::string& failedOperand);

// The plan of the pairs of the list file `file` ("-": standard input), one "SRC DST" per line (a tab
// separates them when the line holds one, else the first spaces; empty lines and lines starting with '#'
// are skipped). False with a one-line `error` for a list that cannot be read or a line without a target.
// A source's stat is read for -p, and for a progress total when `options.sizes`.
bool PlanList(const std::string& file, const McpOptions& options, McpSink& sink, std::string& error);

}  // namespace orb::lib
