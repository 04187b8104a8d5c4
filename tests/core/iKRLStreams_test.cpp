/*
 * Checks copying, comparing, reading and converting of byte streams, mostly on content held in
 * memory. The stream position is a recurring rule: ReadBytes and ContainsUTF16 put it back, Equal
 * starts at the beginning wherever it was, ConvertEncoding leaves it at the end of the new content
 * and LoadFromStream reads the source from it. The fixture KRLStreamText prepares the encodings
 * for the text tests, and the file tests work in a temporary folder.
 */
#include "core/iKRLStreams.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <vector>

#include "core/iKRLEncodings.h"
#include "core/iKRLSystem.h"
#include "fakes/ExceptionText.h"
#include "fakes/StreamContent.h"
#include "fakes/TempFolder.h"

namespace kx {
namespace {

// The i / 256 term shifts the pattern by one for each 256 bytes, as i * 7 alone repeats there:
// index 0 gives 0, index 256 gives 1. A 256-byte block copied twice or out of place thus changes
// the content.
TBytes Numbered(std::size_t size) {
  TBytes out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  return out;
}

// A byte-array stream that records how many bytes each read asked for.
class RecordingStream : public TBytesStream {
 public:
  using TBytesStream::TBytesStream;
  std::int64_t Read(void* buffer, std::int64_t count) override {
    // The count is noted before the read, so it is what the caller asked for, even when fewer
    // bytes arrive.
    requests.push_back(count);
    return TBytesStream::Read(buffer, count);
  }
  std::vector<std::int64_t> requests;
};

TEST(KRLStream, CopyGrowsItsBufferByFourUpTo64KiB) {
  struct Case {
    std::int64_t count;
    std::int64_t copied;
    std::vector<std::int64_t> requests;
  };
  // Zero and negative counts mean the whole source. The first four requests add up to 21760 bytes
  // and the fifth brings 87296, so the last request for 65536 gets only the remaining 12704, and
  // that short read ends the copy. A smaller count caps the requests: 300 is 256 and then 44. A
  // count beyond the source, 200000, copies what there is without raising.
  const Case cases[] = {
      {0, 100000, {256, 1024, 4096, 16384, 65536, 65536}},
      {-3, 100000, {256, 1024, 4096, 16384, 65536, 65536}},
      {300, 300, {256, 44}},
      {1000, 1000, {256, 744}},
      {200, 200, {200}},
      {200000, 100000, {256, 1024, 4096, 16384, 65536, 65536}},
  };
  const TBytes data = Numbered(100000);
  for (const Case& c : cases) {
    RecordingStream source(data);
    TMemoryStream target;
    EXPECT_EQ(KRLStream::Copy(source, target, c.count), c.copied) << c.count;
    EXPECT_EQ(source.requests, c.requests) << c.count;
    EXPECT_EQ(ContentOf(target), TBytes(data.begin(), data.begin() + c.copied)) << c.count;
  }
}

TEST(KRLStream, CopyThroughReadersAndWriters) {
  const TBytes data = Numbered(1000);
  TBytesStream source(data);
  TMemoryStream target;
  {
    TReader reader(source, 64);
    // Unlike Copy and CopyToWriter, where 0 means everything, this call takes the count literally
    // and raises when the reader cannot supply all of it.
    EXPECT_EQ(KRLStream::CopyFromReader(reader, target, 0), 0);  // nothing for a count <= 0
    EXPECT_EQ(reader.Position(), 0);
    EXPECT_EQ(KRLStream::CopyFromReader(reader, target, 300), 300);
    EXPECT_EQ(ContentOf(target), TBytes(data.begin(), data.begin() + 300));
    EXPECT_THROW(KRLStream::CopyFromReader(reader, target, 701), EReadError);  // 700 are left
  }

  source.SetPosition(0);
  TMemoryStream written;
  {
    TWriter writer(written, 64);
    EXPECT_EQ(KRLStream::CopyToWriter(source, writer, 0), 1000);
  }
  EXPECT_EQ(ContentOf(written), data);
}

TEST(KRLStream, EqualComparesSizeThenBlocks) {
  const TBytes data = Numbered(1000);
  TBytes lastDiffers = data;
  // Only the last byte differs, so with blocks of 256 the mismatch lies in the fourth, short block
  // of 232 bytes.
  lastDiffers.back() ^= 1;
  struct Case {
    TBytes left;
    TBytes right;
    std::int64_t block;
    bool equal;
  };
  const Case cases[] = {
      {{}, {}, 16, true},
      {data, data, 1, true},
      {data, data, 333, true},
      {data, data, 5000, true},
      {data, lastDiffers, 256, false},
      {data, TBytes(data.begin(), data.end() - 1), 256, false},
  };
  for (const Case& c : cases) {
    TBytesStream left(c.left);
    TBytesStream right(c.right);
    // Starting the left stream at 3 would break the equal cases with data if Equal began at the
    // current position.
    left.SetPosition(3);
    EXPECT_EQ(KRLStream::Equal(left, right, c.block), c.equal) << c.block;
  }
  // A block size that could never advance is refused instead of looping.
  TBytesStream one({1});
  TBytesStream other({1});
  EXPECT_THROW(KRLStream::Equal(one, other, 0), EArgumentOutOfRangeException);
}

TEST(KRLStream, ReadBytesRestoresThePositionAndChecksTheCountFirst) {
  const TBytes data = Numbered(12);
  TBytesStream stream(data);
  stream.SetPosition(4);
  // Two of the five requested bytes exist; with false as the last argument the call returns just
  // those, while true raises below.
  EXPECT_EQ(KRLStream::ReadBytes(&stream, 10, 5, false), TBytes(data.begin() + 10, data.end()));
  EXPECT_EQ(stream.Position(), 4);

  const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(KRLStream::ReadBytes(&stream, 0, huge, false), data);  // no giant allocation
  EXPECT_EQ(MessageOf<EReadError>([&] { KRLStream::ReadBytes(&stream, 10, 5, true); }), u"Stream read error");
  EXPECT_THROW(KRLStream::ReadBytes(&stream, 0, huge, true), EReadError);
  // The position is restored after the two failed reads as well.
  EXPECT_EQ(stream.Position(), 4);
  EXPECT_TRUE(KRLStream::ReadBytes(&stream, 20, 0, true).empty());
  EXPECT_EQ(KRLStream::ReadBytes(&stream), data);
  EXPECT_EQ(stream.Position(), 4);
}

TEST(KRLStream, AMissingStreamIsAProgrammingError) {
  TBytes bytes;
  bool littleEndian = false;
  const std::pair<std::function<void()>, const char16_t*> cases[] = {
      {[&] { KRLStream::ReadBytes(nullptr, 0, 1, true); }, u"Assertion failure (kx/krl/iKRLStreams, line 273)"},
      {[&] { KRLStream::ReadBytes(nullptr); }, u"Assertion failure (kx/krl/iKRLStreams, line 273)"},
      {[&] { KRLStream::WriteBytes(nullptr, {1}); }, u"Assertion failure (kx/krl/iKRLStreams, line 249)"},
      {[&] { KRLStream::ContainsUTF16(nullptr, littleEndian); }, u"Assertion failure (kx/krl/iKRLStreams, line 51)"},
  };
  for (const auto& [call, message] : cases) EXPECT_EQ(MessageOf<EAssertionFailed>(call), message);
}

// Adds the KRL encodings to the temporary folder for the tests below, set up after it and released
// before it.
class KRLStreamText : public TempFolder {
 protected:
  void SetUp() override {
    TempFolder::SetUp();
    InitializeKRLEncodings();
  }
  void TearDown() override {
    FinalizeKRLEncodings();
    TempFolder::TearDown();
  }
};

TEST_F(KRLStreamText, StringsInACodePage) {
  TMemoryStream stream;
  // In code page 1250 č is the single byte E8; in UTF-16LE it is 0D 01, so the two writes give 3 +
  // 2 bytes.
  KRLStream::WriteString(&stream, u"čaj", 1250);
  KRLStream::WriteString(&stream, u"č", CP_UTF16LE);  // never a byte-order mark
  EXPECT_EQ(ContentOf(stream), (TBytes{0xE8, 0x61, 0x6A, 0x0D, 0x01}));
  KRLStream::WriteBytes(&stream, {});
  EXPECT_EQ(stream.Size(), 5);

  TBytesStream marked({0xEF, 0xBB, 0xBF, 0xC4, 0x8D});
  // The UTF-8 mark is not stripped: it decodes to the character U+FEFF in front of the text.
  EXPECT_EQ(KRLStream::ReadString(&marked, CP_UTF8), u"\uFEFFč");
}

TEST_F(KRLStreamText, ContainsUTF16LooksAtTheFirstTwoBytesOnly) {
  struct Case {
    TBytes bytes;
    bool result;
    bool littleEndian;  // as left in a variable that started true
  };
  const Case cases[] = {
      {{0xFF, 0xFE, 0x41}, true, true}, {{0xFE, 0xFF}, true, false}, {{0xFF}, false, true},
      {{}, false, true},                {{0xEF, 0xBB, 0xBF}, false, true},
  };
  for (const Case& c : cases) {
    TBytesStream stream(c.bytes);
    // The stream stands at its end, so the call must look at the start by itself and then restore
    // the position. The flag is written only when a mark is found, hence true remains for the
    // short, empty and UTF-8 rows.
    stream.Seek(0, soEnd);
    bool littleEndian = true;
    EXPECT_EQ(KRLStream::ContainsUTF16(&stream, littleEndian), c.result) << c.bytes.size();
    EXPECT_EQ(littleEndian, c.littleEndian) << c.bytes.size();
    EXPECT_EQ(stream.Position(), stream.Size());
    EXPECT_EQ(KRLStream::ContainsUTF16(&stream), c.result);
  }
}

TEST_F(KRLStreamText, ConvertEncodingReplacesTheContent) {
  TBytesStream stream({0xFF, 0xFE, 0x0D, 0x01, 0x61, 0x00});
  KRLStream::ConvertEncoding(&stream, CP_UTF16LE, CP_UTF8);  // the mark is converted too
  EXPECT_EQ(ContentOf(stream), (TBytes{0xEF, 0xBB, 0xBF, 0xC4, 0x8D, 0x61}));
  EXPECT_EQ(stream.Position(), 6);

  TKRLMemoryStream ansi({0xE8});
  KRLStream::ConvertEncoding(&ansi, 1250, CP_UTF8);
  EXPECT_EQ(ansi.ToBytes(), (TBytes{0xC4, 0x8D}));
  EXPECT_EQ(ansi.Position(), 2);
}

TEST_F(KRLStreamText, MemoryStreamFromBytesGrowsWithAClearedGap) {
  TKRLMemoryStream stream(Numbered(10));
  EXPECT_EQ(stream.Position(), 0);
  // Seeking beyond the end is allowed; the write then stores AB at index 20, and bytes 10 to 19
  // must read as zero, not as leftover memory.
  EXPECT_EQ(stream.Seek(20, soBeginning), 20);
  KRLStream::WriteBytes(&stream, {0xAB});
  EXPECT_EQ(stream.Size(), 21);
  TBytes expected = Numbered(10);
  expected.resize(20, 0);
  expected.push_back(0xAB);
  EXPECT_EQ(stream.ToBytes(), expected);
  EXPECT_EQ(stream.Position(), 21);
  EXPECT_EQ(stream.ClassName(), u"TKRLMemoryStream");
}

TEST_F(KRLStreamText, MemoryStreamLoadsTextInAnEncodingAsUTF16) {
  const auto cp1250 = KRLEncoding::NewEncoding(1250);
  TBytesStream source({0x00, 0x41, 0x42});
  source.SetPosition(1);  // from the source's position to its end
  TKRLMemoryStream stream({0x01});
  stream.Seek(0, soEnd);
  stream.LoadFromStream(source, *cp1250);
  // The 01 stays in front, A and B each become two bytes with the low byte first, and the 00
  // before the source's position is absent.
  EXPECT_EQ(stream.ToBytes(), (TBytes{0x01, 0x41, 0x00, 0x42, 0x00}));  // appended, nothing cleared
  EXPECT_EQ(source.Position(), 3);

  // A mark in the source is converted like any other character.
  WriteFile("marked.txt", {0xEF, 0xBB, 0xBF, 0xC4, 0x8D});
  TKRLMemoryStream fromFile;
  fromFile.LoadFromFile(PathOf("marked.txt"), TEncoding::UTF8());
  EXPECT_EQ(fromFile.ToBytes(), (TBytes{0xFF, 0xFE, 0x0D, 0x01}));
}

TEST_F(KRLStreamText, BytesToAndFromFiles) {
  TKRLMemoryStream::SaveBytesToFile(PathOf("b.bin"), {1, 2, 3});
  TKRLMemoryStream::SaveBytesToFile(PathOf("b.bin"), {4, 5});  // overwritten, not appended
  EXPECT_EQ(ReadFile("b.bin"), (TBytes{4, 5}));
  EXPECT_EQ(TKRLMemoryStream::LoadFileToBytes(PathOf("b.bin")), (TBytes{4, 5}));
  EXPECT_THROW(TKRLMemoryStream::LoadFileToBytes(PathOf("none.bin")), EFOpenError);
}

using KxFileStream = TempFolder;

TEST_F(KxFileStream, CreatesOpensAndClosesItsHandle) {
  THandle handle;
  {
    TKxFileStream file(PathOf("f.bin"), fmCreate);
    KRLStream::WriteBytes(&file, {1, 2, 3});
    handle = file.Handle();
    EXPECT_EQ(file.ClassName(), u"TKxFileStream");
  }
  // This has to precede the next open, since the system reuses the lowest free descriptor number
  // and the check could then find it open again.
  EXPECT_EQ(::fcntl(handle, F_GETFD), -1);  // closed
  TKxFileStream file(PathOf("f.bin"), fmOpenRead | fmShareDenyWrite);
  EXPECT_EQ(KRLStream::ReadBytes(&file), (TBytes{1, 2, 3}));
}

TEST_F(KxFileStream, FailuresNameTheExpandedFileAndTheSystemsReason) {
  // The folder none does not exist, so opening and creating both fail with ENOENT and differ only
  // in exception class and verb.
  const String missing = Utf8ToString((dir_ / "none" / "f.bin").string());
  EXPECT_EQ(MessageOf<EFOpenError>([&] { TKxFileStream file(missing, fmOpenReadWrite); }),
            u"Cannot open file \"" + missing + u"\". No such file or directory");
  EXPECT_EQ(MessageOf<EFCreateError>([&] { TKxFileStream file(missing, fmCreate, 0644); }),
            u"Cannot create file \"" + missing + u"\". No such file or directory");
  EXPECT_EQ(KRLSystem::GetLastError(), static_cast<std::uint32_t>(ENOENT));  // the reason's source
  // A folder cannot be created over.
  EXPECT_EQ(MessageOf<EFCreateError>([&] { TKxFileStream file(PathOf(""), fmCreate); }),
            u"Cannot create file \"" + Utf8ToString(dir_.string()) + u"/\". Is a directory");
}

}  // namespace
}  // namespace kx
