#include "core/KALShaHash.h"

#include <gtest/gtest.h>

#include "core/iKRLBuffers.h"
#include "fakes/AsciiBytes.h"
#include "fakes/ExceptionText.h"

namespace kx {
namespace {

TEST(KALShaHash, PublishedExampleVectors) {
  struct Case {
    TShaHashAlgoritm algorithm;
    std::string_view message;
    StringView digest;
  };
  constexpr std::string_view kTwoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  const Case cases[] = {
      {aSHA1, "abc", u"A9993E364706816ABA3E25717850C26C9CD0D89D"},
      {aSHA1, kTwoBlocks, u"84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
      {aSHA256, "abc", u"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
      {aSHA256, kTwoBlocks, u"248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1"},
      {aSHA256, "", u"E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
      {aSHA384, "abc",
       u"CB00753F45A35E8BB5A03D699AC65007272C32AB0EDED1631A8B605A43FF5BED8086072BA1E7CC2358BAECA134C825A7"},
      {aSHA512, "abc",
       u"DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A2192992A274FC1A836BA3C23A3FEEBBD"
       u"454D4423643CE80E2A9AC94FA54CA49F"},
      {aMD5, "abc", u"900150983CD24FB0D6963F7D28E17F72"},
      {aMD5, "", u"D41D8CD98F00B204E9800998ECF8427E"},
      {aSHA3_224, "abc", u"E642824C3F8CF24AD09234EE7D3C766FC9A3A5168D0C94AD73B46FDF"},
      {aSHA3_256, "abc", u"3A985DA74FE225B2045C172D6BD390BD855F086E3E9D525B46BFE24511431532"},
      {aSHA3_384, "abc",
       u"EC01498288516FC926459F58E2C6AD8DF9B473CB0FC08C2596DA7CF0E49BE4B298D88CEA927AC7F539F1EDF228376D25"},
      {aSHA3_512, "abc",
       u"B751850B1A57168A5693CD924B6B096E08F621827444F70D884F5D0240D2712E10E116E9192AF3C91A7EC57647E39340"
       u"57340B4CF408D5A56592F8274EEC53F0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.algorithm));
    EXPECT_EQ(KRLBuffer::BinToHex(KALShaHash::HashOfBytes(Ascii(c.message), c.algorithm)), c.digest);
  }
}

TEST(KALShaHash, TextIsHashedAsItsCodePage1250Bytes) {
  EXPECT_EQ(KALShaHash::HashOfString(u"abc", aSHA1), KALShaHash::HashOfBytes(Ascii("abc"), aSHA1));
  EXPECT_EQ(KALShaHash::HashOfString(u"Účet č.", aSHA256),
            KALShaHash::HashOfBytes(TBytes{0xDA, 0xE8, 0x65, 0x74, 0x20, 0xE8, 0x2E}, aSHA256));
  EXPECT_EQ(KALShaHash::HashOfString(u"", aMD5).size(), 16u);
}

TEST(KALShaHash, StreamsAreHashedWholeFromTheirStartInBlocks) {
  for (std::size_t size : {0, 1, 65535, 65536, 65537, 131072}) {
    TBytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + i / 251);
    TBytesStream stream(bytes);
    stream.Seek(0, soEnd);
    for (TShaHashAlgoritm algorithm : {aSHA1, aSHA3_256}) {
      EXPECT_EQ(KALShaHash::HashOfStream(stream, algorithm), KALShaHash::HashOfBytes(bytes, algorithm)) << size;
      EXPECT_EQ(stream.Position(), static_cast<std::int64_t>(size));
    }
  }
  TBytesStream stream(Ascii("abc"));
  EXPECT_EQ(MessageOf<EKALShaHash>([&] { KALShaHash::HashOfStream(stream, aHMAC_SHA256); }),
            u"Nepodporovaný algoritmus(9)");
}

TEST(KALShaHash, UnsupportedAlgorithmsNameTheirOrdinal) {
  struct Case {
    TShaHashAlgoritm algorithm;
    StringView message;
  };
  const Case cases[] = {
      {aHMAC_SHA256, u"Nepodporovaný algoritmus(9)"},
      {aHMAC_SHA512, u"Nepodporovaný algoritmus(10)"},
      {static_cast<TShaHashAlgoritm>(200), u"Nepodporovaný algoritmus(200)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MessageOf<EKALShaHash>([&] { KALShaHash::HashOfBytes(Ascii("abc"), c.algorithm); }), c.message);
    EXPECT_EQ(MessageOf<EKALShaHash>([&] { KALShaHash::HashOfString(u"abc", c.algorithm); }), c.message);
  }
}

}  // namespace
}  // namespace kx
