// What the tests that wait share: the bound on any wait, a poll with that deadline, a process's
// state as the system lists it, and a file read whole.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <ios>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

namespace kx::test {

// How long a test waits for what it awaits before it fails: the whole suite may run sanitized on
// two busy processors at half their speed, where a dialog's start alone takes many seconds. A
// wait ends as soon as its event comes, so the bound costs time only when the test fails.
inline constexpr std::chrono::seconds WaitBound{90};

// The whole of the file APath, read in blocks; empty when it cannot be opened or a read fails (a
// file of /proc whose process ends while it is read). The waits below read /proc every few
// milliseconds for minutes: a stream's iterator, a call or more a byte in a sanitized build
// without optimisation, made that reading a fifth of a host test's processor time.
inline std::string ReadWhole(const std::string& APath) {
  const int fd = ::open(APath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string bytes;
  char block[16384];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n > 0) {
      bytes.append(block, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      bytes.clear();
      break;
    }
  }
  ::close(fd);
  return bytes;
}

// The state letter of a process in /proc ('T' stopped), 0 when it is gone or a zombie.
inline char ProcessState(pid_t APid) {
  const std::string stat = ReadWhole("/proc/" + std::to_string(APid) + "/stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z') return 0;
  return stat[close + 2];
}

// Whether the process still runs (a zombie left to a parent that does not reap does not).
inline bool ProcessRuns(pid_t APid) { return ProcessState(APid) != 0; }

// Whether a process of the group AGroup still runs (a zombie left to a parent that does not reap
// does not).
inline bool GroupRuns(pid_t AGroup) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = ReadWhole(entry.path() / "stat");
    // After the name: the state, the parent, the group.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 1));
    char state = 0;
    long parent = 0;
    long group = 0;
    if (fields >> state >> parent >> group && group == AGroup && state != 'Z') return true;
  }
  return false;
}

// Polls ACondition for up to WaitBound; whether it came true.
template <typename TCondition>
bool Eventually(TCondition ACondition) {
  const auto deadline = std::chrono::steady_clock::now() + WaitBound;
  while (!ACondition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace kx::test
