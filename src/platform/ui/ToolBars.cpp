/*
 * Lays out, paints and runs the mouse for a tool bar whose buttons are graphic controls without
 * windows of their own. A button joins the bar's list when it is parented to it, and changes to a
 * button lead to UpdateButtons, which places the visible ones in a row and asks for a repaint.
 * Mouse messages reach HandleMouse either from the bar's own dispatch or from a button, shifted to
 * bar coordinates, and move the hot and pressed indexes that painting reads. Those indexes, like
 * hit testing and ButtonInfo, refer to positions in the bar's list.
 */
#include "platform/ui/ToolBars.h"

#include <algorithm>
#include <memory>

#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/TextLayout.h"

namespace kx {

namespace {
constexpr int kSeparatorWidth = 8;
// Room of a caption beside or below the image.
constexpr int kTextMargin = 4;

// A canvas on the paint message's context, which stays the caller's.
std::shared_ptr<TDeviceContext> Borrow(HDC ADC) { return std::shared_ptr<TDeviceContext>(ADC, [](TDeviceContext*) {}); }

// The messages a button passes on to its bar; the same three that TToolBar::Dispatch hands to
// HandleMouse.
bool IsMouseMessage(std::uint32_t AMsg) {
  return AMsg == WM_MOUSEMOVE || AMsg == WM_LBUTTONDOWN || AMsg == WM_LBUTTONUP;
}
}  // namespace

// TToolButton

const TClassInfo& TToolButton::StaticClassInfo() {
  static const TClassInfo info(u"TToolButton", &TGraphicControl::StaticClassInfo(),
                               {Published(u"Caption", &TControl::Caption, &TControl::SetCaption),
                                Published(u"ImageIndex", &TToolButton::ImageIndex, &TToolButton::SetImageIndex),
                                Published(u"Down", &TToolButton::Down, &TToolButton::SetDown)});
  return info;
}

TToolButton::TToolButton(TComponent* AOwner) : TGraphicControl(AOwner) { SetBounds(0, 0, 23, 22); }

TToolButton::~TToolButton() {
  if (TToolBar* bar = ToolBar()) bar->RemoveButton(this);
}

// Null when there is no parent or the parent is some other control, so a button also works outside
// a bar.
TToolBar* TToolButton::ToolBar() const { return dynamic_cast<TToolBar*>(Parent()); }

// Hidden buttons count too. The answer is -1 outside a bar or when the bar's list does not hold
// the button.
int TToolButton::Index() const {
  const TToolBar* bar = ToolBar();
  if (bar == nullptr) return -1;
  auto it = std::find(bar->fButtons.begin(), bar->fButtons.end(), this);
  return it == bar->fButtons.end() ? -1 : static_cast<int>(it - bar->fButtons.begin());
}

// The bar is found through Parent(), so the old one must be left before the base class changes the
// parent and the new one joined after. In the other order the button would stay in the old bar's
// list.
void TToolButton::SetParent(TWinControl* AParent) {
  if (AParent == Parent()) return;
  if (TToolBar* old = ToolBar()) old->RemoveButton(this);
  TGraphicControl::SetParent(AParent);
  if (TToolBar* bar = ToolBar()) bar->InsertButton(this);
}

void TToolButton::Changed() {
  if (TToolBar* bar = ToolBar()) bar->UpdateButtons();
}

void TToolButton::SetStyle(TToolButtonStyle AValue) {
  if (fStyle == AValue) return;
  fStyle = AValue;
  Changed();
}

void TToolButton::SetImageIndex(int AValue) {
  if (fImageIndex == AValue) return;
  fImageIndex = AValue;
  Changed();
}

// Putting a grouped check button down releases its neighbours. The walk goes both ways from the
// button and stops at the first one that is ungrouped or not a check button, so a separator splits
// groups. With grouped check buttons at 1 to 3 and separators at 0 and 4, setting 2 down clears 1
// and 3 and goes no further.
void TToolButton::SetDown(bool AValue) {
  if (fDown == AValue) return;
  fDown = AValue;
  // One button of a group of check buttons is down at a time.
  TToolBar* bar = ToolBar();
  // Releasing a button puts no other one down, so a group can be left with none down through this
  // setter.
  if (AValue && fGrouped && fStyle == tbsCheck && bar != nullptr) {
    const int index = Index();
    for (int step : {-1, 1})
      for (int i = index + step; i >= 0 && i < bar->ButtonCount(); i += step) {
        TToolButton* other = bar->Buttons(i);
        if (!other->fGrouped || other->fStyle != tbsCheck) break;
        // Written directly, not through SetDown, so the group is laid out and repainted once, by
        // the Changed call at the end.
        other->fDown = false;
      }
  }
  Changed();
}

void TToolButton::SetIndeterminate(bool AValue) {
  if (fIndeterminate == AValue) return;
  fIndeterminate = AValue;
  Changed();
}

void TToolButton::SetMarked(bool AValue) {
  if (fMarked == AValue) return;
  fMarked = AValue;
  Changed();
}

void TToolButton::SetEnableDropdown(bool AValue) {
  if (fEnableDropdown == AValue) return;
  fEnableDropdown = AValue;
  Changed();
}

void TToolButton::SetDropdownMenu(TPopupMenu* AValue) {
  if (fDropdownMenu == AValue) return;
  fDropdownMenu = AValue;
  // Asks to be told when the menu is destroyed, so that Notification can drop the pointer before
  // it dangles.
  if (AValue != nullptr) AValue->FreeNotification(this);
}

void TToolButton::Notification(TComponent* AComponent, TOperation AOperation) {
  TGraphicControl::Notification(AComponent, AOperation);
  if (AOperation == opRemove && AComponent == fDropdownMenu) fDropdownMenu = nullptr;
}

void TToolButton::SetText(const String& AValue) {
  TGraphicControl::SetText(AValue);
  Changed();
}

void TToolButton::WndProc(TMessage& AMessage) {
  // The bar handles the mouse over its buttons itself, as the common control does.
  TToolBar* bar = ToolBar();
  // The mouse entering or leaving a button enters or leaves the bar, whose window it is.
  if (bar != nullptr && (AMessage.Msg == CM_MOUSEENTER || AMessage.Msg == CM_MOUSELEAVE)) bar->Perform(AMessage.Msg);
  if (bar != nullptr && IsMouseMessage(AMessage.Msg)) {
    TMessage atBar = AMessage;
    // The message carries button coordinates while the bar tests against its own: a point at (5,
    // 4) in a button at Left 46, Top 0 becomes (51, 4). The copy leaves the original unshifted for
    // the button's own WndProc below.
    atBar.LParam = MakeLParam(LParamX(AMessage.LParam) + Left(), LParamY(AMessage.LParam) + Top());
    bar->HandleMouse(atBar);
  }
  TGraphicControl::WndProc(AMessage);
}

// Opens the menu at the button's bottom left corner in screen coordinates, with the button as its
// PopupComponent. False means that there is no menu to show.
bool TToolButton::CheckMenuDropdown() {
  if (fDropdownMenu == nullptr) return false;
  const TPoint at = Parent() != nullptr ? Parent()->ClientToScreen(Point(Left(), Top() + Height())) : Point(0, 0);
  fDropdownMenu->PopupComponent = this;
  fDropdownMenu->Popup(at.X, at.Y);
  return true;
}

// TToolBar

const TClassInfo& TToolBar::StaticClassInfo() {
  static const TClassInfo info(u"TToolBar", &TWinControl::StaticClassInfo(),
                               {Published(u"Caption", &TControl::Caption, &TControl::SetCaption),
                                Published(u"ShowCaptions", &TToolBar::ShowCaptions, &TToolBar::SetShowCaptions),
                                Published(u"List", &TToolBar::List, &TToolBar::SetList),
                                Published(u"Flat", &TToolBar::Flat, &TToolBar::SetFlat)});
  return info;
}

TToolBar::TToolBar(TComponent* AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 150, 29);
  SetAlign(alTop);
  SetColor(clBtnFace);
  fControlStyle.Include(csAcceptsControls);
}

TToolBar::~TToolBar() {
  // The buttons go with their owner; they must not reach a bar that is gone.
  fButtons.clear();
}

void TToolBar::InsertButton(TToolButton* AButton) {
  // New buttons go to the end, so the order of parenting is the order on the bar. The search keeps
  // a button from being listed twice.
  if (std::find(fButtons.begin(), fButtons.end(), AButton) == fButtons.end()) fButtons.push_back(AButton);
  UpdateButtons();
}

void TToolBar::RemoveButton(TToolButton* AButton) {
  // Read before the erase, while the button is still listed and still has this bar as parent.
  // Afterwards it would be -1, and a hot or pressed index pointing at this button would not be
  // cleared.
  const int index = AButton->Index();
  std::erase(fButtons, AButton);
  if (fHotItem == index) fHotItem = -1;
  if (fPressedItem == index) fPressedItem = -1;
  UpdateButtons();
}

void TToolBar::Notification(TComponent* AComponent, TOperation AOperation) {
  TWinControl::Notification(AComponent, AOperation);
  if (AOperation != opRemove) return;
  if (AComponent == fImages) fImages = nullptr;
  if (AComponent == fHotImages) fHotImages = nullptr;
  if (AComponent == fDisabledImages) fDisabledImages = nullptr;
}

// Without an image list, 16 by 16 is still reserved, so layout does not depend on images being
// set.
TSize TToolBar::ImageSize() const {
  if (fImages != nullptr) return TSize{fImages->Width(), fImages->Height()};
  return TSize{16, 16};
}

// Caption sizes grow from the configured button size, never below it. With a 16 by 16 image and a
// 40 by 13 caption, List needs 5 + 16 + 3 + 40 + 8 = 72 across and 16 + 6 = 22 down; with the
// caption below, the needs are 48 and 16 + 13 + 8 = 37. The arrow's width is added on top for
// drop-down buttons.
TSize TToolBar::ButtonSize(const TToolButton* AButton) {
  if (AButton->Style() == tbsSeparator || AButton->Style() == tbsDivider) return TSize{kSeparatorWidth, fButtonHeight};
  const TSize image = ImageSize();
  const int dropDown = AButton->Style() == tbsDropDown ? (fDropDownWidth > 0 ? fDropDownWidth : kDefaultDropDownWidth) : 0;
  // PaintButton decides by the same condition whether to draw the caption. The two must agree, or
  // captions would be drawn without room or leave a gap.
  const bool text = !AButton->Caption().empty() &&
                    (fShowCaptions || (fAllowTextButtons && AButton->Style() == tbsTextButton));
  if (!text) return TSize{fButtonWidth + dropDown, fButtonHeight};
  TControlCanvas canvas;
  canvas.SetControl(this);
  const TSize extent = canvas.TextExtent(AButton->Caption());
  if (fList)
    return TSize{std::max(fButtonWidth, 5 + image.cx + 3 + extent.cx + kTextMargin * 2) + dropDown,
                 std::max(fButtonHeight, std::max(image.cy, extent.cy) + 6)};
  return TSize{std::max(fButtonWidth, extent.cx + kTextMargin * 2) + dropDown,
               std::max(fButtonHeight, image.cy + extent.cy + 8)};
}

void TToolBar::UpdateButtons() {
  // A call arriving while the layout runs, for example through SetBounds, returns at once instead
  // of starting a second pass over the same list.
  if (fUpdating) return;
  fUpdating = true;
  try {
    // The first pass finds the tallest visible button, and the second gives that height to the
    // whole row.
    int height = fButtonHeight;
    for (TToolButton* button : fButtons)
      if (button->Visible()) height = std::max(height, ButtonSize(button).cy);
    // Hidden buttons take no room. From indent 0, widths 23, 8 and 23 land at 0, 23 and 31.
    int x = fIndent;
    for (TToolButton* button : fButtons) {
      if (!button->Visible()) continue;
      const TSize size = ButtonSize(button);
      // Bounds already right are left alone, which spares needless SetBounds calls.
      if (button->Left() != x || button->Top() != 0 || button->Width() != size.cx || button->Height() != height)
        button->SetBounds(x, 0, size.cx, height);
      x += size.cx;
    }
  } catch (...) {
    // Left set, the flag would block every later layout.
    fUpdating = false;
    throw;
  }
  fUpdating = false;
  Invalidate();
}

// Translates a button's properties into the common control's state and style flags, which
// PaintButton then draws from.
TTBButtonInfo TToolBar::ButtonInfo(int AIndex) const {
  const TToolButton* button = Buttons(AIndex);
  TTBButtonInfo info;
  if (button->Enabled()) info.State |= TBSTATE_ENABLED;
  if (button->Down()) info.State |= TBSTATE_CHECKED;
  if (AIndex == fPressedItem) info.State |= TBSTATE_PRESSED;
  if (!button->Visible()) info.State |= TBSTATE_HIDDEN;
  if (button->Indeterminate()) info.State |= TBSTATE_INDETERMINATE;
  if (button->Marked()) info.State |= TBSTATE_MARKED;
  switch (button->Style()) {
    case tbsButton: info.Style = BTNS_BUTTON; break;
    case tbsCheck: info.Style = BTNS_CHECK; break;
    case tbsDropDown: info.Style = button->EnableDropdown() ? BTNS_DROPDOWN | BTNS_WHOLEDROPDOWN : BTNS_DROPDOWN; break;
    case tbsSeparator:
    case tbsDivider: info.Style = BTNS_SEP; break;
    case tbsTextButton: info.Style = BTNS_SHOWTEXT | BTNS_AUTOSIZE; break;
  }
  if (button->Grouped()) info.Style |= BTNS_GROUP;
  // Separators and dividers never carry an image, whatever their ImageIndex says.
  info.Image = info.Style & BTNS_SEP ? -1 : button->ImageIndex();
  // The caption here is cut to 255 characters; ButtonText returns it whole.
  info.Text = button->Caption().substr(0, 255);
  return info;
}

String TToolBar::ButtonText(int AIndex) const { return Buttons(AIndex)->Caption(); }

// A hidden button answers an empty rectangle, as its stale bounds could still overlap the row.
TRect TToolBar::ItemRect(int AIndex) const {
  const TToolButton* button = Buttons(AIndex);
  return button->Visible() ? button->BoundsRect() : TRect{};
}

int TToolBar::ButtonAtPos(TPoint APos) const {
  for (int i = 0; i < ButtonCount(); ++i)
    if (ItemRect(i).Contains(APos)) return i;
  return -1;
}

void TToolBar::SetHotItem(int AValue) {
  if (fHotItem == AValue) return;
  fHotItem = AValue;
  Invalidate();
}

// A setter returns early on an equal value, otherwise lays out the bar. UpdateButtons ends in
// Invalidate, so properties such as the gradient colours, which change no size, get their repaint
// this way too.
#define KX_TOOLBAR_SETTER(Name, Field, Type) \
  void TToolBar::Set##Name(Type AValue) {    \
    if (Field == AValue) return;             \
    Field = AValue;                          \
    UpdateButtons();                         \
  }
KX_TOOLBAR_SETTER(DropDownWidth, fDropDownWidth, int)
KX_TOOLBAR_SETTER(ButtonWidth, fButtonWidth, int)
KX_TOOLBAR_SETTER(ButtonHeight, fButtonHeight, int)
KX_TOOLBAR_SETTER(Indent, fIndent, int)
KX_TOOLBAR_SETTER(ShowCaptions, fShowCaptions, bool)
KX_TOOLBAR_SETTER(List, fList, bool)
KX_TOOLBAR_SETTER(AllowTextButtons, fAllowTextButtons, bool)
KX_TOOLBAR_SETTER(Flat, fFlat, bool)
KX_TOOLBAR_SETTER(DrawingStyle, fDrawingStyle, TTBDrawingStyle)
KX_TOOLBAR_SETTER(GradientStartColor, fGradientStartColor, TColor)
KX_TOOLBAR_SETTER(GradientEndColor, fGradientEndColor, TColor)
#undef KX_TOOLBAR_SETTER

void TToolBar::SetEdgeBorders(TEdgeBorders AValue) {
  fEdgeBorders = AValue;
  Invalidate();
}

void TToolBar::SetEdgeInner(TEdgeStyle AValue) {
  fEdgeInner = AValue;
  Invalidate();
}

void TToolBar::SetEdgeOuter(TEdgeStyle AValue) {
  fEdgeOuter = AValue;
  Invalidate();
}

void TToolBar::SetImages(TCustomImageList* AValue) {
  fImages = AValue;
  if (AValue != nullptr) AValue->FreeNotification(this);
  // ImageSize reads this list, so a change can alter button sizes. The hot and disabled lists
  // affect drawing alone, and their setters just invalidate.
  UpdateButtons();
}

void TToolBar::SetHotImages(TCustomImageList* AValue) {
  fHotImages = AValue;
  if (AValue != nullptr) AValue->FreeNotification(this);
  Invalidate();
}

void TToolBar::SetDisabledImages(TCustomImageList* AValue) {
  fDisabledImages = AValue;
  if (AValue != nullptr) AValue->FreeNotification(this);
  Invalidate();
}

// Each edge style other than esNone adds one pixel, and only on the sides in EdgeBorders: with
// both styles set and only ebTop included, Top grows by 2 and the other sides by nothing.
TRect TToolBar::NonClientEdges() const {
  TRect edges = TWinControl::NonClientEdges();
  const int width = (fEdgeInner != esNone ? 1 : 0) + (fEdgeOuter != esNone ? 1 : 0);
  if (fEdgeBorders.Contains(ebLeft)) edges.Left += width;
  if (fEdgeBorders.Contains(ebTop)) edges.Top += width;
  if (fEdgeBorders.Contains(ebRight)) edges.Right += width;
  if (fEdgeBorders.Contains(ebBottom)) edges.Bottom += width;
  return edges;
}

void TToolBar::MouseMoveOver(TPoint APos) {
  const int index = ButtonAtPos(APos);
  // Only a flat bar tracks a hot button here; over a gap or a disabled button the hot item is
  // cleared.
  SetHotItem(fFlat && index >= 0 && Buttons(index)->Enabled() ? index : -1);
}

// Records the press for MouseUpOn to finish. Disabled buttons, separators and dividers do not
// react.
void TToolBar::MouseDownOn(TPoint APos) {
  const int index = ButtonAtPos(APos);
  if (index < 0 || !Buttons(index)->Enabled()) return;
  TToolButton* button = Buttons(index);
  if (button->Style() == tbsSeparator || button->Style() == tbsDivider) return;
  const int arrow = fDropDownWidth > 0 ? fDropDownWidth : kDefaultDropDownWidth;
  // The arrow strip is at the right end: with the right edge at 60 and an arrow width of 15, it
  // starts at X 45. With EnableDropdown the whole button counts as the arrow.
  if (button->Style() == tbsDropDown && (button->EnableDropdown() || APos.X >= ItemRect(index).Right - arrow)) {
    TNMToolBar notice;
    notice.code = TBN_DROPDOWN;
    notice.iItem = index;
    // The notice is sent to the bar itself; its Dispatch opens the button's menu. No press is
    // recorded, so the release that follows does not click the button.
    Perform(CN_NOTIFY, 0, reinterpret_cast<LPARAM>(&notice));
    return;
  }
  fPressedItem = index;
  Invalidate();
}

void TToolBar::MouseUpOn(TPoint APos) {
  const int pressed = fPressedItem;
  if (pressed < 0) return;
  // Cleared before the click, so code run by the click finds no press pending.
  fPressedItem = -1;
  Invalidate();
  // Releasing away from the pressed button cancels the click.
  if (ButtonAtPos(APos) != pressed) return;
  TToolButton* button = Buttons(pressed);
  // An ungrouped check button toggles, while a grouped one always ends up down: clicking it again
  // gives !true || true, so a click cannot leave its group empty. The state is set before Click so
  // that a click handler sees the new value.
  if (button->Style() == tbsCheck) button->SetDown(!button->Down() || button->Grouped());
  button->Click();
}

// Expects bar coordinates, so TToolButton::WndProc shifts its messages before calling.
void TToolBar::HandleMouse(const TMessage& AMessage) {
  const TPoint at = Point(LParamX(AMessage.LParam), LParamY(AMessage.LParam));
  if (AMessage.Msg == WM_MOUSEMOVE) MouseMoveOver(at);
  if (AMessage.Msg == WM_LBUTTONDOWN) MouseDownOn(at);
  if (AMessage.Msg == WM_LBUTTONUP) MouseUpOn(at);
}

// Mouse messages and the leave message go on to the base class after the bar has acted. The hot
// item queries and a handled drop-down notice are answered here and stop.
void TToolBar::Dispatch(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      HandleMouse(AMessage);
      break;
    case CM_MOUSELEAVE:
      SetHotItem(-1);
      break;
    case TB_GETHOTITEM:
      AMessage.Result = fHotItem;
      return;
    case TB_SETHOTITEM: {
      const int old = fHotItem;
      // Narrowed to a signed 32-bit value so that -1 keeps its sign; any index outside the list
      // clears the hot item. The result is the previous one.
      const int index = static_cast<int>(static_cast<std::int32_t>(AMessage.WParam));
      SetHotItem(index >= 0 && index < ButtonCount() ? index : -1);
      AMessage.Result = old;
      return;
    }
    case CN_NOTIFY: {
      const auto* notice = reinterpret_cast<const TNMToolBar*>(AMessage.LParam);
      // The index is checked before use, since Buttons is asked for that position. Other notices
      // fall through to the base class.
      if (notice != nullptr && notice->code == TBN_DROPDOWN && notice->iItem >= 0 && notice->iItem < ButtonCount()) {
        Buttons(notice->iItem)->CheckMenuDropdown();
        AMessage.Result = 0;
        return;
      }
      break;
    }
    default:
      break;
  }
  TWinControl::Dispatch(AMessage);
}

void TToolBar::PaintWindow(HDC ADC) {
  // Laid out first because PaintButton takes its rectangles from the buttons' bounds.
  UpdateButtons();
  TCanvas canvas(Borrow(ADC));
  // PaintButton measures and draws captions with this font.
  canvas.Font().Assign(&Font());
  if (fDrawingStyle == dsGradient) {
    GradientFillCanvas(canvas, fGradientStartColor, fGradientEndColor, ClientRect(), gdVertical);
  } else {
    canvas.Brush().SetColor(Color());
    canvas.FillRect(ClientRect());
  }
  for (int i = 0; i < ButtonCount(); ++i)
    if (Buttons(i)->Visible()) PaintButton(canvas, i);
}

// The system look: a flat bar shows a face only for a hot, pressed or checked button.
void TToolBar::PaintButton(TCanvas& ACanvas, int AIndex) {
  const TTBButtonInfo info = ButtonInfo(AIndex);
  TRect rect = ItemRect(AIndex);
  if (info.Style & BTNS_SEP) {
    // A strip two pixels wide in the middle, of which only the left edge is drawn: a separator 8
    // wide at 46 gets it from 49 to 51.
    TRect line = Rect(rect.Left + rect.Width() / 2 - 1, rect.Top + 2, rect.Left + rect.Width() / 2 + 1, rect.Bottom - 2);
    DrawEdge(ACanvas.Handle(), line, EDGE_ETCHED, BF_LEFT);
    return;
  }
  const bool enabled = (info.State & TBSTATE_ENABLED) != 0;
  const bool down = (info.State & (TBSTATE_PRESSED | TBSTATE_CHECKED)) != 0;
  // TB_SETHOTITEM can make a disabled button the hot item, so enabled is tested again here.
  const bool hot = enabled && AIndex == fHotItem;
  TRect face = rect;
  // Down wins over hot, so a checked button stays sunken under the mouse.
  if (down) {
    DrawEdge(ACanvas.Handle(), face, BDR_SUNKENOUTER, BF_RECT);
  } else if (hot || !fFlat) {
    DrawEdge(ACanvas.Handle(), face, BDR_RAISEDINNER, BF_RECT);
  }
  TRect content = rect;
  if ((info.Style & BTNS_DROPDOWN) != 0) {
    const int arrow = fDropDownWidth > 0 ? fDropDownWidth : kDefaultDropDownWidth;
    // The arrow strip is taken off first, so image and caption are placed in what remains. For a
    // button from 0 to 38 with an arrow width of 15, the content ends at 23 and the triangle is
    // centred on 23 + 7 = 30.
    content.Right -= arrow;
    const int cx = content.Right + arrow / 2;
    const int cy = rect.Top + rect.Height() / 2;
    ACanvas.Brush().SetColor(enabled ? clBtnText : clGrayText);
    ACanvas.Pen().SetColor(enabled ? clBtnText : clGrayText);
    ACanvas.Polygon({Point(cx - 3, cy - 1), Point(cx + 3, cy - 1), Point(cx, cy + 2)});
  }
  const TSize image = ImageSize();
  const bool showText = !info.Text.empty() && (fShowCaptions || (fAllowTextButtons && (info.Style & BTNS_SHOWTEXT)));
  TRect textRect = content;
  // Centred both ways to begin with; a caption then moves the image to the left edge or upwards.
  TPoint imageAt = Point(content.Left + (content.Width() - image.cx) / 2, content.Top + (content.Height() - image.cy) / 2);
  if (showText) {
    const int textHeight = ACanvas.TextHeight(info.Text);
    if (fList) {
      // The margins 5 and 3 are the ones ButtonSize reserved; change them together.
      imageAt.X = content.Left + 5;
      textRect.Left = imageAt.X + image.cx + 3;
      textRect.Top = content.Top + (content.Height() - textHeight) / 2;
    } else {
      // Moves up by half the text height to make room below. With a content height of 37, an image
      // of 16 and text of 13, the image goes from 10 to 4 and the text starts at 22.
      imageAt.Y -= textHeight / 2;
      textRect.Top = imageAt.Y + image.cy + 2;
    }
  }
  if (info.Image >= 0 && fImages != nullptr) {
    TCustomImageList* list = fImages;
    // A list too short for this index is passed over and the normal image is used. Hot implies
    // enabled, so the two replacements cannot both apply.
    if (!enabled && fDisabledImages != nullptr && info.Image < fDisabledImages->Count()) list = fDisabledImages;
    if (hot && fHotImages != nullptr && info.Image < fHotImages->Count()) list = fHotImages;
    // An image from the disabled list is drawn with the flag true, as it has a look of its own;
    // the flag is false only when the normal image stands in for a disabled button.
    list->Draw(ACanvas, imageAt.X, imageAt.Y, info.Image, enabled || list == fDisabledImages);
  }
  if (showText) {
    // The clear brush keeps the text from painting over the background. It is set back to solid
    // because the canvas is shared with the buttons painted next.
    ACanvas.Brush().SetStyle(bsClear);
    ACanvas.Font().SetColor(enabled ? clBtnText : clGrayText);
    ACanvas.TextRect(textRect, info.Text, TextFormatOf((fList ? DT_LEFT : DT_CENTER) | DT_WORDBREAK));
    ACanvas.Brush().SetStyle(bsSolid);
  }
}

}  // namespace kx
