/*
 * Checks a write-only stream that collects bytes in a buffer and hands them to an inner stream in
 * larger blocks. A recording inner stream logs the size of each block, so the tests see when the
 * buffer is passed on and not just which bytes arrive. Most tests keep the inner stream as a local
 * variable declared before the buffered one and switch ownership off, because the destructor still
 * flushes into it but must not free it.
 */
#include "profiler/uKRLWriteBufferedStream.h"

#include <gtest/gtest.h>

#include <vector>

namespace kx {
namespace {

// An inner stream that keeps what it receives and the size of every Write, and may take fewer
// bytes than it is given.
class TRecordingStream : public TMemoryStream {
 public:
  // Logs the requested count, not the count taken, so a short write still appears with its full
  // size.
  std::int64_t Write(const void* buffer, std::int64_t count) override {
    writes.push_back(count);
    const std::int64_t taken = shortBy > 0 ? count - shortBy : count;
    return TMemoryStream::Write(buffer, taken);
  }
  void SetSize(std::int64_t newSize) override {
    ++setSizeCalls;
    TMemoryStream::SetSize(newSize);
  }
  std::vector<std::int64_t> writes;
  std::int64_t shortBy = 0;
  int setSizeCalls = 0;
};

// Makes bytes that count up from the first value and wrap after 255, so neighbouring blocks can be
// told apart.
std::vector<std::uint8_t> SomeBytes(std::size_t n, std::uint8_t first = 0) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(first + i);
  return v;
}

TEST(WriteBufferedStream, DefaultSizesAndOwnership) {
  // Not deleted in the test: the buffered stream owns its inner stream by default.
  auto* inner = new TRecordingStream;
  TKRLWriteBufferedStream withStream(inner);
  EXPECT_EQ(withStream.GetBufferSize(), 10240);
  EXPECT_TRUE(withStream.GetIAmStreamOwner());
  TKRLWriteBufferedStream bare;
  EXPECT_EQ(bare.GetBufferSize(), 4096);
  EXPECT_EQ(bare.GetStream(), nullptr);
  // Without an inner stream the bytes are dropped and the full count is still answered.
  const auto data = SomeBytes(5000);
  EXPECT_EQ(bare.Write(data.data(), 100), 100);
  EXPECT_EQ(bare.Write(data.data(), 5000), 5000);
}

TEST(WriteBufferedStream, WriteThatDoesNotFitFillsTheBufferAndPassesItOnInOneBlock) {
  TRecordingStream inner;
  TKRLWriteBufferedStream stream(4096, &inner);
  stream.SetIAmStreamOwner(false);
  const auto first = SomeBytes(4000);
  const auto second = SomeBytes(200, 0x80);
  EXPECT_EQ(stream.Write(first.data(), 4000), 4000);
  EXPECT_TRUE(inner.writes.empty());
  // 4000 bytes are waiting, so 96 of the 200 fill the buffer to 4096, that block goes out, and the
  // other 104 start the next one.
  EXPECT_EQ(stream.Write(second.data(), 200), 200);
  ASSERT_EQ(inner.writes, (std::vector<std::int64_t>{4096}));
  EXPECT_EQ(stream.BufferPosition(), 104);
  // The inner stream sees the bytes in the order they were written.
  const auto* got = static_cast<const std::uint8_t*>(inner.Memory());
  EXPECT_EQ(got[3999], first[3999]);
  EXPECT_EQ(got[4000], second[0]);
  EXPECT_EQ(got[4095], second[95]);
  stream.Flush();
  EXPECT_EQ(inner.writes, (std::vector<std::int64_t>{4096, 104}));
  EXPECT_EQ(static_cast<const std::uint8_t*>(inner.Memory())[4199], second[199]);
}

TEST(WriteBufferedStream, WriteLargerThanTheBufferFlushesAndGoesStraightThrough) {
  TRecordingStream inner;
  TKRLWriteBufferedStream stream(&inner);
  stream.SetIAmStreamOwner(false);
  const auto small = SomeBytes(10);
  // One byte more than the default buffer of 10240.
  const auto large = SomeBytes(10241);
  stream.Write(small.data(), 10);
  EXPECT_EQ(stream.Write(large.data(), 10241), 10241);
  // The 10 waiting bytes must go first, or the inner stream would get the data out of order.
  EXPECT_EQ(inner.writes, (std::vector<std::int64_t>{10, 10241}));
  EXPECT_EQ(inner.Size(), 10251);
}

TEST(WriteBufferedStream, ReadingTheInnerStreamOrClearingPassesTheBufferOnFirst) {
  TRecordingStream inner;
  TKRLWriteBufferedStream stream(&inner);
  stream.SetIAmStreamOwner(false);
  const auto data = SomeBytes(10);
  stream.Write(data.data(), 10);
  // The getter has a side effect: it flushes, so the caller finds the inner stream up to date.
  EXPECT_EQ(stream.GetStream(), &inner);
  EXPECT_EQ(inner.writes, (std::vector<std::int64_t>{10}));
  stream.Write(data.data(), 10);
  // The waiting bytes are written first and then the inner stream is emptied, hence two logged
  // writes but a size of 0.
  stream.Clear();
  EXPECT_EQ(inner.writes, (std::vector<std::int64_t>{10, 10}));
  EXPECT_EQ(inner.Size(), 0);
  EXPECT_EQ(stream.BufferPosition(), 0);
}

TEST(WriteBufferedStream, ReadSeekSizeAndPositionAreNotSupported) {
  TKRLWriteBufferedStream stream;
  std::uint8_t b = 0;
  // Catches the common base class and compares the class name, so one helper serves the three
  // error types. Position and Size are expected to raise the seek error.
  auto expectRaise = [](auto call, const char* cls) {
    try {
      call();
      ADD_FAILURE() << cls;
    } catch (const KxWriteBufferedStreamError& e) {
      EXPECT_EQ(e.Message(), u"Function not supported");
      EXPECT_EQ(e.ClassName(), Utf8ToString(cls));
    }
  };
  expectRaise([&] { stream.Read(&b, 1); }, "KxWriteBufferedStreamReadError");
  expectRaise([&] { stream.Seek(0, soBeginning); }, "KxWriteBufferedStreamSeekError");
  expectRaise([&] { stream.SetSize(0); }, "KxWriteBufferedStreamSetSizeError");
  expectRaise([&] { (void)stream.Position(); }, "KxWriteBufferedStreamSeekError");
  expectRaise([&] { (void)stream.Size(); }, "KxWriteBufferedStreamSeekError");
}

TEST(WriteBufferedStream, ShortWriteOfTheInnerStreamRaisesTheWriteError) {
  TRecordingStream inner;
  inner.shortBy = 1;
  {
    TKRLWriteBufferedStream stream(16, &inner);
    stream.SetIAmStreamOwner(false);
    const auto data = SomeBytes(20);
    stream.Write(data.data(), 10);
    // The inner stream takes 9 of the 10 bytes. The failed flush still empties the buffer;
    // otherwise the next 16 bytes would not fit and that write would raise.
    EXPECT_THROW(stream.Flush(), EWriteError);
    // Exactly the buffer size, so the bytes wait and nothing is passed on yet.
    stream.Write(data.data(), 16);
    EXPECT_THROW(stream.Write(data.data(), 10), EWriteError);  // the full buffer goes on short
    stream.Write(data.data(), 3);
  }  // the destructor's flush fails as well and is swallowed
  // The last block holds just the 3 bytes written after the failure, so nothing of the failed
  // write was kept.
  EXPECT_EQ(inner.writes.back(), 3);
}

TEST(WriteBufferedStream, SetStreamAndSetBufferSizeFlushFirst) {
  TRecordingStream first;
  // Lives on the heap because the buffered stream becomes its owner at the end, whereas the first
  // one is a local variable.
  auto* second = new TRecordingStream;
  {
    TKRLWriteBufferedStream stream(&first);
    stream.SetIAmStreamOwner(false);
    const auto data = SomeBytes(8);
    stream.Write(data.data(), 8);
    // The 8 waiting bytes would not fit into a buffer of 4, so they are passed on before the size
    // changes.
    stream.SetBufferSize(4);
    EXPECT_EQ(first.writes, (std::vector<std::int64_t>{8}));
    EXPECT_EQ(stream.GetBufferSize(), 4);
    stream.Write(data.data(), 3);
    stream.SetStream(second);
    EXPECT_EQ(first.writes, (std::vector<std::int64_t>{8, 3}));
    // Ownership is switched on only after the local stream has been replaced.
    stream.SetIAmStreamOwner(true);
    stream.Write(data.data(), 2);
  }  // frees the second inner stream after passing the last two bytes on
}

}  // namespace
}  // namespace kx
