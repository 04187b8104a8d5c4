/*
 * Keeps one bounded log ring per thread and finds it by thread id. The list's lock guards the
 * vector and the size given to new rings, while each monitor's mutex guards its own entries; where
 * both are needed, the list's lock is taken first. MonitorList yields an object only between
 * InitializeMonitors and FinalizeMonitors.
 */
#include "app/uMonitors.h"

#include "core/iKRLSystem.h"

namespace kx {

String MonitorSeparator = u"\u0007";

namespace {
constexpr std::int32_t kDefaultRingSize = 50;
std::unique_ptr<TKxMonitorList> gMonitorList;
}  // namespace

// The constructing thread becomes the owner, so a monitor must be created on the thread it serves,
// as Get does.
TKxMonitor::TKxMonitor(std::int32_t AMaxLogCount)
    : fMaxLogCount(AMaxLogCount), fThreadID(KRLSystem::GetCurrentThreadId()) {}

void TKxMonitor::LogIt(StringView AMsg) {
  std::lock_guard<std::mutex> guard(fLock);
  // Appended first, trimmed after: with a limit of 3, a fourth entry pushes out the oldest, and
  // with a limit of 0 the new entry itself goes.
  fLogs.push_back({String(AMsg)});
  while (static_cast<std::int64_t>(fLogs.size()) > fMaxLogCount) fLogs.pop_front();
}

void TKxMonitor::Clear() {
  std::lock_guard<std::mutex> guard(fLock);
  while (!fLogs.empty()) fLogs.pop_back();
}

String TKxMonitor::Summary() const {
  std::lock_guard<std::mutex> guard(fLock);
  String text;
  // Entries are joined with nothing between them; an empty ring still yields one separator.
  for (const TKxMonitorLogRec& rec : fLogs) text += rec.fLog;
  return text + MonitorSeparator;
}

std::int32_t TKxMonitor::MaxLogCount() const {
  std::lock_guard<std::mutex> guard(fLock);
  return fMaxLogCount;
}

void TKxMonitor::SetMaxLogCount(std::int32_t Value) {
  if (Value < 0) return;
  std::lock_guard<std::mutex> guard(fLock);
  fMaxLogCount = Value;
}

TKxMonitorList::TKxMonitorList(std::int32_t AMaxLogCount) : fMaxLogCount(AMaxLogCount) {}

// The caller must already hold fSynchro, shared or exclusive; the mutex is not recursive, so this
// helper does not lock it.
int TKxMonitorList::IndexOfThreadLocked(std::uint32_t AThreadID) const {
  for (std::size_t i = 0; i < fList.size(); ++i)
    if (fList[i]->ThreadID() == AThreadID) return static_cast<int>(i);
  return -1;
}

TKxMonitor* TKxMonitorList::Get() {
  const std::uint32_t id = KRLSystem::GetCurrentThreadId();
  {
    std::shared_lock<std::shared_mutex> read(fSynchro);
    const int index = IndexOfThreadLocked(id);
    if (index >= 0) return fList[index].get();
  }
  // No second search is needed after the change of lock, since only the calling thread adds a
  // monitor under its own id. The pointer returned survives growth of the vector, but not this
  // thread's Remove.
  std::unique_lock<std::shared_mutex> write(fSynchro);
  fList.push_back(std::make_unique<TKxMonitor>(fMaxLogCount));
  return fList.back().get();
}

String TKxMonitorList::Summary(std::uint32_t AThreadID) const {
  std::shared_lock<std::shared_mutex> read(fSynchro);
  const int index = IndexOfThreadLocked(AThreadID);
  if (index < 0) return MonitorSeparator + MonitorSeparator + MonitorSeparator;
  // The shared lock stays held during this call, so Remove cannot free the monitor while it is
  // being read.
  return fList[index]->Summary();
}

void TKxMonitorList::Remove() {
  std::unique_lock<std::shared_mutex> write(fSynchro);
  const int index = IndexOfThreadLocked(KRLSystem::GetCurrentThreadId());
  if (index >= 0) fList.erase(fList.begin() + index);
}

// The index is a snapshot: a later Remove by another thread can shift it.
int TKxMonitorList::IndexOfThread(std::uint32_t AThreadID) const {
  std::shared_lock<std::shared_mutex> read(fSynchro);
  return IndexOfThreadLocked(AThreadID);
}

std::int32_t TKxMonitorList::MaxLogCount() const {
  std::shared_lock<std::shared_mutex> read(fSynchro);
  return fMaxLogCount;
}

void TKxMonitorList::SetMaxLogCount(std::int32_t Value) {
  std::unique_lock<std::shared_mutex> write(fSynchro);
  fMaxLogCount = Value;
  for (auto& monitor : fList) monitor->SetMaxLogCount(Value);
}

TKxMonitorList* MonitorList() { return gMonitorList.get(); }

void InitializeMonitors() { gMonitorList = std::make_unique<TKxMonitorList>(kDefaultRingSize); }

void FinalizeMonitors() { gMonitorList.reset(); }

}  // namespace kx
