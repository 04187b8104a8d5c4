/*
 * Compresses and decompresses by placing a zlib stream between source and destination and letting
 * the KRLStream copy routines move the data. Both compressing functions share CompressWith and
 * differ in the copy call they hand it; the decompressing ones read through a local decompression
 * stream.
 */
#include "core/iKRLZLib.h"

#include "core/iKRLStreams.h"

namespace kx {

KRLZLib::TKRLZCompressionLevel KRLZLib::ConvertZCompressionLevel(int ACompressionLevel) {
  // The range is checked before the cast because the enum is one byte wide: 256 would otherwise
  // wrap to zcNone. A level of 9 gives zcFastest; zcMax is asked for with 3.
  if (ACompressionLevel < 0) return zcNone;
  if (ACompressionLevel > 3) return zcFastest;
  return static_cast<TKRLZCompressionLevel>(ACompressionLevel);
}

std::int64_t TKRLZDecompressionStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  // The 0 is a fixed answer, not the current position.
  if (Offset == -1 && Origin == soCurrent) return 0;
  return TKRLCustomZDecompressionStream::Seek(Offset, Origin);
}

namespace {

// Opens the compression stream, lets Copy fill it and finishes the zlib stream.
template <class CopyFn>
std::int64_t CompressWith(TStream& ADestination, int ACompressionLevel, CopyFn copy) {
  TKRLZCompressionStream stream(ADestination, KRLZLib::ConvertZCompressionLevel(ACompressionLevel), ZLibWindowBits);
  const std::int64_t result = copy(stream);
  // Finish has to follow the copy, since zlib may still hold buffered output and the stream's end
  // is not yet written. If the copy throws, this line is skipped and the exception reaches the
  // caller.
  stream.Finish();
  return result;
}

}  // namespace

std::int64_t KRLZLibFunc::Compress(TStream& ASource, TStream& ADestination, std::int64_t ACount,
                                   int ACompressionLevel) {
  return CompressWith(ADestination, ACompressionLevel,
                      [&](TStream& stream) { return KRLStream::Copy(ASource, stream, ACount); });
}

std::int64_t KRLZLibFunc::CompressFromReader(TReader& ASource, TStream& ADestination, std::int64_t ACount,
                                             int ACompressionLevel) {
  return CompressWith(ADestination, ACompressionLevel,
                      [&](TStream& stream) { return KRLStream::CopyFromReader(ASource, stream, ACount); });
}

std::int64_t KRLZLibFunc::Decompress(TStream& ASource, TStream& ADestination, std::int64_t ACount) {
  TKRLZDecompressionStream stream(ASource, ZLibWindowBits);
  return KRLStream::Copy(stream, ADestination, ACount);
}

std::int64_t KRLZLibFunc::DecompressToWriter(TStream& ASource, TWriter& ADestination, std::int64_t ACount) {
  TKRLZDecompressionStream stream(ASource, ZLibWindowBits);
  return KRLStream::CopyToWriter(stream, ADestination, ACount);
}

}  // namespace kx
