// The fixture the controls tests run in: the window kernel and the controls layer started on the
// test's thread with the offscreen backend, the tick clock pinned, and everything forgotten
// afterwards. Test controls answer interfaces without counting, as the framework's controls do.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>
#include <vector>

#include "platform/rtl/Interfaces.h"
#include "platform/ui/OffscreenBackend.h"

// Inside a test class that derives from a control and the listed interfaces.
#define KX_TEST_UNCOUNTED(...)                                                          \
 public:                                                                                \
  ::kx::HRESULT QueryInterface(const ::kx::TGUID& iid, void** obj) override {           \
    using Self = std::remove_pointer_t<decltype(this)>;                                 \
    if (::kx::FindInterface<Self, __VA_ARGS__>(this, iid, obj)) return ::kx::S_OK;      \
    *obj = nullptr;                                                                     \
    return ::kx::E_NOINTERFACE;                                                         \
  }                                                                                     \
  std::int32_t _AddRef() override { return -1; }                                        \
  std::int32_t _Release() override { return -1; }

namespace kx::test {

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // One monitor of that density (work area 1920 x 1040).
  void SetPixelsPerInch(int APPI);
  TOffscreenBackend fBackend;
};

}  // namespace kx::test
