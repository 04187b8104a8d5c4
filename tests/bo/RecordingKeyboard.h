// Test helper: keyboard input that records every key event and every message pump, with the
// tick count at the time, over the ASCII layout. Each pump moves a pinned tick count on by the
// pause, so the pause that follows ends at once.
#pragma once

#include <cstdint>
#include <vector>

#include "bo/KxKeyboardInput.h"
#include "platform/rtl/Clock.h"

namespace kx {

struct TRecordedKey {
  std::uint8_t VirtualKey = 0;
  std::uint8_t ScanCode = 0;
  std::uint32_t Flags = 0;
  // 0 for a key event, 1 for a message pump.
  bool Pump = false;
  std::uint64_t Ticks = 0;
  friend bool operator==(const TRecordedKey&, const TRecordedKey&) = default;
};

class TRecordingKeyboard : public TKxHeadlessKeyboardInput {
 public:
  String ClassName() const override { return u"TRecordingKeyboard"; }
  void KeybdEvent(std::uint8_t AVirtualKey, std::uint8_t AScanCode, std::uint32_t AFlags,
                  std::uintptr_t AExtraInfo) override {
    EXPECT_EQ(AExtraInfo, 0u);
    Events.push_back({AVirtualKey, AScanCode, AFlags, false, GetTickCount64()});
  }
  void ProcessMessages() override {
    Events.push_back({0, 0, 0, true, GetTickCount64()});
    if (AdvanceBy) PinTickCount(GetTickCount64() + AdvanceBy);
  }

  std::vector<TRecordedKey> Events;
  std::uint64_t AdvanceBy = 0;
};

}  // namespace kx
