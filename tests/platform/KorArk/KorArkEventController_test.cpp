/*
 * Checks event delivery from declared events of named sources to registered listeners. A listener
 * is called when the source has declared the value sent and that event is enabled; Send reports
 * whether those conditions held. The first test uses its own controller, while the second shares
 * the process-wide one between threads.
 */
#include "platform/KorArk/KorArkEventController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(KorArkEventControllerTest, OnlyDeclaredAndEnabledEventsReachListeners) {
  KorArkEventController controller;
  KorArkEventSource* source = controller.AddSource("ORB Async");
  ASSERT_NE(source, nullptr);
  // Adding a name again returns the existing source, so pointers handed out earlier keep referring
  // to the registered one.
  EXPECT_EQ(controller.AddSource("ORB Async"), source);
  EXPECT_EQ(controller.FindSource("ORB Async"), source);
  EXPECT_EQ(controller.FindSource("other"), nullptr);

  std::vector<std::string> received;
  std::uint64_t id =
      controller.AddListener([&](const KorArkEventSource& s, const KorArkEvent& e, const std::string& text) {
        received.push_back(s.GetName() + "/" + e.GetName() + "/" + std::to_string(e.GetValue()) + ":" + text);
      });

  KorArkEvent* trace = source->AddEvent("AsyncTrace", 1);
  ASSERT_NE(trace, nullptr);
  EXPECT_EQ(source->AddEvent("Renamed", 1), trace);  // same value: the declared event stays
  EXPECT_EQ(source->FindEvent("AsyncTrace"), trace);
  EXPECT_EQ(source->FindEvent(1), trace);

  struct Step {
    const char* name;
    bool enable;
    int value;
    bool delivered;
  };
  // The steps run in order on one event. Step three sends value 2 while value 1 is enabled, which
  // shows that enabling belongs to the event and not to the source.
  const Step steps[] = {
      {"declared but disabled", false, 1, false},
      {"enabled", true, 1, true},
      {"undeclared value", true, 2, false},
      {"disabled again", false, 1, false},
  };
  std::size_t expectedCount = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    trace->Enable(step.enable);
    EXPECT_EQ(source->Send(step.value, step.name), step.delivered);
    if (step.delivered) ++expectedCount;
    // Stops the test on a mismatch, which also guarantees that received is not empty when back()
    // is called below.
    ASSERT_EQ(received.size(), expectedCount);
  }
  EXPECT_EQ(received.back(), "ORB Async/AsyncTrace/1:enabled");

  EXPECT_TRUE(controller.RemoveListener(id));
  EXPECT_FALSE(controller.RemoveListener(id));
  trace->Enable(true);
  // The result is true with no listener left: it tells that the event was enabled, not that
  // somebody received it.
  EXPECT_TRUE(source->Send(1, "nobody listens"));
  EXPECT_EQ(received.size(), expectedCount);
}

TEST(KorArkEventControllerTest, ConcurrentSendersAndSourceRegistration) {
  KorArkEventController& controller = KorArkEventController::get();
  EXPECT_EQ(&controller, &KorArkEventController::get());
  std::atomic<int> received{0};
  std::uint64_t id =
      controller.AddListener([&](const KorArkEventSource& s, const KorArkEvent&, const std::string&) {
        // The controller is shared by the whole process, so events of other sources are filtered
        // out by name. The counter is atomic because listeners may run on several sending threads
        // at once.
        if (s.GetName() == "concurrent test source") received.fetch_add(1);
      });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      // Each thread registers the same source and event, so the threads race on the creation as
      // well as on the sending.
      KorArkEventSource* source = controller.AddSource("concurrent test source");
      source->AddEvent("AsyncTrace", 1)->Enable(true);
      for (int i = 0; i < 250; ++i) source->Send(1, "x");
    });
  }
  // All senders must finish before the listener goes and the count is read: 4 threads times 250
  // sends is 1000.
  for (auto& t : threads) t.join();
  controller.RemoveListener(id);
  EXPECT_EQ(received.load(), 1000);
}

}  // namespace
