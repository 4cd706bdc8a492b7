// The progress bar of the massive copies of orb: drawn on standard error (a terminal) from a thread of its
// own, five times a second, from the counts of KorOrbFileCopyProgress; it fits the terminal's width, read
// again at each drawing, so it follows resizes.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace orb::lib {

// "1.5 MiB": a byte count with a binary unit.
std::string Bytes(double bytes);

// The line of the bar for a terminal `width` columns wide (at least 1): the bar, then what fits of
// "items  bytes/total  rate  ETA"; never wider than `width`. While `counting` (the totals still grow),
// the totals end with "+" and no time left is shown.
std::string ProgressLine(std::uint64_t doneItems, std::uint64_t items, double doneBytes, std::uint64_t bytes,
                         double seconds, int width, bool counting = false);

class ProgressBar {
 public:
  // Starts drawing: `items` and `bytes` are the totals (bytes 0 when unknown), final unless Grow adds
  // to them.
  ProgressBar(std::uint64_t items, std::uint64_t bytes);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // The totals grow by `items` and `bytes` (a plan still being made); they are shown as counting
  // until Counted(). May run while the bar draws.
  void Grow(std::uint64_t items, std::uint64_t bytes);
  void Counted() { counting_.store(false, std::memory_order_relaxed); }

  // Draws the final state, ends the line and stops the thread. Idempotent.
  void Stop();

 private:
  void Run();
  void Draw();

  std::atomic<std::uint64_t> items_, bytes_;
  std::atomic<bool> counting_{false};
  const std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopped_ = false;
  std::thread thread_;
};

}  // namespace orb::lib
