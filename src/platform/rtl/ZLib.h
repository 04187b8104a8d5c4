// The platform's zlib compression streams: a write-only stream that deflates into another stream
// and a read-only stream that inflates from one, both producing and reading zlib streams
// (RFC 1950) through the zlib library itself (memory level 8, default strategy).
//
// What the Linux build answers:
// - Input that is not a zlib stream, is corrupted, fails its Adler-32 check or ends before the
//   zlib stream does raises EZDecompressionError, where the platform could hand back what it had
//   inflated so far as if it were all. The message is zlib's own description of the fault, or
//   "unexpected end of compressed data".
// - The compressed stream is finished by Finish(), or when the stream is freed; a failure at that
//   late point is lost, so code that must know calls Finish() itself.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

namespace kx {

inline constexpr StringView SZInvalid = u"Invalid ZStream operation!";
inline constexpr StringView SZTruncated = u"unexpected end of compressed data";

KX_EXCEPTION_CLASS(EZLibError, Exception);
KX_EXCEPTION_CLASS(EZCompressionError, EZLibError);
KX_EXCEPTION_CLASS(EZDecompressionError, EZLibError);

// zlib levels 0, 1, -1 (the library default, 6) and 9.
enum TZCompressionLevel : std::uint8_t { zcNone = 0, zcFastest = 1, zcDefault = 2, zcMax = 3 };

// Window bits 15: zlib streams only, neither raw deflate nor gzip.
inline constexpr int ZLibWindowBits = 15;

class TCustomZStream : public TStream {
 public:
  ~TCustomZStream() override;
  String ClassName() const override { return u"TCustomZStream"; }

 protected:
  explicit TCustomZStream(TStream& stream);

  struct ZState;
  TStream& stream_;
  std::unique_ptr<ZState> z_;
  std::vector<std::uint8_t> buffer_;
};

class TZCompressionStream : public TCustomZStream {
 public:
  TZCompressionStream(TStream& dest, TZCompressionLevel compressionLevel = zcDefault,
                      int windowBits = ZLibWindowBits);
  ~TZCompressionStream() override;
  String ClassName() const override { return u"TZCompressionStream"; }

  // Write-only: reading raises EZCompressionError "Invalid ZStream operation!".
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  // Only the position (offset 0 from the current position) can be asked: the bytes taken so far.
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

  // Writes the end of the zlib stream; later writes raise. Idempotent.
  void Finish();

 private:
  void WriteOutput();
  bool finished_ = false;
};

class TZDecompressionStream : public TCustomZStream {
 public:
  explicit TZDecompressionStream(TStream& source, int windowBits = ZLibWindowBits);
  ~TZDecompressionStream() override;
  String ClassName() const override { return u"TZDecompressionStream"; }

  // Inflates up to Count bytes; 0 once the zlib stream has ended, and the source then stands right
  // after it. Faulty or truncated input raises EZDecompressionError.
  std::int64_t Read(void* buffer, std::int64_t count) override;
  // Read-only: writing raises EZDecompressionError "Invalid ZStream operation!".
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  // Positions count uncompressed bytes. Going back starts inflating again from where the source
  // stood at construction; going forward inflates and drops; offset 0 from the end reads to the
  // end. A negative offset from the current position or the end raises
  // EZDecompressionError "Invalid ZStream operation!".
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

 private:
  void Restart();
  void Skip(std::int64_t count);
  std::int64_t sourceStart_;
  bool ended_ = false;
};

}  // namespace kx
