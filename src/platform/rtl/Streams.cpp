/*
 * Moves bytes between callers and files, memory blocks or a buffered reader and writer. TStream
 * builds full transfers and copying on the virtual Read, Write and Seek; the handle streams answer
 * these with system calls, the memory streams with a block whose size, capacity and position are
 * kept apart. TReader and TWriter put a buffer in front of a stream, so the stream's own position
 * runs ahead of or behind theirs until FlushBuffer brings the two together. Their destructors
 * flush as well, so the stream has to outlive them.
 */
#include "platform/rtl/Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

namespace kx {

namespace {

String SystemErrorText(int error) {
  char buffer[256];
  // The GNU form answers a pointer that may or may not be the buffer.
  const char* text = strerror_r(error, buffer, sizeof buffer);
  return Utf8ToString(text);
}

// Folds dot parts by text alone, so a/../b.txt under /tmp reads /tmp/b.txt whether or not it
// exists. When the name cannot be made absolute it is given as it came, so the open error is still
// the one reported.
String ExpandedFileName(StringView fileName) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(StringToUtf8(fileName), ec);
  if (ec) return String(fileName);
  return Utf8ToString(absolute.lexically_normal().string());
}

// fmCreate with fmShareDenyWrite is 0xFF20; masked with 0xFF00 it still matches, where a plain
// comparison with fmCreate would miss it.
bool IsCreateMode(std::uint16_t mode) {
  // fmCreate fills the whole high byte, so share flags may be added to it.
  return (mode & fmCreate) == fmCreate;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TStream

std::int64_t TStream::Size() {
  const std::int64_t position = Seek(0, soCurrent);
  const std::int64_t size = Seek(0, soEnd);
  Seek(position, soBeginning);
  return size;
}

void TStream::SetSize(std::int64_t) {}

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
  // A transfer of 0 bytes skips the virtual call, so an empty memory stream with a null block can
  // be saved. Bytes moved before a short transfer stay moved.
  if (count != 0 && Read(buffer, count) != count) throw EReadError(SReadError);
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError(SWriteError);
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  // count runs down to 0 below, so the total is kept here. 100,000 bytes go as 61,440 and then
  // 38,560.
  const std::int64_t result = count;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::int64_t>(count, 0xF000)));
  while (count > 0) {
    const std::int64_t n = std::min<std::int64_t>(count, static_cast<std::int64_t>(buffer.size()));
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    count -= n;
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// THandleStream and TFileStream

std::int64_t THandleStream::Read(void* buffer, std::int64_t count) {
  // The system may hand over fewer bytes than asked for, so the loop goes on until count is met,
  // the file ends or an error comes. An error other than an interrupting signal just shortens the
  // count, which ReadBuffer turns into an exception.
  std::int64_t done = 0;
  auto* out = static_cast<std::uint8_t*>(buffer);
  while (done < count) {
    const ssize_t n = ::read(handle_, out + done, static_cast<std::size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

std::int64_t THandleStream::Write(const void* buffer, std::int64_t count) {
  std::int64_t done = 0;
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  while (done < count) {
    const ssize_t n = ::write(handle_, in + done, static_cast<std::size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

std::int64_t THandleStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
  return ::lseek(handle_, offset, whence);
}

void THandleStream::SetSize(std::int64_t newSize) {
  if (::ftruncate(handle_, newSize) != 0) throw EStreamError(SystemErrorText(errno));
  // ftruncate leaves the file offset where it was, so moving to the new size is a step of its own.
  Seek(newSize, soBeginning);
}

THandle THandleStream::OpenFileHandle(StringView fileName, std::uint16_t mode, std::uint32_t rights) {
  const std::string name = StringToUtf8(fileName);
  if (IsCreateMode(mode)) {
    const mode_t permissions = rights == 0 ? 0666 : static_cast<mode_t>(rights);
    return ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, permissions);
  }
  int flags = O_CLOEXEC;
  // Share flags lie above the low two bits and drop out here: fmOpenRead with fmShareDenyWrite is
  // 0x0020 and opens read-only.
  switch (mode & 0x0003) {
    case fmOpenWrite:
      flags |= O_WRONLY;
      break;
    case fmOpenReadWrite:
      flags |= O_RDWR;
      break;
    default:
      flags |= O_RDONLY;
      break;
  }
  return ::open(name.c_str(), flags);
}

void THandleStream::RaiseFileError(StringView fileName, std::uint16_t mode, StringView reason) {
  if (IsCreateMode(mode)) throw EFCreateError(SFCreateError, {ExpandedFileName(fileName), reason});
  throw EFOpenError(SFOpenError, {ExpandedFileName(fileName), reason});
}

THandle THandleStream::OpenFileOrRaise(StringView fileName, std::uint16_t mode, std::uint32_t rights) {
  const THandle handle = OpenFileHandle(fileName, mode, rights);
  // errno becomes text before RaiseFileError starts, since the path expansion in there may make
  // system calls that change it.
  if (handle == INVALID_HANDLE_VALUE) RaiseFileError(fileName, mode, SystemErrorText(errno));
  return handle;
}

// The file is opened while the base is built, so a failed open leaves no object and no handle to
// close.
TFileStream::TFileStream(StringView fileName, std::uint16_t mode, std::uint32_t rights)
    : THandleStream(OpenFileOrRaise(fileName, mode, rights)), fileName_(fileName) {}

TFileStream::~TFileStream() {
  if (handle_ != INVALID_HANDLE_VALUE) ::close(handle_);
}

// ---------------------------------------------------------------------------------------------
// Memory streams

std::int64_t TCustomMemoryStream::Read(void* buffer, std::int64_t count) {
  // Seek accepts any position, a negative one too, so the range is checked at each read. With size
  // 10 and position 7, a request for 5 gives 3.
  if (position_ < 0 || count < 0) return 0;
  const std::int64_t available = size_ - position_;
  if (available <= 0) return 0;
  const std::int64_t n = std::min(available, count);
  if (n > 0) std::memcpy(buffer, static_cast<const std::uint8_t*>(memory_) + position_, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

std::int64_t TCustomMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  switch (origin) {
    case soBeginning:
      position_ = offset;
      break;
    case soCurrent:
      position_ += offset;
      break;
    case soEnd:
      position_ = size_ + offset;
      break;
  }
  return position_;
}

void TCustomMemoryStream::SaveToStream(TStream& stream) { stream.WriteBuffer(memory_, size_); }

void TCustomMemoryStream::SaveToFile(StringView fileName) {
  TFileStream file(fileName, fmCreate);
  SaveToStream(file);
}

TMemoryStream::~TMemoryStream() { std::free(Memory()); }

std::int64_t TMemoryStream::RoundCapacity(std::int64_t newCapacity) {
  // Checked before rounding so that the rounding itself cannot overflow.
  constexpr std::int64_t largest = std::numeric_limits<std::ptrdiff_t>::max() - MemoryDelta;
  if (newCapacity < 0 || newCapacity > largest) throw EStreamError(SMemoryStreamError);
  // A request equal to the present size is taken exactly; otherwise 10,000 becomes 16,384, while
  // 8,192 stays as it is.
  if (newCapacity > 0 && newCapacity != Size()) newCapacity = (newCapacity + (MemoryDelta - 1)) & ~(MemoryDelta - 1);
  return newCapacity;
}

// newCapacity goes in as the request and comes out rounded, and SetCapacity stores that value. An
// unchanged capacity answers the present block.
void* TMemoryStream::Realloc(std::int64_t& newCapacity) {
  newCapacity = RoundCapacity(newCapacity);
  if (newCapacity == capacity_) return Memory();
  if (newCapacity == 0) {
    std::free(Memory());
    return nullptr;
  }
  void* block = std::realloc(Memory(), static_cast<std::size_t>(newCapacity));
  // A failed realloc leaves the old block valid, and SetCapacity has not touched its fields yet,
  // so the stream keeps its content.
  if (block == nullptr) throw EStreamError(SMemoryStreamError);
  return block;
}

void TMemoryStream::SetCapacity(std::int64_t newCapacity) {
  void* block = Realloc(newCapacity);
  SetPointer(block, std::min(Size(), newCapacity));
  capacity_ = newCapacity;
}

void TMemoryStream::SetSize(std::int64_t newSize) {
  const std::int64_t oldPosition = position_;
  const std::int64_t oldSize = Size();
  SetCapacity(newSize);
  SetPointer(Memory(), newSize);
  if (newSize > oldSize) {
    // The bytes past the old size may hold leftovers, from the allocator or from longer earlier
    // content, so growth is cleared here.
    std::memset(static_cast<std::uint8_t*>(Memory()) + oldSize, 0, static_cast<std::size_t>(newSize - oldSize));
  }
  if (oldPosition > newSize) Seek(0, soEnd);
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
  if (position_ < 0 || count < 0) return 0;
  // Tested by subtraction, because position_ + count could itself overflow.
  if (count > std::numeric_limits<std::int64_t>::max() - position_) throw EStreamError(SMemoryStreamError);
  const std::int64_t end = position_ + count;
  if (end <= 0) return 0;
  const std::int64_t oldSize = Size();
  // With 16,384 bytes held, a write ending at 16,385 asks for 24,576; with none held, one ending
  // at 10 asks for 10 and gets 8,192.
  if (end > oldSize) {
    // A stream written piece by piece grows by half its capacity at least, so that a large
    // document is not copied again for every 8 KiB step; the step still rounds the capacity.
    if (end > capacity_) SetCapacity(std::max(end, capacity_ < MemoryDelta ? end : capacity_ + capacity_ / 2));
    SetPointer(Memory(), end);
    if (position_ > oldSize) {
      std::memset(static_cast<std::uint8_t*>(Memory()) + oldSize, 0, static_cast<std::size_t>(position_ - oldSize));
    }
  }
  std::memcpy(static_cast<std::uint8_t*>(Memory()) + position_, buffer, static_cast<std::size_t>(count));
  position_ = end;
  return count;
}

void TMemoryStream::Clear() {
  SetCapacity(0);
  SetPointer(nullptr, 0);
  position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& stream) {
  stream.SetPosition(0);
  const std::int64_t count = stream.Size();
  SetSize(count);
  if (count != 0) stream.ReadBuffer(Memory(), count);
}

void TMemoryStream::LoadFromFile(StringView fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

TBytesStream::TBytesStream(TBytes bytes) : bytes_(std::move(bytes)) {
  const auto length = static_cast<std::int64_t>(bytes_.size());
  SetMemory(bytes_.data(), length, length);
}

void* TBytesStream::Realloc(std::int64_t& newCapacity) {
  newCapacity = RoundCapacity(newCapacity);
  // The vector's own storage is the block, so resizing it takes the place of realloc, and Bytes()
  // gets the length of the capacity, not of the size.
  if (newCapacity != Capacity()) bytes_.resize(static_cast<std::size_t>(newCapacity));
  return bytes_.empty() ? nullptr : bytes_.data();
}

// ---------------------------------------------------------------------------------------------
// The component reader and writer

TFiler::TFiler(TStream& stream, int bufSize) : stream_(stream), buffer_(static_cast<std::size_t>(std::max(bufSize, 1))) {}

TReader::~TReader() {
  try {
    FlushBuffer();
  } catch (...) {
    // A stream that cannot seek back keeps its position; nothing else is lost.
  }
}

// Called once the buffered bytes are used up, since it writes over them. When no input comes both
// indexes end at 0, so a later FlushBuffer has nothing to give back.
void TReader::ReadBuffer() {
  bufEnd_ = stream_.Read(buffer_.data(), static_cast<std::int64_t>(buffer_.size()));
  bufPos_ = 0;
  if (bufEnd_ <= 0) {
    bufEnd_ = 0;
    throw EReadError(SReadError);
  }
}

void TReader::Read(void* buffer, std::int64_t count) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  while (count > 0) {
    if (bufPos_ == bufEnd_) ReadBuffer();
    const std::int64_t n = std::min(count, bufEnd_ - bufPos_);
    std::memcpy(out, buffer_.data() + bufPos_, static_cast<std::size_t>(n));
    bufPos_ += n;
    out += n;
    count -= n;
  }
}

// After a first fill of 4,096 bytes with 100 of them taken, the stream stands at 4,096 and this
// answers 4096 - 3996 = 100.
std::int64_t TReader::Position() { return stream_.Position() - (bufEnd_ - bufPos_); }

void TReader::SetPosition(std::int64_t value) {
  stream_.SetPosition(value);
  bufPos_ = bufEnd_ = 0;
}

void TReader::FlushBuffer() {
  const std::int64_t unused = bufEnd_ - bufPos_;
  // Reset before the seek, so a seek that throws is not repeated by the destructor.
  bufPos_ = bufEnd_ = 0;
  if (unused != 0) stream_.Seek(-unused, soCurrent);
}

TWriter::~TWriter() {
  try {
    FlushBuffer();
  } catch (...) {
    // Destructors never throw; callers that must see the failure flush first.
  }
}

void TWriter::Write(const void* buffer, std::int64_t count) {
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  const auto size = static_cast<std::int64_t>(buffer_.size());
  while (count > 0) {
    // A full buffer is flushed when another byte needs room, so one that is exactly filled stays
    // pending. TFiler gives the buffer at least one byte, hence each round moves something.
    if (bufPos_ == size) FlushBuffer();
    const std::int64_t n = std::min(count, size - bufPos_);
    std::memcpy(buffer_.data() + bufPos_, in, static_cast<std::size_t>(n));
    bufPos_ += n;
    in += n;
    count -= n;
  }
}

std::int64_t TWriter::Position() { return stream_.Position() + bufPos_; }

void TWriter::SetPosition(std::int64_t value) {
  // Pending bytes belong at the old position, so they are written before the move.
  FlushBuffer();
  stream_.SetPosition(value);
}

void TWriter::FlushBuffer() {
  const std::int64_t pending = bufPos_;
  // Emptied before the write: bytes that fail are dropped, and neither a later flush nor the
  // destructor writes them again.
  bufPos_ = 0;
  stream_.WriteBuffer(buffer_.data(), pending);
}

}  // namespace kx
