/*
 * Pictures are decoded into premultiplied ARGB32 surfaces, kept by graphic classes, drawn through
 * a canvas and encoded again. A picture picks a class by file extension or by leading bytes, lets
 * the new object load itself, and only then takes it over. Loaders read the rest of their stream,
 * decode it and replace the surface, and Changed carries the news to the picture's OnChange. A
 * bitmap also hands out packed 24-bit rows; edits to those live beside the surface until Settle
 * writes them back, so its methods settle before they use the pixels.
 */
#include "platform/gfx/Graphics.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "platform/gfx/ByteOrder.h"
#include "platform/gfx/Resources.h"
#include "platform/rtl/Format.h"

namespace kx {

using namespace gfx_bytes;

namespace {

// Takes everything from the current position to the end, so a graphic read from a stream must be
// the last thing in it. A position at or past the end gives an empty array, which the format
// checks then refuse.
TBytes ReadRest(TStream& AStream) {
  const std::int64_t size = AStream.Size() - AStream.Position();
  TBytes bytes(static_cast<std::size_t>(std::max<std::int64_t>(0, size)));
  if (!bytes.empty()) AStream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  return bytes;
}

void WriteAll(TStream& AStream, const TBytes& ABytes) {
  if (!ABytes.empty()) AStream.WriteBuffer(ABytes.data(), static_cast<std::int64_t>(ABytes.size()));
}


// Cairo stores colours already multiplied by alpha. Adding 127 rounds to the nearest value: 200 at
// alpha 128 becomes (25600 + 127) / 255 = 100. Alpha 0 always gives pixel 0.
std::uint32_t Premultiply(std::uint32_t b, std::uint32_t g, std::uint32_t r, std::uint32_t a) {
  if (a != 255) {
    r = (r * a + 127) / 255;
    g = (g * a + 127) / 255;
    b = (b * a + 127) / 255;
  }
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// Walks the pixels of a surface row by row.
template <typename Fn>
void ForEachPixel(const TSurfaceRef& surface, Fn&& fn) {
  // Pixels may only be touched directly between this flush and the mark_dirty at the end;
  // otherwise cairo could hold back earlier drawing or miss these changes.
  cairo_surface_flush(surface.get());
  unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < surface.Height(); ++y) {
    // The stride counts bytes and may exceed the width, so the row address is worked out in bytes
    // before the cast. The callback gets the stored pixel by reference and may change it.
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < surface.Width(); ++x) fn(x, y, row[x]);
  }
  cairo_surface_mark_dirty(surface.get());
}

[[noreturn]] void InvalidBitmap() { throw EInvalidGraphic(SInvalidBitmap); }
[[noreturn]] void InvalidIcon() { throw EInvalidGraphic(SInvalidIcon); }

// The position of the mask's lowest set bit: 0x7C00 gives 10. A zero mask gives 0 instead of
// looping for ever.
int MaskShift(std::uint32_t mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1u) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}
std::uint32_t MaskValue(std::uint32_t value, std::uint32_t mask) {
  if (mask == 0) return 0;
  const int shift = MaskShift(mask);
  const std::uint32_t max = mask >> shift;
  // Stretches a field of any width to 0..255. With mask 0x03E0 the shift is 5 and the maximum 31,
  // so a field of 31 gives 255 and one of 16 gives 131.
  return ((value & mask) >> shift) * 255 / max;
}

// A device-independent bitmap: its header at ADib, the pixels at APixels (or after the
// palette). Icons hold twice the height: the colours, then a one-bit mask.
TSurfaceRef ReadDib(const std::uint8_t* ADib, std::size_t ADibCount, const std::uint8_t* APixels,
                    std::size_t APixelCount, bool AIcon, int& ABitCount, bool& AHasAlpha) {
  if (ADibCount < 12) InvalidBitmap();
  const std::uint32_t headerSize = U32(ADib);
  int width = 0, height = 0, bitCount = 0;
  std::uint32_t compression = 0, colorsUsed = 0;
  std::size_t paletteEntry = 4;
  std::uint32_t masks[4] = {0, 0, 0, 0};
  // The oldest header has 16-bit sizes and three-byte palette entries; the later ones have 32-bit
  // sizes and four-byte entries.
  if (headerSize == 12) {
    width = U16(ADib + 4);
    height = static_cast<std::int16_t>(U16(ADib + 6));
    bitCount = U16(ADib + 10);
    paletteEntry = 3;
  } else if (headerSize >= 40 && ADibCount >= headerSize) {
    width = static_cast<std::int32_t>(U32(ADib + 4));
    height = static_cast<std::int32_t>(U32(ADib + 8));
    bitCount = U16(ADib + 14);
    compression = U32(ADib + 16);
    colorsUsed = U32(ADib + 32);
  } else {
    InvalidBitmap();
  }
  std::size_t paletteAt = headerSize;
  if (compression == 3 || compression == 6) {  // bit fields
    // From 52 bytes on, the header itself holds the masks at offset 40. A shorter header is
    // followed by three masks, and the palette then starts 12 bytes later.
    const std::uint8_t* m = headerSize >= 52 ? ADib + 40 : ADib + headerSize;
    if (headerSize < 52) {
      if (ADibCount < headerSize + 12) InvalidBitmap();
      paletteAt += 12;
    }
    masks[0] = U32(m);
    masks[1] = U32(m + 4);
    masks[2] = U32(m + 8);
    // Only headers of 56 bytes or more have an alpha mask. Without one, the pixels of a bit-field
    // bitmap count as opaque.
    if (headerSize >= 56) masks[3] = U32(m + 12);
  } else if (compression != 0) {
    InvalidBitmap();  // run-length and embedded formats are not read
  }
  // A negative height means that the rows are stored top to bottom. The sign has to be noted
  // before it is dropped.
  const bool topDown = height < 0;
  height = std::abs(height);
  // An icon header that says 64 describes 32 rows of colours and 32 rows of mask.
  if (AIcon) height /= 2;
  if (width <= 0 || height <= 0 || width > 32768 || height > 32768) InvalidBitmap();
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
    InvalidBitmap();
  // Zero colours used means a full palette, so 4 bits give 16 entries. Deeper images take their
  // colours from the pixels, and a count they give is ignored.
  std::size_t paletteCount = bitCount <= 8 ? (colorsUsed != 0 ? colorsUsed : (1u << bitCount)) : 0;
  if (paletteCount > 256) InvalidBitmap();
  if (paletteAt + paletteCount * paletteEntry > ADibCount) InvalidBitmap();
  const std::uint8_t* palette = ADib + paletteAt;
  // With no separate pixel pointer, as for icons, the pixels start right after the palette and run
  // to the end of the data.
  if (APixels == nullptr) {
    APixels = palette + paletteCount * paletteEntry;
    APixelCount = ADibCount - paletteAt - paletteCount * paletteEntry;
  }
  // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, which round up to 16 bytes.
  // The mask has one bit for each pixel and the same padding, so a width of 33 takes 8 bytes.
  const std::size_t stride = (static_cast<std::size_t>(width) * static_cast<std::size_t>(bitCount) + 31) / 32 * 4;
  const std::size_t maskStride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
  const std::size_t need = stride * static_cast<std::size_t>(height) + (AIcon ? maskStride * static_cast<std::size_t>(height) : 0);
  // An icon without its mask still shows its colours.
  if (APixelCount < stride * static_cast<std::size_t>(height)) InvalidBitmap();
  const bool hasMask = AIcon && APixelCount >= need;

  std::vector<std::uint32_t> bgra(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  bool anyAlpha = false;
  // Without masks, 16 bits mean five each for red, green and blue, with the top bit unused.
  if (bitCount == 16 && compression == 0) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  }
  for (int row = 0; row < height; ++row) {
    const std::uint8_t* src = APixels + stride * static_cast<std::size_t>(row);
    // Rows normally run from the bottom up, so in an image of height 10 the first stored row is y
    // = 9.
    const int y = topDown ? row : height - 1 - row;
    for (int x = 0; x < width; ++x) {
      std::uint32_t b = 0, g = 0, r = 0, a = 255;
      if (bitCount <= 8) {
        const std::size_t bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(bitCount);
        const std::uint8_t byte = src[bit / 8];
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 starts at bit 8, so byte 1
        // is shifted by 4 and gives its upper half; x = 3 is shifted by 0 and gives the lower
        // half.
        const unsigned index = (byte >> (8 - bitCount - static_cast<int>(bit % 8))) & ((1u << bitCount) - 1);
        // An index past a shortened palette leaves the pixel opaque black, and nothing is read
        // beyond the palette.
        if (index < paletteCount) {
          const std::uint8_t* entry = palette + index * paletteEntry;
          b = entry[0];
          g = entry[1];
          r = entry[2];
        }
      } else if (bitCount == 24) {
        const std::uint8_t* p = src + static_cast<std::size_t>(x) * 3;
        b = p[0];
        g = p[1];
        r = p[2];
      } else if (bitCount == 16) {
        const std::uint32_t v = U16(src + static_cast<std::size_t>(x) * 2);
        r = MaskValue(v, masks[0]);
        g = MaskValue(v, masks[1]);
        b = MaskValue(v, masks[2]);
      } else {
        const std::uint32_t v = U32(src + static_cast<std::size_t>(x) * 4);
        if (compression == 0) {
          b = v & 0xFF;
          g = (v >> 8) & 0xFF;
          r = (v >> 16) & 0xFF;
          a = v >> 24;
        } else {
          r = MaskValue(v, masks[0]);
          g = MaskValue(v, masks[1]);
          b = MaskValue(v, masks[2]);
          a = masks[3] != 0 ? MaskValue(v, masks[3]) : 255;
        }
        // One pixel with any alpha is enough to make the fourth byte count as alpha for the whole
        // image.
        if (a != 0) anyAlpha = true;
      }
      bgra[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
          (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  // 32 bits whose alpha is zero throughout carry no alpha: every pixel shows.
  const bool alpha = bitCount == 32 && anyAlpha;
  if (bitCount == 32 && !anyAlpha)
    for (auto& p : bgra) p |= 0xFF000000u;
  // The mask is used only when the colours bring no alpha of their own. A set bit means
  // transparent, and the pixel becomes 0. The mask rows run in the same direction as the colour
  // rows.
  if (hasMask && !alpha) {
    const std::uint8_t* maskBits = APixels + stride * static_cast<std::size_t>(height);
    for (int row = 0; row < height; ++row) {
      const std::uint8_t* src = maskBits + maskStride * static_cast<std::size_t>(row);
      const int y = topDown ? row : height - 1 - row;
      for (int x = 0; x < width; ++x) {
        if ((src[x / 8] >> (7 - x % 8)) & 1)
          bgra[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = 0;
      }
    }
  }
  TSurfaceRef surface = TSurfaceRef::Create(width, height);
  // Up to here the colours were straight, which the tests for alpha and mask needed; they are
  // premultiplied only on the way into the surface.
  ForEachPixel(surface, [&](int x, int y, std::uint32_t& pixel) {
    const std::uint32_t v = bgra[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    pixel = Premultiply(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, v >> 24);
  });
  ABitCount = bitCount;
  AHasAlpha = alpha || hasMask;
  return surface;
}

// Builds a 40-byte header and uncompressed rows with straight colours. With iconHeight the header
// states twice the height, and the caller must append the one-bit mask rows itself, as
// TIcon::SaveToStream does.
TBytes DibBits(const TSurfaceRef& surface, bool withAlpha, bool iconHeight) {
  const int width = surface.Width(), height = surface.Height();
  TBytes out;
  const int bitCount = withAlpha ? 32 : 24;
  const std::size_t stride = (static_cast<std::size_t>(width) * static_cast<std::size_t>(bitCount) + 31) / 32 * 4;
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(width));
  Put32(out, static_cast<std::uint32_t>(iconHeight ? height * 2 : height));
  Put16(out, 1);
  Put16(out, static_cast<std::uint32_t>(bitCount));
  Put32(out, 0);
  Put32(out, static_cast<std::uint32_t>(stride * static_cast<std::size_t>(height)));
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
  // A positive height in the header promises rows from the bottom up, so they are written that
  // way.
  for (int y = height - 1; y >= 0; --y) {
    const std::size_t start = out.size();
    for (int x = 0; x < width; ++x) {
      std::uint8_t px[4];
      UnpremultiplyPixel(surface.RawPixel(x, y), px);
      out.insert(out.end(), px, px + (withAlpha ? 4 : 3));
    }
    // Pads the row with zeros to a multiple of four bytes.
    out.resize(start + stride, 0);
  }
  return out;
}

// Draws a surface into a canvas rectangle, scaled by nearest pixels, blending by its alpha.
void DrawSurface(TCanvas& ACanvas, const TRect& ARect, const TSurfaceRef& ASurface, StringView AClass) {
  // Recorded before the checks, so the call shows up in a recording even when there is nothing to
  // paint on or with.
  ACanvas.Record(u"Draw", {ARect.Left, ARect.Top, ARect.Right, ARect.Bottom}, AClass);
  HDC dc = ACanvas.Handle();
  if (dc == nullptr || !ASurface || ASurface.Width() == 0 || ASurface.Height() == 0 || ARect.IsEmpty()) return;
  // Drawing a surface onto itself would read pixels already overwritten, so a copy serves as the
  // source.
  TSurfaceRef source = ASurface.get() == dc->Surface().get() ? ASurface.Clone() : ASurface;
  cairo_t* cr = cairo_create(dc->Surface().get());
  // The clip is in surface coordinates and must be applied before the origin is shifted.
  dc->ApplyClip(cr);
  cairo_translate(cr, dc->Origin().X, dc->Origin().Y);
  cairo_rectangle(cr, ARect.Left, ARect.Top, ARect.Width(), ARect.Height());
  cairo_clip(cr);
  cairo_translate(cr, ARect.Left, ARect.Top);
  // A 16 pixel wide source in a 32 pixel wide rectangle gets the factor 2. The emptiness checks
  // above keep both divisors from being zero.
  cairo_scale(cr, static_cast<double>(ARect.Width()) / source.Width(), static_cast<double>(ARect.Height()) / source.Height());
  cairo_set_source_surface(cr, source.get(), 0, 0);
  // The filter belongs to the pattern that the line before has just created, so it cannot be set
  // any earlier.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_destroy(cr);
}

// The pixels with those of AColor made fully transparent.
TSurfaceRef WithoutColor(const TSurfaceRef& ASurface, TColor AColor) {
  TSurfaceRef copy = ASurface.Clone();
  const std::uint32_t key = ColorToPixel(AColor) & 0xFFFFFF;
  ForEachPixel(copy, [&](int, int, std::uint32_t& pixel) {
    // Only fully opaque pixels are compared. A translucent pixel holds premultiplied colours,
    // which could match the key by chance.
    if ((pixel >> 24) == 255 && (pixel & 0xFFFFFF) == key) pixel = 0;
  });
  return copy;
}

}  // namespace

// ---- readers and writers

TSurfaceRef ReadBmp(const std::uint8_t* ABytes, std::size_t ACount, bool& AHasAlpha) {
  // 26 bytes are the 14 of the file header and the 12 of the smallest bitmap header, and the
  // pixels cannot start before that either.
  if (ACount < 26 || ABytes[0] != 'B' || ABytes[1] != 'M') InvalidBitmap();
  const std::uint32_t offBits = U32(ABytes + 10);
  if (offBits < 26 || offBits > ACount) InvalidBitmap();
  int bitCount = 0;
  TSurfaceRef surface = ReadDib(ABytes + 14, ACount - 14, ABytes + offBits, ACount - offBits, false, bitCount, AHasAlpha);
  // Replaces ReadDib's answer: the flag now says that the file has 32 bits per pixel, even when
  // its alpha was zero throughout and the pixels were made opaque.
  AHasAlpha = bitCount == 32;
  return surface;
}

TBytes WriteBmp(const TSurfaceRef& ASurface, bool AWithAlpha) {
  const TBytes dib = DibBits(ASurface, AWithAlpha, false);
  TBytes out{'B', 'M'};
  // The file header gives the total size and, after a reserved zero, the offset of the pixels: 14
  // + 40 = 54, as DibBits writes no palette.
  Put32(out, static_cast<std::uint32_t>(14 + dib.size()));
  Put32(out, 0);
  Put32(out, 14 + 40);
  out.insert(out.end(), dib.begin(), dib.end());
  return out;
}

TSurfaceRef ReadPng(const std::uint8_t* ABytes, std::size_t ACount) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, ABytes, ACount)) {
    const String message = Utf8ToString(image.message);
    png_image_free(&image);
    throw EInvalidGraphic(SInvalidPNG, {message});
  }
  // The output format has to be set between begin and finish. libpng then converts any kind of PNG
  // to straight blue, green, red and alpha bytes, and PNG_IMAGE_SIZE depends on this choice.
  image.format = PNG_FORMAT_BGRA;
  std::vector<std::uint8_t> buffer(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr)) {
    const String message = Utf8ToString(image.message);
    png_image_free(&image);
    throw EInvalidGraphic(SInvalidPNG, {message});
  }
  const int width = static_cast<int>(image.width);
  TSurfaceRef surface = TSurfaceRef::Create(width, static_cast<int>(image.height));
  ForEachPixel(surface, [&](int x, int y, std::uint32_t& pixel) {
    const std::uint8_t* p = buffer.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    pixel = Premultiply(p[0], p[1], p[2], p[3]);
  });
  return surface;
}

TBytes WritePng(const TSurfaceRef& ASurface) {
  const int width = ASurface.Width(), height = ASurface.Height();
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  // PNG stores straight colours, so the premultiplication is undone pixel by pixel.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      UnpremultiplyPixel(ASurface.RawPixel(x, y), buffer.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4);
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_BGRA;
  png_alloc_size_t size = 0;
  // With no buffer this call only reports the size needed; the second one writes the data. The
  // array is then cut to the size that call reports.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, buffer.data(), 0, nullptr))
    throw EInvalidGraphic(SInvalidPNG, {Utf8ToString(image.message)});
  TBytes out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, buffer.data(), 0, nullptr))
    throw EInvalidGraphic(SInvalidPNG, {Utf8ToString(image.message)});
  out.resize(size);
  return out;
}

namespace {
// The manager must stay the first member: libjpeg only knows a pointer to it, and JpegErrorExit
// casts that pointer back to reach the jump buffer.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};
// libjpeg's own handler ends the process, and returning from an error handler is not allowed, so
// control jumps back into DecodeJpeg.
void JpegErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void JpegSilence(j_common_ptr, int) {}
}  // namespace

// The decoding frame holds no object with a destructor, so the jump out of libjpeg's error
// handler skips nothing; the caller turns the failure into an exception.
static bool DecodeJpeg(const std::uint8_t* bytes, std::size_t count, std::uint8_t** pixels, int* width, int* height, int* code) {
  jpeg_decompress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegErrorExit;
  error.manager.emit_message = JpegSilence;
  *pixels = nullptr;
  // A later libjpeg error comes back here as a non-zero result. The pixel pointer was set to null
  // beforehand, so free does no harm when the failure came before the allocation.
  if (setjmp(error.jump) != 0) {
    *code = error.manager.msg_code;
    std::free(*pixels);
    *pixels = nullptr;
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes, static_cast<unsigned long>(count));
  jpeg_read_header(&info, TRUE);
  // Asks for three bytes a pixel whatever the file holds. A colour space that libjpeg cannot turn
  // into RGB ends in the error path.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  *width = static_cast<int>(info.output_width);
  *height = static_cast<int>(info.output_height);
  const std::size_t rowBytes = static_cast<std::size_t>(info.output_width) * 3;
  *pixels = static_cast<std::uint8_t*>(std::malloc(rowBytes * info.output_height));
  if (*pixels == nullptr) {
    jpeg_destroy_decompress(&info);
    *code = 0;
    return false;
  }
  // jpeg_read_scanlines advances output_scanline itself, so the row pointer is worked out afresh
  // on each turn.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = *pixels + static_cast<std::size_t>(info.output_scanline) * rowBytes;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

TSurfaceRef ReadJpeg(const std::uint8_t* ABytes, std::size_t ACount) {
  std::uint8_t* rgb = nullptr;
  int width = 0, height = 0, code = 0;
  if (!DecodeJpeg(ABytes, ACount, &rgb, &width, &height, &code)) throw EInvalidGraphic(SJPEGError, {code});
  TSurfaceRef surface = TSurfaceRef::Create(width, height);
  ForEachPixel(surface, [&](int x, int y, std::uint32_t& pixel) {
    const std::uint8_t* p = rgb + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    // JPEG has no alpha, so the pixels are opaque and need no premultiplying.
    pixel = 0xFF000000u | (static_cast<std::uint32_t>(p[0]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
  });
  std::free(rgb);
  return surface;
}

// ---- graphic

void TGraphic::SetSize(int, int) {}

void TGraphic::SetTransparent(bool AValue) {
  if (transparent_ == AValue) return;
  transparent_ = AValue;
  Changed();
}

// Only opens the file; the decoding is the LoadFromStream of the actual class.
void TGraphic::LoadFromFile(StringView AFileName) {
  TFileStream stream(AFileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void TGraphic::SaveToFile(StringView AFileName) const {
  TFileStream stream(AFileName, fmCreate);
  SaveToStream(stream);
}

// ---- bitmap

TBitmap::TBitmap() : surface_(TSurfaceRef::Create(0, 0)) {}

TBitmap::TBitmap(int AWidth, int AHeight) : TBitmap() { SetSize(AWidth, AHeight); }

TBitmap::~TBitmap() = default;

// Must follow every replacement of surface_. Without it an existing canvas would go on drawing
// into the old surface. The new context starts with default state, and a bitmap without a canvas
// needs nothing.
void TBitmap::Rebind() {
  if (canvas_) canvas_->SetContext(std::make_shared<TDeviceContext>(surface_));
}

void TBitmap::SetSize(int AWidth, int AHeight) {
  // The packed rows are laid out for the old width, so they are written back before the size
  // changes.
  Settle();
  AWidth = std::max(0, AWidth);
  AHeight = std::max(0, AHeight);
  if (AWidth == Width() && AHeight == Height()) return;
  TSurfaceRef fresh = TSurfaceRef::Create(AWidth, AHeight);
  cairo_t* cr = cairo_create(fresh.get());
  // New area is opaque black in the formats without alpha and stays transparent in the 32-bit one.
  if (pixelFormat_ != pf32bit) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
  }
  // Copies the overlapping part with its alpha as it is; the default operator would blend it over
  // the black. When the bitmap shrinks, the right and bottom parts are lost.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, surface_.get(), 0, 0);
  cairo_rectangle(cr, 0, 0, std::min(AWidth, Width()), std::min(AHeight, Height()));
  cairo_fill(cr);
  cairo_destroy(cr);
  surface_ = std::move(fresh);
  // The mask fitted the old size. MaskHandle builds a new one when it is asked for.
  mask_ = TSurfaceRef();
  Rebind();
  Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat AFormat) {
  Settle();
  if (pixelFormat_ == AFormat) return;
  // pfDevice is kept as pf24bit, so reading the format back does not give pfDevice.
  pixelFormat_ = AFormat == pfDevice ? pf24bit : AFormat;
  if (pixelFormat_ != pf32bit) {
    // Leaving the 32-bit format undoes the premultiplication and makes each pixel opaque. A fully
    // transparent pixel has no colour left to restore. Going to 32 bits changes no pixels.
    ForEachPixel(surface_, [](int, int, std::uint32_t& pixel) {
      std::uint8_t px[4];
      UnpremultiplyPixel(pixel, px);
      pixel = 0xFF000000u | (static_cast<std::uint32_t>(px[2]) << 16) | (static_cast<std::uint32_t>(px[1]) << 8) | px[0];
    });
  }
  Changed();
}

// A fixed colour wins; otherwise the bottom-left pixel decides, so the answer can change as the
// bitmap is drawn on. An empty bitmap has none and gives clDefault.
TColor TBitmap::TransparentColor() const {
  if (transparentMode_ == tmFixed && transparentColor_ != clDefault) return transparentColor_;
  if (Empty()) return clDefault;
  return Pixel(0, Height() - 1);
}

void TBitmap::SetTransparentColor(TColor AColor) {
  transparentColor_ = AColor;
  // clDefault is no colour of its own here: it switches back to taking the colour from the corner
  // pixel.
  transparentMode_ = AColor == clDefault ? tmAuto : tmFixed;
  Changed();
}

TCanvas& TBitmap::Canvas() {
  // Row edits must reach the surface before the caller draws over them. The canvas itself is made
  // at the first call and kept from then on.
  Settle();
  if (!canvas_) {
    canvas_ = std::make_unique<TCanvas>();
    Rebind();
  }
  return *canvas_;
}

void TBitmap::SetHandle(HBITMAP AHandle) {
  // Pending row edits are dropped, not written back, since their surface is being replaced. The
  // pixel format stays as it was, so the caller sets one that fits the new pixels.
  packedLive_ = false;
  surface_ = AHandle ? std::move(AHandle) : TSurfaceRef::Create(0, 0);
  mask_ = TSurfaceRef();
  Rebind();
  Changed();
}

HBITMAP TBitmap::ReleaseHandle() {
  Settle();
  // Hands over the surface and leaves an empty bitmap whose canvas points at the new empty
  // surface. OnChange is not called.
  HBITMAP handle = surface_;
  surface_ = TSurfaceRef::Create(0, 0);
  Rebind();
  return handle;
}

HBITMAP TBitmap::MaskHandle() {
  // Built at the first request, with the current transparent colour. An empty bitmap without a
  // mask gives a null handle.
  if (!mask_ && !Empty()) Mask(clDefault);
  return mask_;
}

void TBitmap::SetMaskHandle(HBITMAP AMask) { mask_ = std::move(AMask); }

void TBitmap::Mask(TColor ATransparentColor) {
  Settle();
  const TColor key = ATransparentColor == clDefault ? TransparentColor() : ATransparentColor;
  const std::uint32_t keyPixel = ColorToPixel(key) & 0xFFFFFF;
  TSurfaceRef mask = TSurfaceRef::Create(Width(), Height());
  cairo_surface_flush(surface_.get());
  ForEachPixel(mask, [&](int x, int y, std::uint32_t& pixel) {
    const std::uint32_t source = surface_.RawPixel(x, y);
    // The mask is white where the bitmap is transparent and black where it shows. A pixel with
    // alpha 0 counts as transparent whatever colour is stored.
    const bool clear = (source & 0xFFFFFF) == keyPixel || (source >> 24) == 0;
    pixel = clear ? 0xFFFFFFFFu : 0xFF000000u;
  });
  mask_ = std::move(mask);
}

namespace {
// Three bytes a pixel, rounded up to a multiple of four: a width of 5 gives 15, hence 16.
std::size_t PackedStride(int width) { return (static_cast<std::size_t>(width) * 3 + 3) & ~static_cast<std::size_t>(3); }
}  // namespace

// A 32-bit bitmap gives a pointer straight into the surface, with premultiplied pixels. Other
// formats give a row of a packed copy, blue first. Writes to that copy reach the surface only when
// a later call settles it, and after that ScanLine must be called again before more is written.
std::uint8_t* TBitmap::ScanLine(int y) {
  if (y < 0 || y >= Height()) throw EInvalidGraphicOperation(u"Scan line index out of range");
  if (pixelFormat_ == pf32bit) {
    Settle();
    cairo_surface_flush(surface_.get());
    cairo_surface_mark_dirty(surface_.get());
    return cairo_image_surface_get_data(surface_.get()) + static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface_.get());
  }
  const std::size_t stride = PackedStride(Width());
  // One copy serves all rows until it is settled, so walking the lines of an image does not copy
  // it again each time.
  if (!packedLive_) {
    packed_.assign(stride * static_cast<std::size_t>(Height()), 0);
    for (int row = 0; row < Height(); ++row) {
      for (int x = 0; x < Width(); ++x) {
        const std::uint32_t pixel = surface_.RawPixel(x, row);
        std::uint8_t* p = packed_.data() + stride * static_cast<std::size_t>(row) + static_cast<std::size_t>(x) * 3;
        p[0] = static_cast<std::uint8_t>(pixel);
        p[1] = static_cast<std::uint8_t>(pixel >> 8);
        p[2] = static_cast<std::uint8_t>(pixel >> 16);
      }
    }
    // The untouched twin lets Settle tell which pixels were written through the rows.
    packedAtStart_ = packed_;
    packedLive_ = true;
  }
  return packed_.data() + stride * static_cast<std::size_t>(y);
}

void TBitmap::Settle() const {
  if (!packedLive_) return;
  // Cleared before the work, so the rows are written back once at most. The method is const
  // because reading methods call it too.
  packedLive_ = false;
  const std::size_t stride = PackedStride(Width());
  // Rows that no longer fit the bitmap's size are dropped, as their offsets would point at the
  // wrong pixels.
  if (packed_.size() != stride * static_cast<std::size_t>(Height())) return;
  // A second reference to the same surface, not a copy of its pixels: it lets this const method
  // write through to surface_.
  TSurfaceRef surface = surface_;
  // Only what was written through the rows: drawing done meanwhile on the canvas stays.
  for (int y = 0; y < Height(); ++y) {
    for (int x = 0; x < Width(); ++x) {
      const std::size_t at = stride * static_cast<std::size_t>(y) + static_cast<std::size_t>(x) * 3;
      if (std::memcmp(packed_.data() + at, packedAtStart_.data() + at, 3) == 0) continue;
      surface.SetRawPixel(x, y, 0xFF000000u | (static_cast<std::uint32_t>(packed_[at + 2]) << 16) |
                                    (static_cast<std::uint32_t>(packed_[at + 1]) << 8) | packed_[at]);
    }
  }
}

// The handle shares the bitmap's surface, so drawing on one shows in the other. Callers that need
// their own pixels clone it.
HBITMAP TBitmap::Handle() const {
  Settle();
  return surface_;
}

TColor TBitmap::Pixel(int x, int y) const {
  Settle();
  return PixelToColor(surface_.RawPixel(x, y));
}

void TBitmap::Assign(const TPersistent* ASource) {
  if (ASource == nullptr) {
    SetHandle(TSurfaceRef());
    return;
  }
  if (const auto* bitmap = dynamic_cast<const TBitmap*>(ASource)) {
    if (bitmap == this) return;
    // The source may hold row edits of its own, which have to be in its surface before that is
    // cloned. This bitmap's own edits are simply dropped.
    bitmap->Settle();
    packedLive_ = false;
    pixelFormat_ = bitmap->pixelFormat_;
    alphaFormat_ = bitmap->alphaFormat_;
    transparent_ = bitmap->transparent_;
    transparentColor_ = bitmap->transparentColor_;
    transparentMode_ = bitmap->transparentMode_;
    surface_ = bitmap->surface_.Clone();
    mask_ = bitmap->mask_ ? bitmap->mask_.Clone() : TSurfaceRef();
    Rebind();
    Changed();
    return;
  }
  TSurfaceRef pixels;
  if (const auto* icon = dynamic_cast<const TIcon*>(ASource)) pixels = icon->Handle();
  if (const auto* png = dynamic_cast<const TPngImage*>(ASource)) {
    // The image decides how it goes into a bitmap (a descendant may paint itself in).
    png->AssignTo(this);
    return;
  }
  if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(ASource)) pixels = jpeg->Handle();
  if (pixels || dynamic_cast<const TGraphic*>(ASource) != nullptr) {
    const bool opaque = dynamic_cast<const TJPEGImage*>(ASource) != nullptr;
    // JPEG pixels are opaque and give a 24-bit bitmap; an icon keeps its alpha in a 32-bit one. A
    // graphic that brings no pixels leaves the bitmap empty.
    pixelFormat_ = opaque ? pf24bit : pf32bit;
    alphaFormat_ = opaque ? afIgnored : afDefined;
    packedLive_ = false;
    surface_ = pixels ? pixels.Clone() : TSurfaceRef::Create(0, 0);
    mask_ = TSurfaceRef();
    Rebind();
    Changed();
    return;
  }
  TGraphic::Assign(ASource);
}

void TBitmap::LoadFromResourceName(HMODULE AInstance, StringView AResName) {
  TBytesStream stream(LoadResource(AInstance, AResName, RT_BITMAP));
  LoadFromStream(stream);
}

// Looks for a bitmap resource first, then for a PNG under the same name in the raw data. When
// neither exists, the caller gets an empty bitmap, not null, and no colours are mapped.
std::unique_ptr<TBitmap> CreateMappedRes(HMODULE AInstance, StringView AResName,
                                         const std::vector<TColorMapEntry>& AColorMap) {
  auto bitmap = std::make_unique<TBitmap>();
  try {
    if (FindResource(AInstance, AResName, RT_BITMAP)) {
      bitmap->LoadFromResourceName(AInstance, AResName);
    } else if (FindResource(AInstance, AResName, RT_RCDATA)) {
      TPngImage png;
      png.LoadFromResourceName(AInstance, AResName);
      bitmap->Assign(&png);
    } else {
      return bitmap;
    }
  } catch (const Exception&) {
    // A resource that does not decode is no bitmap, as the platform answers it.
    return std::make_unique<TBitmap>();
  }
  // Makes each pixel opaque, so that the comparison below deals with plain colours.
  bitmap->SetPixelFormat(pf24bit);
  std::vector<TColorMapEntry> map;
  // Both sides are resolved to RGB once, because Pixel returns plain colours that a system colour
  // constant would not equal.
  for (const TColorMapEntry& entry : AColorMap) map.push_back({ColorToRGB(entry.From), ColorToRGB(entry.To)});
  TCanvas& canvas = bitmap->Canvas();
  for (int y = 0; y < bitmap->Height(); ++y)
    for (int x = 0; x < bitmap->Width(); ++x) {
      const TColor pixel = bitmap->Pixel(x, y);
      // The first entry that matches ends the search, so colours are not mapped in a chain: with A
      // to B and B to C, a pixel of A ends as B.
      for (const TColorMapEntry& entry : map)
        if (pixel == entry.From) {
          if (entry.To != pixel) canvas.SetPixel(x, y, entry.To);
          break;
        }
    }
  return bitmap;
}

void TBitmap::LoadFromStream(TStream& AStream) {
  const TBytes bytes = ReadRest(AStream);
  bool alpha = false;
  // Decoding comes before any member is changed, so a file that fails to decode leaves the bitmap
  // as it was.
  TSurfaceRef surface = ReadBmp(bytes.data(), bytes.size(), alpha);
  packedLive_ = false;
  pixelFormat_ = alpha ? pf32bit : pf24bit;
  // The file does not say whether its fourth byte is meant as alpha, so Draw paints the bitmap
  // opaque until the owner sets another alpha format.
  alphaFormat_ = afIgnored;
  surface_ = std::move(surface);
  mask_ = TSurfaceRef();
  Rebind();
  Changed();
}

void TBitmap::SaveToStream(TStream& AStream) const {
  Settle();
  WriteAll(AStream, WriteBmp(surface_, pixelFormat_ == pf32bit));
}

void TBitmap::Draw(TCanvas& ACanvas, const TRect& ARect) {
  Settle();
  // The transparent colour is looked up anew at each drawing, and the surface itself is not
  // changed: the key colour is cut out of a copy.
  if (Transparent()) {
    DrawSurface(ACanvas, ARect, WithoutColor(surface_, TransparentColor()), ClassName());
  } else if (pixelFormat_ == pf32bit && alphaFormat_ == afIgnored) {
    // Alpha that is not declared does not blend: the colours are copied as they are.
    TSurfaceRef opaque = surface_.Clone();
    ForEachPixel(opaque, [](int, int, std::uint32_t& pixel) { pixel |= 0xFF000000u; });
    DrawSurface(ACanvas, ARect, opaque, ClassName());
  } else {
    DrawSurface(ACanvas, ARect, surface_, ClassName());
  }
}

// ---- icon

void TIcon::SetHandle(HICON AHandle) {
  image_ = std::move(AHandle);
  Changed();
}

void TIcon::SetFromBitmaps(const TBitmap& AColor, const TBitmap* AMask) {
  TSurfaceRef image = AColor.Handle().Clone();
  // The colour bitmap's alpha counts only when it has 32 bits and an alpha format that declares
  // it. Otherwise each pixel that the mask lets show is made opaque.
  const bool useAlpha = AColor.PixelFormat() == pf32bit && AColor.AlphaFormat() != afIgnored;
  ForEachPixel(image, [&](int x, int y, std::uint32_t& pixel) {
    if (AMask != nullptr && !AMask->Empty()) {
      // Any mask colour other than black hides the pixel. Outside a mask that is smaller than the
      // image RawPixel gives 0, so those pixels show.
      if ((AMask->Handle().RawPixel(x, y) & 0xFFFFFF) != 0) pixel = 0;
      else if (!useAlpha) pixel |= 0xFF000000u;
    } else if (!useAlpha) {
      pixel |= 0xFF000000u;
    }
  });
  SetHandle(std::move(image));
}

void TIcon::ToBitmaps(TBitmap& AColor, TBitmap& AMask) const {
  AColor.SetPixelFormat(pf32bit);
  AColor.SetAlphaFormat(afDefined);
  // The format is set before the handle, since SetHandle leaves the format alone. The clone keeps
  // later edits of the bitmap out of the icon.
  AColor.SetHandle(image_ ? image_.Clone() : TSurfaceRef());
  TSurfaceRef mask = TSurfaceRef::Create(Width(), Height());
  if (image_) {
    ForEachPixel(mask, [&](int x, int y, std::uint32_t& pixel) {
      // Only pixels with alpha 0 go white in the mask; a translucent pixel counts as shown.
      pixel = (image_.RawPixel(x, y) >> 24) == 0 ? 0xFFFFFFFFu : 0xFF000000u;
    });
  }
  AMask.SetPixelFormat(pf24bit);
  AMask.SetHandle(std::move(mask));
}

void TIcon::Assign(const TPersistent* ASource) {
  if (!AssignSame(ASource)) TGraphic::Assign(ASource);
}

void TIcon::LoadFromStream(TStream& AStream) {
  const TBytes bytes = ReadRest(AStream);
  // The header is a zero, then 1 for an icon or 2 for a cursor, then the number of images. Each
  // image has a 16-byte directory entry.
  if (bytes.size() < 6 || U16(bytes.data()) != 0 || (U16(bytes.data() + 2) != 1 && U16(bytes.data() + 2) != 2))
    InvalidIcon();
  const std::size_t count = U16(bytes.data() + 4);
  if (count == 0 || 6 + count * 16 > bytes.size()) InvalidIcon();
  std::size_t best = 0;
  long bestArea = -1;
  int bestBits = -1;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = bytes.data() + 6 + i * 16;
    // The directory has one byte for each side, so 256 is stored as 0.
    const long w = entry[0] == 0 ? 256 : entry[0], h = entry[1] == 0 ? 256 : entry[1];
    const int bits = U16(entry + 6);
    // The largest image wins, and among equal sizes the one with more bits; on a full tie the
    // earlier entry stays. Starting from -1 makes the first entry win over nothing.
    if (w * h > bestArea || (w * h == bestArea && bits > bestBits)) {
      best = i;
      bestArea = w * h;
      bestBits = bits;
    }
  }
  const std::uint8_t* entry = bytes.data() + 6 + best * 16;
  const std::uint32_t size = U32(entry + 8), offset = U32(entry + 12);
  // The offset is checked first, so the subtraction cannot wrap below zero. Eight bytes are the
  // least that the comparison with the PNG signature reads.
  if (offset > bytes.size() || size > bytes.size() - offset || size < 8) InvalidIcon();
  const std::uint8_t* payload = bytes.data() + offset;
  static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (std::memcmp(payload, kPng, 8) == 0) {
    SetHandle(ReadPng(payload, size));
    return;
  }
  int bitCount = 0;
  bool alpha = false;
  try {
    // No pixel pointer is passed, because in an icon the pixels follow the palette. A bad bitmap
    // is reported to the caller as a bad icon.
    SetHandle(ReadDib(payload, size, nullptr, 0, true, bitCount, alpha));
  } catch (const EInvalidGraphic&) {
    InvalidIcon();
  }
}

void TIcon::SaveToStream(TStream& AStream) const {
  if (!image_) throw EInvalidGraphicOperation(SInvalidIcon);
  const int width = Width(), height = Height();
  TBytes dib = DibBits(image_, true, true);
  // The one-bit mask follows the colours in the same bottom-up order, one set bit for each fully
  // transparent pixel, the leftmost pixel in the highest bit.
  const std::size_t maskStride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
  for (int y = height - 1; y >= 0; --y) {
    TBytes row(maskStride, 0);
    for (int x = 0; x < width; ++x)
      if ((image_.RawPixel(x, y) >> 24) == 0) row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    dib.insert(dib.end(), row.begin(), row.end());
  }
  TBytes out;
  Put16(out, 0);
  Put16(out, 1);
  Put16(out, 1);
  out.push_back(static_cast<std::uint8_t>(width >= 256 ? 0 : width));
  out.push_back(static_cast<std::uint8_t>(height >= 256 ? 0 : height));
  out.push_back(0);
  out.push_back(0);
  Put16(out, 1);
  Put16(out, 32);
  Put32(out, static_cast<std::uint32_t>(dib.size()));
  // The image data starts right after the 6-byte header and the single 16-byte entry, hence 22.
  Put32(out, 22);
  out.insert(out.end(), dib.begin(), dib.end());
  WriteAll(AStream, out);
}

void TSurfaceGraphic::Draw(TCanvas& ACanvas, const TRect& ARect) { DrawSurface(ACanvas, ARect, image_, ClassName()); }

// The answer says whether the source was handled, and the caller passes anything else to its base
// class. Null empties the image, and the same class is cloned. Assigning an object to itself is
// handled without a notification.
bool TSurfaceGraphic::AssignSame(const TPersistent* ASource) {
  if (ASource == nullptr) {
    image_ = TSurfaceRef();
  } else if (ASource->ClassName() == ClassName()) {
    const auto* same = static_cast<const TSurfaceGraphic*>(ASource);
    if (same == this) return true;
    image_ = same->image_ ? same->image_.Clone() : TSurfaceRef();
  } else {
    return false;
  }
  Changed();
  return true;
}

// ---- PNG, JPEG and the formats without a decoder

void TPngImage::Assign(const TPersistent* ASource) {
  // Tested before AssignSame, which compares class names and copies only the image. Here a
  // descendant also counts as a PNG, and its chunk list, header and palette come along. Null and
  // self go on to AssignSame.
  if (const auto* png = dynamic_cast<const TPngImage*>(ASource); png != nullptr && png != this) {
    // Any PNG class: the pixels with what the file said of itself.
    image_ = png->image_ ? png->image_.Clone() : TSurfaceRef();
    chunks_ = png->chunks_;
    header_ = png->header_;
    palette_ = png->palette_;
    paletteAlpha_ = png->paletteAlpha_;
    colorKey_ = png->colorKey_;
    Changed();
    return;
  }
  if (AssignSame(ASource)) return;
  if (const auto* bitmap = dynamic_cast<const TBitmap*>(ASource)) {
    image_ = bitmap->Handle().Clone();
    // A bitmap whose alpha is not declared comes in opaque, the same way as TBitmap::Draw shows
    // it.
    if (bitmap->PixelFormat() != pf32bit || bitmap->AlphaFormat() == afIgnored)
      ForEachPixel(image_, [](int, int, std::uint32_t& pixel) { pixel |= 0xFF000000u; });
    Changed();
    return;
  }
  TGraphic::Assign(ASource);
}

void TPngImage::AssignTo(TPersistent* ADest) const {
  auto* bitmap = dynamic_cast<TBitmap*>(ADest);
  if (bitmap == nullptr) {
    TSurfaceGraphic::AssignTo(ADest);
    return;
  }
  // The bitmap gets its own copy of the pixels and is then declared 32-bit with alpha; going to 32
  // bits leaves the pixels as they are.
  bitmap->SetHandle(image_ ? image_.Clone() : TSurfaceRef::Create(0, 0));
  bitmap->SetPixelFormat(pf32bit);
  bitmap->SetAlphaFormat(afDefined);
}

void TPngImage::LoadFromStream(TStream& AStream) {
  const TBytes bytes = ReadRest(AStream);
  // ReadPng throws on bad data before anything is replaced, so a failed load keeps the old image
  // and its chunk details.
  TSurfaceRef image = ReadPng(bytes.data(), bytes.size());
  ReadChunks(bytes);
  image_ = std::move(image);
  Changed();
}

void TPngImage::LoadFromResourceName(HMODULE AInstance, StringView AResName) {
  TBytesStream stream(LoadResource(AInstance, AResName, RT_RCDATA));
  LoadFromStream(stream);
}

void TPngImage::ReadChunks(const TBytes& ABytes) {
  chunks_.clear();
  header_ = TPngHeader{};
  palette_.clear();
  paletteAlpha_.clear();
  colorKey_ = false;
  auto u32 = [&](std::size_t at) {
    return (std::uint32_t{ABytes[at]} << 24) | (std::uint32_t{ABytes[at + 1]} << 16) |
           (std::uint32_t{ABytes[at + 2]} << 8) | std::uint32_t{ABytes[at + 3]};
  };
  // The signature, then length, name, data and check of each chunk.
  std::size_t at = 8;
  // Each turn needs the eight bytes of length and name. A chunk that claims more data than is left
  // ends the walk, and what was read so far stays.
  while (at + 8 <= ABytes.size()) {
    const std::uint32_t length = u32(at);
    String name;
    for (std::size_t i = 0; i < 4; ++i) name += static_cast<char16_t>(ABytes[at + 4 + i]);
    const std::size_t data = at + 8;
    if (data + length > ABytes.size()) break;
    chunks_.push_back(name);
    if (name == u"IHDR" && length >= 13) {
      header_.Width = static_cast<int>(u32(data));
      header_.Height = static_cast<int>(u32(data + 4));
      header_.BitDepth = ABytes[data + 8];
      header_.ColorType = ABytes[data + 9];
      header_.CompressionMethod = ABytes[data + 10];
      header_.FilterMethod = ABytes[data + 11];
      header_.InterlaceMethod = ABytes[data + 12];
    } else if (name == u"PLTE") {
      // Three bytes make one colour; a remainder of one or two bytes is ignored.
      for (std::size_t i = 0; i + 2 < length; i += 3)
        palette_.push_back(static_cast<TColor>(RGB(ABytes[data + i], ABytes[data + i + 1], ABytes[data + i + 2])));
    } else if (name == u"tRNS") {
      // In a palette image (colour type 3) this chunk holds an alpha for each entry, otherwise a
      // single transparent colour. The test relies on the header chunk having been read first.
      if (header_.ColorType == 3)
        paletteAlpha_.assign(ABytes.begin() + static_cast<std::ptrdiff_t>(data),
                             ABytes.begin() + static_cast<std::ptrdiff_t>(data + length));
      else
        colorKey_ = true;
    } else if (name == u"IEND") {
      break;
    }
    // Steps over the data and the four check bytes: a 13-byte header chunk at 8 puts the next one
    // at 8 + 8 + 13 + 4 = 33.
    at = data + length + 4;
  }
}

// Colour types 4 and 6 have an alpha channel and always count as partial. A palette with alphas 0
// and 255 only is ptmBit, and a single 128 makes it ptmPartial. With neither a clear entry nor a
// transparent colour the answer is ptmNone.
TPNGTransparencyMode TPngImage::TransparencyMode() const {
  if (header_.ColorType == 4 || header_.ColorType == 6) return ptmPartial;
  bool anyClear = false;
  for (std::uint8_t alpha : paletteAlpha_) {
    if (alpha != 0 && alpha != 255) return ptmPartial;
    anyClear = anyClear || alpha == 0;
  }
  return anyClear || colorKey_ ? ptmBit : ptmNone;
}

void TPngImage::SaveToStream(TStream& AStream) const {
  if (!image_) throw EInvalidGraphicOperation(SUnknownPictureFormat);
  WriteAll(AStream, WritePng(image_));
}

void TJPEGImage::Assign(const TPersistent* ASource) {
  if (!AssignSame(ASource)) TGraphic::Assign(ASource);
}

void TJPEGImage::LoadFromStream(TStream& AStream) {
  const TBytes bytes = ReadRest(AStream);
  image_ = ReadJpeg(bytes.data(), bytes.size());
  Changed();
}

void TJPEGImage::SaveToStream(TStream&) const { throw EInvalidGraphicOperation(SNoDecoder, {String(u"JPEG")}); }

void TUndecodedGraphic::Assign(const TPersistent* ASource) {
  // Two objects of the same class without a decoder have no pixels to copy, so the assignment
  // succeeds and does nothing.
  if (ASource != nullptr && ASource->ClassName() == ClassName()) return;
  TGraphic::Assign(ASource);
}
void TUndecodedGraphic::LoadFromStream(TStream&) { throw EInvalidGraphicOperation(SNoDecoder, {FormatName()}); }
void TUndecodedGraphic::SaveToStream(TStream&) const { throw EInvalidGraphicOperation(SNoDecoder, {FormatName()}); }

TGraphicFactory GraphicClassOfContent(const std::uint8_t* ABytes, std::size_t ACount) {
  auto starts = [&](std::initializer_list<std::uint8_t> sig) {
    // Content shorter than a signature does not match it, so no byte past the end is read.
    return ACount >= sig.size() && std::equal(sig.begin(), sig.end(), ABytes);
  };
  if (starts({'B', 'M'})) return &MakeGraphic<TBitmap>;
  if (starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return &MakeGraphic<TPngImage>;
  if (starts({0xFF, 0xD8, 0xFF})) return &MakeGraphic<TJPEGImage>;
  if (starts({'G', 'I', 'F', '8'})) return &MakeGraphic<TGIFImage>;
  if (starts({0x00, 0x00, 0x01, 0x00}) || starts({0x00, 0x00, 0x02, 0x00})) return &MakeGraphic<TIcon>;
  if (starts({0xD7, 0xCD, 0xC6, 0x9A}) || starts({0x01, 0x00, 0x09, 0x00}) || starts({0x02, 0x00, 0x09, 0x00}))
    return &MakeGraphic<TMetafile>;
  // The first four bytes alone are too common to go by, so the mark at offset 40 has to agree.
  // This needs 44 bytes, which the 64 that TPicture::LoadFromStream reads ahead cover.
  if (ACount >= 44 && starts({0x01, 0x00, 0x00, 0x00}) && std::memcmp(ABytes + 40, " EMF", 4) == 0)
    return &MakeGraphic<TMetafile>;
  return nullptr;
}

// ---- picture

namespace {
struct FileFormat {
  String extension;
  String description;
  TGraphicFactory factory;
};
std::vector<FileFormat> DefaultFormats() {
  return {{u"bmp", u"Bitmaps", &MakeGraphic<TBitmap>},
          {u"ico", u"Icons", &MakeGraphic<TIcon>},
          {u"png", u"Portable Network Graphics", &MakeGraphic<TPngImage>},
          {u"jpg", u"JPEG Image File", &MakeGraphic<TJPEGImage>},
          {u"jpeg", u"JPEG Image File", &MakeGraphic<TJPEGImage>},
          {u"jpe", u"JPEG Image File", &MakeGraphic<TJPEGImage>},
          {u"jfif", u"JPEG Image File", &MakeGraphic<TJPEGImage>},
          {u"gif", u"GIF Image", &MakeGraphic<TGIFImage>},
          {u"wmf", u"Metafiles", &MakeGraphic<TMetafile>},
          {u"emf", u"Enhanced Metafiles", &MakeGraphic<TMetafile>}};
}
std::vector<FileFormat>& Formats() {
  static std::vector<FileFormat> formats = DefaultFormats();
  return formats;
}
String ExtensionOf(StringView AFileName) {
  const std::size_t dot = AFileName.rfind(u'.');
  const std::size_t slash = AFileName.rfind(u'/');
  // A dot before the last slash belongs to a folder: "a.d/file" has no extension, while "a/b.png"
  // gives "png".
  if (dot == StringView::npos || (slash != StringView::npos && slash > dot)) return String();
  return String(AFileName.substr(dot + 1));
}
}  // namespace

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::RegisterFileFormat(StringView AExtension, StringView ADescription, TGraphicFactory AFactory) {
  auto& formats = Formats();
  for (auto& format : formats) {
    // An extension that is already known gets the new entry in its place, so each extension keeps
    // a single factory.
    if (SameText(format.extension, AExtension)) {
      format = {String(AExtension), String(ADescription), AFactory};
      return;
    }
  }
  formats.push_back({String(AExtension), String(ADescription), AFactory});
}

void TPicture::UnregisterGraphicClass(TGraphicFactory AFactory) {
  auto& formats = Formats();
  // Removes every extension that leads to this factory; for the JPEG class that is four of the
  // default entries at once.
  formats.erase(std::remove_if(formats.begin(), formats.end(), [&](const FileFormat& f) { return f.factory == AFactory; }),
                formats.end());
}

TGraphicFactory TPicture::FileFormatOf(StringView AExtension) {
  for (const auto& format : Formats())
    if (SameText(format.extension, AExtension)) return format.factory;
  return nullptr;
}

void TPicture::ResetFileFormats() { Formats() = DefaultFormats(); }

// Passes on changes of the graphic held, so the picture's owner listens in one place only.
void TPicture::GraphicChanged(void*) { OnChange(this); }

// Each change of the graphic goes through here. The handler is attached after the new graphic has
// been loaded or filled, so that work sends no notices of its own and the owner gets one. A null
// graphic empties the picture.
void TPicture::Take(std::unique_ptr<TGraphic> AGraphic) {
  graphic_ = std::move(AGraphic);
  if (graphic_) graphic_->OnChange = TNotifyEvent::Of<&TPicture::GraphicChanged>(this);
  OnChange(this);
}

void TPicture::SetGraphic(const TGraphic* AGraphic) {
  if (AGraphic == nullptr) {
    Take(nullptr);
    return;
  }
  // The picture never keeps the caller's object: it makes a new one of the same class and copies
  // into it. Transparent is set apart, since Assign does not copy it in each class.
  std::unique_ptr<TGraphic> copy = AGraphic->NewInstance();
  copy->Assign(AGraphic);
  copy->SetTransparent(AGraphic->Transparent());
  Take(std::move(copy));
}

TBitmap& TPicture::Bitmap() {
  // Asking for the bitmap of a picture that holds anything else throws that content away and puts
  // an empty bitmap in its place. Check the class of the graphic first if the content matters.
  if (dynamic_cast<TBitmap*>(graphic_.get()) == nullptr) Take(std::make_unique<TBitmap>());
  return static_cast<TBitmap&>(*graphic_);
}

TIcon& TPicture::Icon() {
  if (dynamic_cast<TIcon*>(graphic_.get()) == nullptr) Take(std::make_unique<TIcon>());
  return static_cast<TIcon&>(*graphic_);
}

void TPicture::LoadFromFile(StringView AFileName) {
  const String extension = ExtensionOf(AFileName);
  const TGraphicFactory factory = FileFormatOf(extension);
  // Only the extension decides here, not the content. The old graphic stays until the new one has
  // loaded, so an exception leaves the picture unchanged.
  if (factory == nullptr) throw EInvalidGraphic(SUnknownExtension, {extension});
  std::unique_ptr<TGraphic> graphic = factory();
  graphic->LoadFromFile(AFileName);
  Take(std::move(graphic));
}

void TPicture::SaveToFile(StringView AFileName) const {
  // The graphic writes its own format whatever extension the name has. An empty picture creates no
  // file.
  if (graphic_) graphic_->SaveToFile(AFileName);
}

void TPicture::LoadFromStream(TStream& AStream) {
  const std::int64_t start = AStream.Position();
  std::uint8_t head[64] = {};
  const auto read = static_cast<std::size_t>(AStream.Read(head, sizeof head));
  // The bytes read ahead are given back, because the graphic's loader needs them again. The stream
  // must therefore be able to move its position.
  AStream.SetPosition(start);
  const TGraphicFactory factory = GraphicClassOfContent(head, read);
  if (factory == nullptr) throw EInvalidGraphic(SUnknownPictureFormat);
  std::unique_ptr<TGraphic> graphic = factory();
  graphic->LoadFromStream(AStream);
  Take(std::move(graphic));
}

void TPicture::SaveToStream(TStream& AStream) const {
  if (graphic_) graphic_->SaveToStream(AStream);
}

void TPicture::Assign(const TPersistent* ASource) {
  if (ASource == nullptr) {
    SetGraphic(nullptr);
  } else if (const auto* picture = dynamic_cast<const TPicture*>(ASource)) {
    // Assigning a picture to itself is skipped. An empty source picture passes null and empties
    // this one.
    if (picture != this) SetGraphic(picture->graphic_.get());
  } else if (const auto* graphic = dynamic_cast<const TGraphic*>(ASource)) {
    SetGraphic(graphic);
  } else {
    TPersistent::Assign(ASource);
  }
}

// ---- canvas drawing of graphics

void TCanvas::Draw(int X, int Y, TGraphic& AGraphic) {
  // An empty graphic is left out before DrawSurface is reached, so it leaves nothing in a
  // recording either.
  if (AGraphic.Empty()) return;
  AGraphic.Draw(*this, Bounds(X, Y, AGraphic.Width(), AGraphic.Height()));
}

void TCanvas::StretchDraw(const TRect& ARect, TGraphic& AGraphic) {
  if (AGraphic.Empty()) return;
  AGraphic.Draw(*this, ARect);
}

}  // namespace kx
