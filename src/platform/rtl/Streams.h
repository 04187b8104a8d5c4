// The platform's byte streams: the abstract TStream (read, write, seek, size, position and the
// full-transfer forms that raise "Stream read error" / "Stream write error"), streams over an
// operating-system file handle and over memory, and the buffered raw-byte core of the component
// reader and writer (the object stream adds its value encoding on top of it).
//
// What the Linux build answers:
// - A handle is a POSIX file descriptor; -1 means none (INVALID_HANDLE_VALUE).
// - Open modes keep the platform's numbers (fmCreate = 0xFF00, fmOpenRead/Write/ReadWrite in the
//   low two bits, share flags in bits 4-6); fmCreate with share flags added still creates. Linux has no mandatory share modes: the share flags
//   are accepted and not enforced, so a file opened "deny write" can still be written by others.
// - Rights 0 when creating means the usual 0666 less the process umask (Windows ignores rights;
//   taken literally, 0 would create a file nobody may open).
// - A file that cannot be created or opened raises EFCreateError / EFOpenError with the expanded
//   (absolute) file name and the system's text for errno.
// - Memory streams zero the bytes between the old end and a write or size beyond it, where the
//   platform left them uncleared; a size the process cannot address raises the out-of-memory
//   stream error before anything is allocated.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr StringView SMemoryStreamError = u"Out of memory while expanding memory stream";

using THandle = int;
inline constexpr THandle INVALID_HANDLE_VALUE = -1;

enum TSeekOrigin : std::uint8_t { soBeginning = 0, soCurrent = 1, soEnd = 2 };
// The older names of the origins, kept because callers written against them use them.
inline constexpr TSeekOrigin soFromBeginning = soBeginning;
inline constexpr TSeekOrigin soFromCurrent = soCurrent;
inline constexpr TSeekOrigin soFromEnd = soEnd;

// File open modes and share flags.
inline constexpr std::uint16_t fmCreate = 0xFF00;
inline constexpr std::uint16_t fmOpenRead = 0x0000;
inline constexpr std::uint16_t fmOpenWrite = 0x0001;
inline constexpr std::uint16_t fmOpenReadWrite = 0x0002;
inline constexpr std::uint16_t fmShareCompat = 0x0000;
inline constexpr std::uint16_t fmShareExclusive = 0x0010;
inline constexpr std::uint16_t fmShareDenyWrite = 0x0020;
inline constexpr std::uint16_t fmShareDenyRead = 0x0030;
inline constexpr std::uint16_t fmShareDenyNone = 0x0040;

class TStream {
 public:
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
  virtual ~TStream() = default;

  virtual String ClassName() const { return u"TStream"; }

  // Up to Count bytes; the number moved (0 at the end or for Count <= 0).
  virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
  virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
  // The new position.
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;

  std::int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(std::int64_t position) { Seek(position, soBeginning); }
  // The platform answers the size by seeking to the end and back.
  virtual std::int64_t Size();
  // Streams that cannot change their size ignore this.
  virtual void SetSize(std::int64_t newSize);

  // All Count bytes or EReadError "Stream read error" / EWriteError "Stream write error".
  void ReadBuffer(void* buffer, std::int64_t count);
  void WriteBuffer(const void* buffer, std::int64_t count);
  // Copies Count bytes of Source from its position, or the whole of Source from its beginning
  // when Count is 0; short input raises the read error. The number copied.
  std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

// A stream over a handle that somebody else opened and closes.
class THandleStream : public TStream {
 public:
  explicit THandleStream(THandle handle) : handle_(handle) {}
  String ClassName() const override { return u"THandleStream"; }

  THandle Handle() const { return handle_; }

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  // Cuts or extends the file; the position moves to the new size. A failure raises EStreamError
  // with the system's text.
  void SetSize(std::int64_t newSize) override;

 protected:
  // Creates (fmCreate) or opens the file as the file streams do: the handle, or -1 with errno set.
  static THandle OpenFileHandle(StringView fileName, std::uint16_t mode, std::uint32_t rights);
  // EFCreateError for the create mode, else EFOpenError, with the expanded name and Reason.
  [[noreturn]] static void RaiseFileError(StringView fileName, std::uint16_t mode, StringView reason);
  // OpenFileHandle, raising with the system's text for errno when it fails.
  static THandle OpenFileOrRaise(StringView fileName, std::uint16_t mode, std::uint32_t rights);

  THandle handle_;
};

// A stream over a file it opens and closes itself.
class TFileStream : public THandleStream {
 public:
  TFileStream(StringView fileName, std::uint16_t mode, std::uint32_t rights = 0);
  ~TFileStream() override;
  String ClassName() const override { return u"TFileStream"; }
  const String& FileName() const { return fileName_; }

 private:
  String fileName_;
};

// Memory handed to the stream by a descendant; reading and seeking only.
class TCustomMemoryStream : public TStream {
 public:
  String ClassName() const override { return u"TCustomMemoryStream"; }

  // Up to Count bytes from the position; 0 when the position or Count is negative or the
  // position is at or past the end.
  std::int64_t Read(void* buffer, std::int64_t count) override;
  // The position is not clamped: past the end reads give 0 and writes grow the stream.
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override { return size_; }

  // All the bytes, whatever the position.
  virtual void SaveToStream(TStream& stream);
  void SaveToFile(StringView fileName);

  void* Memory() const { return memory_; }

 protected:
  void SetPointer(void* memory, std::int64_t size) {
    memory_ = memory;
    size_ = size;
  }
  std::int64_t position_ = 0;

 private:
  void* memory_ = nullptr;
  std::int64_t size_ = 0;
};

// The growable memory stream. Capacity is a multiple of 8,192 bytes. A write past the capacity
// asks for at least half as much again as the capacity held (capacity grows geometrically, so a
// document written in small pieces is not copied anew for every 8 KiB); a size set explicitly
// (SetSize, SetCapacity) is taken as asked, rounded up to the step.
class TMemoryStream : public TCustomMemoryStream {
 public:
  static constexpr std::int64_t MemoryDelta = 8192;

  TMemoryStream() = default;
  ~TMemoryStream() override;
  String ClassName() const override { return u"TMemoryStream"; }

  // Writes at the position, growing size and capacity as needed, and zeroing any gap between the
  // old end and the position. 0 when the position or Count is negative or nothing would end past 0.
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  // A position beyond the new size moves to the end; growth is zero-filled.
  void SetSize(std::int64_t newSize) override;
  void Clear();

  // Sizes this stream to Stream's size and reads it whole from its position 0; this stream's own
  // position is not reset.
  void LoadFromStream(TStream& stream);
  // Opens the file for reading with writes by others denied, then LoadFromStream.
  void LoadFromFile(StringView fileName);

  std::int64_t Capacity() const { return capacity_; }
  void SetCapacity(std::int64_t newCapacity);

 protected:
  // The reallocation step: rounds a positive capacity that differs from the size up to the next
  // multiple of MemoryDelta, frees the memory for 0, and answers the block to use. Raises
  // EStreamError "Out of memory while expanding memory stream" when the block cannot be had.
  virtual void* Realloc(std::int64_t& newCapacity);
  // The capacity the reallocation step settles on: the request rounded as described above.
  // A request below 0 or beyond what the process can address raises the out-of-memory error.
  std::int64_t RoundCapacity(std::int64_t newCapacity);
  // For a descendant whose Realloc keeps the memory somewhere else: takes a block as it stands,
  // and with nullptr lets destruction go without freeing what this class never allocated.
  void SetMemory(void* memory, std::int64_t size, std::int64_t capacity) {
    SetPointer(memory, size);
    capacity_ = capacity;
  }

 private:
  std::int64_t capacity_ = 0;
};

// A memory stream over a byte array it owns; Bytes() may be longer than Size().
class TBytesStream : public TMemoryStream {
 public:
  explicit TBytesStream(TBytes bytes = {});
  ~TBytesStream() override { SetMemory(nullptr, 0, 0); }
  String ClassName() const override { return u"TBytesStream"; }
  const TBytes& Bytes() const { return bytes_; }

 protected:
  void* Realloc(std::int64_t& newCapacity) override;

 private:
  TBytes bytes_;
};

// The buffered raw-byte core of the component reader and writer.
class TFiler {
 public:
  TFiler(TStream& stream, int bufSize);
  TFiler(const TFiler&) = delete;
  TFiler& operator=(const TFiler&) = delete;
  virtual ~TFiler() = default;

  TStream& Stream() const { return stream_; }

 protected:
  TStream& stream_;
  std::vector<std::uint8_t> buffer_;
  std::int64_t bufPos_ = 0;
  std::int64_t bufEnd_ = 0;
};

// Reads ahead a buffer at a time. Freeing it (or FlushBuffer) moves the stream back by what was
// read ahead and not used, so the stream stands right after the last byte taken.
class TReader : public TFiler {
 public:
  TReader(TStream& stream, int bufSize) : TFiler(stream, bufSize) {}
  ~TReader() override;

  // All Count bytes or EReadError "Stream read error".
  void Read(void* buffer, std::int64_t count);
  // The position of the next byte to be taken.
  std::int64_t Position();
  void SetPosition(std::int64_t value);
  void FlushBuffer();

 protected:
  // Refills the buffer from the stream; at the stream's end raises the read error.
  void ReadBuffer();
};

// Writes through a buffer; the bytes reach the stream on FlushBuffer or when the writer is freed.
// A failure while the writer is freed is lost; call FlushBuffer first where it must be seen.
class TWriter : public TFiler {
 public:
  TWriter(TStream& stream, int bufSize) : TFiler(stream, bufSize) {}
  ~TWriter() override;

  void Write(const void* buffer, std::int64_t count);
  std::int64_t Position();
  void SetPosition(std::int64_t value);
  void FlushBuffer();
};

}  // namespace kx
