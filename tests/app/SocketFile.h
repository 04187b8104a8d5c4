// Test helper: a socket bound at a path, which every test of existence finds but which cannot be
// opened for reading, the nearest a test running as any user gets to an unreadable file.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

namespace kx {

class SocketFile {
 public:
  explicit SocketFile(const std::string& APath) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    bound_ = fd_ >= 0 && APath.size() < sizeof(address.sun_path);
    if (bound_) {
      APath.copy(address.sun_path, APath.size());
      bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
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
