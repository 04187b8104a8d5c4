// A thin layer over zlib compression streams: the framework's compression levels and the
// operations that compress or decompress while copying between streams, readers and writers.
// Compressed data is always a zlib stream with window bits 15; decompressing anything else, or a
// stream that is cut short or damaged, raises EZDecompressionError (the marshaller relies on that
// error to fall back to a plain copy).
#pragma once

#include <cstdint>

#include "platform/rtl/Streams.h"
#include "platform/rtl/ZLib.h"

namespace kx {

class KRLZLib {
 public:
  KRLZLib() = delete;

  // The zlib levels 0, 1, -1 (the library default, 6) and 9.
  enum TKRLZCompressionLevel : std::uint8_t { zcNone = 0, zcFastest = 1, zcDefault = 2, zcMax = 3 };

  // Below 0 gives zcNone, 0-3 the level of that ordinal, above 3 zcFastest.
  static TKRLZCompressionLevel ConvertZCompressionLevel(int ACompressionLevel);
};

// A compressing, write-only stream over ADest; the level maps ordinal for ordinal onto the
// platform's levels.
class TKRLCustomZCompressionStream : public TZCompressionStream {
 public:
  TKRLCustomZCompressionStream(TStream& ADest, KRLZLib::TKRLZCompressionLevel ACompressionLevel, int AWindowBits)
      : TZCompressionStream(ADest, static_cast<TZCompressionLevel>(ACompressionLevel), AWindowBits) {}
  String ClassName() const override { return u"TKRLCustomZCompressionStream"; }
};

class TKRLZCompressionStream : public TKRLCustomZCompressionStream {
 public:
  using TKRLCustomZCompressionStream::TKRLCustomZCompressionStream;
  String ClassName() const override { return u"TKRLZCompressionStream"; }
};

class TKRLCustomZDecompressionStream : public TZDecompressionStream {
 public:
  using TZDecompressionStream::TZDecompressionStream;
  String ClassName() const override { return u"TKRLCustomZDecompressionStream"; }
};

class TKRLZDecompressionStream : public TKRLCustomZDecompressionStream {
 public:
  using TKRLCustomZDecompressionStream::TKRLCustomZDecompressionStream;
  String ClassName() const override { return u"TKRLZDecompressionStream"; }
  // Seeking by -1 from the current position answers 0 and changes nothing; every other seek is
  // the platform decompression stream's.
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
};

class KRLZLibFunc {
 public:
  KRLZLibFunc() = delete;

  // Compresses ACount bytes of the source (all when <= 0) into ADestination as one finished zlib
  // stream; the number of uncompressed bytes read.
  static std::int64_t Compress(TStream& ASource, TStream& ADestination, std::int64_t ACount, int ACompressionLevel);
  static std::int64_t CompressFromReader(TReader& ASource, TStream& ADestination, std::int64_t ACount,
                                         int ACompressionLevel);
  // Copies ACount decompressed bytes (all when <= 0) into ADestination; the number written.
  static std::int64_t Decompress(TStream& ASource, TStream& ADestination, std::int64_t ACount);
  static std::int64_t DecompressToWriter(TStream& ASource, TWriter& ADestination, std::int64_t ACount);
};

}  // namespace kx
