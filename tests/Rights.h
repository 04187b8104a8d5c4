// What a test may do beyond an ordinary user's rights: give a file to another user, run a command
// as another user, mount a file system, set an inode flag, trace a process. Each is asked of the
// system by trying it, never by the user id: root in a container may lack a capability, and a user
// in a namespace of its own may have one. The answer is why not, or nothing; a test that needs the
// right skips with that reason where it is missing and runs in full where it is there.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace kx::test {

// The user and group that stand for another user: nobody's, which every system has.
inline constexpr uid_t OtherUser = 65534;
inline constexpr gid_t OtherGroup = 65534;

// Why a file made in AFolder cannot be given to the user AUser and group AGroup (chown: root's
// CAP_CHOWN, or a group of the user's own), or nothing.
inline std::string WhyNoChown(const std::filesystem::path& AFolder, uid_t AUser = OtherUser,
                              gid_t AGroup = OtherGroup) {
  const std::filesystem::path probe = AFolder / (".kx-chown-probe-" + std::to_string(::getpid()));
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return probe.string() + " cannot be made: " + std::strerror(errno);
  const int given = ::fchown(fd, AUser, AGroup);
  const int error = errno;
  ::close(fd);
  ::unlink(probe.c_str());
  if (given == 0) return {};
  return "a file cannot be given to user " + std::to_string(AUser) + " and group " + std::to_string(AGroup) +
         " here (chown needs root): " + std::strerror(error);
}

// Whether the shell line ACommand runs and ends with status 0; its output and errors are dropped.
inline bool Runs(const std::string& ACommand) {
  const int status = std::system(("(" + ACommand + ") >/dev/null 2>&1 </dev/null").c_str());
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Why a command cannot be run as the user AUser of the group AGroup (setpriv: root's CAP_SETUID and
// CAP_SETGID), or nothing.
inline std::string WhyNoOtherUser(uid_t AUser = OtherUser, gid_t AGroup = OtherGroup) {
  if (!Runs("command -v setpriv")) return "another user is played by setpriv, which is not installed";
  if (!Runs("setpriv --reuid=" + std::to_string(AUser) + " --regid=" + std::to_string(AGroup) + " --clear-groups true"))
    return "another user cannot be played here (setpriv needs root)";
  return {};
}

// Mounts a file system of its own in memory (tmpfs, of ASize bytes: "64k") on the folder AFolder;
// why it could not (mounting needs root's CAP_SYS_ADMIN), or nothing.
inline std::string MountSmallDisk(const std::filesystem::path& AFolder, const std::string& ASize) {
  if (::mount("tmpfs", AFolder.c_str(), "tmpfs", 0, ("size=" + ASize).c_str()) == 0) return {};
  return "no file system can be mounted here (mounting needs root): " + std::string(std::strerror(errno));
}

// Sets the inode flags ASet of APath and clears AClear (chattr: immutable and append-only need
// root's CAP_LINUX_IMMUTABLE); why it could not (also a file system that keeps no such flags), or
// nothing.
inline std::string ChangeFlags(const std::filesystem::path& APath, int ASet, int AClear = 0) {
  const int fd = ::open(APath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return APath.string() + ": " + std::strerror(errno);
  int flags = 0;
  std::string why;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
    why = "no inode flags (chattr) here: " + std::string(std::strerror(errno));
  } else {
    flags = (flags | ASet) & ~AClear;
    if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) why = "chattr is refused here: " + std::string(std::strerror(errno));
  }
  ::close(fd);
  return why;
}

// Why no process can be traced here (strace: not installed, or tracing refused), or nothing.
inline std::string WhyNoTrace() {
  if (!Runs("command -v strace")) return "strace is not installed";
  if (!Runs("strace -f -o /dev/null true")) return "strace cannot trace here";
  return {};
}

// The words that start a command bound by the files' modes as any user is (a chmod 000 keeps it
// from reading what it did not open before): none where this process is so bound already, else
// setpriv leaving out root's CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH. AWhyNot: why neither is so,
// or nothing.
inline std::vector<std::string> ModeBound(std::string& AWhyNot) {
  AWhyNot.clear();
  char name[] = "/tmp/kx-mode-bound.XXXXXX";
  const int made = ::mkstemp(name);
  bool bound = false;
  if (made >= 0) {
    ::fchmod(made, 0);
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    bound = fd < 0;
    if (fd >= 0) ::close(fd);
    ::close(made);
    ::unlink(name);
  }
  if (bound) return {};
  const std::string words = "setpriv --bounding-set=-dac_override,-dac_read_search --";
  if (Runs(words + " true")) return {"setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"};
  AWhyNot = "a command bound by the files' modes cannot be started here (setpriv needs root's CAP_SETPCAP)";
  return {};
}

}  // namespace kx::test
