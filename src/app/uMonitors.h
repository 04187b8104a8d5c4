// The in-memory monitor: for each thread, a ring of the last log entries written to the
// "memory" target of any log, for inclusion in diagnostics.
//
// A ring is written by its own thread; reading another thread's ring (Summary of a foreign
// thread id) takes that monitor's own lock, which every append and trim takes as well.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "platform/rtl/Strings.h"

namespace kx {

// The one-character separator after each summary: U+0007.
extern String MonitorSeparator;

struct TKxMonitorLogRec {
  String fLog;
};

class TKxMonitor {
 public:
  explicit TKxMonitor(std::int32_t AMaxLogCount);
  virtual ~TKxMonitor() = default;
  virtual String ClassName() const { return u"TKxMonitor"; }

  void LogIt(StringView AMsg);
  void Clear();
  String Summary() const;
  std::int32_t MaxLogCount() const;
  // Negative values are ignored; the ring is trimmed at the next LogIt.
  void SetMaxLogCount(std::int32_t Value);
  std::uint32_t ThreadID() const { return fThreadID; }

 private:
  std::int32_t fMaxLogCount;
  std::uint32_t fThreadID;
  std::deque<TKxMonitorLogRec> fLogs;
  mutable std::mutex fLock;
};

class TKxMonitorList {
 public:
  explicit TKxMonitorList(std::int32_t AMaxLogCount);
  virtual ~TKxMonitorList() = default;
  virtual String ClassName() const { return u"TKxMonitorList"; }

  // The calling thread's monitor, created on first use.
  TKxMonitor* Get();
  // Three separators for a thread without a monitor.
  String Summary(std::uint32_t AThreadID) const;
  // Frees the calling thread's monitor.
  void Remove();
  int IndexOfThread(std::uint32_t AThreadID) const;
  std::int32_t MaxLogCount() const;
  void SetMaxLogCount(std::int32_t Value);

 private:
  int IndexOfThreadLocked(std::uint32_t AThreadID) const;

  std::vector<std::unique_ptr<TKxMonitor>> fList;
  std::int32_t fMaxLogCount;
  mutable std::shared_mutex fSynchro;
};

// The process-wide monitor list (ring size 50); nil outside the application layer's start-up.
TKxMonitorList* MonitorList();
void InitializeMonitors();
void FinalizeMonitors();

}  // namespace kx
