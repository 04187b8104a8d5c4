#include "platform/win/WriteWithoutWaiting.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/Process.h"

namespace kx {

namespace {

struct TOutcome {
  int Error = 0;
  std::size_t Written = 0;
};

// Writes until all is written or the descriptor refuses; a write that returns 0 is a refusal too.
TOutcome WriteAll(int ADescriptor, std::string_view ABytes) {
  TOutcome outcome;
  while (outcome.Written < ABytes.size()) {
    const ssize_t n = ::write(ADescriptor, ABytes.data() + outcome.Written, ABytes.size() - outcome.Written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      outcome.Error = n < 0 ? errno : EIO;
      break;
    }
    outcome.Written += static_cast<std::size_t>(n);
  }
  return outcome;
}

// A pipe's room: a text longer than PIPE_BUF is not written atomically, so a whole one is written
// only where the pipe holds it. The pipe is kept in pages, so a page's worth is left aside for the
// one the last writer began.
bool PipeHolds(int ADescriptor, std::size_t ASize) {
  if (ASize <= PIPE_BUF) return true;
  int unread = 0;
  const int capacity = ::fcntl(ADescriptor, F_GETPIPE_SZ);
  if (capacity < 0 || ::ioctl(ADescriptor, FIONREAD, &unread) != 0) return false;
  return static_cast<long long>(unread) + static_cast<long long>(ASize) + PIPE_BUF <= capacity;
}

TOutcome WriteToPipe(int ADescriptor, std::string_view ABytes, TWriteExtent AExtent) {
  // The host's descriptor is blocking as a rule, and its flags are its own (O_NONBLOCK set on it
  // would make its other threads' writes fail): the same pipe opened anew is non-blocking alone.
  // Opening it where no reader is fails (ENXIO) rather than waiting.
  int own = ADescriptor;
  const int flags = ::fcntl(ADescriptor, F_GETFL);
  if (flags < 0) return {errno, 0};
  if ((flags & O_NONBLOCK) == 0) {
    own = ::open(("/proc/self/fd/" + std::to_string(ADescriptor)).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (own < 0 && errno == ENXIO) return {EPIPE, 0};
    if (own < 0) {
      // No /proc: a piece of PIPE_BUF bytes fits into a pipe that poll finds writable (it has a
      // free page) unless another writer fills it in between; more than that is not risked.
      own = ADescriptor;
      pollfd ready{ADescriptor, POLLOUT, 0};
      if (ABytes.size() > PIPE_BUF || ::poll(&ready, 1, 0) <= 0 || (ready.revents & POLLOUT) == 0)
        return {(ready.revents & POLLERR) != 0 ? EPIPE : EAGAIN, 0};
    }
  }
  TOutcome outcome;
  if (AExtent == TWriteExtent::Whole && !PipeHolds(own, ABytes.size()))
    outcome.Error = EAGAIN;
  else
    outcome = WriteAll(own, ABytes);
  if (own != ADescriptor) ::close(own);
  return outcome;
}

TOutcome SendToSocket(int ADescriptor, std::string_view ABytes) {
  TOutcome outcome;
  while (outcome.Written < ABytes.size()) {
    const ssize_t n = ::send(ADescriptor, ABytes.data() + outcome.Written, ABytes.size() - outcome.Written,
                             MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // Not a socket's descriptor after all (fstat and send disagree only for a socket that is no
    // stream or datagram): written as any other.
    if (n < 0 && errno == ENOTSOCK) return WriteAll(ADescriptor, ABytes.substr(outcome.Written));
    if (n <= 0) {
      outcome.Error = n < 0 ? errno : EIO;
      break;
    }
    outcome.Written += static_cast<std::size_t>(n);
  }
  return outcome;
}

TOutcome WriteToFile(int ADescriptor, std::string_view ABytes, TWriteExtent AExtent) {
  TOutcome outcome = WriteAll(ADescriptor, ABytes);
  if (outcome.Error == 0 || outcome.Written == 0 || AExtent != TWriteExtent::Whole) return outcome;
  // Part of the text went in: the file is cut back to where the text began, as long as it ends
  // where the text's part ended (another writer's text appended since is left alone, and with it
  // the part). The offset after the write is the part's end, also for a file opened to append.
  const off_t end = ::lseek(ADescriptor, 0, SEEK_CUR);
  struct stat status {};
  if (end < 0 || ::fstat(ADescriptor, &status) != 0 || status.st_size != end) return outcome;
  const off_t begin = end - static_cast<off_t>(outcome.Written);
  if (::ftruncate(ADescriptor, begin) == 0) {
    ::lseek(ADescriptor, begin, SEEK_SET);
    outcome.Written = 0;
  }
  return outcome;
}

// A terminal or another device: written when it takes bytes now (a terminal stopped by its person,
// Ctrl-S, takes none).
TOutcome WriteToDevice(int ADescriptor, std::string_view ABytes) {
  pollfd ready{ADescriptor, POLLOUT, 0};
  int polled;
  do {
    polled = ::poll(&ready, 1, 0);
  } while (polled < 0 && errno == EINTR);
  if (polled == 0) return {EAGAIN, 0};
  // A device poll cannot judge (an error of poll, POLLERR or POLLNVAL alone) says so at the write.
  return WriteAll(ADescriptor, ABytes);
}

}  // namespace

int WriteWithoutWaiting(int ADescriptor, std::string_view ABytes, TWriteExtent AExtent, std::size_t& AWritten) {
  AWritten = 0;
  if (ABytes.empty()) return 0;
  // Held on this thread only: the host's dispositions are process-wide, and other threads of it rely
  // on them.
  const THeldSignal pipe(SIGPIPE);
  const THeldSignal fileSize(SIGXFSZ);
  struct stat status {};
  if (::fstat(ADescriptor, &status) != 0) return errno;
  TOutcome outcome;
  if (S_ISREG(status.st_mode))
    outcome = WriteToFile(ADescriptor, ABytes, AExtent);
  else if (S_ISFIFO(status.st_mode))
    outcome = WriteToPipe(ADescriptor, ABytes, AExtent);
  else if (S_ISSOCK(status.st_mode))
    outcome = SendToSocket(ADescriptor, ABytes);
  else
    outcome = WriteToDevice(ADescriptor, ABytes);
  AWritten = outcome.Written;
  return outcome.Error;
}

int WriteWhole(int ADescriptor, std::string_view ABytes) {
  if (ABytes.empty()) return 0;
  const THeldSignal pipe(SIGPIPE);
  const THeldSignal fileSize(SIGXFSZ);
  struct stat status {};
  if (::fstat(ADescriptor, &status) != 0) return errno;
  return S_ISREG(status.st_mode) ? WriteToFile(ADescriptor, ABytes, TWriteExtent::Whole).Error
                                 : WriteAll(ADescriptor, ABytes).Error;
}

}  // namespace kx
