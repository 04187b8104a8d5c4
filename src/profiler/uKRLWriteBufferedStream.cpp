/*
 * Collects small writes in memory and hands them to the inner stream in blocks, while reading,
 * seeking and sizing raise an error. Write chooses between the buffer and a direct pass to the
 * inner stream. Whatever changes or exposes the inner stream or the buffer calls Flush first,
 * which keeps the bytes in the order they were written.
 */
#include "profiler/uKRLWriteBufferedStream.h"

#include <cstring>

namespace kx {

// A size of zero or less gets an empty buffer, because a negative number cast to size_t would ask
// for a huge one. Each non-empty write is then larger than the buffer and goes straight to the
// inner stream.
TKRLWriteBufferedStream::TKRLWriteBufferedStream(std::int32_t ABufferSize, TStream* AStream)
    : fBufferSize(ABufferSize), fMemory(static_cast<std::size_t>(ABufferSize > 0 ? ABufferSize : 0)), fStream(AStream) {}

TKRLWriteBufferedStream::TKRLWriteBufferedStream(TStream* AStream)
    : TKRLWriteBufferedStream(DefaultStreamBufferSize, AStream) {}

TKRLWriteBufferedStream::TKRLWriteBufferedStream() : TKRLWriteBufferedStream(DefaultBufferSize, nullptr) {}

TKRLWriteBufferedStream::~TKRLWriteBufferedStream() {
  try {
    Flush();
  } catch (...) {
    // A failing inner stream must not keep the buffer or the inner stream from being freed.
  }
  fMemory.clear();
  if (fIAmStreamOwner) {
    TStream* stream = fStream;
    fStream = nullptr;
    try {
      delete stream;
    } catch (...) {
    }
  }
}

std::int64_t TKRLWriteBufferedStream::Read(void*, std::int64_t) {
  throw KxWriteBufferedStreamReadError(SWriteBufferedStreamNotSupported);
}

std::int64_t TKRLWriteBufferedStream::Seek(std::int64_t, TSeekOrigin) {
  throw KxWriteBufferedStreamSeekError(SWriteBufferedStreamNotSupported);
}

std::int64_t TKRLWriteBufferedStream::Size() { throw KxWriteBufferedStreamSeekError(SWriteBufferedStreamNotSupported); }

void TKRLWriteBufferedStream::SetSize(std::int64_t) {
  throw KxWriteBufferedStreamSetSizeError(SWriteBufferedStreamNotSupported);
}

std::int64_t TKRLWriteBufferedStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  if (count > fBufferSize) {
    // The gathered bytes are older than this block, so they must go out before it.
    Flush();
    if (fStream == nullptr) return count;
    return fStream->Write(buffer, count);
  }
  WriteToBuffer(static_cast<const std::uint8_t*>(buffer), 0, count);
  return count;
}

void TKRLWriteBufferedStream::WriteToBuffer(const std::uint8_t* ABuffer, std::int64_t AOffset, std::int64_t ACount) {
  while (ACount > 0) {
    // With a buffer of 8, position 6 and 5 bytes to write, the first round copies 2, the second
    // finds n = 0 and passes on 8 bytes, and the third copies the last 3 to the start. Write sends
    // only counts up to the buffer size here, so the size is above zero and the loop ends.
    const std::int64_t n = fBufferPosition + ACount > fBufferSize ? fBufferSize - fBufferPosition : ACount;
    if (n > 0) {
      std::memcpy(fMemory.data() + fBufferPosition, ABuffer + AOffset, static_cast<std::size_t>(n));
      fBufferPosition += n;
      AOffset += n;
      ACount -= n;
    } else {
      // The buffer is full: it goes on in one block and the rest starts the next one.
      const std::int64_t full = fBufferPosition;
      fBufferPosition = 0;
      if (fStream != nullptr) fStream->WriteBuffer(fMemory.data(), full);
    }
  }
}

void TKRLWriteBufferedStream::Flush() {
  const std::int64_t pending = fBufferPosition;
  // Reset before the write, so a block whose write raises is not sent again by the next Flush, for
  // example the destructor's.
  fBufferPosition = 0;
  if (pending > 0 && fStream != nullptr) fStream->WriteBuffer(fMemory.data(), pending);
}

void TKRLWriteBufferedStream::Clear() {
  Flush();
  if (fStream != nullptr) fStream->SetSize(0);
}

TStream* TKRLWriteBufferedStream::GetStream() {
  Flush();
  return fStream;
}

void TKRLWriteBufferedStream::SetStream(TStream* AValue) {
  // The pending bytes belong to the old stream and must reach it before it is freed or replaced.
  Flush();
  if (fStream != nullptr && fIAmStreamOwner && fStream != AValue) delete fStream;
  fStream = AValue;
}

void TKRLWriteBufferedStream::SetBufferSize(std::int32_t AValue) {
  Flush();
  if (AValue != fBufferSize) {
    fBufferSize = AValue;
    fMemory.assign(static_cast<std::size_t>(AValue > 0 ? AValue : 0), 0);
  }
}

}  // namespace kx
