// The threads of this process, for tests that check a start or an end leaves none behind.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <thread>

#include "ProcessWatch.h"

namespace kx {

inline std::size_t ThreadCount() {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) count += entry.is_directory() ? 1 : 0;
  return count;
}

// The count once the threads that are ending have gone: a joined thread can still be listed for a
// moment after the join returns (the kernel clears the thread id before it removes the task), so a
// count taken at once can see one too many on a loaded machine. A thread left running stays
// counted.
inline std::size_t SettledThreadCount(std::size_t AExpected) {
  const auto deadline = std::chrono::steady_clock::now() + test::WaitBound;
  std::size_t count = ThreadCount();
  while (count != AExpected && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    count = ThreadCount();
  }
  return count;
}

}  // namespace kx
