// Writes of the module's own texts into descriptors its host chose (descriptor 2, the reasons file,
// the log; the reports by WriteWhole): the host's process is never held up by them, nor ended by a
// signal.
//
// What the Linux build answers:
// - Nothing waits. A pipe or FIFO the host opened blocking is written through a private
//   non-blocking opening of the same pipe (/proc/self/fd/N): the host's own open file description,
//   which its other threads write through, keeps its flags. A socket is sent to with MSG_DONTWAIT.
//   A terminal or another device is written only when poll says it takes bytes now. A regular
//   file never waits for a reader. What a descriptor does not take now is not written (EAGAIN).
// - No SIGPIPE (a reader gone) and no SIGXFSZ (beyond RLIMIT_FSIZE) reaches the host: both are held
//   off the writing thread for the write and taken (THeldSignal); the write fails (EPIPE, EFBIG).
// - A text written whole (a line) is in the file whole or not at all: a regular file that took only
//   part of it (RLIMIT_FSIZE, a full disk) is cut back to where the text began, unless another
//   writer appended after it meanwhile; a pipe is written only when it has room for all of it.
#pragma once

#include <cstddef>
#include <string_view>

namespace kx {

enum class TWriteExtent {
  Whole,          // all of the text or none of it
  AsFarAsItGoes,  // as much as the descriptor takes now (a command's output passed on)
};

// 0 when all of ABytes were written, else the errno of the failure (EAGAIN: the descriptor takes
// nothing now, or not the whole text). AWritten: the bytes that stay written.
int WriteWithoutWaiting(int ADescriptor, std::string_view ABytes, TWriteExtent AExtent, std::size_t& AWritten);

inline int WriteWithoutWaiting(int ADescriptor, std::string_view ABytes, TWriteExtent AExtent) {
  std::size_t written = 0;
  return WriteWithoutWaiting(ADescriptor, ABytes, AExtent, written);
}

// The same rules for a text the host asked to have written into a file of its choosing and may
// hold up on purpose (a report into a FIFO whose buffer the host keeps full until it is ready for
// what follows): all of ABytes is written as the descriptor takes it, waiting where it waits, with
// no SIGPIPE (a reader gone fails the write) and no SIGXFSZ, and a regular file that took only
// part of it is cut back. 0, or the errno of the failure.
int WriteWhole(int ADescriptor, std::string_view ABytes);

}  // namespace kx
