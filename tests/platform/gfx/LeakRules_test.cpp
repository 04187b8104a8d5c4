// The leak rules of the drawing layer's tests name fontconfig's once-a-process frames only: a
// pattern of ours left inside fontconfig is still a leak.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <cstdint>
#include <thread>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KX_TEST_LEAK_CHECKER 1
#endif
#endif

#ifdef KX_TEST_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

namespace kx::test {
namespace {

#ifdef KX_TEST_LEAK_CHECKER
// The pattern's address is kept masked, so that no word the checker scans points at it.
constexpr std::uintptr_t kMask = 0x5a5a5a5a5a5a5a5aULL;

[[gnu::noinline]] std::uintptr_t LeakAPattern() {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("Tahoma"));
  return reinterpret_cast<std::uintptr_t>(pattern) ^ kMask;
}

TEST(LeakRulesTest, APatternOfOursLeftInsideFontconfigIsReported) {
  // The thread's font map is reachable only through a thread key the checker does not scan.
  pango_cairo_font_map_set_default(nullptr);
  FcInit();
  ASSERT_EQ(__lsan_do_recoverable_leak_check(), 0) << "the rules must hold fontconfig's own blocks";
  // Made on a thread that has ended, so that no stale slot of this thread's stack still holds it.
  std::uintptr_t masked = 0;
  std::thread([&masked] { masked = LeakAPattern(); }).join();
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 1);
  FcPatternDestroy(reinterpret_cast<FcPattern*>(masked ^ kMask));
}
#endif

}  // namespace
}  // namespace kx::test
