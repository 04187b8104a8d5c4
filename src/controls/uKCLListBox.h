// The styled list box: rows in the colours of the maker's style, and optionally the row under
// the mouse highlighted. The popup list of the roll combo edit derives from it.
//
// Choices of this build: the platform's list paints its rows in fixed colours, so the styled
// list prepares the colours the platform would (highlight for a selected row, else its own
// colour and font), lets the style change them, and draws the row itself as the platform does.
// Whether a standard list became owner-drawn is kept from the last CreateParams (OwnerDrawn).
#pragma once

#include <cstdint>

#include "platform/ui/StdCtrls.h"

namespace kx {

inline constexpr std::uint32_t LBS_OWNERDRAWFIXED = 0x0010;

class TKCLCustListBox : public TListBox {
  KX_PUBLISHED(TKCLCustListBox)
 public:
  explicit TKCLCustListBox(TComponent* AOwner);

  bool HighLightRow() const { return fHighLightRow; }
  void SetHighLightRow(bool AValue) { fHighLightRow = AValue; }
  int HighLightIndex() const { return fHighLightIndex; }
  // ItemHeight goes into a form only for an owner-drawn list whose rows are not 16 high.
  bool IsItemHeightStored() const { return Style() != lbStandard && ItemHeight() != 16; }
  bool OwnerDrawn() const { return fOwnerDrawn; }
  // The row's brush and font colours on ACanvas, as the style wants them.
  void SetRowColors(TCanvas& ACanvas, int AIndex, TOwnerDrawState AState, bool AForceFocused);

 protected:
  void CreateParams(TCreateParams& AParams) override;
  void DrawItem(HDC ADC, int AIndex, const TRect& ARect, TOwnerDrawState AState) override;
  void MouseMove(TShiftState AShift, int X, int Y) override;
  void Dispatch(TMessage& AMessage) override;

 private:
  bool fHighLightRow = false;
  int fHighLightIndex = -1;
  bool fOwnerDrawn = false;
};

class TKCLListBox : public TKCLCustListBox {
  KX_PUBLISHED(TKCLListBox)
 public:
  explicit TKCLListBox(TComponent* AOwner) : TKCLCustListBox(AOwner) {}
};

void InitializeKCLListBox();
void FinalizeKCLListBox();

}  // namespace kx
