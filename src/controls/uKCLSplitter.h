// The framework's splitter: a divider that paints itself in the style manager's named colours
// (a background and a centred line that thickens under the mouse) instead of the platform's
// plain fill. SplitterColor picks the colour family; without a style manager in the process's
// context every colour is the control's Color.
#pragma once

#include <cstdint>

#include "platform/gfx/Colors.h"
#include "platform/ui/ExtCtrls.h"

namespace kx {

class TKCLCustSplitter : public TSplitter {
  KX_PUBLISHED(TKCLCustSplitter)
 public:
  enum TKCLSplitterColor : std::uint8_t { scDivider, scPaper, scColor, scInvisible };

  explicit TKCLCustSplitter(TComponent* AOwner);
  TKCLSplitterColor SplitterColor() const { return fSplitterColor; }
  void SetSplitterColor(TKCLSplitterColor AValue);
  bool MouseOn() const { return FMouseOn; }

  TColor GetBackColor();
  virtual TColor GetLineColor();
  virtual TColor GetLineColorOver();

 protected:
  void Paint() override;
  void MouseEnter() override;
  void MouseLeave() override;

 private:
  // The named colour of the style manager, or Color when the context has none.
  TColor StyleColor(StringView AColorName);
  bool FMouseOn = false;
  TKCLSplitterColor fSplitterColor = scPaper;
};

template <>
PTypeInfo TypeInfoOf<TKCLCustSplitter::TKCLSplitterColor>();

class TKCLSplitter : public TKCLCustSplitter {
  KX_PUBLISHED(TKCLSplitter)
 public:
  explicit TKCLSplitter(TComponent* AOwner);
  // The stored-tests of the form stream: a size of 5 is the default.
  bool IsWidthStored() const { return Width() != 5; }
  bool IsHeightStored() const { return Height() != 5; }
};

}  // namespace kx
