// Connections of the platform layer opened and closed on many threads at
// once, as capture threads do when they start and end beside each other.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/Xge.h>

#include "XConnection.h"

namespace {

// libXext frees its list of the displays that use generic events when the
// last of them closes, and makes a new one on the next use, without a lock:
// a close on one thread beside an open or close on another then wrote into
// freed memory, and the process died in malloc or in XCloseDisplay.
TEST(XConnectionTest, ConnectionsComeAndGoOnManyThreadsAtOnce) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 60;
  std::vector<std::thread> threads;
  std::vector<int> opened(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &opened] {
      for (int round = 0; round < kRounds; ++round) {
        DisplayPtr display = OpenDisplay();
        if (!display) return;
        int event = 0, error = 0;
        XGEQueryExtension(display.get(), &event, &error);
        XSync(display.get(), False);
        ++opened[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(opened[t], kRounds) << "thread " << t;
}

}  // namespace
