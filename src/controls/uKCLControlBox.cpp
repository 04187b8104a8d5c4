/*
 * Stacks the unaligned children of a panel along one axis and moves those that do not fit into a
 * drop-down window behind a "more" button. A layout pass is one call of AlignControls: it brings
 * the overflowed controls back, sorts the children, places them one after another, and then
 * Overflow decides afresh which have to leave. The drop-down holds a second box of the same class
 * with its own button switched off, so the nesting ends there. The two boxes pass controls between
 * them by changing Parent, and the inner box reports its size changes to the outer one, which
 * resizes the window.
 */
#include "controls/uKCLControlBox.h"

#include <algorithm>

#include "controls/iDPIScaling.h"
#include "controls/iKCLFunc.h"
#include "controls/iKCLStyles.h"
#include "platform/gfx/Themes.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Messages.h"

namespace kx {

namespace {

bool IsPanel(const TControl* AControl) { return dynamic_cast<const TCustomPanel*>(AControl) != nullptr; }

// Gives the height a control takes both when it enters the drop-down and when it comes back: 2 for
// a panel and 25 for other controls, before DPI scaling. A control that has overflowed once
// therefore has this height, not its earlier one.
int MovedHeight(const TControl* AControl) {
  return CFxDPIScaling::ScaleValue(IsPanel(AControl) ? 2 : 25);
}

}  // namespace

const TClassInfo& TKCLCustControlBox::StaticClassInfo() {
  static const TClassInfo info(u"TKCLCustControlBox", &TKCLPanel::StaticClassInfo());
  return info;
}

TKCLCustControlBox::TKCLCustControlBox(TComponent* AOwner) : TKCLPanel(AOwner) { SetBounds(Left(), Top(), 80, 120); }

TKCLCustControlBox::~TKCLCustControlBox() {
  delete fAppEvents;
  fAppEvents = nullptr;
  delete fMoreBtn;
  fMoreBtn = nullptr;
  // The drop-down box goes with its window.
  delete fMoreFrm;
  fMoreFrm = nullptr;
  fMoreCB = nullptr;
}

// The button, the window and the event component are held by plain pointers, so each is cleared
// once its object goes. The inner box is owned by the window, so its pointer is cleared together
// with the window's.
void TKCLCustControlBox::Notification(TComponent* AComponent, TOperation AOperation) {
  TKCLPanel::Notification(AComponent, AOperation);
  if (AOperation != opRemove) return;
  if (AComponent == fMoreFrm) {
    fMoreFrm = nullptr;
    fMoreCB = nullptr;
  }
  if (AComponent == fMoreBtn) fMoreBtn = nullptr;
  if (AComponent == fAppEvents) fAppEvents = nullptr;
}

void TKCLCustControlBox::Relayout() {
  Realign();
  Invalidate();
}

void TKCLCustControlBox::SetLayoutType(TLayoutType AValue) {
  if (AValue == fLayoutType) return;
  fLayoutType = AValue;
  Relayout();
}

void TKCLCustControlBox::SetLayoutDirection(TLayoutDirection AValue) {
  if (AValue == fLayoutDirection) return;
  fLayoutDirection = AValue;
  Relayout();
}

void TKCLCustControlBox::SetLayoutDistance(int AValue) {
  if (AValue == fLayoutDistance) return;
  fLayoutDistance = AValue;
  Relayout();
}

// The event component is made when the button is first switched on and stays after it is switched
// off, which is why MoreFrmDeactivate tests the flag again.
void TKCLCustControlBox::SetMoreButtonShow(bool AValue) {
  fMoreButtonShow = AValue;
  if (AValue && fAppEvents == nullptr) {
    fAppEvents = new TApplicationEvents(this);
    // Running an action that belongs to a control in the drop-down closes the window. The handled
    // flag is left untouched, so this handler does not claim the action for itself.
    fAppEvents->OnActionExecute = [this](TBasicAction* AAction, bool&) {
      if (fMoreCB == nullptr || fMoreFrm == nullptr) return;
      for (int i = 0; i < fMoreCB->ControlCount(); ++i)
        if (fMoreCB->Controls(i)->Action() == AAction) {
          fMoreFrm->Close();
          return;
        }
    };
    fAppEvents->OnDeactivate = TNotifyEvent::Of<&TKCLCustControlBox::MoreFrmDeactivate>(this);
  }
  Relayout();
}

void TKCLCustControlBox::SetMoreButtonCaption(const String& AValue) {
  fMoreButtonCaption = AValue;
  Relayout();
}

void TKCLCustControlBox::SetMoreButtonShortCaption(const String& AValue) {
  fMoreButtonShortCaption = AValue;
  Relayout();
}

void TKCLCustControlBox::SetMoreButtonOffset(int AValue) {
  fMoreButtonOffset = AValue;
  Relayout();
}

void TKCLCustControlBox::SetMoreButtonSize(int AValue) {
  fMoreButtonSize = AValue;
  Relayout();
}

void TKCLCustControlBox::SetTopOffsetColor(TColor AValue) {
  fTopOffsetColor = AValue;
  Invalidate();
}

void TKCLCustControlBox::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // The comparison has to come before the inherited call, which replaces the old size. A mere
  // change of position is not reported to the listener.
  const bool resized = AWidth != Width() || AHeight != Height();
  TKCLPanel::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (resized && fResizeListener != nullptr) fResizeListener->MoreBoxResized();
}

// Fits the box to its visible, unaligned children along the stacking axis only. The furthest child
// edge is extended by the inner margin and by the part of the box outside its client area. With no
// such child the extent stays -1 and the size is kept.
void TKCLCustControlBox::AdjustSize() {
  if (!AutoSize()) return;
  const TRect client = ClientRect();
  TRect inner = client;
  AdjustClientRect(inner);
  int extent = -1;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* control = Controls(i);
    if (control->Align() != alNone || !control->Visible()) continue;
    extent = std::max(extent, Vertical() ? control->Top() + control->Height() : control->Left() + control->Width());
  }
  if (extent < 0) return;
  if (Vertical()) {
    const int height = extent + (client.Bottom - inner.Bottom) + (Height() - client.Height());
    // A bottom-aligned box keeps its lower edge: at top 100 and height 60, shrinking to 40 moves
    // the top to 120. The right-aligned case below does the same with the left edge.
    const int top = Align() == alBottom ? Top() + Height() - height : Top();
    SetBounds(Left(), top, Width(), height);
  } else {
    const int width = extent + (client.Right - inner.Right) + (Width() - client.Width());
    const int left = Align() == alRight ? Left() + Width() - width : Left();
    SetBounds(left, Top(), width, Height());
  }
}

// Called by the inner box from its SetBounds. The window follows it along the stacking axis only;
// the other dimension is set in MoveToMoreBox and ShowMoreFrame.
void TKCLCustControlBox::MoreBoxResized() {
  if (fMoreFrm == nullptr || fMoreCB == nullptr) return;
  if (Vertical()) {
    fMoreFrm->SetHeight(fMoreCB->Height());
  } else {
    fMoreFrm->SetWidth(fMoreCB->Width());
  }
}

void TKCLCustControlBox::MoreFrmKeyDown(TObject*, std::uint16_t& Key, TShiftState) {
  if (Key == VK_ESCAPE && fMoreFrm != nullptr) fMoreFrm->Close();
}

void TKCLCustControlBox::MoreFrmDeactivate(void*) {
  if (fMoreButtonShow && fMoreFrm != nullptr) fMoreFrm->Close();
}

void TKCLCustControlBox::Loaded() {
  TKCLPanel::Loaded();
  TRect bounds = BoundsRect();
  // AlignControls is called directly here, not through Realign, so the aligning state is set and
  // cleared by hand around the pass.
  fControlState.Include(csAligning);
  AlignControls(nullptr, bounds);
  fControlState.Exclude(csAligning);
}

void TKCLCustControlBox::Paint() {
  TKCLPanel::Paint();
  if (fTopOffset <= 0) return;
  TCanvas& canvas = Canvas();
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(!StyleServices().Enabled() || StyleServices().IsSystemStyle() ? clWindow : fTopOffsetColor);
  // FillRect leaves out the bottom edge, so an offset of 10 fills rows 0 to 8. AlignControls keeps
  // children out of the whole band.
  canvas.FillRect(Rect(0, 0, Width(), fTopOffset - 1));
}

void TKCLCustControlBox::Dispatch(TMessage& AMessage) {
  if (AMessage.Msg == WM_KX_STYLECOLORSCHANGED) CFxTheme::ResetTabSheetColor();
  TKCLPanel::Dispatch(AMessage);
}

// Puts the list into stacking order. Position decides first, then the tab order overrides it, and
// a control outside the tab order stays behind the tab stop it followed. For example, label A,
// edit B, label C, edit D with the tab order D, B become A, D, B, C.
void TKCLCustControlBox::SortControls(std::vector<TControl*>& AList) {
  const bool vertical = Vertical();
  std::stable_sort(AList.begin(), AList.end(), [vertical](const TControl* A, const TControl* B) {
    return vertical ? A->Top() < B->Top() : A->Left() < B->Left();
  });
  // Unaligned controls go before aligned ones without losing their positional order; both steps
  // are stable, so controls at equal positions also keep the order they came in.
  std::stable_partition(AList.begin(), AList.end(), [](const TControl* A) { return A->Align() == alNone; });
  std::vector<TWinControl*> tabList;
  GetTabOrderList(tabList);
  const auto inTabs = [&](const TControl* A) {
    return std::find(tabList.begin(), tabList.end(), A) != tabList.end();
  };
  std::vector<TControl*> result;
  std::vector<bool> taken(AList.size(), false);
  // Leading controls outside the tab order come first.
  for (std::size_t i = 0; i < AList.size() && !inTabs(AList[i]); ++i) {
    result.push_back(AList[i]);
    taken[i] = true;
  }
  for (TWinControl* tab : tabList) {
    const auto it = std::find(AList.begin(), AList.end(), static_cast<TControl*>(tab));
    // The tab order may name controls that are not in this list, and those are passed over.
    if (it == AList.end()) continue;
    std::size_t i = static_cast<std::size_t>(it - AList.begin());
    if (taken[i]) continue;
    result.push_back(AList[i]);
    taken[i] = true;
    // The controls outside the tab order that followed it keep following it.
    for (++i; i < AList.size() && !inTabs(AList[i]); ++i) {
      if (taken[i]) continue;
      result.push_back(AList[i]);
      taken[i] = true;
    }
  }
  for (std::size_t i = 0; i < AList.size(); ++i)
    if (!taken[i]) result.push_back(AList[i]);
  AList = std::move(result);
}

// Runs at the start of each pass while the button is switched on. The window, inner box and button
// are created once, but the button is reset each time: hidden, parented to the window and placed
// at -1, so that it takes no room until Overflow needs it.
void TKCLCustControlBox::EnsureMoreControls() {
  if (fMoreFrm == nullptr) {
    fMoreFrm = new TForm(this);
    fMoreFrm->FreeNotification(this);
    fMoreFrm->SetPosition(poDesigned);
    fMoreFrm->SetBorderStyle(bsNone);
    fMoreFrm->SetFormStyle(fsNormal);
    fMoreFrm->SetKeyPreview(true);
    fMoreFrm->OnKeyDown = [this](TObject* ASender, std::uint16_t& AKey, TShiftState AShift) {
      MoreFrmKeyDown(ASender, AKey, AShift);
    };
    fMoreFrm->OnDeactivate = TNotifyEvent::Of<&TKCLCustControlBox::MoreFrmDeactivate>(this);
    fMoreFrm->SetBounds(0, 0, 0, 0);
    fMoreFrm->SetAutoSize(false);
    fMoreCB = new TKCLCustControlBox(fMoreFrm);
    fMoreCB->SetParent(fMoreFrm);
    fMoreCB->SetVisible(true);
    fMoreCB->SetBevelWidth(1);
    fMoreCB->SetMoreButtonShow(false);
    // The layout fields are written directly because their setters would each start a layout of
    // the unfinished box.
    fMoreCB->fLayoutDirection = fLayoutDirection;
    fMoreCB->fLayoutDistance = fLayoutDistance;
    fMoreCB->fLayoutType = fLayoutType;
    fMoreCB->fResizeListener = this;
    fMoreCB->SetBounds(0, 0, 0, 0);
    fMoreCB->SetAutoSize(false);
    fMoreCB->SetAlign(alNone);
  }
  if (fMoreBtn == nullptr) {
    fMoreBtn = new TKCLButton(this);
    fMoreBtn->FreeNotification(this);
    fMoreBtn->OnClick = TNotifyEvent::Of<&TKCLCustControlBox::MoreButtonClick>(this);
  }
  fMoreBtn->SetVisible(false);
  fMoreBtn->SetParent(fMoreFrm);
  fMoreBtn->SetTabOrder(-1);
  // The long caption needs a height of 15 in a vertical layout or a width of 30 in a horizontal
  // one; a size of 20 therefore gives the long caption vertically and the short one horizontally.
  const bool longCaption = Vertical() ? fMoreButtonSize >= 15 : fMoreButtonSize >= 30;
  fMoreBtn->SetCaption(longCaption ? fMoreButtonCaption : fMoreButtonShortCaption);
  fMoreBtn->SetShowHint(true);
  fMoreBtn->SetHint(String(SMoreButtonHint));
  if (Vertical()) {
    fMoreBtn->SetHeight(fMoreButtonSize);
  } else {
    fMoreBtn->SetWidth(fMoreButtonSize);
  }
  // A position of -1 is the mark by which Overflow knows that the button has not been placed in
  // this pass.
  fMoreBtn->SetBounds(-1, -1, fMoreBtn->Width(), fMoreBtn->Height());
}

void TKCLCustControlBox::AlignControls(TControl* AControl, TRect& ARect) {
  ARect.Top += fTopOffset;
  // Taken after the top offset is added, so that the offset is not mistaken for a side used by
  // aligned children, which would add the layout distance below it.
  const TRect start = ARect;
  if (fMoreButtonShow) EnsureMoreControls();
  TKCLPanel::AlignControls(AControl, ARect);
  if (!(ARect == start)) {
    // A side the aligned children took keeps the layout distance from them.
    if (ARect.Left > start.Left) ARect.Left += fLayoutDistance;
    if (ARect.Top > start.Top) ARect.Top += fLayoutDistance;
    if (ARect.Right < start.Right) ARect.Right -= fLayoutDistance;
    if (ARect.Bottom < start.Bottom) ARect.Bottom -= fLayoutDistance;
  }
  if (fMoreButtonShow && fMoreCB != nullptr) {
    // They come back in the drop-down's own order, so that every pass sees them in the order
    // they had: in the order they were moved out, each pass would swap them.
    std::vector<TControl*> back;
    for (int i = 0; i < fMoreCB->ControlCount(); ++i)
      if (fMoreCB->Controls(i) != fMoreBtn) back.push_back(fMoreCB->Controls(i));
    fMoreCB->SortControls(back);
    for (TControl* control : back) {
      control->SetParent(this);
      control->SetHeight(MovedHeight(control));
      // Stacking from the far edge walks the list backwards, so its front is placed last and
      // overflows first. If A then B overflowed, the drop-down's tab order is B, A; returning them
      // in that order, each to tab position 0, restores A, B.
      if (fLayoutDirection == ldVerticalBottom || fLayoutDirection == ldHorizontalRight) {
        control->SetLeft(-1);
        if (auto* windowed = dynamic_cast<TWinControl*>(control)) windowed->SetTabOrder(0);
      }
    }
  }
  std::vector<TControl*> list;
  for (int i = 0; i < ControlCount(); ++i) list.push_back(Controls(i));
  SortControls(list);
  const bool forward = fLayoutDirection == ldVertical || fLayoutDirection == ldHorizontal;
  const bool designing = ComponentState().Contains(csDesigning);
  for (std::size_t n = 0; n < list.size(); ++n) {
    TControl* control = list[forward ? n : list.size() - 1 - n];
    // Only unaligned controls anchored left and top are stacked; other anchors leave a control
    // where it is. Hidden controls take no room except at design time, when they must stay
    // reachable.
    if (control->Align() != alNone || !(control->Anchors() == TAnchors{akLeft, akTop}) ||
        !(control->Visible() || designing))
      continue;
    TRect r = ARect;
    if (Vertical()) {
      r.Left += fLayoutDistance;
      r.Right -= fLayoutDistance;
    }
    switch (fLayoutDirection) {
      case ldVertical:
        r.Bottom = r.Top + control->Height();
        ARect.Top = r.Bottom + fLayoutDistance;
        break;
      case ldHorizontal:
        r.Right = r.Left + control->Width();
        ARect.Left = r.Right + fLayoutDistance;
        break;
      case ldVerticalBottom:
        r.Top = r.Bottom - control->Height();
        ARect.Bottom = r.Top - fLayoutDistance;
        break;
      case ldHorizontalRight:
        r.Left = r.Right - control->Width();
        ARect.Right = r.Left - fLayoutDistance;
        break;
    }
    // Unless the layout is ltAutosize, the control keeps its own size across the stacking axis. In
    // a vertical layout from 0 to 100 with distance 4, a control 40 wide starts at 4 to 44, and
    // ltCenter shifts it by (100 - 44) / 2 = 28 to 32 to 72.
    if (fLayoutType != ltAutosize) {
      if (Vertical()) {
        r.Right = r.Left + control->Width();
        if (fLayoutType == ltCenter) r.Offset((ARect.Right - r.Right) / 2, 0);
        if (fLayoutType == ltOpposite) r.Offset(ARect.Right - r.Right, 0);
      } else {
        r.Bottom = r.Top + control->Height();
        if (fLayoutType == ltCenter) r.Offset(0, (ARect.Bottom - r.Bottom) / 2);
        if (fLayoutType == ltOpposite) r.Offset(0, ARect.Bottom - r.Bottom);
      }
    }
    control->SetBoundsRect(r);
  }
  if (fMoreButtonShow && fMoreCB != nullptr && fMoreBtn != nullptr) Overflow(list, ARect, start);
  // This comes last because the size is derived from the final positions of the children.
  if (Showing()) AdjustSize();
}

// Moves out controls, starting with the one placed last, until the rest leave room for the button.
// Take a vertical area of 0 to 100, three controls 30 high at 0, 35 and 70, button size 15, offset
// 4 and distance 5. The third ends at 100, which is not below 100, so it leaves; the button goes
// to 73, and the second, ending at 65, stays because 65 is less than 73 - 4.
void TKCLCustControlBox::Overflow(const std::vector<TControl*>& ASorted, TRect& ARect, const TRect& AStart) {
  const int offset = fMoreButtonOffset;
  int X0 = 0;
  int Y0 = 0;
  switch (fLayoutDirection) {
    case ldVertical: Y0 = std::max(AStart.Top + offset, AStart.Bottom - fMoreButtonSize - offset); break;
    case ldHorizontal: X0 = std::max(AStart.Left + offset, ARect.Right - fMoreButtonSize - offset); break;
    default:
      X0 = ARect.Left + offset;
      Y0 = ARect.Top + offset;
      break;
  }
  // The inner box is held back from laying itself out after each arrival; it is released once all
  // moves are done.
  fMoreCB->DisableAlign();
  const bool forward = fLayoutDirection == ldVertical || fLayoutDirection == ldHorizontal;
  for (std::size_t n = 0; n < ASorted.size(); ++n) {
    // The opposite order to the stacking: from the control placed last back to the first.
    TControl* control = ASorted[forward ? ASorted.size() - 1 - n : n];
    if (control->Align() != alNone || !control->Visible() || control->Parent() != this) continue;
    const TRect b = control->BoundsRect();
    const TRect button = fMoreBtn->BoundsRect();
    const bool buttonOutside = fMoreBtn->Parent() != this;
    // Once placed, the button must also lie wholly inside the free area. While it does not,
    // further controls leave, even if they would fit by themselves.
    const bool buttonWithin = button.Left >= ARect.Left && button.Top >= ARect.Top && button.Right <= ARect.Right &&
                              button.Bottom <= ARect.Bottom;
    bool fits = false;
    switch (fLayoutDirection) {
      case ldVertical:
        fits = b.Bottom < ARect.Bottom && (b.Bottom < button.Top - offset || button.Top == -1);
        break;
      case ldHorizontal:
        fits = b.Right < ARect.Right && (b.Right < button.Left - offset || button.Left == -1);
        break;
      case ldVerticalBottom:
        fits = ARect.Top < b.Top && !(button.Bottom + offset >= b.Top && button.Top != -1);
        break;
      case ldHorizontalRight:
        fits = ARect.Left < b.Left && !(button.Right + offset >= b.Left && button.Left != -1);
        break;
    }
    if ((buttonOutside || buttonWithin) && fits) continue;
    MoveToMoreBox(control);
    // The place of the moved control returns to the free area before the button is positioned,
    // since both the button's width or height and the next check depend on that area.
    switch (fLayoutDirection) {
      case ldVertical: ARect.Top = b.Top - fLayoutDistance; break;
      case ldHorizontal: ARect.Left = b.Left - fLayoutDistance; break;
      case ldVerticalBottom: ARect.Bottom = b.Bottom + fLayoutDistance; break;
      case ldHorizontalRight: ARect.Right = b.Right + fLayoutDistance; break;
    }
    PlaceMoreButton(ASorted, control, b, ARect, X0, Y0);
  }
  fMoreCB->EnableAlign();
}

// The inner box grows by the control and one distance along the stacking axis, and across it is at
// least as large as the control plus two distances. With distance 4, a control 100 wide and 25
// high adds 29 to the height of a vertical box and requires a width of 108.
void TKCLCustControlBox::MoveToMoreBox(TControl* AControl) {
  const int twice = 2 * fLayoutDistance;
  if (Vertical()) {
    fMoreCB->SetBounds(fMoreCB->Left(), fMoreCB->Top(), std::max(fMoreCB->Width(), AControl->Width() + twice),
                       fMoreCB->Height() + AControl->Height() + fLayoutDistance);
  } else {
    fMoreCB->SetBounds(fMoreCB->Left(), fMoreCB->Top(), fMoreCB->Width() + AControl->Width() + fLayoutDistance,
                       std::max(fMoreCB->Height(), AControl->Height() + twice));
  }
  AControl->SetParent(fMoreCB);
  AControl->SetHeight(MovedHeight(AControl));
  if (fLayoutDirection == ldVertical) AControl->SetTop(-1);
  if (fLayoutDirection == ldHorizontal) AControl->SetLeft(-1);
  // In forward layouts controls arrive last first, so putting each at tab position 0 restores
  // their order: C arrives, then B, and the result is B, C.
  if (auto* windowed = dynamic_cast<TWinControl*>(AControl)) windowed->SetTabOrder(0);
  if (Vertical()) {
    fMoreFrm->SetWidth(std::max(fMoreFrm->Width(), AControl->Width() + twice));
  } else {
    fMoreFrm->SetHeight(std::max(fMoreFrm->Height(), AControl->Height() + twice));
  }
}

// Called after each move, so the button follows the shrinking stack. In forward layouts it stands
// two offsets behind the last control that ends before the moved one, but no further than the
// limit worked out by Overflow; in the reverse layouts it takes that limit itself.
void TKCLCustControlBox::PlaceMoreButton(const std::vector<TControl*>& ASorted, TControl* AMoved, TRect AMovedBounds,
                                         const TRect& ARect, int X0, int Y0) {
  int last = 0;
  if (fLayoutDirection == ldVertical || fLayoutDirection == ldHorizontal) {
    for (int i = 0; i < ControlCount(); ++i) {
      TControl* control = Controls(i);
      if (control == AMoved || control == fMoreBtn || !control->Visible()) continue;
      if (fLayoutDirection == ldVertical && control->Top() + control->Height() <= AMovedBounds.Top)
        last = std::max(last, control->Top() + control->Height());
      if (fLayoutDirection == ldHorizontal && control->Left() + control->Width() <= AMovedBounds.Left)
        last = std::max(last, control->Left() + control->Width());
    }
  }
  const int offset = fMoreButtonOffset;
  fMoreBtn->SetParent(this);
  fMoreBtn->SetVisible(true);
  switch (fLayoutDirection) {
    case ldVertical: fMoreBtn->SetTop(std::min(Y0, last + 2 * offset)); break;
    case ldHorizontal: fMoreBtn->SetLeft(std::min(X0, last + 2 * offset)); break;
    case ldVerticalBottom: fMoreBtn->SetTop(Y0); break;
    case ldHorizontalRight: fMoreBtn->SetLeft(X0); break;
  }
  const TRect client = ClientRect();
  if (Vertical()) {
    int width = (Width() - BorderWidth() - 8) / 2;
    const int left = client.Right - width - BorderWidth() - fLayoutDistance;
    // The button takes about half the width of the box, on the right, and is cut back where
    // aligned children have narrowed the area. The result can fall below zero, hence the clamp
    // when the bounds are set.
    if (left + width > ARect.Right) width = ARect.Right - left;
    fMoreBtn->SetBounds(left, fMoreBtn->Top(), std::max(width, 0), fMoreBtn->Height());
  } else {
    int height = (Height() - BorderWidth() - 8) / 2;
    const int top = client.Bottom - height - BorderWidth() - fLayoutDistance;
    if (top + height > ARect.Bottom) height = ARect.Bottom - top;
    fMoreBtn->SetBounds(fMoreBtn->Left(), top, fMoreBtn->Width(), std::max(height, 0));
  }
  // The button takes the tab position of the nearest windowed child at or below its top. Children
  // already moved to the drop-down have another parent and do not count; with no candidate it is
  // sent to the end by a large number.
  TWinControl* candidate = nullptr;
  for (TControl* control : ASorted) {
    auto* windowed = dynamic_cast<TWinControl*>(control);
    if (windowed == nullptr || windowed == fMoreBtn || windowed->Parent() != this) continue;
    if (windowed->Top() < fMoreBtn->Top()) continue;
    if (candidate == nullptr || windowed->Top() <= candidate->Top()) candidate = windowed;
  }
  fMoreBtn->SetTabOrder(candidate != nullptr ? candidate->TabOrder() : 999);
}

// Sizes the drop-down to its contents, places it beside the button and shows it. It does nothing
// while no control has overflowed.
void TKCLCustControlBox::ShowMoreFrame() {
  if (fMoreFrm == nullptr || fMoreCB == nullptr || fMoreCB->ControlCount() == 0) return;
  fMoreCB->SetAutoSize(true);
  fMoreCB->Realign();
  fMoreCB->Repaint();
  fMoreCB->SetAlign(Vertical() ? alTop : alLeft);
  int height = 0;
  // Each control counts with 8 pixels on top of its height, so three of 25 give 99.
  for (int i = 0; i < fMoreCB->ControlCount(); ++i) height += fMoreCB->Controls(i)->Height() + 8;
  fMoreCB->SetHeight(height);
  fMoreFrm->SetBounds(fMoreFrm->Left(), fMoreFrm->Top(), fMoreCB->Width(), fMoreCB->Height());
  // The window is positioned in screen coordinates, so the button's corner is converted before it
  // serves as the anchor.
  const TPoint topLeft = fMoreBtn->ClientToScreen(Point(0, 0));
  const TRect anchor = Bounds(topLeft.X, topLeft.Y, fMoreBtn->Width(), fMoreBtn->Height());
  const TPoint at = KCLRect::GetHappyPosition(anchor, fMoreFrm->Width(), fMoreFrm->Height(), false);
  fMoreFrm->SetBounds(at.X, at.Y, fMoreFrm->Width(), fMoreFrm->Height());
  fMoreFrm->Show();
}

const TClassInfo& TKCLControlBox::StaticClassInfo() {
  static const TClassInfo info(u"TKCLControlBox", &TKCLCustControlBox::StaticClassInfo());
  return info;
}

}  // namespace kx
