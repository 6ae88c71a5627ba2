// Shared pieces of the transfer tests: test bytes and one manager run.
#pragma once

#include <atomic>
#include <chrono>
#include <string>

#include "MutiThreadUpDownHandler.h"
#include "MutilThreadMgr.h"
#include "NetFile.h"

inline std::string TestBytes(size_t n, unsigned seed = 1) {
  std::string out(n, '\0');
  unsigned state = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    state = state * 1103515245u + 12345u;
    out[i] = static_cast<char>(state >> 16);
  }
  return out;
}

// One file through the manager as the update thread drives it; past the
// deadline the run is stopped (as the dialog's watchdog would end it) and
// -1 is returned.
inline int RunTransfer(CMutilThreadMgr& mgr, CNetFile& file, int deadlineMs) {
  if (!mgr.Start(&file, nullptr)) return -2;
  if (mgr.WaitExit(static_cast<DWORD>(deadlineMs))) return mgr.GetExitCode();
  mgr.Stop();
  // The manager reports to the watch until its thread ends (as its
  // destructor would wait for it anyway).
  mgr.WaitExit(INFINITE);
  return -1;
}

// Watches a run as the dialog's watchdog watches an update: the run is
// stopped (and -1 returned) once its progress has not moved for watchdogMs.
// A file that keeps coming, however slowly, is left to the engine, up to a
// bound that no run of these tests comes near.
class ProgressWatch : public CMutiThreadUpDownHandler {
 public:
  using Clock = std::chrono::steady_clock;
  void OnTransProgress(const STransProgress* progress) override {
    if (progress->done == done_.load()) return;
    done_ = progress->done;
    changed_ = Clock::now().time_since_epoch().count();
  }
  void Restart() { changed_ = Clock::now().time_since_epoch().count(); }
  long long QuietMs() const {
    const Clock::duration quiet = Clock::now().time_since_epoch() - Clock::duration(changed_.load());
    return std::chrono::duration_cast<std::chrono::milliseconds>(quiet).count();
  }

 private:
  std::atomic<int> done_{-2};
  std::atomic<Clock::rep> changed_{0};
};

inline int RunWatched(CMutilThreadMgr& mgr, CNetFile& file, int watchdogMs) {
  const int kBoundMs = 180000;
  ProgressWatch watch;
  watch.Restart();
  if (!mgr.Start(&file, &watch)) return -2;
  for (int waited = 0; waited < kBoundMs && watch.QuietMs() <= watchdogMs; waited += 100) {
    if (mgr.WaitExit(100)) return mgr.GetExitCode();
  }
  mgr.Stop();
  // The manager reports to the watch until its thread ends (as its
  // destructor would wait for it anyway).
  mgr.WaitExit(INFINITE);
  return -1;
}
