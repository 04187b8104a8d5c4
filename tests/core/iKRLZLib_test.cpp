/*
 * Runs small buffers through compression and back, checking the level chosen, the byte counts
 * returned and the errors raised. Data goes from a source stream, or a reader, into a compressed
 * stream, which must be rewound before it is decompressed into a plain stream or a writer. Counts
 * refer to uncompressed bytes, and a count of 0 means everything that is left.
 */
#include "core/iKRLZLib.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "core/iKRLStreams.h"
#include "fakes/StreamContent.h"

namespace kx {
namespace {

TEST(KRLZLib, ConvertZCompressionLevel) {
  // Levels 1 to 3 have their own meaning, zero and below mean no compression, and anything above 3
  // falls back to the fastest.
  const std::pair<int, KRLZLib::TKRLZCompressionLevel> cases[] = {
      {-5, KRLZLib::zcNone},   {-1, KRLZLib::zcNone},    {0, KRLZLib::zcNone},     {1, KRLZLib::zcFastest},
      {2, KRLZLib::zcDefault}, {3, KRLZLib::zcMax},      {4, KRLZLib::zcFastest},  {7, KRLZLib::zcFastest},
  };
  for (const auto& [level, expected] : cases) EXPECT_EQ(KRLZLib::ConvertZCompressionLevel(level), expected) << level;
}

TEST(KRLZLibFunc, CompressesAtTheConvertedLevelAndDecompressesBack) {
  struct Case {
    int level;
    // Its top two bits hold the level class, so none and fastest share 0x01 and cannot be told
    // apart here.
    std::uint8_t flags;  // the second header byte tells the level apart
  };
  const Case cases[] = {{-5, 0x01}, {0, 0x01}, {1, 0x01}, {2, 0x9C}, {3, 0xDA}, {7, 0x01}};
  for (const Case& c : cases) {
    TKRLMemoryStream source({'a', 'b', 'c'});
    TMemoryStream compressed;
    EXPECT_EQ(KRLZLibFunc::Compress(source, compressed, 0, c.level), 3) << c.level;
    const TBytes bytes = ContentOf(compressed);
    // Stops the test here if the header is missing, as the next lines index into it.
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], 0x78) << c.level;
    EXPECT_EQ(bytes[1], c.flags) << c.level;

    compressed.SetPosition(0);
    TMemoryStream plain;
    EXPECT_EQ(KRLZLibFunc::Decompress(compressed, plain, 0), 3) << c.level;
    EXPECT_EQ(ContentOf(plain), (TBytes{'a', 'b', 'c'})) << c.level;
  }
}

TEST(KRLZLibFunc, CountsLimitWhatIsCompressedAndWhatIsHandedOut) {
  TKRLMemoryStream source({'a', 'b', 'c', 'd'});
  // Starting at b with a count of 2 compresses b and c; the output limit of 1 then lets only b
  // through.
  source.SetPosition(1);
  TMemoryStream compressed;
  EXPECT_EQ(KRLZLibFunc::Compress(source, compressed, 2, KRLZLib::zcMax), 2);
  compressed.SetPosition(0);
  TMemoryStream plain;
  EXPECT_EQ(KRLZLibFunc::Decompress(compressed, plain, 1), 1);
  EXPECT_EQ(ContentOf(plain), (TBytes{'b'}));
}

TEST(KRLZLibFunc, ReaderAndWriterForms) {
  TKRLMemoryStream source({1, 2, 3, 4, 5});
  TMemoryStream compressed;
  {
    TReader reader(source, 4096);
    EXPECT_EQ(KRLZLibFunc::CompressFromReader(reader, compressed, 5, KRLZLib::zcDefault), 5);
  }
  compressed.SetPosition(0);
  TMemoryStream plain;
  {
    // The writer is buffered, so the content of plain is checked only after this block has
    // destroyed it.
    TWriter writer(plain, 4096);
    EXPECT_EQ(KRLZLibFunc::DecompressToWriter(compressed, writer, 0), 5);
  }
  EXPECT_EQ(ContentOf(plain), (TBytes{1, 2, 3, 4, 5}));
}

TEST(KRLZLibFunc, DataThatIsNotZlibRaisesTheDecompressionError) {
  // The marshaller falls back to a plain copy on exactly this error.
  for (const TBytes& input : {TBytes{'<', 'x', '/', '>'}, TBytes{}, TBytes{0x78, 0x9C, 0x4B}}) {
    // The inputs are plain text, nothing at all, and a valid zlib header whose data breaks off.
    // Their sizes 4, 0 and 3 name the failing one.
    TKRLMemoryStream source(input);
    TMemoryStream plain;
    EXPECT_THROW(KRLZLibFunc::Decompress(source, plain, 0), EZDecompressionError) << input.size();
  }
}

TEST(KRLZLibFunc, DecompressionStreamAnswersZeroToStepBackOne) {
  TKRLMemoryStream source({'a', 'b', 'c'});
  TMemoryStream compressed;
  KRLZLibFunc::Compress(source, compressed, 0, KRLZLib::zcDefault);
  compressed.SetPosition(0);
  TKRLZDecompressionStream z(compressed, 15);
  std::uint8_t two[2];
  z.ReadBuffer(two, 2);
  // Stepping back one byte is answered with 0 instead of an error, and nothing moves: the next
  // read still delivers c. Stepping back two raises.
  EXPECT_EQ(z.Seek(-1, soCurrent), 0);
  EXPECT_EQ(z.Position(), 2);  // unchanged
  z.ReadBuffer(two, 1);
  EXPECT_EQ(two[0], 'c');
  EXPECT_THROW(z.Seek(-2, soCurrent), EZDecompressionError);
}

}  // namespace
}  // namespace kx
