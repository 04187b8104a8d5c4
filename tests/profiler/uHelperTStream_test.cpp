/*
 * Checks the stream helper's strings and integers by writing them to a memory stream, comparing
 * the bytes or rewinding and reading them back. Strings carry a 32-bit length in front, which
 * counts code units in one form and bytes in the other.
 */
#include "profiler/uHelperTStream.h"

#include <gtest/gtest.h>

#include <vector>

namespace kx {
namespace {

// Copies the whole stream without moving its position.
std::vector<std::uint8_t> Content(TMemoryStream& s) {
  const auto* p = static_cast<const std::uint8_t*>(s.Memory());
  return std::vector<std::uint8_t>(p, p + s.Size());
}

TEST(StreamHelper, StringFormsAsBytes) {
  struct Case {
    const char* name;
    bool utf8;
    String text;
    std::vector<std::uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {"empty UTF-16", false, u"", {0, 0, 0, 0}},
      {"UTF-16 counts code units", false, u"Aé", {2, 0, 0, 0, 0x41, 0, 0xE9, 0}},
      {"empty UTF-8", true, u"", {0, 0, 0, 0}},
      {"UTF-8 counts bytes", true, u"Aé", {3, 0, 0, 0, 0x41, 0xC3, 0xA9}},
  };
  for (const Case& c : cases) {
    TMemoryStream s;
    if (c.utf8)
      TStreamHelper::WriteUTF8String(s, c.text);
    else
      TStreamHelper::WriteString(s, c.text);
    EXPECT_EQ(Content(s), c.bytes) << c.name;
    // Writing leaves the position at the end, so reading has to start over.
    s.SetPosition(0);
    EXPECT_EQ(c.utf8 ? TStreamHelper::ReadUTF8String(s) : TStreamHelper::ReadString(s), c.text) << c.name;
    // The reader must consume exactly what the writer produced, or a following field would be read
    // from the wrong place.
    EXPECT_EQ(s.Position(), s.Size()) << c.name;
  }
}

TEST(StreamHelper, LengthOfZeroOrLessReadsNothingMore) {
  for (bool utf8 : {false, true}) {
    TMemoryStream s;
    TStreamHelper::WriteInt32(s, -1);
    // A value behind the length that must stay unread: the position stops at 4.
    TStreamHelper::WriteInt32(s, 0x12345678);
    s.SetPosition(0);
    EXPECT_EQ(utf8 ? TStreamHelper::ReadUTF8String(s) : TStreamHelper::ReadString(s), u"");
    EXPECT_EQ(s.Position(), 4);
  }
  TMemoryStream s;
  TStreamHelper::WriteInt32(s, -1);
  s.SetPosition(0);
  // Even an empty result is marked as UTF-8.
  EXPECT_EQ(TStreamHelper::ReadRawUTF8String(s).CodePage(), CP_UTF8);
}

TEST(StreamHelper, ShortReadRaisesTheReadError) {
  TMemoryStream s;
  TStreamHelper::WriteInt32(s, 3);
  TStreamHelper::WriteInt32(s, 0);  // four bytes where six are announced
  s.SetPosition(0);
  EXPECT_THROW(TStreamHelper::ReadString(s), EReadError);
  TMemoryStream t;
  t.SetSize(2);
  EXPECT_THROW(TStreamHelper::ReadInt32(t), EReadError);
}

TEST(StreamHelper, IntegersAreLittleEndian) {
  TMemoryStream s;
  TStreamHelper::WriteInt32(s, -2);
  TStreamHelper::WriteInt64(s, 0x0102030405060708LL);
  // -2 is FFFFFFFE, stored with its lowest byte FE first.
  EXPECT_EQ(Content(s), (std::vector<std::uint8_t>{0xFE, 0xFF, 0xFF, 0xFF, 8, 7, 6, 5, 4, 3, 2, 1}));
  s.SetPosition(0);
  EXPECT_EQ(TStreamHelper::ReadInt32(s), -2);
  EXPECT_EQ(TStreamHelper::ReadInt64(s), 0x0102030405060708LL);
}

}  // namespace
}  // namespace kx
