// The threads of this process, for tests that check a start or an end leaves none behind.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>
#include <thread>

#include "ProcessWatch.h"

namespace kx {

// The ids of this process's threads as the kernel lists them.
inline std::set<pid_t> ThreadIds() {
  std::set<pid_t> ids;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error))
    ids.insert(static_cast<pid_t>(std::atoll(entry.path().filename().c_str())));
  return ids;
}

// The threads listed now that are not among ABefore.
inline std::set<pid_t> NewThreads(const std::set<pid_t>& ABefore) {
  std::set<pid_t> added;
  for (pid_t id : ThreadIds())
    if (ABefore.count(id) == 0) added.insert(id);
  return added;
}

// The threads not among ABefore that are still there once those that are ending have gone. Ids,
// not counts: a joined thread can still be listed for a moment after the join returns (the kernel
// clears the thread id before it removes the task), so a count taken at any instant, the first as
// much as the last, can hold one too many on a loaded machine. A thread of ABefore that ends
// meanwhile changes nothing; a thread left running stays in the answer.
inline std::set<pid_t> SettledNewThreads(const std::set<pid_t>& ABefore) {
  const auto deadline = std::chrono::steady_clock::now() + test::WaitBound;
  for (;;) {
    std::set<pid_t> added = NewThreads(ABefore);
    if (added.empty() || std::chrono::steady_clock::now() >= deadline) return added;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace kx
