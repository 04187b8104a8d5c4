// Strings with a 32-bit length in front, in UTF-16 or UTF-8, on any stream: the string form of
// every profiler stream form. Reads and writes go through ReadBuffer and WriteBuffer, so a short
// read or write raises the stream's read or write error.
#pragma once

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Streams.h"

namespace kx {

class TStreamHelper {
 public:
  TStreamHelper() = delete;

  static void WriteString(TStream& AStream, StringView AText);
  static String ReadString(TStream& AStream);
  static void WriteUTF8String(TStream& AStream, StringView AText);
  static void WriteRawUTF8String(TStream& AStream, const UTF8String& AText);
  static String ReadUTF8String(TStream& AStream);
  static UTF8String ReadRawUTF8String(TStream& AStream);

  // Little-endian integers, as the stream forms store them.
  static void WriteByte(TStream& AStream, std::uint8_t AValue) { AStream.WriteBuffer(&AValue, 1); }
  static void WriteInt32(TStream& AStream, std::int32_t AValue);
  static void WriteUInt32(TStream& AStream, std::uint32_t AValue) { WriteInt32(AStream, static_cast<std::int32_t>(AValue)); }
  static void WriteInt64(TStream& AStream, std::int64_t AValue);
  static std::uint8_t ReadByte(TStream& AStream);
  static std::int32_t ReadInt32(TStream& AStream);
  static std::uint32_t ReadUInt32(TStream& AStream) { return static_cast<std::uint32_t>(ReadInt32(AStream)); }
  static std::int64_t ReadInt64(TStream& AStream);
};

}  // namespace kx
