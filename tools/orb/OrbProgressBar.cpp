/*
 * Turns copy counts into a one-line text bar and keeps it redrawn while a copy runs. The
 * constructor starts a thread in Run, which draws, sleeps up to 200 ms and repeats until Stop;
 * each drawing joins the shared copy counters with the bar's own totals and passes plain numbers
 * to ProgressLine, which does the layout without touching any state. The totals are atomics that
 * Grow may raise meanwhile, while the stop flag is guarded by the mutex.
 */
#include "tools/orb/OrbProgressBar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "sites/KorOrbFileCopyProgress.h"

namespace orb::lib {

namespace {

// The width of the terminal on standard error, 80 when it cannot be read.
int TerminalWidth() {
  struct winsize size {};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace

std::string Bytes(double bytes) {
  char text[32];
  const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  // The limit of 4 keeps the index inside the table, so larger counts stay in TiB: 1536 gives "1.5
  // KiB".
  while (bytes >= 1024 && unit < 4) {
    bytes /= 1024;
    ++unit;
  }
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
  return text;
}

std::string ProgressLine(std::uint64_t doneItems, std::uint64_t items, double doneBytes, std::uint64_t bytes,
                         double seconds, int width, bool counting) {
  // The byte share is capped at 1 here; the item share is not, so callers must keep doneItems
  // within items, or the count of dashes below goes negative.
  const double fraction = bytes > 0 ? std::min(1.0, doneBytes / static_cast<double>(bytes))
                                    : (items > 0 ? static_cast<double>(doneItems) / static_cast<double>(items) : 1.0);
  const double rate = seconds > 0 ? doneBytes / seconds : 0;
  std::string eta = "--:--";
  if (rate > 0 && bytes > 0 && !counting) {
    const int left = static_cast<int>((static_cast<double>(bytes) - doneBytes) / rate);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", left / 60, left % 60);
    eta = text;
  }
  // The parts after the bar, most important first; each is kept only when it fits.
  const char* more = counting ? "+" : "";
  const std::string parts[] = {std::to_string(doneItems) + "/" + std::to_string(items) + more + " items",
                               Bytes(doneBytes) + "/" + Bytes(static_cast<double>(bytes)) + more, Bytes(rate) + "/s",
                               "ETA " + eta};
  constexpr int kMinBar = 10, kMaxBar = 40;
  std::string tail;
  for (const std::string& part : parts) {
    // A part that does not fit is passed over, and a shorter later one may still go in. At width
    // 40, "3/10 items" fits (24 < 40), "1.5 MiB/4.0 MiB" does not (41), "512.0 KiB/s" does (37)
    // and the ETA does not (48); the tail is 25 long and the bar gets 12.
    if (static_cast<int>(tail.size() + part.size()) + 2 + kMinBar + 2 < width) tail += "  " + part;
  }
  const int room = width - 1 - static_cast<int>(tail.size()) - 2;  // one column spare: no wrap
  const int bar = std::min(kMaxBar, room);
  if (bar < 1) return tail.substr(0, static_cast<std::size_t>(std::max(0, width - 1)));
  const int filled = static_cast<int>(fraction * bar);
  return "[" + std::string(static_cast<std::size_t>(filled), '#') +
         std::string(static_cast<std::size_t>(bar - filled), '-') + "]" + tail;
}

ProgressBar::ProgressBar(std::uint64_t items, std::uint64_t bytes)
    : items_(items), bytes_(bytes), start_(std::chrono::steady_clock::now()) {
  thread_ = std::thread([this] { Run(); });
}

void ProgressBar::Grow(std::uint64_t items, std::uint64_t bytes) {
  counting_.store(true, std::memory_order_relaxed);
  items_.fetch_add(items, std::memory_order_relaxed);
  bytes_.fetch_add(bytes, std::memory_order_relaxed);
}

ProgressBar::~ProgressBar() {
  Stop();
}

void ProgressBar::Stop() {
  {
    // The flag changes under the mutex so that Run cannot miss the wake-up between its test and
    // its sleep. The lock is released before the join, because Run needs it to leave its loop. The
    // last drawing comes after the join, so two threads never draw at once.
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
  }
  wake_.notify_all();
  thread_.join();
  Draw();
  std::fputc('\n', stderr);
}

void ProgressBar::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopped_) {
    lock.unlock();
    Draw();
    lock.lock();
    wake_.wait_for(lock, std::chrono::milliseconds(200), [this] { return stopped_; });
  }
}

void ProgressBar::Draw() {
  const KorOrbFileCopyProgress& progress = KorOrbFileCopyProgress::Get();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  // Loaded once, so that the cap and the total shown agree even when Grow runs in between.
  const std::uint64_t items = items_.load(std::memory_order_relaxed);
  const std::string line = ProgressLine(std::min(progress.ItemsDone(), items), items,
                                        static_cast<double>(progress.BytesDone()), bytes_.load(std::memory_order_relaxed),
                                        seconds, TerminalWidth(), counting_.load(std::memory_order_relaxed));
  std::fprintf(stderr, "\r%s\033[K", line.c_str());  // the rest of a longer earlier line is cleared
  std::fflush(stderr);
}

}  // namespace orb::lib
