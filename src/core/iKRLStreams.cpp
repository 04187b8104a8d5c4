/*
 * Moves bytes between streams, readers, writers, files and code pages. The three copy methods
 * share CopyBlocks and differ in the read and write functions they hand it. The text and encoding
 * methods are built on ReadBytes, which puts the stream position back, and WriteBytes, which moves
 * it on. TKRLMemoryStream uses the same helpers for its byte arrays and conversions, and
 * TKxFileStream owns a system handle from construction to destruction.
 */
#include "core/iKRLStreams.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/iKRLEncodings.h"
#include "core/iKRLFileUtils.h"
#include "core/iKRLSystem.h"
#include "platform/win/OSError.h"

namespace kx {

namespace {

constexpr std::int64_t kFirstBlock = 256;
// Growth is tested before multiplying, so the sizes run 256, 1024, 4096, 16384 and 65536, where
// the test against 65535 stops them.
constexpr std::int64_t kLargestBlock = 65535;

// The copy loop shared by the stream, reader and writer forms. Read answers how many bytes it put
// into the buffer; Write takes them.
template <class ReadFn, class WriteFn>
std::int64_t CopyBlocks(std::int64_t ACount, ReadFn read, WriteFn write) {
  std::int64_t bufferSize = kFirstBlock;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(bufferSize));
  std::int64_t total = 0;
  for (;;) {
    // ACount is what remains of a counted copy; zero or less from the start means up to the end of
    // the source.
    const std::int64_t wanted = ACount > 0 && ACount < bufferSize ? ACount : bufferSize;
    const std::int64_t got = read(buffer.data(), wanted);
    write(buffer.data(), got);
    total += got;
    if (ACount > 0) {
      // Leaves before the subtraction, because a remainder of 0 would turn the counted copy into
      // one that runs to the end.
      if (got == ACount) break;
      ACount -= got;
    }
    // A block shorter than the buffer is taken as the end of the source.
    if (got < bufferSize) break;
    if (!(ACount > 0 && ACount < bufferSize) && bufferSize <= kLargestBlock) {
      bufferSize *= 4;
      // The last block is fitted to the remainder: 5000 bytes go in blocks of 256, 1024 and 3720.
      if (ACount > 0 && ACount < bufferSize) bufferSize = ACount;
      buffer.resize(static_cast<std::size_t>(bufferSize));
    }
  }
  return total;
}

void CheckStream(const TStream* AStream, int line) { Assert(AStream != nullptr, SKRLStreamsUnit, line); }

}  // namespace

std::int64_t KRLStream::Copy(TStream& ASource, TStream& ADestination, std::int64_t ACount) {
  return CopyBlocks(
      ACount, [&](void* p, std::int64_t n) { return ASource.Read(p, n); },
      [&](const void* p, std::int64_t n) { ADestination.WriteBuffer(p, n); });
}

std::int64_t KRLStream::CopyFromReader(TReader& ASource, TStream& ADestination, std::int64_t ACount) {
  // The reader function below reports each block as full, so a copy without a count would never
  // see the short block that ends CopyBlocks.
  if (ACount <= 0) return 0;
  return CopyBlocks(
      ACount,
      [&](void* p, std::int64_t n) {
        ASource.Read(p, n);
        return n;
      },
      [&](const void* p, std::int64_t n) { ADestination.WriteBuffer(p, n); });
}

std::int64_t KRLStream::CopyToWriter(TStream& ASource, TWriter& ADestination, std::int64_t ACount) {
  return CopyBlocks(
      ACount, [&](void* p, std::int64_t n) { return ASource.Read(p, n); },
      [&](const void* p, std::int64_t n) { ADestination.Write(p, n); });
}

bool KRLStream::Equal(TStream& AStream1, TStream& AStream2, std::int64_t ABlockSize) {
  const std::int64_t size = AStream1.Size();
  if (size != AStream2.Size()) return false;
  if (ABlockSize < 1) throw EArgumentOutOfRangeException(SArgumentOutOfRange);
  // A huge ABlockSize is cut to the stream size, so two 10-byte streams use 10-byte buffers; empty
  // ones get 1 byte and skip the loop.
  const auto block = static_cast<std::size_t>(std::min(ABlockSize, std::max<std::int64_t>(size, 1)));
  std::vector<std::uint8_t> buffer1(block);
  std::vector<std::uint8_t> buffer2(block);
  AStream1.SetPosition(0);
  AStream2.SetPosition(0);
  while (AStream1.Position() < size) {
    const std::int64_t read1 = AStream1.Read(buffer1.data(), static_cast<std::int64_t>(block));
    const std::int64_t read2 = AStream2.Read(buffer2.data(), static_cast<std::int64_t>(block));
    // Bytes the second stream did not deliver are not compared as if they were there.
    if (read1 <= 0 || read2 != read1) return false;
    if (std::memcmp(buffer1.data(), buffer2.data(), static_cast<std::size_t>(read1)) != 0) return false;
  }
  return true;
}

TBytes KRLStream::ReadBytes(TStream* AStream, std::int64_t APosition, std::int64_t ACount, bool AReadBuffer) {
  CheckStream(AStream, 273);
  if (ACount <= 0) return {};
  const std::int64_t saved = AStream->Position();
  TBytes out;
  try {
    AStream->SetPosition(APosition);
    // A start beyond the end counts as nothing available. Both branches limit the size by this
    // before allocating, so an oversized ACount costs no memory.
    const std::int64_t available = std::max<std::int64_t>(AStream->Size() - APosition, 0);
    if (AReadBuffer) {
      if (ACount > available) throw EReadError(SReadError);
      out.resize(static_cast<std::size_t>(ACount));
      AStream->ReadBuffer(out.data(), ACount);
    } else {
      out.resize(static_cast<std::size_t>(std::min(ACount, available)));
      const std::int64_t got = AStream->Read(out.data(), static_cast<std::int64_t>(out.size()));
      // Read may deliver less than asked, and the array must not keep the unread zero bytes.
      out.resize(static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
    }
  } catch (...) {
    AStream->SetPosition(saved);
    throw;
  }
  AStream->SetPosition(saved);
  return out;
}

TBytes KRLStream::ReadBytes(TStream* AStream) {
  CheckStream(AStream, 273);
  return ReadBytes(AStream, 0, AStream->Size(), true);
}

String KRLStream::ReadString(TStream* AStream, int ACodePage) {
  const TBytes bytes = ReadBytes(AStream);
  return KRLEncoding::NewEncoding(ACodePage)->GetString(bytes);
}

void KRLStream::WriteBytes(TStream* AStream, const TBytes& ABuffer) {
  CheckStream(AStream, 249);
  if (!ABuffer.empty()) AStream->WriteBuffer(ABuffer.data(), static_cast<std::int64_t>(ABuffer.size()));
}

void KRLStream::WriteString(TStream* AStream, StringView AString, int ACodePage) {
  WriteBytes(AStream, KRLEncoding::NewEncoding(ACodePage)->GetBytes(AString));
}

bool KRLStream::ContainsUTF16(TStream* AStream, bool& ALittleEndian) {
  CheckStream(AStream, 51);
  if (AStream->Size() < 2) return false;
  const std::int64_t saved = AStream->Position();
  std::uint8_t mark[2] = {};
  AStream->SetPosition(0);
  const std::int64_t got = AStream->Read(mark, 2);
  // Restored before the result is judged, so each return below leaves the position as it was.
  AStream->SetPosition(saved);
  if (got != 2) return false;
  if (mark[0] == 0xFF && mark[1] == 0xFE) {
    ALittleEndian = true;
    return true;
  }
  if (mark[0] == 0xFE && mark[1] == 0xFF) {
    ALittleEndian = false;
    return true;
  }
  return false;
}

bool KRLStream::ContainsUTF16(TStream* AStream) {
  bool littleEndian = false;
  return ContainsUTF16(AStream, littleEndian);
}

void KRLStream::ConvertEncoding(TStream* AStream, int ASourceCP, int ADestinationCP) {
  // Conversion finishes before the stream is emptied, so an exception from it leaves the content
  // as it was.
  const TBytes converted = KRLEncoding::Convert(ReadBytes(AStream), ASourceCP, ADestinationCP);
  AStream->SetSize(0);
  AStream->SetPosition(0);
  WriteBytes(AStream, converted);
}

// ---------------------------------------------------------------------------------------------
// TKRLMemoryStream

TKRLMemoryStream::TKRLMemoryStream(const TBytes& ABytes) {
  KRLStream::WriteBytes(this, ABytes);
  // Writing left the position at the end; a new stream is to be read from the start.
  SetPosition(0);
}

TBytes TKRLMemoryStream::ToBytes() { return KRLStream::ReadBytes(this); }

TBytes TKRLMemoryStream::LoadFileToBytes(StringView AFileName) {
  TKRLMemoryStream stream;
  stream.LoadFromFile(AFileName);
  return stream.ToBytes();
}

void TKRLMemoryStream::SaveBytesToFile(StringView AFileName, const TBytes& ABytes) {
  TKRLMemoryStream(ABytes).SaveToFile(AFileName);
}

void TKRLMemoryStream::LoadFromStream(TStream& AStream, const TEncoding& AEncoding) {
  const std::int64_t position = AStream.Position();
  const TBytes bytes = KRLStream::ReadBytes(&AStream, position, AStream.Size() - position, true);
  KRLStream::WriteBytes(this, KRLEncoding::Convert(bytes, AEncoding, TEncoding::Unicode()));
  // ReadBytes put the position back, so the source is moved past the consumed bytes here, as a
  // plain read would do.
  AStream.SetPosition(position + static_cast<std::int64_t>(bytes.size()));
}

void TKRLMemoryStream::LoadFromFile(StringView AFileName, const TEncoding& AEncoding) {
  TFileStream file(AFileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file, AEncoding);
}

// ---------------------------------------------------------------------------------------------
// TKxFileStream

THandle TKxFileStream::OpenHandle(StringView FileName, std::uint16_t Mode, std::uint32_t Rights) {
  const THandle handle = OpenFileHandle(FileName, Mode, Rights);
  if (handle == INVALID_HANDLE_VALUE) {
    FailWithErrno();
    RaiseFileError(FileName, Mode, KRLSystem::SysErrorMessage(static_cast<int>(KRLSystem::GetLastError())));
  }
  return handle;
}

// The handle is opened before the base class exists, which is why OpenHandle is static; if it
// raises, no destructor runs and there is no handle to close.
TKxFileStream::TKxFileStream(StringView FileName, std::uint16_t Mode, std::uint32_t Rights)
    : THandleStream(OpenHandle(FileName, Mode, Rights)) {}

TKxFileStream::~TKxFileStream() {
  if (handle_ != INVALID_HANDLE_VALUE) KRLFile::FileClose(handle_);
}

}  // namespace kx
