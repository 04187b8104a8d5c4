/*
 * Checks the fake writer and reader that share a list of typed message items. One test writes
 * eight kinds of item, compares their descriptions and reads them back in the same order; the
 * other starts from a ready list and checks the message of each failed read.
 */
#include "fakes/FakeTCP.h"

#include <gtest/gtest.h>

#include "fakes/ExceptionText.h"

namespace kx {
namespace {

TEST(FakeTCP, ReadsWhatWasWrittenInOrder) {
  fakes::TTCPItems items;
  auto writer = MakeRef<fakes::TFakeTCPWriter>(items);
  writer->WriteInteger(-7);
  writer->WriteString(u"text");
  writer->WriteBoolean(true);
  const std::uint8_t bytes[] = {1, 2, 3};
  writer->WriteBinary(bytes, 3);
  // 2^40 is 1099511627776, so a value cut to 32 bits would show.
  writer->WriteInt64(std::int64_t{1} << 40);
  writer->WriteFloat(2.5);
  const TGUID guid = TGUID::FromLiteral("{48C734C0-97EF-453B-B36B-7846AAD2BEC7}");
  writer->WriteGuid(guid);
  writer->WriteBytes(TBytes{9});
  EXPECT_EQ(fakes::Describe(items),
            (std::vector<String>{u"Integer -7", u"String text", u"Boolean true", u"Binary 3", u"Int64 1099511627776",
                                 u"Float 2,5", u"Guid {48C734C0-97EF-453B-B36B-7846AAD2BEC7}", u"Bytes 09"}));

  auto reader = MakeRef<fakes::TFakeTCPReader>(items);
  EXPECT_EQ(reader->ReadInteger(), -7);
  EXPECT_EQ(reader->ReadString(), u"text");
  EXPECT_TRUE(reader->ReadBoolean());
  std::uint8_t back[3] = {};
  reader->ReadBinary(back, 3);
  EXPECT_EQ(back[2], 3);
  EXPECT_EQ(reader->ReadInt64(), std::int64_t{1} << 40);
  EXPECT_EQ(reader->ReadFloat(), 2.5);
  EXPECT_EQ(reader->ReadGuid(), guid);
  EXPECT_EQ(reader->ReadBytes(), TBytes{9});
  EXPECT_EQ(reader->Left(), 0u);
}

TEST(FakeTCP, AnotherKindOrThePastEndRaises) {
  fakes::TTCPItems items = {fakes::TTCPItem::OfInteger(1), fakes::TTCPItem::OfBinary(TBytes{1, 2})};
  auto reader = MakeRef<fakes::TFakeTCPReader>(items);
  // A read of the wrong kind leaves the item in place: the ReadInteger that follows still gets it.
  EXPECT_EQ(MessageOf<ETCPError>([&] { reader->ReadString(); }), u"read another kind of item: Integer 1");
  reader->ReadInteger();
  std::uint8_t data[3];
  EXPECT_EQ(MessageOf<ETCPError>([&] { reader->ReadBinary(data, 3); }), u"binary item of 2 bytes read as 3");
  // The binary item was consumed by the read that failed on its size, otherwise this would report
  // another kind of item.
  EXPECT_EQ(MessageOf<ETCPError>([&] { reader->ReadInteger(); }), u"read past the end of the message");
}

}  // namespace
}  // namespace kx
