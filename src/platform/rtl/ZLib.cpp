/*
 * Deflates written bytes into another stream and inflates them back, driving a zlib z_stream
 * through one 64 KiB buffer. When compressing, the buffer holds output bound for the target; when
 * inflating, it holds input fetched from the source. The target is complete only after Finish,
 * called directly or by the destructor. The decompressor can fetch more than the zlib data needs
 * and then steps the source back, so the source has to be seekable.
 */
#include "platform/rtl/ZLib.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace kx {

namespace {

constexpr std::int64_t kZBufferSize = 0x10000;

// Prefers the text zlib left in the stream, which names the actual fault; zError knows only the
// general meaning of the code.
String ZMessage(const z_stream& z, int code) {
  const char* text = z.msg != nullptr ? z.msg : zError(code);
  return Utf8ToString(text != nullptr ? text : "");
}

int ZLevel(TZCompressionLevel level) {
  switch (level) {
    case zcNone:
      return Z_NO_COMPRESSION;
    case zcFastest:
      return Z_BEST_SPEED;
    case zcMax:
      return Z_BEST_COMPRESSION;
    default:
      return Z_DEFAULT_COMPRESSION;
  }
}

}  // namespace

// Value initialisation leaves zalloc, zfree and opaque null, which tells the init calls to use
// zlib's own allocator.
struct TCustomZStream::ZState {
  z_stream z{};
};

TCustomZStream::TCustomZStream(TStream& stream)
    : stream_(stream), z_(std::make_unique<ZState>()), buffer_(static_cast<std::size_t>(kZBufferSize)) {}

// Defaulted here because unique_ptr needs the complete ZState to delete it, and the header only
// declares that type.
TCustomZStream::~TCustomZStream() = default;

// ---------------------------------------------------------------------------------------------
// Compression

TZCompressionStream::TZCompressionStream(TStream& dest, TZCompressionLevel compressionLevel, int windowBits)
    : TCustomZStream(dest) {
  const int rc = deflateInit2(&z_->z, ZLevel(compressionLevel), Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  if (rc != Z_OK) throw EZCompressionError(ZMessage(z_->z, rc));
}

TZCompressionStream::~TZCompressionStream() {
  try {
    Finish();
  } catch (...) {
    // Destructors never throw; Finish() called beforehand reports the failure.
  }
  deflateEnd(&z_->z);
}

std::int64_t TZCompressionStream::Read(void*, std::int64_t) { throw EZCompressionError(SZInvalid); }

void TZCompressionStream::WriteOutput() {
  const auto produced = static_cast<std::int64_t>(buffer_.size() - z_->z.avail_out);
  stream_.WriteBuffer(buffer_.data(), produced);
}

std::int64_t TZCompressionStream::Write(const void* buffer, std::int64_t count) {
  if (finished_) throw EZCompressionError(SZInvalid);
  if (count <= 0) return 0;
  z_stream& z = z_->z;
  const auto* in = static_cast<const Bytef*>(buffer);
  std::int64_t left = count;
  while (left > 0) {
    // zlib counts in 32 bits; feed larger writes in pieces.
    const auto piece = static_cast<uInt>(std::min<std::int64_t>(left, 0x40000000));
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = piece;
    // Each pass offers an empty buffer and forwards what deflate produced, which may be nothing,
    // since zlib holds bytes back until it has enough or is told to finish. Z_BUF_ERROR means no
    // progress was possible and is not fatal.
    while (z.avail_in > 0) {
      z.next_out = buffer_.data();
      z.avail_out = static_cast<uInt>(buffer_.size());
      const int rc = deflate(&z, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_BUF_ERROR) throw EZCompressionError(ZMessage(z, rc));
      WriteOutput();
    }
    in += piece;
    left -= piece;
  }
  return count;
}

std::int64_t TZCompressionStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  if (offset == 0 && origin == soCurrent) return static_cast<std::int64_t>(z_->z.total_in);
  throw EZCompressionError(SZInvalid);
}

void TZCompressionStream::Finish() {
  if (finished_) return;
  // Set before the work, so that after a failure the destructor's own call returns at once instead
  // of driving the failed stream again.
  finished_ = true;
  z_stream& z = z_->z;
  z.next_in = nullptr;
  z.avail_in = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    z.next_out = buffer_.data();
    z.avail_out = static_cast<uInt>(buffer_.size());
    rc = deflate(&z, Z_FINISH);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) throw EZCompressionError(ZMessage(z, rc));
    WriteOutput();
  }
}

// ---------------------------------------------------------------------------------------------
// Decompression

TZDecompressionStream::TZDecompressionStream(TStream& source, int windowBits)
    : TCustomZStream(source), sourceStart_(source.Position()) {
  const int rc = inflateInit2(&z_->z, windowBits);
  if (rc != Z_OK) throw EZDecompressionError(ZMessage(z_->z, rc));
}

TZDecompressionStream::~TZDecompressionStream() { inflateEnd(&z_->z); }

// Returns less than count only when the zlib stream ends. A read that is filled exactly may leave
// the end and its checksum to the next call, which then returns 0.
std::int64_t TZDecompressionStream::Read(void* buffer, std::int64_t count) {
  if (ended_ || count <= 0) return 0;
  z_stream& z = z_->z;
  auto* out = static_cast<Bytef*>(buffer);
  std::int64_t done = 0;
  while (done < count && !ended_) {
    const auto piece = static_cast<uInt>(std::min<std::int64_t>(count - done, 0x40000000));
    z.next_out = out + done;
    z.avail_out = piece;
    while (z.avail_out > 0) {
      if (z.avail_in == 0) {
        const std::int64_t n = stream_.Read(buffer_.data(), static_cast<std::int64_t>(buffer_.size()));
        if (n <= 0) throw EZDecompressionError(SZTruncated);
        z.next_in = buffer_.data();
        z.avail_in = static_cast<uInt>(n);
      }
      const int rc = inflate(&z, Z_NO_FLUSH);
      // If 65536 bytes were fetched and the zlib data ended after 1000 of them, avail_in is 64536
      // and the source goes back by that much.
      if (rc == Z_STREAM_END) {
        ended_ = true;
        // Whatever follows the zlib stream belongs to the source's next reader.
        if (z.avail_in > 0) stream_.Seek(-static_cast<std::int64_t>(z.avail_in), soCurrent);
        z.avail_in = 0;
        break;
      }
      // Z_NEED_DICT too: no preset dictionary is ever supplied.
      if (rc != Z_OK && rc != Z_BUF_ERROR) throw EZDecompressionError(ZMessage(z, rc));
    }
    done += piece - z.avail_out;
  }
  return done;
}

std::int64_t TZDecompressionStream::Write(const void*, std::int64_t) { throw EZDecompressionError(SZInvalid); }

void TZDecompressionStream::Restart() {
  // The reset also sets total_out to 0, from which Seek then works out how far to skip. Buffered
  // input belongs to the old source position and is dropped.
  inflateReset(&z_->z);
  z_->z.avail_in = 0;
  ended_ = false;
  stream_.SetPosition(sourceStart_);
}

void TZDecompressionStream::Skip(std::int64_t count) {
  // The input buffer holds the source's bytes, so what is dropped needs a place of its own.
  std::vector<std::uint8_t> dropped(static_cast<std::size_t>(std::min<std::int64_t>(count, kZBufferSize)));
  while (count > 0 && !ended_) {
    const std::int64_t n = Read(dropped.data(), std::min<std::int64_t>(count, static_cast<std::int64_t>(dropped.size())));
    if (n <= 0) break;
    count -= n;
  }
}

std::int64_t TZDecompressionStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  const auto position = [this] { return static_cast<std::int64_t>(z_->z.total_out); };
  if (origin == soBeginning && offset >= 0) {
    // From position 100, a seek to 40 restarts and skips 40 bytes, while one to 150 skips 50. Past
    // the end, Skip stops early and the returned position is the stream's full length.
    if (offset < position()) Restart();
    Skip(offset - position());
  } else if (origin == soCurrent && offset >= 0) {
    Skip(offset);
  } else if (origin == soEnd && offset == 0) {
    Skip(std::numeric_limits<std::int64_t>::max());
  } else {
    throw EZDecompressionError(SZInvalid);
  }
  return position();
}

}  // namespace kx
