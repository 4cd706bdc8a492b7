// Copies of streams: one source to one target, or many pairs with progress and one error per failed
// item.
//
//   if (orb::Result<void> r = orb::Copy("a.txt", "file:///backup/a.txt"); !r) report(r.error());
//
//   std::vector<orb::CopyItem> items = {{"a.txt", "out/a.txt"}, {"b.txt", "out/b.txt"}};
//   orb::CopyReport report = orb::CopyMany(items, {.progress = [](const orb::CopyProgress& p) {
//     std::printf("%zu/%zu\n", p.done, p.total);
//   }});
//   for (const orb::CopyFailure& f : report.failures) std::puts(f.error.ToString().c_str());
//
// A copy goes through the vault sites' massive copiers (KorOrbUrlAndStreamManager::CopyUrlsToUrls with
// the one pair), as `orb cp` does: a file site copies in the kernel and replaces the target whole, so a
// failed copy leaves the target as it was. CopyMany copies its items one after the other, to learn each
// one's outcome; for batches where one result for all is enough, the facade's CopyUrlsToUrls and
// DownloadUrls hand each vault site its whole share at once.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "OrbStreamConsumer/OrbError.h"
#include "OrbStreamConsumer/OrbLocation.h"
#include "OrbStreamConsumer/OrbResult.h"
#include "platform/sysbase0/KorOrbExport.h"

namespace orb {

// Copies the stream of `source` to `target`; a copy of a location onto itself succeeds at once.
KOR_ORB_API Result<void> Copy(const Location& source, const Location& target);

struct KOR_ORB_API CopyItem {
  Location source;
  Location target;
};

// Where a CopyMany stands, handed to the progress callback after each item.
struct KOR_ORB_API CopyProgress {
  std::size_t done = 0;          // items finished, failed ones included
  std::size_t failed = 0;        // items failed so far
  std::size_t total = 0;         // items asked for
  std::size_t index = 0;         // the item just finished (0-based position in the items)
  const Error* error = nullptr;  // its error, null when it was copied
};

struct KOR_ORB_API CopyOptions {
  // Called on the calling thread after each item.
  std::function<void(const CopyProgress&)> progress;
  // Stop after the first failed item (the items after it are not attempted).
  bool stopOnError = false;
};

struct KOR_ORB_API CopyFailure {
  std::size_t index = 0;  // position of the item in the items
  Error error;
};

struct KOR_ORB_API CopyReport {
  std::size_t copied = 0;             // items copied
  std::size_t attempted = 0;          // items tried (all of them unless stopOnError stopped early)
  std::vector<CopyFailure> failures;  // one per failed item, in item order
  bool ok() const { return failures.empty() && attempted == copied; }
};

// Copies each item's source to its target, in order (each as Copy does).
KOR_ORB_API CopyReport CopyMany(std::span<const CopyItem> items, const CopyOptions& options = {});

}  // namespace orb
