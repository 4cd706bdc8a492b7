/*
 * Copies streams by resolving both locations to URLs, source first, and passing them to the facade
 * as two one-element arrays without a transaction. The batch form repeats that single copy per
 * item and gathers the outcomes in a report.
 */
#include "OrbStreamConsumer/OrbCopy.h"

#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "OrbStreamConsumer/OrbCalls.h"
#include "OrbUtils/KorOrbUrl.h"
#include "platform/KorArk/KorArkArray.h"

namespace orb {

Result<void> Copy(const Location& source, const Location& target) {
  Result<KorOrbUrl> from = source.ToUrl();
  if (!from) return from.error();
  Result<KorOrbUrl> to = target.ToUrl();
  if (!to) return to.error();
  const KorArkArray<KorOrbUrl> sources{*from};
  const KorArkArray<KorOrbUrl> targets{*to};
  return calls::Check(source.text() + " -> " + target.text(),
                      [&] { return KorOrbUrlAndStreamManager().CopyUrlsToUrls(sources, targets, nullptr); });
}

CopyReport CopyMany(std::span<const CopyItem> items, const CopyOptions& options) {
  CopyReport report;
  CopyProgress progress;
  progress.total = items.size();
  for (std::size_t i = 0; i < items.size(); ++i) {
    Result<void> copied = Copy(items[i].source, items[i].target);
    ++report.attempted;
    if (copied) {
      ++report.copied;
    } else {
      report.failures.push_back({i, copied.error()});
    }
    progress.done = report.attempted;
    progress.failed = report.failures.size();
    progress.index = i;
    // Points into the failures vector, so it holds only during the callback: a later push_back may
    // move the elements.
    progress.error = copied ? nullptr : &report.failures.back().error;
    if (options.progress) options.progress(progress);
    // Tested after the callback, so the failing item is reported too. If the second of three items
    // fails, attempted is 2 and copied is 1.
    if (!copied && options.stopOnError) break;
  }
  return report;
}

}  // namespace orb
