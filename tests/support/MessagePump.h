// Runs this thread's window messages while a test waits for what they do.
// Header only: test_support does not link the platform layer, the tests that
// include this do.
#pragma once

#include <platform/Kernel.h>
#include <platform/User.h>

#include <functional>

#include "PollUntil.h"

// Dispatches messages until done() holds (true) or ms pass (false). The
// messages go first: a condition they meet counts at the first check.
inline bool PumpUntil(const std::function<bool()>& done, DWORD ms = 4000) {
  return PollUntil(
      [&done] {
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        return done();
      },
      std::chrono::milliseconds(ms), std::chrono::milliseconds(5));
}
