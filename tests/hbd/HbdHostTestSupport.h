// What the cases that run hbd-host as a program share: a run's outcome and the files it leaves.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <ios>
#include <iterator>
#include <string>

#include "core/iKRLBuffers.h"
#include "core/uCoreFunc.h"
#include "platform/crypto/Digest.h"

namespace kx::test::hbd_host {

struct TRun {
  int Status;
  std::string Out;
  std::string Err;
};

inline std::string Bytes(const std::filesystem::path& AFile) {
  std::ifstream in(AFile, std::ios::binary);
  // A file of /proc whose process ends while it is read fails the read (the stream raises): what
  // was there is gone with it.
  try {
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    return {};
  }
}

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

}  // namespace kx::test::hbd_host
