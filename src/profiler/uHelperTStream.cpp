/*
 * Turns integers and strings into a fixed byte layout on a stream and back. The string methods put
 * a 32-bit length in front through WriteInt32 and fetch it through ReadInt32, so that pair sets
 * the byte order of the lengths too. UTF-16 text counts code units and UTF-8 text counts bytes, so
 * a string must be read back with the reader of the encoding it was written in.
 */
#include "profiler/uHelperTStream.h"

#include <array>
#include <vector>

namespace kx {

void TStreamHelper::WriteInt32(TStream& AStream, std::int32_t AValue) {
  // Emitting the value byte by byte keeps the layout the same on any host: 0x01020304 goes out as
  // 04 03 02 01.
  const auto v = static_cast<std::uint32_t>(AValue);
  const std::array<std::uint8_t, 4> bytes{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                          static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
  AStream.WriteBuffer(bytes.data(), 4);
}

void TStreamHelper::WriteInt64(TStream& AStream, std::int64_t AValue) {
  const auto v = static_cast<std::uint64_t>(AValue);
  std::array<std::uint8_t, 8> bytes{};
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(v >> (8 * i));
  AStream.WriteBuffer(bytes.data(), 8);
}

std::uint8_t TStreamHelper::ReadByte(TStream& AStream) {
  std::uint8_t b = 0;
  AStream.ReadBuffer(&b, 1);
  return b;
}

std::int32_t TStreamHelper::ReadInt32(TStream& AStream) {
  std::array<std::uint8_t, 4> bytes{};
  AStream.ReadBuffer(bytes.data(), 4);
  // The upper bytes are widened to unsigned before the shift; as an int, a top byte of 0x80 or
  // more shifted by 24 would run into the sign bit.
  const std::uint32_t v = bytes[0] | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
                          (std::uint32_t{bytes[3]} << 24);
  return static_cast<std::int32_t>(v);
}

std::int64_t TStreamHelper::ReadInt64(TStream& AStream) {
  std::array<std::uint8_t, 8> bytes{};
  AStream.ReadBuffer(bytes.data(), 8);
  std::uint64_t v = 0;
  // Starts at the last byte, the most significant one, so each round pushes the bytes already
  // taken up by eight bits.
  for (int i = 7; i >= 0; --i) v = (v << 8) | bytes[i];
  return static_cast<std::int64_t>(v);
}

void TStreamHelper::WriteString(TStream& AStream, StringView AText) {
  const auto n = static_cast<std::int32_t>(AText.size());
  WriteInt32(AStream, n);
  // Empty text is only its four length bytes; u"ab" becomes 02 00 00 00 61 00 62 00.
  if (n <= 0) return;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n) * 2);
  for (std::int32_t i = 0; i < n; ++i) {
    bytes[2 * i] = static_cast<std::uint8_t>(AText[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(AText[i] >> 8);
  }
  AStream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

String TStreamHelper::ReadString(TStream& AStream) {
  const std::int32_t n = ReadInt32(AStream);
  if (n <= 0) return String();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n) * 2);
  AStream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  String result(static_cast<std::size_t>(n), u'\0');
  for (std::int32_t i = 0; i < n; ++i)
    result[i] = static_cast<char16_t>(bytes[2 * i] | (static_cast<unsigned>(bytes[2 * i + 1]) << 8));
  return result;
}

void TStreamHelper::WriteUTF8String(TStream& AStream, StringView AText) {
  WriteRawUTF8String(AStream, UTF8String(StringToUtf8(AText)));
}

void TStreamHelper::WriteRawUTF8String(TStream& AStream, const UTF8String& AText) {
  const std::int32_t n = AText.Length();
  WriteInt32(AStream, n);
  if (n > 0) AStream.WriteBuffer(AText.Bytes().data(), n);
}

String TStreamHelper::ReadUTF8String(TStream& AStream) { return Utf8ToString(ReadRawUTF8String(AStream).Bytes()); }

UTF8String TStreamHelper::ReadRawUTF8String(TStream& AStream) {
  const std::int32_t n = ReadInt32(AStream);
  // A zero or negative length gives an empty string, and nothing past the four length bytes is
  // consumed.
  if (n <= 0) return UTF8String();
  std::string bytes(static_cast<std::size_t>(n), '\0');
  AStream.ReadBuffer(bytes.data(), n);
  return UTF8String(std::move(bytes));
}

}  // namespace kx
