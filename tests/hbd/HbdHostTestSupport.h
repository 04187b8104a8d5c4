// What the cases that run hbd-host as a program share: a run's outcome and the files it leaves.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <ios>
#include <iterator>
#include <string>

#include "ProcessWatch.h"
#include "core/iKRLBuffers.h"
#include "core/uCoreFunc.h"
#include "platform/crypto/Digest.h"

namespace kx::test::hbd_host {

struct TRun {
  int Status;
  std::string Out;
  std::string Err;
};

// A file of /proc whose process ends while it is read fails the read: what was there is gone with it.
inline std::string Bytes(const std::filesystem::path& AFile) { return kx::test::ReadWhole(AFile); }

// A flock of the folder AFolder (LOCK_SH or LOCK_EX) held by a process of its own, as another run
// would hold it (a lock of the test's own process would be the host's ancestor's, which it
// refuses to wait for), until Release or the end of the object.
class TFolderHolder {
 public:
  TFolderHolder(const std::filesystem::path& AFolder, int AMode) {
    int ready[2];
    int release[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0) return;
    fPid = ::fork();
    if (fPid == 0) {
      ::close(release[1]);
      const int fd = ::open(AFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0 || ::flock(fd, AMode) != 0) ::_exit(1);
      char byte = 1;
      if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
      while (::read(release[0], &byte, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    fRelease = release[1];
    char byte = 0;
    fHeld = fPid > 0 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
  }
  TFolderHolder(const TFolderHolder&) = delete;
  TFolderHolder& operator=(const TFolderHolder&) = delete;
  ~TFolderHolder() { Release(); }
  bool Held() const { return fHeld; }
  void Release() {
    if (fRelease >= 0) ::close(fRelease);
    fRelease = -1;
    if (fPid > 0) ::waitpid(fPid, nullptr, 0);
    fPid = -1;
  }

 private:
  pid_t fPid = -1;
  int fRelease = -1;
  bool fHeld = false;
};

// The copy hbd-host keeps beside a file it writes where it stands, of a write of ANew over AOld
// into the file AFile as it is now: its record, then the old bytes and the new ones.
inline std::string JournalCopy(const std::filesystem::path& AFile, const std::string& AOld, const std::string& ANew) {
  const auto sha256 = [](const std::string& ABytes) {
    return kx::StringToUtf8(kx::KRLBuffer::BinToHex(kx::TDigest::Of(
        kx::TDigestAlgorithm::SHA256, reinterpret_cast<const std::uint8_t*>(ABytes.data()), ABytes.size())));
  };
  struct stat info {};
  ::stat(AFile.c_str(), &info);
  const std::string lines = "hbd-host old bytes 1\nfile " + std::to_string(info.st_dev) + " " +
                            std::to_string(info.st_ino) + "\nold " + std::to_string(AOld.size()) + " " +
                            sha256(AOld) + "\nnew " + std::to_string(ANew.size()) + " " + sha256(ANew) + "\n";
  return lines + "record " + sha256(lines) + "\n" + AOld + ANew;
}

// "MMDD" of today, as an order's file name has it.
inline std::string Today() {
  char text[8];
  const std::time_t now = std::time(nullptr);
  std::strftime(text, sizeof text, "%m%d", std::localtime(&now));
  return text;
}

// A well-formed statement of at least ABytes bytes: rows of digits in one root element.
inline std::string StatementOfSize(std::size_t ABytes) {
  std::string statement = "<Vypis>";
  while (statement.size() < ABytes) statement += "<Riadok>1234567890</Riadok>";
  return statement + "</Vypis>";
}

// The signals a host started from a terminal takes at their default action, which the cases send
// it. A runner started in the background by a script ignores SIGINT and SIGQUIT, nohup SIGHUP,
// and a host keeps a signal its starter ignored: a case that sends one would wait for ever.
inline constexpr int SignalsSent[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// Gives the process about to start a host those signals at their default action, none blocked:
// for a forked child, before its exec (sigaction and sigprocmask are safe there).
inline void DefaultSignalsSent() {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigset_t signals;
  ::sigemptyset(&signals);
  for (const int signal : SignalsSent) {
    ::sigaction(signal, &standard, nullptr);
    ::sigaddset(&signals, signal);
  }
  ::sigprocmask(SIG_UNBLOCK, &signals, nullptr);
}

// The highest folder above ADir that other users may not pass, or none.
inline std::filesystem::path ClosedAbove(const std::filesystem::path& ADir) {
  std::filesystem::path closed;
  for (std::filesystem::path up = ADir.parent_path(); up != up.root_path(); up = up.parent_path())
    if ((std::filesystem::status(up).permissions() & std::filesystem::perms::others_exec) ==
        std::filesystem::perms::none)
      closed = up;
  return closed;
}

// What starts a shell line's command where another user reaches ADir under its own name: nothing
// where every folder above it is open, or else a mount namespace of the command's own, where a
// small file system of open folders covers the highest closed one and ADir itself is bound back
// into it. The folders above are never changed: they are not the test's (a home of mode 0700, a
// folder of mktemp -d holds the build on many a machine), and the names the other user's command
// reports are the test's own. Needs root, as playing another user does.
inline std::string AsOther(const std::filesystem::path& ADir) {
  const std::filesystem::path closed = ClosedAbove(ADir);
  if (closed.empty()) return {};
  std::filesystem::create_directories(ADir / "bin");
  const std::filesystem::path script = ADir / "bin" / "reach.sh";
  // The open folders are made under a umask of their own; the command runs under its caller's,
  // which a case may have narrowed on purpose.
  std::ofstream(script) << "dir=$1 top=$2 mask=$(umask); shift 2\n"
                           "exec 3<\"$dir\" && mount -t tmpfs -o mode=0755 kx-reach \"$top\" && umask 022 &&\n"
                           "  mkdir -p \"$dir\" && mount --no-canonicalize --rbind /proc/self/fd/3 \"$dir\" &&\n"
                           "  exec 3<&- && cd \"$dir\" && umask \"$mask\" || exit 125\n"
                           "exec \"$@\"\n";
  return "unshare --mount --propagation private sh '" + script.string() + "' '" + ADir.string() + "' '" +
         closed.string() + "' ";
}

// Why a command of the user AUser started through AsOther cannot enter the folder that holds
// ADir, or nothing.
inline std::string WhyNotReached(const std::filesystem::path& ADir, uid_t AUser) {
  const std::string id = std::to_string(AUser);
  const std::string line = AsOther(ADir) + "setpriv --reuid=" + id + " --regid=" + id + " --clear-groups test -x '" +
                           ADir.parent_path().string() + "' >/dev/null 2>&1";
  if (std::system(line.c_str()) != 0)
    return ClosedAbove(ADir).string() + " is closed to other users and cannot be opened in a mount namespace here";
  return {};
}

// What the host's folder holds beside the program, for a copy of it that another user runs.
inline constexpr const char* kHostFolderFiles[] = {"hbd-host", "hbd-host-exit.so", "Orvano.hbd", "kx-display-x11.so",
                                                   "Styles"};

}  // namespace kx::test::hbd_host
