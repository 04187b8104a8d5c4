// Leak checking of the test programs that draw text (linked into each of them), and the finder of
// the strips' transparent colour.
#include "GfxTestSupport.h"

#include <pango/pangocairo.h>

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
// Pango keeps the main thread's font map behind a thread key, which the leak checker does not
// scan, and nothing ends the main thread before the check: dropped at exit, the map frees its
// fonts and patterns, so what the checker still finds there is fontconfig's own or ours.
[[maybe_unused]] const int kDropFontMapAtExit =
    std::atexit([] { pango_cairo_font_map_set_default(nullptr); });
}  // namespace

// The rules also hold when a program runs outside ctest, which passes the rule files; they are
// those of tests/lsan.supp, or of tests/lsan-full-stacks.supp where the program unwinds in full.
#ifdef KX_TEST_FULL_STACKS
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char* __lsan_default_suppressions() {
  return "leak:FcInitLoadConfigAndFonts\nleak:FcConfigAppFontAddFile\n";
}
#else
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so.1\n"; }
#endif

namespace kx {

TFuchsiaFind FindFuchsia(const TSurfaceRef& ASurface) {
  TFuchsiaFind found;
  if (!ASurface) return found;
  cairo_surface_flush(ASurface.get());
  const unsigned char* data = cairo_image_surface_get_data(ASurface.get());
  const int stride = cairo_image_surface_get_stride(ASurface.get());
  for (int y = 0; y < ASurface.Height(); ++y)
    for (int x = 0; x < ASurface.Width(); ++x) {
      std::uint32_t pixel;
      std::memcpy(&pixel, data + static_cast<std::ptrdiff_t>(y) * stride + static_cast<std::ptrdiff_t>(x) * 4, 4);
      const std::uint32_t a = pixel >> 24;
      if (a == 0) continue;
      // The colour the pixel stands for, undone from its premultiplied form.
      if (a < 255) {
        std::uint32_t colour = 0;
        for (int shift = 0; shift < 24; shift += 8)
          colour |= std::min<std::uint32_t>(255, ((pixel >> shift) & 0xFF) * 255 / a) << shift;
        pixel = colour;
      }
      if (!NearFuchsia(pixel)) continue;
      if (found.Count < 6) found.Where += std::to_string(x) + "," + std::to_string(y) + " ";
      ++found.Count;
    }
  return found;
}

}  // namespace kx
