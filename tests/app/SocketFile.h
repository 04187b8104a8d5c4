// Test helper: a socket bound at a path, which every test of existence finds but which cannot be
// opened for reading, the nearest a test running as any user gets to an unreadable file.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

namespace kx {

class SocketFile {
 public:
  explicit SocketFile(const std::string& APath) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    // A socket's path holds at most 107 bytes, and a test's folder under a deep build folder can
    // be longer: the path is then taken through the folder's descriptor, which the kernel follows.
    std::string path = APath;
    int folder = -1;
    const std::size_t slash = APath.rfind('/');
    if (APath.size() >= sizeof(sockaddr_un::sun_path) && slash != std::string::npos) {
      folder = ::open(APath.substr(0, slash + 1).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (folder >= 0) path = "/proc/self/fd/" + std::to_string(folder) + APath.substr(slash);
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    bound_ = fd_ >= 0 && path.size() < sizeof(address.sun_path);
    if (bound_) {
      path.copy(address.sun_path, path.size());
      bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    if (folder >= 0) ::close(folder);
  }
  ~SocketFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  SocketFile(const SocketFile&) = delete;
  SocketFile& operator=(const SocketFile&) = delete;

  bool Bound() const { return bound_; }

 private:
  int fd_;
  bool bound_ = false;
};

}  // namespace kx
