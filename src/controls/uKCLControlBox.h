// The control box: a styled panel that stacks its children one after another, vertically or
// horizontally, from either edge, a fixed distance apart, and sizes them across the stacking
// direction by one of four rules. The order is the children's position, rearranged to follow
// their tab order. When the box is too small, a more button takes the controls that do not fit
// into a small borderless drop-down window. A strip at the top can be kept free and painted.
//
// Choices of this build: the platform's alignment pass gets a client rectangle from which the
// panel's frame is already taken, so a side that the aligned children moved inwards at all gets
// the layout distance more (the frame is never counted twice). The more button's own bounds do
// not count when the last control before a moved one is sought. Controls come back from the
// drop-down in its own order, so repeated passes keep the order. The drop-down window is a
// borderless form; the application's deactivation reaches it through TApplicationEvents. The
// platform panel does not size itself, so the box's auto-size fits its length along the stacking
// direction to its stacked controls.
#pragma once

#include <cstdint>
#include <vector>

#include "controls/uKCLButton.h"
#include "controls/uKCLPanel.h"
#include "platform/ui/Forms.h"

namespace kx {

inline constexpr StringView SMoreButtonHint = u"Ďalšie tlačidlá";

class TKCLCustControlBox : public TKCLPanel {
  KX_PUBLISHED(TKCLCustControlBox)
 public:
  enum TLayoutType : std::uint8_t { ltFront, ltCenter, ltOpposite, ltAutosize };
  enum TLayoutDirection : std::uint8_t { ldVertical, ldHorizontal, ldVerticalBottom, ldHorizontalRight };

  explicit TKCLCustControlBox(TComponent* AOwner);
  ~TKCLCustControlBox() override;

  TLayoutType LayoutType() const { return fLayoutType; }
  void SetLayoutType(TLayoutType AValue);
  TLayoutDirection LayoutDirection() const { return fLayoutDirection; }
  void SetLayoutDirection(TLayoutDirection AValue);
  int LayoutDistance() const { return fLayoutDistance; }
  void SetLayoutDistance(int AValue);
  bool MoreButtonShow() const { return fMoreButtonShow; }
  void SetMoreButtonShow(bool AValue);
  int MoreButtonSize() const { return fMoreButtonSize; }
  void SetMoreButtonSize(int AValue);
  int MoreButtonOffset() const { return fMoreButtonOffset; }
  void SetMoreButtonOffset(int AValue);
  String MoreButtonCaption() const { return fMoreButtonCaption; }
  void SetMoreButtonCaption(const String& AValue);
  String MoreButtonShortCaption() const { return fMoreButtonShortCaption; }
  void SetMoreButtonShortCaption(const String& AValue);
  int TopOffset() const { return fTopOffset; }
  void SetTopOffset(int AValue) { fTopOffset = AValue; }
  TColor TopOffsetColor() const { return fTopOffsetColor; }
  void SetTopOffsetColor(TColor AValue);

  // The more controls (nil until the first layout with the more button on).
  TForm* MoreFrm() const { return fMoreFrm; }
  TKCLButton* MoreBtn() const { return fMoreBtn; }
  TKCLCustControlBox* MoreCB() const { return fMoreCB; }
  TApplicationEvents* AppEvents() const { return fAppEvents; }

  // Orders the controls for stacking: by position, the aligned ones last, then by tab order.
  virtual void SortControls(std::vector<TControl*>& AList);
  // The more button's click: the drop-down window with the controls that did not fit.
  void ShowMoreFrame();

  void Loaded() override;
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  // An auto-sized box ends where its last stacked control ends (and its frame); a box aligned to
  // the bottom or the right keeps that edge.
  void AdjustSize() override;

 protected:
  void AlignControls(TControl* AControl, TRect& ARect) override;
  void Paint() override;
  void Dispatch(TMessage& AMessage) override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  bool Vertical() const { return fLayoutDirection == ldVertical || fLayoutDirection == ldVerticalBottom; }
  void EnsureMoreControls();
  void MoveToMoreBox(TControl* AControl);
  void PlaceMoreButton(const std::vector<TControl*>& ASorted, TControl* AMoved, TRect AMovedBounds, const TRect& ARect,
                       int X0, int Y0);
  void Overflow(const std::vector<TControl*>& ASorted, TRect& ARect, const TRect& AStart);
  void MoreBoxResized();
  void MoreButtonClick(void*) { ShowMoreFrame(); }
  void MoreFrmKeyDown(TObject* Sender, std::uint16_t& Key, TShiftState Shift);
  void MoreFrmDeactivate(void*);
  void Relayout();

  TLayoutType fLayoutType = ltAutosize;
  TLayoutDirection fLayoutDirection = ldVertical;
  int fLayoutDistance = 8;
  TForm* fMoreFrm = nullptr;
  TKCLButton* fMoreBtn = nullptr;
  TKCLCustControlBox* fMoreCB = nullptr;
  TApplicationEvents* fAppEvents = nullptr;
  bool fMoreButtonShow = false;
  int fMoreButtonSize = 18;
  int fMoreButtonOffset = 5;
  String fMoreButtonCaption = u">";
  String fMoreButtonShortCaption = u">";
  int fTopOffset = 0;
  TColor fTopOffsetColor = clWindow;
  // Told when the box's size changed (the drop-down box tells its window).
  TKCLCustControlBox* fResizeListener = nullptr;
};

class TKCLControlBox : public TKCLCustControlBox {
  KX_PUBLISHED(TKCLControlBox)
 public:
  explicit TKCLControlBox(TComponent* AOwner) : TKCLCustControlBox(AOwner) {}
};

}  // namespace kx
