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
};

// What a plan keeps of a source's stat: its size, and for -p its permission bits and times.
using McpInfo = TreeInfo;

// One stream to copy. `source` and `target` are the words the error lines show (as typed, or as the
// typed folder joined with the path below it).
// Its URLs are kept beside, in McpPlan::sources and McpPlan::targets, ready for a massive transfer.
struct McpItem {
  std::string source, target;
  std::string targetPath;   // the native path of a local target, else empty
  McpInfo info;             // the source's when known
  bool haveInfo = false;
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

struct McpPlan {
  std::vector<McpFolder> folders;  // parents first
  std::vector<McpLink> links;
  std::vector<McpItem> items;
  KorArkArray<KorOrbUrl> sources, targets;  // the URLs of items[i]: sources[i] and targets[i]
  std::vector<McpNote> skipped;
  std::vector<McpNote> failed;  // entries that could not be read
  std::uint64_t bytes = 0;       // sizes of the items, 0 when unknown
  std::string failedOperand;     // when PlanFolders fails because of DST_DIR: that operand (else empty)

  // Files one item to copy from `source` to `target`.
  void AddItem(McpItem item, KorOrbUrl source, KorOrbUrl target) {
    items.push_back(std::move(item));
    sources.Append(std::move(source));
    targets.Append(std::move(target));
  }
  // Room for `count` more items.
  void ReserveItems(std::size_t count) {
    const std::size_t total = items.size() + count;
    items.reserve(total);
    sources.Reserve(static_cast<int>(total));
    targets.Reserve(static_cast<int>(total));
  }
};

// The plan of the tree `from` (a local folder, path or local-file URL, or an object-store folder
// "s3://BUCKET/DIR/", listed through the S3 site) into `to` (a path or any URL).
// False with a one-line `error` and the code in `code` when `from` is not a readable folder; every other
// problem is a note of the plan.
bool PlanFolders(const std::string& from, const std::string& to, const McpOptions& options, McpPlan& plan,
                 std::string& error, HRESULT& code);

// The plan of the pairs of the list file `file` ("-": standard input), one "SRC DST" per line (a tab
// separates them when the line holds one, else the first spaces; empty lines and lines starting with '#'
// are skipped). False with a one-line `error` for a list that cannot be read or a line without a target.
bool PlanList(const std::string& file, const McpOptions& options, McpPlan& plan, std::string& error);

}  // namespace orb::lib
