/*
 * Drives the compression and decompression streams against each other and against fixed byte
 * sequences. Sample makes repeatable input, Compress turns it into a finished stream in memory,
 * and Decompress reads such a stream back until nothing more comes. The tests then compare
 * content, header bytes, error messages, stream positions and the seeks that each direction
 * accepts.
 */
#include "platform/rtl/ZLib.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "fakes/ExceptionText.h"
#include "fakes/StreamContent.h"

namespace kx {
namespace {

// Text-like data: repetitive enough to compress, varied enough to need several blocks.
TBytes Sample(std::size_t size) {
  TBytes out(size);
  std::uint32_t x = 12345;
  for (std::size_t i = 0; i < size; ++i) {
    // The fixed start value gives the same data on each run. The low bits of such a generator
    // repeat after short cycles, so the letter is taken from bit 16 upwards and falls in 'a' to
    // 'h'.
    x = x * 1103515245u + 12345u;
    out[i] = static_cast<std::uint8_t>('a' + (x >> 16) % 8);
  }
  return out;
}

TBytes Compress(const TBytes& data, TZCompressionLevel level) {
  TMemoryStream out;
  TZCompressionStream z(out, level);
  z.WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));
  // ContentOf runs while z is still alive, so the destructor cannot be relied on to write the
  // tail; without this call the copy could miss the last block and the checksum.
  z.Finish();
  return ContentOf(out);
}

TBytes Decompress(const TBytes& compressed) {
  TBytesStream source(compressed);
  TZDecompressionStream z(source);
  TBytes out;
  std::uint8_t buffer[1000];
  // A short read is not the end: the loop goes on until Read returns 0, so large data is gathered
  // over many calls of at most 1000 bytes.
  for (std::int64_t n; (n = z.Read(buffer, sizeof buffer)) > 0;) out.insert(out.end(), buffer, buffer + n);
  return out;
}

TEST(ZLib, RoundTripsAtEachLevelWithTheLevelsHeader) {
  struct Case {
    TZCompressionLevel level;
    std::uint8_t flags;
  };
  // The first two levels share their second byte, so the header alone cannot tell them apart; the
  // size comparison below does.
  const Case cases[] = {{zcNone, 0x01}, {zcFastest, 0x01}, {zcDefault, 0x9C}, {zcMax, 0xDA}};
  const TBytes data = Sample(100000);
  for (const Case& c : cases) {
    const TBytes compressed = Compress(data, c.level);
    ASSERT_GE(compressed.size(), 2u);
    EXPECT_EQ(compressed[0], 0x78) << int(c.level);
    EXPECT_EQ(compressed[1], c.flags) << int(c.level);
    EXPECT_EQ(compressed.size() > data.size(), c.level == zcNone) << int(c.level);  // level 0 only stores
    EXPECT_EQ(Decompress(compressed), data) << int(c.level);
  }
  // No input still has to give a complete stream, one that reads back as zero bytes instead of
  // failing as cut off.
  EXPECT_EQ(Decompress(Compress({}, zcDefault)), TBytes{});
}

TEST(ZLib, ReadsStreamsOfOtherProducers) {
  // Assembled by hand: one stored block holding "hello", then its Adler-32.
  const TBytes stored{0x78, 0x01, 0x01, 0x05, 0x00, 0xFA, 0xFF, 'h', 'e', 'l', 'l', 'o', 0x06, 0x2C, 0x02, 0x15};
  EXPECT_EQ(Decompress(stored), (TBytes{'h', 'e', 'l', 'l', 'o'}));

  // Level 9, memory level 9 and the filtered strategy, from another program.
  const TBytes filtered{0x78, 0xDA, 0x4B, 0x4C, 0x4A, 0x4E, 0x84, 0x21, 0x5D, 0xEF, 0xD4, 0xE2, 0x92, 0xA2,
                        0xD4, 0x1C, 0xDD, 0x44, 0xA2, 0x05, 0x19, 0x18, 0x99, 0x98, 0x59, 0x58, 0xD9, 0xD8,
                        0x39, 0x38, 0xB9, 0xB8, 0x79, 0x78, 0xF9, 0xF8, 0x01, 0x69, 0x11, 0x17, 0xDD};
  TBytes expected;
  for (int i = 0; i < 3; ++i) {
    for (const char c : std::string("abcabcabcabc-Kestrel-")) expected.push_back(static_cast<std::uint8_t>(c));
  }
  for (std::uint8_t b = 0; b < 16; ++b) expected.push_back(b);
  EXPECT_EQ(Decompress(filtered), expected);
}

TEST(ZLib, FaultyInputIsRejectedWithZlibsReason) {
  const TBytes good = Compress(Sample(5000), zcDefault);
  TBytes badCheck = good;
  // The last byte belongs to the checksum that ends the stream. Flipping one bit there lets all
  // data inflate correctly and fail only in the final comparison.
  badCheck.back() ^= 0x01;
  TBytes corrupted = good;
  // Damage in the middle may be noticed in different ways, as a bad code, a bad distance or a
  // wrong checksum, so this case does not fix the text.
  corrupted[good.size() / 2] ^= 0xFF;
  corrupted[good.size() / 2 + 1] ^= 0xFF;
  struct Case {
    const char* name;
    TBytes input;
    String message;  // empty: any text zlib gives
  };
  const Case cases[] = {
      {"plain text", {'a', 'b', 'c', 'd'}, u"incorrect header check"},
      {"gzip", {0x1F, 0x8B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00}, u"incorrect header check"},
      {"empty", {}, u"unexpected end of compressed data"},
      {"truncated", TBytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2)),
       u"unexpected end of compressed data"},
      {"trailer cut", TBytes(good.begin(), good.end() - 2), u"unexpected end of compressed data"},
      {"checksum", badCheck, u"incorrect data check"},
      {"corrupted", corrupted, u""},
      {"preset dictionary", {0x78, 0xBB, 0x02, 0x4D, 0x01, 0x27, 0x4B, 0x04, 0x23, 0x00, 0x08, 0x0C, 0x02, 0x4D},
       u"need dictionary"},
  };
  for (const Case& c : cases) {
    const String message = MessageOf<EZDecompressionError>([&] { Decompress(c.input); });
    if (c.message.empty()) {
      // MessageOf gives this marker when nothing was thrown, so the check only asks that the input
      // was refused.
      EXPECT_NE(message, u"<no exception>") << c.name;
    } else {
      EXPECT_EQ(message, c.message) << c.name;
    }
  }
}

TEST(ZLib, TheSourceStandsRightAfterTheCompressedData) {
  TBytes input = Compress({'a', 'b', 'c'}, zcDefault);
  // Taken before the three extra bytes are appended, since this is the position expected at the
  // end. A decompressor reads its source in blocks and must give back what it read too far.
  const auto compressedSize = static_cast<std::int64_t>(input.size());
  input.insert(input.end(), {7, 8, 9});
  TBytesStream source(input);
  TZDecompressionStream z(source);
  std::uint8_t buffer[10];
  EXPECT_EQ(z.Read(buffer, sizeof buffer), 3);
  EXPECT_EQ(z.Read(buffer, sizeof buffer), 0);
  EXPECT_EQ(source.Position(), compressedSize);
}

TEST(ZLib, DecompressionSeeksByInflatingCompressionOnlyTellsItsPosition) {
  const TBytes data = Sample(3000);
  TBytesStream source(Compress(data, zcFastest));
  TZDecompressionStream z(source);
  EXPECT_EQ(z.Size(), 3000);  // read to the end and back to the start
  EXPECT_EQ(z.Position(), 0);
  std::uint8_t buffer[20];
  EXPECT_EQ(z.Seek(2990, soBeginning), 2990);
  // Only 3000 - 2990 = 10 bytes are left, so a request for 20 is answered with 10 and no error.
  EXPECT_EQ(z.Read(buffer, 20), 10);
  EXPECT_EQ(buffer[0], data[2990]);
  EXPECT_EQ(z.Seek(5, soBeginning), 5);  // backwards: inflated again from the start
  EXPECT_EQ(z.Seek(4, soCurrent), 9);
  z.ReadBuffer(buffer, 1);
  EXPECT_EQ(buffer[0], data[9]);
  EXPECT_EQ(z.Seek(0, soEnd), 3000);

  TMemoryStream sink;
  TZCompressionStream c(sink);
  c.WriteBuffer(data.data(), 100);
  // The position counts the bytes given to the stream, not the compressed bytes that reached the
  // sink.
  EXPECT_EQ(c.Position(), 100);

  // z stands at 3000 here. Going back by 1 or to 10 before the end would name positions that
  // exist, yet negative offsets are refused whatever the origin; going back works only with an
  // offset from the beginning. The compressor can neither be read nor rewound.
  const std::function<void()> invalid[] = {
      [&] { z.Seek(-1, soCurrent); }, [&] { z.Seek(-10, soEnd); }, [&] { z.Seek(-1, soBeginning); },
      [&] { z.Write(buffer, 1); },    [&] { c.Read(buffer, 1); },   [&] { c.Seek(0, soBeginning); },
  };
  for (const auto& f : invalid) {
    const String message = [&] {
      try {
        f();
      } catch (const EZLibError& e) {
        return e.Message();
      }
      return String(u"<no exception>");
    }();
    EXPECT_EQ(message, u"Invalid ZStream operation!");
  }
}

TEST(ZLib, FreeingTheCompressionStreamFinishesIt) {
  TMemoryStream out;
  {
    // The inner block ends the life of z while out still exists, because the destructor writes the
    // rest of the data into out.
    TZCompressionStream z(out, zcMax);
    z.WriteBuffer("abc", 3);
  }
  EXPECT_EQ(Decompress(ContentOf(out)), (TBytes{'a', 'b', 'c'}));
}

}  // namespace
}  // namespace kx
