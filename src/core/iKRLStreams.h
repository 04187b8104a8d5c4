// The framework's stream helpers and memory stream: copying between streams with a growing
// buffer, comparing streams, byte arrays and texts in a code page read from and written to
// streams, the UTF-16 byte-order mark test, re-encoding a stream in place, the memory stream that
// every persistence format writes into, and the file stream whose failures name the file.
//
// Choices where the framework leaves things open, and what the Linux build answers:
// - TKRLCustomMemoryStream is the platform's custom memory stream and TKRLMemoryStream derives
//   from the platform's memory stream: the framework's copies behave exactly as those do (reads,
//   writes, seeks, 8,192-byte growth), so the behaviour is written once, in the run-time stand-in.
// - The encoding helpers of the memory stream are its own members here (LoadFromFile and
//   LoadFromStream with an encoding).
// - Byte counts read from a stream are checked against what the stream holds before anything is
//   allocated; Equal refuses a block size below 1, which would never finish.
#pragma once

#include <cstdint>

#include "platform/rtl/Encoding.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr StringView SKRLStreamsUnit = u"kx/krl/iKRLStreams";

class KRLStream {
 public:
  KRLStream() = delete;

  // Copies ACount bytes, or everything up to the end of the source when ACount <= 0, through a
  // buffer that starts at 256 bytes and grows by four up to 64 KiB. The number copied.
  static std::int64_t Copy(TStream& ASource, TStream& ADestination, std::int64_t ACount);
  // As Copy, but nothing for ACount <= 0; every block is taken from the reader in full (its read
  // error when the data ends first).
  static std::int64_t CopyFromReader(TReader& ASource, TStream& ADestination, std::int64_t ACount);
  static std::int64_t CopyToWriter(TStream& ASource, TWriter& ADestination, std::int64_t ACount);

  // Same size and bytes, compared from position 0 in blocks; the positions stay where reading
  // stopped. A block size below 1 raises EArgumentOutOfRangeException.
  static bool Equal(TStream& AStream1, TStream& AStream2, std::int64_t ABlockSize);

  // ACount bytes from APosition; the stream position is restored. With AReadBuffer fewer bytes
  // raise the read error, without it the array holds what there was. A missing stream is a
  // programming error.
  static TBytes ReadBytes(TStream* AStream, std::int64_t APosition, std::int64_t ACount, bool AReadBuffer);
  // The whole stream.
  static TBytes ReadBytes(TStream* AStream);
  // The whole stream decoded in the code page; a byte-order mark becomes U+FEFF.
  static String ReadString(TStream* AStream, int ACodePage);
  // At the current position.
  static void WriteBytes(TStream* AStream, const TBytes& ABuffer);
  // Encoded in the code page, without a byte-order mark.
  static void WriteString(TStream* AStream, StringView AString, int ACodePage);

  // True when the stream has at least two bytes and starts with FF FE (little-endian) or FE FF;
  // ALittleEndian is set only then. The position is restored.
  static bool ContainsUTF16(TStream* AStream, bool& ALittleEndian);
  static bool ContainsUTF16(TStream* AStream);

  // Replaces the whole content by its conversion between the code pages; the position ends after
  // the written bytes.
  static void ConvertEncoding(TStream* AStream, int ASourceCP, int ADestinationCP);
};

using TKRLCustomMemoryStream = TCustomMemoryStream;

class TKRLMemoryStream : public TMemoryStream {
 public:
  TKRLMemoryStream() = default;
  // A copy of the bytes, positioned at 0.
  explicit TKRLMemoryStream(const TBytes& ABytes);
  String ClassName() const override { return u"TKRLMemoryStream"; }

  // The whole content; the position is unchanged.
  TBytes ToBytes();
  static TBytes LoadFileToBytes(StringView AFileName);
  // Creates or overwrites the file.
  static void SaveBytesToFile(StringView AFileName, const TBytes& ABytes);

  using TMemoryStream::LoadFromFile;
  using TMemoryStream::LoadFromStream;
  // Reads AStream from its position to its end, converts the bytes from AEncoding to UTF-16LE and
  // writes them at this stream's position (nothing is cleared; a byte-order mark is converted like
  // any other character).
  void LoadFromStream(TStream& AStream, const TEncoding& AEncoding);
  // Opens the file for reading with writes by others denied, then the above.
  void LoadFromFile(StringView AFileName, const TEncoding& AEncoding);
};

// A file stream over an operating-system handle; creating or opening fails with EFCreateError or
// EFOpenError naming the expanded file name and the system's reason.
class TKxFileStream : public THandleStream {
 public:
  TKxFileStream(StringView FileName, std::uint16_t Mode) : TKxFileStream(FileName, Mode, 0) {}
  // Mode fmCreate creates or truncates the file with Rights; any other opens the existing file.
  TKxFileStream(StringView FileName, std::uint16_t Mode, std::uint32_t Rights);
  // Closes the handle through KRLFile::FileClose.
  ~TKxFileStream() override;
  String ClassName() const override { return u"TKxFileStream"; }

 private:
  // The system's reason for a failure is the last error as KRLSystem reports it.
  static THandle OpenHandle(StringView FileName, std::uint16_t Mode, std::uint32_t Rights);
};

}  // namespace kx
