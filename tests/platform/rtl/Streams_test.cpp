/*
 * Exercises the memory, byte array and file streams, and the buffering reader and writer on top of
 * them. Read and Write return how many bytes they moved, while ReadBuffer and WriteBuffer raise an
 * error unless the transfer is complete. Position and size are independent: a position may lie
 * past the end or even below zero, and the tests check what each operation does there. File tests
 * work in a temporary folder and use inner scopes to close one stream before the next opens the
 * same file.
 */
#include "platform/rtl/Streams.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <limits>

#include "fakes/ExceptionText.h"
#include "fakes/StreamContent.h"
#include "fakes/TempFolder.h"

namespace kx {
namespace {

void WriteAll(TStream& stream, const TBytes& bytes) {
  stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

TEST(MemoryStream, ReadWriteAndSeekFromEachOrigin) {
  TMemoryStream stream;
  WriteAll(stream, {1, 2, 3, 4, 5});
  EXPECT_EQ(stream.Position(), 5);
  EXPECT_EQ(stream.Size(), 5);

  struct Case {
    std::int64_t offset;
    TSeekOrigin origin;
    std::int64_t position;
  };
  stream.SetPosition(2);
  // Each row starts where the one before ended, so their order matters: from 2 the position goes
  // to 1, 3, 4, 8 and, after -9, to -1. Seek does not clamp at either end of the five bytes.
  const Case cases[] = {{1, soBeginning, 1}, {2, soCurrent, 3}, {-1, soEnd, 4}, {3, soEnd, 8}, {-9, soCurrent, -1}};
  for (const Case& c : cases) EXPECT_EQ(stream.Seek(c.offset, c.origin), c.position) << c.offset;

  // Outside the content nothing is read, and a negative position refuses writes as well.
  std::uint8_t byte = 0;
  EXPECT_EQ(stream.Read(&byte, 1), 0);
  EXPECT_EQ(stream.Write(&byte, 1), 0);
  stream.SetPosition(9);
  EXPECT_EQ(stream.Read(&byte, 1), 0);
  // Negative counts move nothing and leave the position at 3, which is why the next read returns
  // the bytes 4 and 5.
  stream.SetPosition(3);
  EXPECT_EQ(stream.Read(&byte, -1), 0);
  EXPECT_EQ(stream.Write(&byte, -1), 0);

  std::uint8_t two[2] = {};
  // Ten bytes are asked for but only two remain, so the result is a short count and no error.
  EXPECT_EQ(stream.Read(two, 10), 2);
  EXPECT_EQ(two[0], 4);
  EXPECT_EQ(two[1], 5);
}

TEST(MemoryStream, FullTransfersRaiseTheStreamErrors) {
  TMemoryStream stream;
  WriteAll(stream, {1, 2, 3});
  stream.SetPosition(1);
  std::uint8_t buffer[4] = {};
  // From position 1 only two of the three bytes remain, so a full read of three must fail.
  EXPECT_EQ(MessageOf<EReadError>([&] { stream.ReadBuffer(buffer, 3); }), u"Stream read error");
  stream.SetPosition(-1);
  EXPECT_EQ(MessageOf<EWriteError>([&] { stream.WriteBuffer(buffer, 1); }), u"Stream write error");
  // Zero bytes is always a full transfer.
  EXPECT_NO_THROW(stream.ReadBuffer(buffer, 0));
}

TEST(MemoryStream, GrowthPastTheEndIsZeroFilled) {
  TMemoryStream stream;
  WriteAll(stream, TBytes(30, 0xFF));
  stream.SetSize(10);  // the block keeps the old 0xFF bytes behind the end

  // The write starts ten bytes behind the end. Bytes 10 to 19 become part of the content and must
  // read as zero, not as the old 0xFF still in the block.
  stream.SetPosition(20);
  const std::uint8_t one = 7;
  EXPECT_EQ(stream.Write(&one, 1), 1);
  EXPECT_EQ(stream.Size(), 21);
  TBytes expected(10, 0xFF);
  expected.resize(20, 0);
  expected.push_back(7);
  EXPECT_EQ(ContentOf(stream), expected);

  // Growing through SetSize has to clear the gap as well, since bytes 21 to 24 held 0xFF before
  // the stream was shortened.
  stream.SetSize(25);
  expected.resize(25, 0);
  EXPECT_EQ(ContentOf(stream), expected);
}

TEST(MemoryStream, CapacityGrowsInStepsOf8192) {
  struct Case {
    std::int64_t size;
    std::int64_t capacity;
  };
  // Sizes round up to whole steps: 20000 needs three, or 24576. The last row releases the block,
  // so the writes below start from an empty stream.
  const Case cases[] = {{1, 8192}, {8192, 8192}, {8193, 16384}, {20000, 24576}, {0, 0}};
  TMemoryStream stream;
  for (const Case& c : cases) {
    stream.SetSize(c.size);
    EXPECT_EQ(stream.Capacity(), c.capacity) << c.size;
  }
  // Writing byte by byte reallocates only at each step.
  for (int i = 0; i < 8193; ++i) WriteAll(stream, {1});
  // Byte 8193 no longer fits. Half again of 8192 is 12288, which rounds up to 16384.
  EXPECT_EQ(stream.Capacity(), 16384);
  // A stream written piece by piece grows by half its capacity at least, still in whole steps.
  for (int i = 8193; i < 24577; ++i) WriteAll(stream, {1});
  EXPECT_EQ(stream.Capacity(), 40960);  // 24576 and half again, rounded up to the step
  EXPECT_EQ(stream.Size(), 24577);
}

TEST(MemoryStream, SetSizeKeepsAPositionInsideAndMovesOneBeyond) {
  TMemoryStream stream;
  WriteAll(stream, TBytes(10, 1));
  stream.SetPosition(8);
  stream.SetSize(5);
  EXPECT_EQ(stream.Position(), 5);
  stream.SetPosition(3);
  stream.SetSize(4);
  EXPECT_EQ(stream.Position(), 3);
  stream.Clear();
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_EQ(stream.Position(), 0);
  EXPECT_EQ(stream.Memory(), nullptr);
}

// Too large and negative sizes raise the same error, and the final check shows that the content
// survives every refused call.
TEST(MemoryStream, ASizeBeyondAddressableMemoryIsRefusedBeforeAllocating) {
  TMemoryStream stream;
  WriteAll(stream, {1, 2, 3});
  for (const std::int64_t size : {std::numeric_limits<std::int64_t>::max(), std::int64_t{-1}}) {
    EXPECT_EQ(MessageOf<EStreamError>([&] { stream.SetSize(size); }), u"Out of memory while expanding memory stream");
  }
  // Two bytes from here would end past the largest 64-bit value. The sum must be caught as an
  // error and not wrap to a negative size.
  stream.SetPosition(std::numeric_limits<std::int64_t>::max() - 1);
  std::uint8_t two[2] = {};
  EXPECT_THROW(stream.Write(two, 2), EStreamError);
  EXPECT_EQ(ContentOf(stream), (TBytes{1, 2, 3}));
}

TEST(MemoryStream, LoadFromStreamAndSaveToStreamTakeTheWholeContent) {
  TMemoryStream source;
  WriteAll(source, {1, 2, 3, 4});
  // The source stands near its end, yet loading has to take all four bytes.
  source.SetPosition(3);
  TMemoryStream copy;
  copy.SetPosition(2);
  copy.LoadFromStream(source);
  EXPECT_EQ(ContentOf(copy), (TBytes{1, 2, 3, 4}));
  EXPECT_EQ(copy.Position(), 2);  // its own position is not reset

  TMemoryStream target;
  WriteAll(target, {9});
  // Saving writes at the target's own position, here behind the 9.
  copy.SaveToStream(target);  // whatever copy's position
  EXPECT_EQ(ContentOf(target), (TBytes{9, 1, 2, 3, 4}));
}

// A positive count copies from the source's current position, so position 1 and count 2 give the
// bytes 2 and 3. Asking for more than remains is a read error, not a short copy.
TEST(MemoryStream, CopyFromTakesCountBytesOrTheWholeSource) {
  TMemoryStream source;
  WriteAll(source, {1, 2, 3, 4});
  source.SetPosition(1);
  TMemoryStream target;
  EXPECT_EQ(target.CopyFrom(source, 2), 2);
  EXPECT_EQ(ContentOf(target), (TBytes{2, 3}));
  source.SetPosition(3);
  EXPECT_EQ(target.CopyFrom(source, 0), 4);  // 0: all of it, from the start
  EXPECT_EQ(ContentOf(target), (TBytes{2, 3, 1, 2, 3, 4}));
  source.SetPosition(2);
  EXPECT_THROW(target.CopyFrom(source, 3), EReadError);
}

TEST(BytesStream, KeepsItsContentInTheByteArray) {
  TBytesStream stream({1, 2, 3});
  EXPECT_EQ(stream.Size(), 3);
  EXPECT_EQ(stream.Position(), 0);
  // A new stream stands at position 0, so without this seek the write would replace the first byte
  // instead of appending.
  stream.Seek(0, soEnd);
  WriteAll(stream, {4});
  EXPECT_EQ(stream.Size(), 4);
  ASSERT_EQ(stream.Bytes().size(), 8192u);  // the array is the capacity
  EXPECT_EQ(TBytes(stream.Bytes().begin(), stream.Bytes().begin() + 4), (TBytes{1, 2, 3, 4}));
  stream.Clear();
  EXPECT_TRUE(stream.Bytes().empty());
}

using FileStream = TempFolder;

TEST_F(FileStream, CreatesWritesReopensAndResizes) {
  {
    TFileStream file(PathOf("a.bin"), fmCreate);
    WriteAll(file, {1, 2, 3, 4, 5});
    EXPECT_EQ(file.Size(), 5);
    EXPECT_EQ(file.FileName(), PathOf("a.bin"));
  }
  {
    TFileStream file(PathOf("a.bin"), fmOpenReadWrite | fmShareExclusive);
    EXPECT_EQ(file.Position(), 0);
    EXPECT_EQ(file.Seek(-2, soEnd), 3);
    std::uint8_t two[2] = {};
    file.ReadBuffer(two, 2);
    EXPECT_EQ(two[1], 5);
    // The read left the position at 5. Shrinking to 2 pulls it back to the new end, so the next
    // read finds nothing.
    file.SetSize(2);
    EXPECT_EQ(file.Position(), 2);
    EXPECT_THROW(file.ReadBuffer(two, 1), EReadError);
  }
  EXPECT_EQ(ReadFile("a.bin"), (TBytes{1, 2}));
  {
    TFileStream file(PathOf("a.bin"), fmCreate | fmShareExclusive);  // truncates; share flags may be added
  }
  EXPECT_TRUE(ReadFile("a.bin").empty());
  // Rights 0 gives a file its owner can read and write, not one nobody may open.
  struct stat info {};
  ASSERT_EQ(::stat(StringToUtf8(PathOf("a.bin")).c_str(), &info), 0);
  // Only the owner's bits are compared, because the process umask may take away rights of the
  // group and others.
  EXPECT_EQ(info.st_mode & 0600, 0600u);
}

TEST_F(FileStream, FailuresNameTheExpandedFileAndTheSystemsReason) {
  // The relative names below resolve against this folder. The "no" folder does not exist, so the
  // ".." in the first name has to be resolved in the text alone.
  std::filesystem::current_path(dir_);
  const String expanded = Utf8ToString((dir_ / "no" / "x.bin").string());
  EXPECT_EQ(MessageOf<EFOpenError>([] { TFileStream file(u"no/../no/x.bin", fmOpenRead); }),
            u"Cannot open file \"" + expanded + u"\". No such file or directory");
  EXPECT_EQ(MessageOf<EFCreateError>([] { TFileStream file(u"./no/x.bin", fmCreate); }),
            u"Cannot create file \"" + expanded + u"\". No such file or directory");
  // The working directory belongs to the whole process and would otherwise stay inside the
  // temporary folder after this test.
  std::filesystem::current_path(dir_.parent_path());
}

TEST_F(FileStream, MemoryStreamLoadsAndSavesFiles) {
  TMemoryStream stream;
  WriteAll(stream, {5, 6, 7});
  stream.SaveToFile(PathOf("m.bin"));
  EXPECT_EQ(ReadFile("m.bin"), (TBytes{5, 6, 7}));
  TMemoryStream loaded;
  loaded.LoadFromFile(PathOf("m.bin"));
  EXPECT_EQ(ContentOf(loaded), (TBytes{5, 6, 7}));
  // A missing file surfaces as the file stream's own open error.
  EXPECT_THROW(loaded.LoadFromFile(PathOf("none.bin")), EFOpenError);
}

TEST(Filer, WriterBuffersUntilFlushedOrFreed) {
  TMemoryStream stream;
  {
    TWriter writer(stream, 4);
    const TBytes bytes{1, 2, 3, 4, 5, 6};
    writer.Write(bytes.data(), 3);
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(writer.Position(), 3);
    // One byte completes the buffer of four, which goes to the stream, and the other two wait.
    // Position counts them too: 4 written plus 2 buffered is 6.
    writer.Write(bytes.data() + 3, 3);  // fills the buffer once: four bytes reach the stream
    EXPECT_EQ(stream.Size(), 4);
    EXPECT_EQ(writer.Position(), 6);
  }
  // The last two bytes arrive only when the writer is destroyed, hence the inner scope.
  EXPECT_EQ(ContentOf(stream), (TBytes{1, 2, 3, 4, 5, 6}));
}

TEST(Filer, ReaderGivesBackWhatItReadAhead) {
  TBytesStream stream({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  std::uint8_t got[5] = {};
  {
    TReader reader(stream, 4);
    // Five bytes take two fills of four, so the stream is at 8 while the reader has handed out 5.
    // Its destructor moves the stream back by the three unread bytes.
    reader.Read(got, 5);  // across a buffer boundary
    EXPECT_EQ(got[4], 5);
    EXPECT_EQ(stream.Position(), 8);
    EXPECT_EQ(reader.Position(), 5);
  }
  EXPECT_EQ(stream.Position(), 5);

  TReader reader(stream, 4);
  // Five bytes remain from position 5, so a request for six must fail.
  EXPECT_EQ(MessageOf<EReadError>([&] { reader.Read(got, 6); }), u"Stream read error");
}

}  // namespace
}  // namespace kx
