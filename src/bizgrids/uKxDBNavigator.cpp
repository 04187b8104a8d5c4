// The dataset navigator bar: its buttons, their layout with the overflow menu, their enabling
// from the data set's state, the actions, the keyboard mark and the auto-repeat of Prior and Next.
#include "bizgrids/uKxDBNavigator.h"

#include <algorithm>
#include <vector>

#include "app/KxDialogs.h"
#include "bizgrids/iGridFindDialog.h"
#include "bizgrids/uKxDBGrid.h"
#include "bizgrids/uKxMultiGrid.h"
#include "controls/iDPIScaling.h"
#include "controls/iKCLFunc.h"
#include "controls/iKCLStyles.h"
#include "data/iKALDataSet.h"
#include "data/uDataDataSet.h"
#include "data/uFxDataset.h"
#include "data/uKxCustomObjectDataSet.h"
#include "dialogs/uKxPopupMenu.h"
#include "platform/gfx/Themes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Messages.h"

namespace kx {

namespace {

// Drives a data set from a row of buttons and keeps those buttons in step with it. The data link
// reports changes to DataSetChanged, EditingChanged and ActiveChanged, which set each button's
// enabling, and a button passes its change on to the menu item that stands for it. Clicks from the
// mouse, the keyboard, the repeat timer and the overflow menu all go through the button's own
// Click to ButtonClick and BtnClick. FVisibleButtons holds which buttons are wanted, while a
// button's own visibility may be off because it has moved into the overflow menu. Layout needs a
// window handle and finished loading, so CreateWnd and Loaded both run it again.
constexpr StringView kNavigatorUnit = u"uKxDBNavigator";

// The order in which the buttons are made and the move buttons laid out.
constexpr TKxNavigateBtn kCreationOrder[KxNavigateBtnCount] = {
    kxnbPrior, kxnbNext,  kxnbFirst, kxnbLast,  kxnbUp,    kxnbDown,  kxnbFind,  kxnbInsert, kxnbAppend, kxnbDelete,
    kxnbUser1, kxnbUser2, kxnbUser3, kxnbUser4, kxnbUser5, kxnbUser6, kxnbUser7, kxnbUser8,  kxnbUser9};
// Left to right on the bar. The buttons from kxnbInsert on are placed by LayoutActionButtons
// instead, so a move button left out here would get its place from neither method.
constexpr TKxNavigateBtn kMoveOrder[] = {kxnbPrior, kxnbNext, kxnbFirst, kxnbLast, kxnbUp, kxnbDown, kxnbFind};

// Used for measuring text, so every ampersand goes, doubled ones included.
String WithoutAmpersands(const String& AText) {
  String result;
  for (char16_t c : AText)
    if (c != u'&') result += c;
  return result;
}

// The user buttons lie outside this range and start hidden until SetVisibleButtons includes them.
TKxButtonSet DefaultVisibleButtons() {
  TKxButtonSet set;
  for (int i = kxnbFirst; i <= kxnbDelete; ++i) set.Include(static_cast<TKxNavigateBtn>(i));
  return set;
}

}  // namespace

String KxNavDefaultCaption(TKxNavigateBtn AButton) {
  switch (AButton) {
    case kxnbFirst: return u"Prvý";
    case kxnbPrior: return u"Predchádzajúci";
    case kxnbNext: return u"Ďalší";
    case kxnbLast: return u"Posledný";
    case kxnbUp: return u"Nahor";
    case kxnbDown: return u"Dole";
    case kxnbFind: return u"Hľadať";
    case kxnbInsert: return u"Vložiť";
    case kxnbAppend: return u"Pridať";
    case kxnbDelete: return u"Vymazať";
    // The user buttons are numbered from their distance to the first: kxnbUser3 is 2 away, plus 1,
    // which gives "User3". This needs their values to be consecutive, as ActiveChanged does too.
    default: return u"User" + IntToStr(AButton - kxnbUser1 + 1);
  }
}

// The key names are plain text for the user. KeyDown of this bar handles just the space bar and
// the left and right arrows itself.
String KxNavDefaultHint(TKxNavigateBtn AButton) {
  switch (AButton) {
    case kxnbFind: return u"Hľadať (Ctrl+F)";
    case kxnbInsert: return u"Vložiť (Alt+Ins)";
    case kxnbAppend: return u"Pridať (Ctrl+Alt+Ins)";
    case kxnbDelete: return u"Vymazať (Alt+Del)";
    default: return KxNavDefaultCaption(AButton);
  }
}

// ---- Button ----

const TClassInfo& TKxNavButton::StaticClassInfo() {
  static const TClassInfo info(u"TKxNavButton", &TKCLSpeedButton::StaticClassInfo());
  return info;
}

TKxNavButton::TKxNavButton(TComponent* AOwner) : TKCLSpeedButton(AOwner) {}

TKxNavButton::~TKxNavButton() = default;

TKxDBNavigator* TKxNavButton::Navigator() const { return dynamic_cast<TKxDBNavigator*>(Parent()); }

// The event fires after the base class has taken the new value, because the bound menu item reads
// Enabled back from the button. Setting the same value again stays silent.
void TKxNavButton::SetEnabled(bool AValue) {
  const bool changed = AValue != Enabled();
  TKCLSpeedButton::SetEnabled(AValue);
  if (changed && OnEnabledChange) OnEnabledChange(this);
}

// Measures with the button's own font, in one of two ways. Without system theming it is the plain
// text plus the width of two "W": a text of 40 and a "W" of 10 give 60. With it the theme measures
// the caption and its content margin is added. The layout relies on this for the action buttons
// and the overflow button.
int TKxNavButton::GetOptimalWidth() {
  int width = 0;
  TCustomStyleServices& style = StyleServices();
  TControlCanvas canvas;
  canvas.SetControl(this);
  canvas.RequiredState();
  canvas.Font().Assign(&Font());
  if (!style.Enabled() || !style.IsSystemStyle()) {
    width = canvas.TextWidth(WithoutAmpersands(Caption())) + 2 * canvas.TextWidth(u"W");
  } else {
    const TThemedElementDetails details = style.GetElementDetails(tbPushButtonNormal);
    TRect extent;
    const HRESULT result = CFxTheme::GetThemeTextExtent(teButton, canvas.Handle(), details.Part, details.State,
                                                        Caption(), DT_SINGLELINE, nullptr, extent);
    Assert(result == S_OK, kNavigatorUnit, __LINE__);
    width = extent.Width();
    // A button not laid out yet has no size; its margins are those of the smallest button.
    TRect bounding = ClientRect();
    if (bounding.IsEmpty()) bounding = Rect(0, 0, ScaleForForm(this, 25), ScaleForForm(this, 18));
    TRect content;
    // Four times the left content margin is added to the bare text: a content area starting 3
    // pixels in adds 12. If the theme cannot give a content area, the text width stands alone.
    if (style.GetElementContentRect(canvas.Handle(), details, bounding, content) && !content.IsEmpty())
      width += 4 * (content.Left - bounding.Left);
  }
  if (MarkDropDown() && DropDownMenu() != nullptr) width += DropDownArrowWidth();
  return width;
}

void TKxNavButton::MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) {
  TKCLSpeedButton::MouseDown(AButton, AShift, X, Y);
  if (!fNavStyle.Contains(nsAllowTimer)) return;
  if (fRepeatTimer == nullptr) {
    fRepeatTimer = new TTimer(this);
    // Switched off until the handler is in place; the press itself starts it below. The button
    // owns the timer, so it goes when the button does.
    fRepeatTimer->SetEnabled(false);
    fRepeatTimer->SetOnTimer(TNotifyEvent::Of<&TKxNavButton::TimerExpired>(this));
  }
  // Set again on each press, because TimerExpired leaves the interval at 100. A button held for
  // one second gets its first tick after about 400 ms and then one every 100 ms, roughly seven in
  // all.
  fRepeatTimer->SetInterval(400);
  fRepeatTimer->SetEnabled(true);
}

void TKxNavButton::MouseUp(TMouseButton AButton, TShiftState AShift, int X, int Y) {
  TKCLSpeedButton::MouseUp(AButton, AShift, X, Y);
  if (fRepeatTimer != nullptr) fRepeatTimer->SetEnabled(false);
}

void TKxNavButton::TimerExpired(void*) {
  fRepeatTimer->SetInterval(100);
  // A tick counts as a click only while the button is down and still has the mouse. Otherwise it
  // passes without effect, but the timer keeps running until MouseUp, so repeating can resume.
  if (State() == bsDown && MouseCapture()) {
    try {
      Click();
    } catch (...) {
      // Stopped before the exception goes on. Otherwise a failing move would raise the same error
      // again on each tick while the button is held.
      fRepeatTimer->SetEnabled(false);
      throw;
    }
  }
}

void TKxNavButton::Paint() {
  TKCLSpeedButton::Paint();
  // With a custom style, an enabled button that has a caption gets no focus frame from here.
  if (TStyleManager::IsCustomStyleActive() && Enabled() && !Caption().empty()) return;
  TKxDBNavigator* navigator = Navigator();
  if (navigator == nullptr || !navigator->Focused() || navigator->FocusedButton() != fIndex) return;
  TRect rect = ClientRect();
  rect.Inflate(-3, -3);
  // Follows the one-pixel shift of a pressed button, so the frame stays centred on its face.
  if (State() == bsDown) rect.Offset(1, 1);
  Canvas().DrawFocusRect(rect);
}

// ---- Menu item ----

const TClassInfo& TKxNavMenuItem::StaticClassInfo() {
  static const TClassInfo info(u"TKxNavMenuItem", &TMenuItem::StaticClassInfo());
  return info;
}

// The button may outlive its menu item, since the menu is refilled on each overflow. Without the
// unbinding its event would point to a destroyed item.
TKxNavMenuItem::~TKxNavMenuItem() { UnbindNavButton(); }

// A button has a single OnEnabledChange, so binding a second item to it takes the event away from
// the first. The free notification covers the opposite case, where the button goes before the
// item.
void TKxNavMenuItem::BindNavButton(TKxNavButton* ANavButton) {
  UnbindNavButton();
  fNavButton = ANavButton;
  if (fNavButton == nullptr) return;
  fNavButton->OnEnabledChange = TNotifyEvent::Of<&TKxNavMenuItem::NavButtonEnabledChange>(this);
  fNavButton->FreeNotification(this);
}

void TKxNavMenuItem::UnbindNavButton() {
  if (fNavButton == nullptr) return;
  fNavButton->OnEnabledChange = TNotifyEvent();
  fNavButton->RemoveFreeNotification(this);
  fNavButton = nullptr;
}

void TKxNavMenuItem::Notification(TComponent* AComponent, TOperation AOperation) {
  TMenuItem::Notification(AComponent, AOperation);
  // The button is being freed: only the reference goes, its event dies with it.
  if (AOperation == opRemove && AComponent == fNavButton) fNavButton = nullptr;
}

void TKxNavMenuItem::NavButtonEnabledChange(void*) {
  if (fNavButton != nullptr) SetEnabled(fNavButton->Enabled());
}

// ---- Data link ----

void TKxNavDataLink::EditingChanged() {
  // The base class handles each of these three notifications first, and the bar then updates its
  // buttons from the link's new state.
  TKxDataLink::EditingChanged();
  if (FNavigator != nullptr) FNavigator->EditingChanged();
}

void TKxNavDataLink::DataSetChanged() {
  TKxDataLink::DataSetChanged();
  if (FNavigator != nullptr) FNavigator->DataSetChanged();
}

void TKxNavDataLink::ActiveChanged() {
  TKxDataLink::ActiveChanged();
  if (FNavigator != nullptr) FNavigator->ActiveChanged();
}

// ---- Bar ----

const TClassInfo& TKxDBNavigator::StaticClassInfo() {
  static const TClassInfo info(u"TKxDBNavigator", &TKxCustomDBNavigator::StaticClassInfo());
  return info;
}

// Visible set, captions and hints must be filled before CreateButtons, which reads all three. The
// two style flags are removed so that the form designer neither drops controls into the bar nor
// copies its name into a caption.
TKxDBNavigator::TKxDBNavigator(TComponent* AOwner) : TKxCustomDBNavigator(AOwner) {
  TControlStyle style = ControlStyle();
  style.Exclude(csAcceptsControls);
  style.Exclude(csSetCaption);
  SetControlStyle(style);
  FDataLink = std::make_unique<TKxNavDataLink>(this);
  FVisibleButtons = DefaultVisibleButtons();
  for (int i = 0; i < KxNavigateBtnCount; ++i) {
    fCaptions[i] = KxNavDefaultCaption(static_cast<TKxNavigateBtn>(i));
    fHints[i] = KxNavDefaultHint(static_cast<TKxNavigateBtn>(i));
  }
  fConfirmText = SKxNavConfirmDelete;
  SetBounds(Left(), Top(), 241, 25);
  FullRepaint = false;
  CreateButtons();
}

TKxDBNavigator::~TKxDBNavigator() {
  // The link must not call back into a bar that is going.
  FDataLink.reset();
  delete fDropDownButton;
  fDropDownButton = nullptr;
}

// Makes every button once, in a provisional row at minimum size; the real positions come from
// AdjustButtonLayout. The pointers in Buttons stay valid for the bar's whole life, and most
// methods use them without a test.
void TKxDBNavigator::CreateButtons() {
  fMinBtnSize = TPoint{25, 18};
  int x = 0;
  const TColor linkColor = GetTOLLANColor(u"acl_LabelLink");
  const TColor linkDisabledColor = GetTOLLANColor(u"acl_LabelLinkDisabled");
  for (TKxNavigateBtn index : kCreationOrder) {
    auto* button = new TKxNavButton(this);
    const bool move = IsMoveButton(index);
    button->SetFlat(move);
    button->SetIndex(index);
    button->SetVisible(FVisibleButtons.Contains(index));
    button->SetEnabled(true);
    button->SetBounds(x, 0, fMinBtnSize.X, fMinBtnSize.Y);
    button->SetDrawTextFlags(button->DrawTextFlags() | DT_END_ELLIPSIS);
    button->SetEnabled(false);
    button->SetEnabled(true);
    button->OnClick = TNotifyEvent::Of<&TKxDBNavigator::ButtonClick>(this);
    // The closure holds the bar's address. That works because the bar owns these buttons.
    button->OnMouseDown = [this](TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
      ButtonMouseDown(Sender, Button, Shift, X, Y);
    };
    button->SetParent(this);
    // Move buttons are flat and carry pictures, while the others are drawn as links with the two
    // colours fetched above.
    button->SetDrawAsLink(!move);
    button->SetDrawAsLinkEnabledColor(linkColor);
    button->SetDrawAsLinkDisabledColor(linkDisabledColor);
    button->SetImageListName(String(SKxNavImageList));
    button->SetDrawHotAsExclusive(true);
    Buttons[index] = button;
    x += fMinBtnSize.X;
  }
  const struct {
    TKxNavigateBtn button;
    int image;
  } images[] = {{kxnbPrior, 0}, {kxnbNext, 1}, {kxnbFirst, 2}, {kxnbLast, 3}, {kxnbFind, 4}, {kxnbUp, 5}, {kxnbDown, 6}};
  for (const auto& image : images) Buttons[image.button]->SetImageIndex(image.image);
  CreateDropDownButton();
  fDropDownButton->SetBounds(x, 0, fMinBtnSize.X, fMinBtnSize.Y);
  // No size until there is an overflow; MoveOverflowToMenu then gives it a place and shows it.
  fDropDownButton->SetBounds(0, 0, 0, 0);
  UpdateButtonTexts();
  // Only these two repeat while held. Repeating the others would be useless, as with First, or
  // harmful, as with Delete.
  for (TKxNavigateBtn index : {kxnbPrior, kxnbNext}) {
    TKxNavButtonStyle style = Buttons[index]->NavStyle();
    style.Include(nsAllowTimer);
    Buttons[index]->SetNavStyle(style);
  }
}

void TKxDBNavigator::CreateDropDownButton() {
  // Not owned by the bar: the bar frees it itself, before its children go.
  fDropDownButton = new TKxNavButton(nullptr);
  fDropDownButton->SetFlat(false);
  fDropDownButton->SetVisible(false);
  fDropDownButton->SetEnabled(true);
  fDropDownButton->SetEnabled(false);
  fDropDownButton->SetEnabled(true);
  fDropDownButton->SetParent(this);
  fDropDownButton->SetLayout(blGlyphRight);
  fDropDownButton->SetCaption(String(SKxNavMoreCaption));
  fDropDownButton->TControl::SetHint(String(SKxNavMoreHint));
  fDropDownButton->SetParentFont(true);
  // Besides drawing the arrow, this mark together with the menu makes GetOptimalWidth add room for
  // it.
  fDropDownButton->SetMarkDropDown(true);
  fDropDownMenu = new TKxPopupMenu(this);
  fDropDownButton->SetDropDownMenu(fDropDownMenu);
  fDropDownButton->OnClick = TNotifyEvent::Of<&TKxDBNavigator::DropDownClick>(this);
}

void TKxDBNavigator::DropDownClick(void*) { fDropDownButton->CheckBtnMenuDropDown(); }

void TKxDBNavigator::UpdateButtonTexts() {
  for (int i = 0; i < KxNavigateBtnCount; ++i) {
    TKxNavButton* button = Buttons[i];
    if (button == nullptr) continue;
    const auto index = static_cast<TKxNavigateBtn>(i);
    button->TControl::SetHint(fHints[i]);
    // The move buttons and the rest have separate caption types. In text mode the glyph is removed
    // and the caption set; otherwise just the hint is refreshed.
    const bool text = IsMoveButton(index) ? FBtnMoveCaptionType == kxnbtText : FBtnCaptionType == kxnbtText;
    if (text) {
      button->SetGlyph(nullptr);
      button->SetCaption(fCaptions[i]);
    }
  }
}

// Places the visible move buttons side by side and returns where the action buttons start. At
// twice 96 pixels per inch a BtnMoveWidth of 20 becomes 40, so four visible buttons end at 160,
// and the gap of 70 gives 230.
int TKxDBNavigator::LayoutMoveButtons() {
  // BtnMoveWidth and the gap are for 96 pixels per inch: at the bar's density, as its glyphs are.
  const int width = ScaleForForm(this, FBtnMoveWidth);
  int x = 0;
  for (TKxNavigateBtn index : kMoveOrder) {
    TKxNavButton* button = Buttons[index];
    if (FVisibleButtons.Contains(index)) {
      button->SetBounds(x, 0, width, Height());
      x += width;
    } else {
      // Unwanted buttons are parked just beyond the right edge with no size, so they cannot cover
      // the others.
      button->SetBounds(Width() + 1, 0, 0, 0);
    }
  }
  return x + ScaleForForm(this, 35);
}

// Each action button gets the width its own caption needs. The result is the right end of the row,
// which AdjustButtonLayout compares with the bar's width to detect an overflow.
int TKxDBNavigator::LayoutActionButtons(int AStart) {
  int x = AStart;
  for (int i = kxnbInsert; i < KxNavigateBtnCount; ++i) {
    TKxNavButton* button = Buttons[i];
    if (FVisibleButtons.Contains(static_cast<TKxNavigateBtn>(i))) {
      const int width = button->GetOptimalWidth();
      button->SetBounds(x, 0, width, Height());
      x += width;
    } else {
      button->SetBounds(Width() + 1, 0, 0, 0);
    }
  }
  return x;
}

// The whole layout in one pass, safe to call early: it leaves while the form is loading, before
// there is a window and before the buttons exist. Callers therefore need no tests of their own.
void TKxDBNavigator::AdjustButtonLayout() {
  if (ComponentState().Contains(csLoading) || !HandleAllocated() || Buttons[kxnbFirst] == nullptr) return;
  const int start = LayoutMoveButtons();
  fDropDownButton->SetVisible(false);
  // An earlier pass may have hidden buttons that went into the overflow menu. All are reset to the
  // wanted state first, so that a widened bar gets them back.
  for (int i = 0; i < KxNavigateBtnCount; ++i) Buttons[i]->SetVisible(FVisibleButtons.Contains(static_cast<TKxNavigateBtn>(i)));
  const int end = LayoutActionButtons(start);
  if (!Designing() && end > Width()) {
    // A left-aligned bar grows to fit instead of overflowing. The resize may bring WM_SIZE and a
    // second pass, which finds the row no longer wider than the bar and stops there.
    if (Align() == alLeft) {
      SetWidth(end);
    } else {
      MoveOverflowToMenu(start);
    }
  }
  UpdateButtonTexts();
}

void TKxDBNavigator::MoveOverflowToMenu(int AStart) {
  fDropDownMenu->Items()->Clear();
  // The width must be known before the loop, since room for this button is reserved beside every
  // button that stays.
  fDropDownButton->SetWidth(fDropDownButton->GetOptimalWidth());
  int x = AStart;
  bool overflow = false;
  for (int i = kxnbInsert; i < KxNavigateBtnCount; ++i) {
    TKxNavButton* button = Buttons[i];
    if (!FVisibleButtons.Contains(static_cast<TKxNavigateBtn>(i))) continue;
    // After the first button that does not fit, all later ones go to the menu too, even narrow
    // ones, so the order stays the same across bar and menu.
    if (overflow) {
      AddMenuItem(button);
      button->SetVisible(false);
      continue;
    }
    // Example with a bar of 300, a start of 100, buttons of 80 and a drop-down of 40. The first
    // needs 220 and the second exactly 300, so both stay. The third would need 380 and moves to
    // the menu, and the drop-down takes 260 to 300.
    if (x + button->Width() + fDropDownButton->Width() > Width()) {
      AddMenuItem(button);
      button->SetVisible(false);
      fDropDownButton->SetBounds(x, button->Top(), fDropDownButton->Width(), Height());
      fDropDownButton->SetMarkDropDown(true);
      fDropDownButton->SetVisible(true);
      overflow = true;
      x += fDropDownButton->Width();
    } else {
      x += button->Width();
    }
  }
}

// Caption and enabling are copied once here, and the binding then keeps the enabling current. The
// tag carries the button's index, by which MenuItemClick finds the button again.
void TKxDBNavigator::AddMenuItem(TKxNavButton* AButton) {
  auto* item = new TKxNavMenuItem(fDropDownMenu);
  item->SetCaption(AButton->Caption());
  item->SetTag(AButton->Index());
  item->SetEnabled(AButton->Enabled());
  item->OnClick = TNotifyEvent::Of<&TKxDBNavigator::MenuItemClick>(this);
  fDropDownMenu->Items()->Add(item);
  item->BindNavButton(AButton);
}

void TKxDBNavigator::MenuItemClick(void* Sender) {
  auto* item = static_cast<TMenuItem*>(Sender);
  // Clicks the hidden button itself, so the menu path has the same checks and events as a click on
  // the bar.
  Buttons[static_cast<TKxNavigateBtn>(item->GetTag())]->Click();
}

void TKxDBNavigator::Loaded() {
  TKxCustomDBNavigator::Loaded();
  // The setters skip their updates during loading, so layout and enabling are made up for here,
  // after the base class has finished its own part.
  AdjustButtonLayout();
  ActiveChanged();
  for (TKxNavButton* button : Buttons) button->SetParentFont(true);
}

void TKxDBNavigator::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  TKxCustomDBNavigator::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TKxDBNavigator::SetEnabled(bool AValue) {
  const bool changed = AValue != Enabled();
  TKxCustomDBNavigator::SetEnabled(AValue);
  // The enabling of the buttons depends on the bar's own state, so it is worked out again. During
  // loading this is left to Loaded.
  if (changed && !ComponentState().Contains(csLoading)) ActiveChanged();
}

void TKxDBNavigator::WndProc(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case WM_GETDLGCODE:
      // Without this answer a dialog would use the arrow keys to move between controls, and
      // KeyDown would not see them.
      AMessage.Result = DLGC_WANTARROWS;
      return;
    case WM_SIZE:
      // The base class goes first, so that the layout works with the new width.
      TKxCustomDBNavigator::WndProc(AMessage);
      AdjustButtonLayout();
      return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      TKxCustomDBNavigator::WndProc(AMessage);
      // Gaining or losing the focus changes just the focus frame, which sits on this one button.
      if (Buttons[FocusedButtonIndex] != nullptr) Buttons[FocusedButtonIndex]->Invalidate();
      return;
    case WM_KX_NAVIGATORSTYLE:
      if (StyleServices().Enabled()) {
        SetPanelColor(pcDefault);
      } else {
        SetPanelColor(pcCustomStrict);
        SetColor(clBtnFace);
      }
      return;
    default:
      TKxCustomDBNavigator::WndProc(AMessage);
  }
}

void TKxDBNavigator::CreateWnd() {
  TKxCustomDBNavigator::CreateWnd();
  // Passes requested before the window existed were dropped by AdjustButtonLayout, so the first
  // real one happens here.
  AdjustButtonLayout();
}

void TKxDBNavigator::Notification(TComponent* AComponent, TOperation AOperation) {
  TKxCustomDBNavigator::Notification(AComponent, AOperation);
  if (AOperation != opRemove) return;
  // The link is tested first because the destructor releases it before deleting the drop-down
  // button, and a removal reported after that must not reach through it.
  if (FDataLink && AComponent == DataSource()) SetDataSource(nullptr);
  if (AComponent == fKxDBGrid) fKxDBGrid = nullptr;
  if (AComponent == fKxMultiGrid) fKxMultiGrid = nullptr;
  if (AComponent == fDropDownMenu) fDropDownMenu = nullptr;
}

// ---- Properties ----

void TKxDBNavigator::SetDataSource(TDataSource* AValue) {
  FDataLink->SetDataSource(AValue);
  // Enabling is refreshed at once for a new or a null source. The free notification below lets
  // Notification clear the link when the source is destroyed first.
  if (!ComponentState().Contains(csLoading)) ActiveChanged();
  if (AValue != nullptr) AValue->FreeNotification(this);
}

void TKxDBNavigator::SetVisibleButtons(TKxButtonSet AValue) {
  FVisibleButtons = AValue;
  AdjustButtonLayout();
  Invalidate();
}

void TKxDBNavigator::SetBtnCaptionType(TKxNavButtonCaptionType AValue) {
  if (AValue == FBtnCaptionType) return;
  FBtnCaptionType = AValue;
  AdjustButtonLayout();
  Invalidate();
}

void TKxDBNavigator::SetBtnMoveCaptionType(TKxNavButtonCaptionType AValue) {
  if (AValue == FBtnMoveCaptionType) return;
  FBtnMoveCaptionType = AValue;
  AdjustButtonLayout();
  Invalidate();
}

void TKxDBNavigator::SetBtnWidth(int AValue) {
  FBtnWidth = AValue;
  if (Designing()) AdjustButtonLayout();
}

void TKxDBNavigator::SetBtnMoveWidth(int AValue) {
  FBtnMoveWidth = AValue;
  AdjustButtonLayout();
  Invalidate();
}

void TKxDBNavigator::SetReadOnly(bool AValue) {
  if (AValue == fReadOnly) return;
  fReadOnly = AValue;
  ActiveChanged();
}

// A bar serves one grid at most: setting this one drops the other kind, and the reverse holds in
// SetKxDBGrid. Passing null clears just this reference. Find, Delete and the row moves depend on
// which one is set.
void TKxDBNavigator::SetKxMultiGrid(TKxMultiGrid* AValue) {
  fKxMultiGrid = AValue;
  if (AValue != nullptr) {
    fKxDBGrid = nullptr;
    AValue->FreeNotification(this);
  }
}

void TKxDBNavigator::SetKxDBGrid(TKxDBGrid* AValue) {
  fKxDBGrid = AValue;
  if (AValue != nullptr) {
    fKxMultiGrid = nullptr;
    AValue->FreeNotification(this);
  }
}

void TKxDBNavigator::SetButtonCaption(TKxNavigateBtn AButton, const String& AValue) {
  if (fCaptions[AButton] == AValue) return;
  fCaptions[AButton] = AValue;
  UpdateButtonTexts();
}

void TKxDBNavigator::SetButtonHint(TKxNavigateBtn AButton, const String& AValue) {
  if (fHints[AButton] == AValue) return;
  fHints[AButton] = AValue;
  UpdateButtonTexts();
}

// ---- Enabling ----

void TKxDBNavigator::DataSetChanged() {
  TDataSet* dataSet = FDataLink->DataSet();
  const bool active = FDataLink->Active() && dataSet != nullptr;
  const bool enabled = Enabled();
  // Bof and Eof tell whether moving has already hit an end, not whether the current record is the
  // first or last. Prior can thus stay enabled on the first record until a move has run into the
  // beginning.
  const bool up = enabled && active && !dataSet->Bof();
  const bool down = enabled && active && !dataSet->Eof();
  // Both flags true at once is how a data set shows that it has no records. An inactive one counts
  // as empty too.
  const bool empty = !active || (dataSet->Bof() && dataSet->Eof());
  Buttons[kxnbFirst]->SetEnabled(up);
  Buttons[kxnbPrior]->SetEnabled(up);
  Buttons[kxnbNext]->SetEnabled(down);
  Buttons[kxnbLast]->SetEnabled(down);
  Buttons[kxnbUp]->SetEnabled(up && !fReadOnly);
  Buttons[kxnbDown]->SetEnabled(down && !fReadOnly);
  // Find is the host's dialog: without it the button would only fail.
  Buttons[kxnbFind]->SetEnabled(active && !empty && (fKxDBGrid != nullptr || fKxMultiGrid != nullptr) &&
                                CFxGridFindDialog::IsAvailable());
  Buttons[kxnbDelete]->SetEnabled(!fReadOnly && enabled && active && dataSet->CanModify() && !empty);
  Buttons[kxnbInsert]->SetEnabled(!fReadOnly);
  Buttons[kxnbAppend]->SetEnabled(!fReadOnly);
  if (OnChangeEnabled) OnChangeEnabled(this);
}

void TKxDBNavigator::EditingChanged() {
  TDataSet* dataSet = FDataLink->DataSet();
  // Unlike Delete, inserting does not ask for an existing record, so an empty data set that can be
  // modified leaves both buttons enabled.
  const bool canInsert =
      !fReadOnly && Enabled() && FDataLink->Active() && dataSet != nullptr && dataSet->CanModify();
  Buttons[kxnbInsert]->SetEnabled(canInsert);
  Buttons[kxnbAppend]->SetEnabled(canInsert);
  if (OnChangeEnabled) OnChangeEnabled(this);
}

void TKxDBNavigator::ActiveChanged() {
  if (Buttons[kxnbFirst] == nullptr) return;
  if (Enabled() && FDataLink->Active()) {
    DataSetChanged();
    // Must come second: both methods set Insert and Append, and the stricter test here has to have
    // the last word.
    EditingChanged();
  } else {
    for (int i = kxnbFirst; i <= kxnbDelete; ++i) Buttons[i]->SetEnabled(false);
  }
  // Applied after everything else. It only switches on the flagged user buttons; the others keep
  // the state they had, even when the data set closes.
  for (int user = 1; user <= 9; ++user)
    if (fAllwaysEnabledUser[user - 1]) Buttons[kxnbUser1 + user - 1]->SetEnabled(true);
  fDropDownButton->SetEnabled(true);
  // On the active path this is the third call in a row, after those of DataSetChanged and
  // EditingChanged, so a handler must put up with repeats.
  if (OnChangeEnabled) OnChangeEnabled(this);
}

// ---- Actions ----

void TKxDBNavigator::ButtonClick(void* Sender) {
  // Walks up through all parents and ignores the click if one is disabled or not showing. Code,
  // the timer or the menu can trigger Click while the surrounding page is not usable.
  for (TWinControl* parent = Parent(); parent != nullptr; parent = parent->Parent()) {
    if (!parent->Enabled() || !parent->Visible() || !parent->Showing()) return;
  }
  BtnClick(static_cast<TKxNavButton*>(Sender)->Index());
}

// OnBeforeClick comes first, then BeforeAction, the action itself and OnClick. Without an active
// data source the middle two are skipped but OnClick still runs, so user buttons work without
// data. The events are held back at design time.
void TKxDBNavigator::BtnClick(TKxNavigateBtn Index) {
  if (!Designing() && OnBeforeClick) OnBeforeClick(this, Index);
  TDataSource* source = DataSource();
  if (source != nullptr && source->State() != dsInactive) {
    bool allow = true;
    if (!Designing() && BeforeAction) BeforeAction(this, Index, allow);
    // A veto ends the whole click, OnClick included.
    if (!allow) return;
    TDataSet* dataSet = source->DataSet();
    switch (Index) {
      case kxnbFirst: dataSet->First(); break;
      case kxnbPrior: dataSet->Prior(); break;
      case kxnbNext: dataSet->Next(); break;
      case kxnbLast: dataSet->Last(); break;
      case kxnbUp: MoveUp(); break;
      case kxnbDown: MoveDown(); break;
      case kxnbFind: Find(); break;
      case kxnbInsert: dataSet->Insert(); break;
      case kxnbAppend: CFxDataset::Append(dataSet); break;
      case kxnbDelete: Delete(); break;
      default: break;
    }
  }
  if (!Designing() && OnClick) OnClick(this, Index);
}

void TKxDBNavigator::Find() {
  if (fKxMultiGrid != nullptr) fKxMultiGrid->FindValueInGrid();
  if (fKxDBGrid != nullptr) fKxDBGrid->FindValueInGrid();
}

// A connected grid takes over the deletion completely, and FConfirmDelete and its text then play
// no part. Without a grid the question is asked when wanted, and only Cancel stops the deletion.
void TKxDBNavigator::Delete() {
  if (fKxMultiGrid != nullptr) {
    fKxMultiGrid->DoDelete();
    return;
  }
  if (fKxDBGrid != nullptr) {
    fKxDBGrid->DoDelete();
    return;
  }
  if (FConfirmDelete && MessageBoxShow(String(SKxNavConfirmCaption), fConfirmText, mdConfirm, mdbOkCancel, 0,
                                       TMsgDlgParams(), GetParentForm(this), false, 0) == mrCancel) {
    return;
  }
  DataSource()->DataSet()->Delete();
}

// A handler replaces the built-in move altogether, as in MoveDown. Without one the data set must
// offer the record-moving interface, or nothing happens.
void TKxDBNavigator::MoveUp() {
  if (OnMoveUp) {
    OnMoveUp(this);
    return;
  }
  MoveRecords(false);
}

void TKxDBNavigator::MoveDown() {
  if (OnMoveDown) {
    OnMoveDown(this);
    return;
  }
  MoveRecords(true);
}

// Moves the current record or, with a multi-selection in an object data set, all selected rows by
// one place. Controls are disabled meanwhile, and every way out after that must enable them
// exactly once, because the data set counts these calls.
void TKxDBNavigator::MoveRecords(bool ADown) {
  TDataSet* dataSet = DataSource()->DataSet();
  Ref<IKxMoveRecord> mover;
  if (ADown) {
    dataSet->DisableControls();
  } else if (!Supports<IKxMoveRecord>(static_cast<IInterface*>(dataSet), mover)) {
    return;
  } else {
    dataSet->DisableControls();
  }
  try {
    if (ADown && !Supports<IKxMoveRecord>(static_cast<IInterface*>(dataSet), mover)) {
      // A plain return does not pass through the catch block, so the controls are enabled here by
      // hand.
      dataSet->EnableControls();
      return;
    }
    auto moveOnce = [&] { ADown ? mover->MoveRecordDown() : mover->MoveRecordUp(); };
    auto* objects = dynamic_cast<TKxCustomObjectDataSet*>(dataSet);
    const TDataSetState state = dataSet->State();
    // The single move is used when there is no selection to work on, when the record is being
    // edited or inserted, and when rows cannot be found by ID.
    if (fKxMultiGrid == nullptr || fKxMultiGrid->SelectedRows().Count() == 0 || state == dsEdit ||
        state == dsInsert || objects == nullptr) {
      moveOnce();
    } else {
      const TBookmark current = dataSet->GetBookmark();
      TKxMultiGrid::TKxBookmarkList& selection = fKxMultiGrid->SelectedRows();
      std::vector<NavPosRec> rows;
      for (int i = 0; i < selection.Count(); ++i) {
        // IDs are kept instead of bookmarks, because the rows are looked up again after their
        // positions have changed. Selected rows that can no longer be found are left out.
        const String id = objects->BookmarkToID(selection.GetItem(i));
        if (!objects->SeekID(id)) continue;
        rows.push_back(NavPosRec::Make(id, objects->RecNo()));
      }
      // The row nearest the target edge goes first, so selected neighbours do not swap with each
      // other. Moving rows 2 and 3 down takes 3 to 4 and then 2 to 3; the other way round the two
      // would just trade places and back.
      std::stable_sort(rows.begin(), rows.end(), [ADown](const NavPosRec& A, const NavPosRec& B) {
        return ADown ? A.fPos > B.fPos : A.fPos < B.fPos;
      });
      // After sorting, the front row is the one closest to the edge. If it is already there, none
      // of the rows move: with rows 1 and 4 selected, moving up leaves both, which keeps the
      // distance between them.
      const bool atEdge = rows.empty() || (ADown ? rows.front().fPos == dataSet->RecordCount() : rows.front().fPos == 1);
      if (!atEdge) {
        for (const NavPosRec& row : rows) {
          if (objects->SeekID(row.fOID)) moveOnce();
        }
      }
      if (!current.empty() && dataSet->BookmarkValid(current)) dataSet->GotoBookmark(current);
      for (const NavPosRec& row : rows) {
        int at = 0;
        // The rows are selected again by their present bookmarks, and the search avoids adding one
        // that is still in the selection.
        if (objects->SeekID(row.fOID) && !selection.Find(dataSet->GetBookmark(), at))
          selection.AddItem(dataSet->GetBookmark());
      }
      // Needed a second time, because the seeks of the loop above have moved the cursor.
      if (!current.empty() && dataSet->BookmarkValid(current)) dataSet->GotoBookmark(current);
    }
  } catch (...) {
    dataSet->EnableControls();
    throw;
  }
  dataSet->EnableControls();
}

// ---- Keyboard and mouse ----

void TKxDBNavigator::ButtonMouseDown(TObject* Sender, TMouseButton, TShiftState, int, int) {
  const TKxNavigateBtn old = FocusedButtonIndex;
  FocusedButtonIndex = static_cast<TKxNavButton*>(Sender)->Index();
  // Taking the focus repaints the new button through WM_SETFOCUS. If the bar already has the focus
  // no such message comes, so the old and the new button are repainted here.
  if (TabStop() && !Focused() && CanFocus()) {
    SetFocus();
  } else if (Focused() && old != FocusedButtonIndex) {
    Buttons[old]->Invalidate();
    Buttons[FocusedButtonIndex]->Invalidate();
  }
}

void TKxDBNavigator::KeyDown(std::uint16_t& AKey, TShiftState AShift) {
  const TKxNavigateBtn old = FocusedButtonIndex;
  switch (AKey) {
    case VK_SPACE:
      // The focus mark may rest on a disabled button; the space bar then does nothing.
      if (Buttons[FocusedButtonIndex]->Enabled()) Buttons[FocusedButtonIndex]->Click();
      return;
    case VK_LEFT:
      // Hidden buttons are passed over, including those moved to the overflow menu. There is no
      // wrapping: with no visible button further on, the mark stays where it is.
      for (int i = FocusedButtonIndex - 1; i >= kxnbFirst; --i) {
        if (Buttons[i]->Visible()) {
          FocusedButtonIndex = static_cast<TKxNavigateBtn>(i);
          break;
        }
      }
      break;
    case VK_RIGHT:
      for (int i = FocusedButtonIndex + 1; i <= kxnbUser9; ++i) {
        if (Buttons[i]->Visible()) {
          FocusedButtonIndex = static_cast<TKxNavigateBtn>(i);
          break;
        }
      }
      break;
    default:
      TKxCustomDBNavigator::KeyDown(AKey, AShift);
      return;
  }
  if (old != FocusedButtonIndex) {
    Buttons[old]->Invalidate();
    Buttons[FocusedButtonIndex]->Invalidate();
  }
}

}  // namespace kx
