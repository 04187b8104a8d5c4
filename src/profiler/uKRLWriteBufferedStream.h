// A write-only stream that gathers small writes in a memory buffer and passes them on to an inner
// stream in whole blocks: the profiler records into one over a temporary file, and profiler files
// are written through one.
//
// Choices: a write of 0 bytes does nothing and answers 0. Sound where a silent loss was possible:
// every block passed on (Flush and a full buffer) goes through WriteBuffer, so an inner stream that
// takes fewer bytes raises the stream write error instead of dropping them; only the destructor
// swallows that error.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

namespace kx {

inline constexpr StringView SWriteBufferedStreamNotSupported = u"Function not supported";

KX_EXCEPTION_CLASS(KxWriteBufferedStreamError, Exception);
KX_EXCEPTION_CLASS(KxWriteBufferedStreamReadError, KxWriteBufferedStreamError);
KX_EXCEPTION_CLASS(KxWriteBufferedStreamSeekError, KxWriteBufferedStreamError);
KX_EXCEPTION_CLASS(KxWriteBufferedStreamSetSizeError, KxWriteBufferedStreamError);

class TKRLWriteBufferedStream : public TStream {
 public:
  static constexpr std::int32_t DefaultStreamBufferSize = 10240;
  static constexpr std::int32_t DefaultBufferSize = 4096;

  TKRLWriteBufferedStream(std::int32_t ABufferSize, TStream* AStream);
  explicit TKRLWriteBufferedStream(TStream* AStream);
  TKRLWriteBufferedStream();
  ~TKRLWriteBufferedStream() override;
  String ClassName() const override { return u"TKRLWriteBufferedStream"; }

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override;
  void SetSize(std::int64_t newSize) override;

  void Flush();
  // Passes the buffer on, then empties the inner stream.
  void Clear();

  // Reading the inner stream passes the buffer on first.
  TStream* GetStream();
  // The inner stream held so far is freed when the buffered stream owns it.
  void SetStream(TStream* AValue);
  std::int32_t GetBufferSize() const { return fBufferSize; }
  void SetBufferSize(std::int32_t AValue);
  bool GetIAmStreamOwner() const { return fIAmStreamOwner; }
  void SetIAmStreamOwner(bool AValue) { fIAmStreamOwner = AValue; }
  // Bytes gathered and not yet passed on.
  std::int64_t BufferPosition() const { return fBufferPosition; }

 private:
  void WriteToBuffer(const std::uint8_t* ABuffer, std::int64_t AOffset, std::int64_t ACount);

  std::int32_t fBufferSize;
  std::vector<std::uint8_t> fMemory;
  std::int64_t fBufferPosition = 0;
  TStream* fStream;
  bool fIAmStreamOwner = true;
};

}  // namespace kx
