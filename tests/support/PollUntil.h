// The one wait of the tests for a condition with a deadline: WaitFor and
// PumpUntil run their loops through it, and so does every test or fixture
// that polls a file, a process or a counter.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

// Checks done() until it holds (true) or timeout has passed (false); between
// two checks runs between(), if given (events to dispatch, say), then sleeps
// for step. done() is checked once after the deadline too, so a condition
// met during the last sleep counts.
inline bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                      std::chrono::milliseconds step = std::chrono::milliseconds(10),
                      const std::function<void()>& between = nullptr) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (between) between();
    std::this_thread::sleep_for(step);
  }
}
