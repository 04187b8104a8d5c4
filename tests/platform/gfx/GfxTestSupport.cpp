// Leak checking of the test programs that draw text (linked into each of them).
#include <pango/pangocairo.h>

#include <cstdlib>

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
