// The wait window as business code sees it: a caption, a text and an optional progress bar that
// the visual layer's wait-window manager shows while long work runs. Nested starts stack. Only
// the interface lives here; the dialogs layer implements it over its manager.
#pragma once

#include <cstdint>

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Strings.h"

namespace kx {

class IKxWaitWinObject : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{F85E099A-A9B0-4E7F-A4EF-3BF3B8F1B302}");
  virtual void Start(const String& ACaption, const String& AText, std::int32_t AMax, std::int32_t ATimeOut) = 0;
  virtual void Stop(std::int32_t ATimeOut) = 0;
  virtual void StopAll() = 0;
  virtual void Break() = 0;
  virtual void UnBreak() = 0;
  virtual void SetText(const String& AText) = 0;
  virtual void SetMax(std::int32_t AMax) = 0;
  virtual void Reset() = 0;
  virtual bool StepIt() = 0;
};

}  // namespace kx
