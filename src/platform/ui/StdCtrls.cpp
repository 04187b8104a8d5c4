#include "platform/ui/StdCtrls.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

#include "platform/gfx/Canvas.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Forms.h"
#include "platform/gfx/ImgList.h"
#include "platform/gfx/Themes.h"
#include "platform/ui/Input.h"
#include "platform/ui/Menus.h"
#include "platform/ui/SystemServices.h"
#include "platform/ui/WindowMetrics.h"

namespace kx {

namespace {

// The text of a disabled edit: the custom style's disabled edit text, else the platform's grey.
TColor DisabledEditText() {
  return TStyleManager::IsCustomStyleActive() ? StyleServices().GetStyleFontColor(sfEditBoxTextDisabled) : clGrayText;
}

}  // namespace


namespace {

// A canvas drawing on a context the caller keeps.
void BindCanvas(TCanvas& ACanvas, HDC ADC) {
  ACanvas.SetContext(std::shared_ptr<TDeviceContext>(ADC, [](TDeviceContext*) {}));
}

// The client edge (WS_EX_CLIENTEDGE) of edits, memos, list boxes and combo boxes: 2 pixels on each
// side, outside the client area.
constexpr int ClientEdge = 2;

TRect WithClientEdge(TRect AEdges) {
  return TRect{AEdges.Left + ClientEdge, AEdges.Top + ClientEdge, AEdges.Right + ClientEdge,
               AEdges.Bottom + ClientEdge};
}

// The top of a single-line edit's text in its client area, for text AHeight pixels high. At 96
// pixels per inch the text stands a pixel below the client edge, three below the edit's top. The
// edit's height and its font grow with the density, the 2-pixel edge does not: the text keeps its
// place in the box when its distance from the edit's top grows by the density too. A box too low
// for that (an edit not scaled with its font) has the text in the middle, a pixel down at least.
int EditTextTop(TCustomEdit& AEdit, int AHeight) {
  const int dpi = AEdit.HandleAllocated() ? GetDpiForWindow(AEdit.Handle()) : 96;
  const int scaled = ScaleForDpi(ClientEdge + 1, dpi) - ClientEdge;
  return std::clamp(scaled, 1, std::max(1, (AEdit.ClientHeight() - AHeight) / 2));
}

// The most characters that can show within AWidth pixels. Each character that shows is a pixel
// wide at least; marks that combine with one are not, so a few more characters than pixels count.
int MostShown(int AWidth) { return std::max(AWidth, 0) * 4 + 64; }

// A line shows from its first shown character on: the part of it from there that can show within
// AWidth pixels, so that a long text (a large paste) is not laid out whole on every paint, at a
// cost many times its size.
StringView ShownPart(StringView AText, int AWidth) {
  const auto most = static_cast<std::size_t>(MostShown(AWidth));
  if (AText.size() <= most) return AText;
  // A surrogate pair stays whole.
  const std::size_t cut = AText[most - 1] >= 0xd800 && AText[most - 1] < 0xdc00 ? most - 1 : most;
  return AText.substr(0, cut);
}

bool IsHighSurrogate(char16_t ACh) { return ACh >= 0xd800 && ACh < 0xdc00; }
bool IsLowSurrogate(char16_t ACh) { return ACh >= 0xdc00 && ACh < 0xe000; }

// Whether APosition lies between the two halves of a surrogate pair.
bool InsidePair(StringView AText, int APosition) {
  return APosition > 0 && APosition < static_cast<int>(AText.size()) &&
         IsHighSurrogate(AText[static_cast<std::size_t>(APosition - 1)]) &&
         IsLowSurrogate(AText[static_cast<std::size_t>(APosition)]);
}

// The selection from AStart to AEnd (the caret) moved off the halves of surrogate pairs: a
// selection takes a pair whole, a caret stands before it.
void KeepPairsWhole(StringView AText, int& AStart, int& AEnd) {
  if (AStart == AEnd) {
    if (InsidePair(AText, AStart)) AEnd = --AStart;
    return;
  }
  const bool forward = AEnd > AStart;
  if (InsidePair(AText, AStart)) AStart += forward ? -1 : 1;
  if (InsidePair(AText, AEnd)) AEnd += forward ? 1 : -1;
}

// The place one character before or after APosition: a surrogate pair is one character.
int PreviousPlace(StringView AText, int APosition) {
  if (APosition <= 0) return 0;
  --APosition;
  return InsidePair(AText, APosition) ? APosition - 1 : APosition;
}
int NextPlace(StringView AText, int APosition) {
  if (APosition >= static_cast<int>(AText.size())) return static_cast<int>(AText.size());
  ++APosition;
  return InsidePair(AText, APosition) ? APosition + 1 : APosition;
}

// What two clicks select and Ctrl+Left and Ctrl+Right step over: text between blanks.
bool IsWordChar(char16_t ACh) { return ACh != u' ' && ACh != u'\t' && ACh != u'\r' && ACh != u'\n'; }

int PreviousWordStart(StringView AText, int APosition) {
  while (APosition > 0 && !IsWordChar(AText[static_cast<std::size_t>(APosition - 1)])) --APosition;
  while (APosition > 0 && IsWordChar(AText[static_cast<std::size_t>(APosition - 1)])) --APosition;
  return APosition;
}
int NextWordStart(StringView AText, int APosition) {
  const int size = static_cast<int>(AText.size());
  while (APosition < size && IsWordChar(AText[static_cast<std::size_t>(APosition)])) ++APosition;
  while (APosition < size && !IsWordChar(AText[static_cast<std::size_t>(APosition)])) ++APosition;
  return APosition;
}

int RangeWidth(TCanvas& ACanvas, StringView AText, int AFrom, int ATo) {
  if (ATo <= AFrom) return 0;
  return ACanvas.TextWidth(AText.substr(static_cast<std::size_t>(AFrom), static_cast<std::size_t>(ATo - AFrom)));
}

// The first character from which AText up to AEnd is no wider than AWidth, as far back as it
// goes: only the characters that could show are measured.
int FirstToFit(TCanvas& ACanvas, StringView AText, int AEnd, int AWidth) {
  int low = std::max(0, AEnd - MostShown(AWidth));
  int high = AEnd;
  while (low < high) {
    const int middle = low + (high - low) / 2;
    if (RangeWidth(ACanvas, AText, middle, AEnd) <= AWidth)
      high = middle;
    else
      low = middle + 1;
  }
  return InsidePair(AText, low) ? low + 1 : low;
}

// The first character shown once the caret at ACaret is kept in view within AWidth pixels: a
// caret that left the area brings the text sideways until it stands a quarter of the width inside
// the edge it crossed, and a text whose end shows more than a quarter of the width short of the
// right edge while its start is hidden (it shrank) comes back until its end stands there.
int FollowCaret(TCanvas& ACanvas, StringView AText, int AFirst, int ACaret, int AWidth) {
  const int size = static_cast<int>(AText.size());
  int first = std::clamp(AFirst, 0, size);
  if (InsidePair(AText, first)) --first;
  ACaret = std::clamp(ACaret, 0, size);
  // The caret is a pixel wide: it needs one of the area's own.
  const int room = AWidth - 1;
  if (room <= 0) return first;
  if (ACaret < first)
    first = FirstToFit(ACanvas, AText, ACaret, AWidth / 4);
  else if (ACaret - first > MostShown(AWidth) || RangeWidth(ACanvas, AText, first, ACaret) > room)
    first = FirstToFit(ACanvas, AText, ACaret, room * 3 / 4);
  // Typing at the end leaves that quarter blank; only a text that shrank leaves more.
  if (first > 0 && size - first <= MostShown(AWidth) && RangeWidth(ACanvas, AText, first, size) < room * 3 / 4)
    first = std::min(first, FirstToFit(ACanvas, AText, size, room * 3 / 4));
  return first;
}

// The timer a drag held past an edge of an edit runs on.
constexpr std::uintptr_t DragScrollTimer = 0x4544;
constexpr std::uint32_t DragScrollInterval = 100;

void FillEdge(TCanvas& ACanvas, const TRect& ARect, TColor AColor) {
  ACanvas.Brush().SetColor(AColor);
  ACanvas.FillRect(ARect);
}

// The sunken frame within ARect: shadow and dark shadow at the top and left, highlight and light
// at the bottom and right.
void PaintSunkenFrame(TCanvas& ACanvas, const TRect& ARect) {
  const int l = ARect.Left, t = ARect.Top, r = ARect.Right, b = ARect.Bottom;
  FillEdge(ACanvas, Rect(l, t, r, t + 1), clBtnShadow);
  FillEdge(ACanvas, Rect(l, t, l + 1, b), clBtnShadow);
  FillEdge(ACanvas, Rect(l, b - 1, r, b), clBtnHighlight);
  FillEdge(ACanvas, Rect(r - 1, t, r, b), clBtnHighlight);
  FillEdge(ACanvas, Rect(l + 1, t + 1, r - 1, t + 2), cl3DDkShadow);
  FillEdge(ACanvas, Rect(l + 1, t + 1, l + 2, b - 1), cl3DDkShadow);
  FillEdge(ACanvas, Rect(l + 1, b - 2, r - 1, b - 1), cl3DLight);
  FillEdge(ACanvas, Rect(r - 2, t + 1, r - 1, b - 1), cl3DLight);
}

// What the items of an edit's standard menu depend on, as the edit is when the menu opens.
struct TEditMenuState {
  bool CanUndo = false;
  bool ReadOnly = false;
  bool Password = false;
  int SelStart = 0;
  int SelLength = 0;
  int TextLength = 0;
};

// The platform edit's own context menu. Each item sends its message to the control when chosen;
// the menu belongs to the control, so it goes with it.
class TStandardEditMenu : public TPopupMenu {
 public:
  // ASelectAll: the message and lParam that select the whole text.
  TStandardEditMenu(TWinControl* AControl, std::uint32_t ASelectAll, LPARAM ASelectAllLParam)
      : TPopupMenu(nullptr), fControl(AControl), fSelectAll(ASelectAll), fSelectAllLParam(ASelectAllLParam) {
    fUndo = NewItem(u"&Späť", WM_UNDO);
    NewItem(cLineCaption, 0);
    fCut = NewItem(u"Vys&trihnúť", WM_CUT);
    fCopy = NewItem(u"&Kopírovať", WM_COPY);
    fPaste = NewItem(u"&Prilepiť", WM_PASTE);
    fDelete = NewItem(u"O&dstrániť", WM_CLEAR);
    NewItem(cLineCaption, 0);
    fSelectAllItem = NewItem(u"Vybrať &všetko", ASelectAll);
  }

  // APoint: WM_CONTEXTMENU's lParam, -1 when the keyboard asked.
  void Show(LPARAM APoint, const TEditMenuState& AState) {
    const bool selected = AState.SelLength > 0;
    fUndo->SetEnabled(AState.CanUndo && !AState.ReadOnly);
    fCut->SetEnabled(selected && !AState.ReadOnly && !AState.Password);
    fCopy->SetEnabled(selected && !AState.Password);
    fPaste->SetEnabled(!AState.ReadOnly && Clipboard().HasFormat(CF_UNICODETEXT));
    fDelete->SetEnabled(selected && !AState.ReadOnly);
    fSelectAllItem->SetEnabled(AState.SelStart > 0 || AState.SelLength < AState.TextLength);
    const TPoint at = APoint == -1 ? fControl->ClientToScreen(Point(fControl->ClientWidth() / 2, fControl->ClientHeight() / 2))
                                   : Point(LParamX(APoint), LParamY(APoint));
    PopupComponent = fControl;
    Popup(at.X, at.Y);
  }

 private:
  TMenuItem* NewItem(StringView ACaption, std::uint32_t AMessage) {
    auto* item = new TMenuItem(nullptr);
    item->SetCaption(String(ACaption));
    item->SetTag(AMessage);
    if (AMessage != 0) item->OnClick = TNotifyEvent::Of<&TStandardEditMenu::ItemClick>(this);
    Items()->Add(item);
    return item;
  }
  void ItemClick(void* ASender) {
    const auto message = static_cast<std::uint32_t>(static_cast<TMenuItem*>(ASender)->GetTag());
    if (message == fSelectAll)
      fControl->Perform(message, 0, fSelectAllLParam);
    else
      fControl->Perform(message, 0, 0);
  }

  TWinControl* fControl;
  std::uint32_t fSelectAll;
  LPARAM fSelectAllLParam;
  TMenuItem* fUndo = nullptr;
  TMenuItem* fCut = nullptr;
  TMenuItem* fCopy = nullptr;
  TMenuItem* fPaste = nullptr;
  TMenuItem* fDelete = nullptr;
  TMenuItem* fSelectAllItem = nullptr;
};

// Whether the control's own popup menu answers WM_CONTEXTMENU rather than the standard menu.
bool HasOwnPopupMenu(const TControl& AControl) {
  return AControl.PopupMenu() != nullptr && AControl.PopupMenu()->AutoPopup;
}

// Shows the standard menu, made on first use.
void ShowStandardEditMenu(std::unique_ptr<TPopupMenu>& AMenu, TWinControl* AControl, std::uint32_t ASelectAll,
                          LPARAM ASelectAllLParam, LPARAM APoint, const TEditMenuState& AState) {
  if (!AMenu) AMenu = std::make_unique<TStandardEditMenu>(AControl, ASelectAll, ASelectAllLParam);
  static_cast<TStandardEditMenu*>(AMenu.get())->Show(APoint, AState);
}

// After the bevels (TWinControl's part of WM_NCPAINT), the client edge just inside them.
void PaintClientEdge(TWinControl& AControl, const TRect& ABevels, TMessage& AMessage) {
  if (AMessage.WParam <= 1) return;
  TCanvas canvas;
  BindCanvas(canvas, reinterpret_cast<HDC>(AMessage.WParam));
  PaintSunkenFrame(canvas, Rect(ABevels.Left, ABevels.Top, AControl.Width() - ABevels.Right,
                                AControl.Height() - ABevels.Bottom));
}

// A check box or radio button: the 13-pixel box or circle at the left (at 96 pixels per inch,
// scaled with the window's density), centred in the height, with its mark (AState 1: checked,
// 2: grayed); the caption to its right, framed when focused.
void PaintCheckControl(TWinControl& AControl, HDC ADC, int AState, bool ARadio) {
  TCanvas canvas;
  BindCanvas(canvas, ADC);
  const int dpi = GetDpiForWindow(AControl.Handle());
  auto S = [dpi](int AValue) { return ScaleForDpi(AValue, dpi); };
  canvas.Brush().SetColor(AControl.Color());
  canvas.FillRect(AControl.ClientRect());
  const int size = S(13);
  const int top = (AControl.ClientHeight() - size) / 2;
  const TRect box = Rect(0, top, size, top + size);
  const TColor mark = AControl.Enabled() && AState != 2 ? clWindowText : clGrayText;
  if (ARadio) {
    canvas.Brush().SetColor(AControl.Enabled() ? clWindow : clBtnFace);
    canvas.Pen().SetColor(clBtnShadow);
    canvas.Ellipse(box.Left, box.Top, box.Right, box.Bottom);
    if (AState == 1) {
      canvas.Brush().SetColor(mark);
      canvas.Pen().SetColor(mark);
      canvas.Ellipse(box.Left + S(4), box.Top + S(4), box.Right - S(4), box.Bottom - S(4));
    }
  } else {
    FillEdge(canvas, box, AControl.Enabled() && AState != 2 ? clWindow : clBtnFace);
    PaintSunkenFrame(canvas, box);
    if (AState != 0) {
      canvas.Pen().SetColor(mark);
      for (int dy = 0; dy < S(3); ++dy)
        canvas.Polyline({Point(box.Left + S(3), box.Top + S(5) + dy), Point(box.Left + S(5), box.Top + S(7) + dy),
                         Point(box.Left + S(10), box.Top + S(2) + dy)});
    }
  }
  canvas.Font().Assign(&AControl.Font());
  if (!AControl.Enabled()) canvas.Font().SetColor(clGrayText);
  canvas.Brush().SetStyle(bsClear);
  const String caption = AControl.Caption();
  const int textTop = (AControl.ClientHeight() - canvas.TextHeight(u"Wg")) / 2;
  // "&" marks the accelerator, underlined as the system draws its check boxes.
  const int textLeft = size + S(4);
  TRect textRect =
      Rect(textLeft, textTop, std::max(textLeft, AControl.ClientWidth()), textTop + canvas.TextHeight(u"Wg"));
  canvas.TextRect(textRect, caption, TTextFormat{tfLeft, tfTop, tfSingleLine, tfNoClip});
  if (ShowsFocus(AControl) && !caption.empty()) {
    TRect measured = textRect;
    canvas.TextRect(measured, caption, TTextFormat{tfLeft, tfTop, tfSingleLine, tfCalcRect});
    canvas.DrawFocusRect(
        Rect(textLeft - 1, textTop, textLeft + 1 + measured.Width(), textTop + canvas.TextHeight(u"Wg")));
  }
}

// A focus or selection change shows at once.
bool IsFocusMessage(std::uint32_t AMsg) { return AMsg == WM_SETFOCUS || AMsg == WM_KILLFOCUS; }

}  // namespace

// TButtonControl

const TClassInfo& TButtonControl::StaticClassInfo() {
  static const TClassInfo info(u"TButtonControl", &TWinControl::StaticClassInfo(), {Published(u"Caption", &TControl::Caption, &TControl::SetCaption)});
  return info;
}

TButtonControl::TButtonControl(TComponent* AOwner) : TWinControl(AOwner) {
  SetTabStop(true);
  SetColor(clBtnFace);
}

void TButtonControl::Dispatch(TMessage& AMessage) {
  TWinControl::Dispatch(AMessage);
  if (!IsFocusMessage(AMessage.Msg)) return;
  Invalidate();
  // A button taking or leaving focus moves the default button's frame.
  if (TCustomForm* form = GetParentForm(this))
    for (int i = 0; i < form->ComponentCount(); ++i)
      if (auto* button = dynamic_cast<TCustomButton*>(form->Components(i)); button != nullptr && button->Default())
        button->Invalidate();
}

void TButtonControl::PaintWindow(HDC ADC) {
  TCanvas canvas;
  BindCanvas(canvas, ADC);
  canvas.Brush().SetColor(Color());
  canvas.FillRect(ClientRect());
  canvas.Brush().SetStyle(bsClear);
  canvas.Pen().SetColor(Pressed() ? clBtnShadow : clWindowFrame);
  canvas.Rectangle(ClientRect());
  // The default button (or the focused one) has a second, inner frame.
  if (Emphasized()) canvas.Rectangle(1, 1, Width() - 1, Height() - 1);
  canvas.Font().Assign(&Font());
  if (!Enabled()) canvas.Font().SetColor(clGrayText);
  // "&" marks the accelerator: underlined, not shown.
  TRect textRect = ClientRect();
  canvas.TextRect(textRect, Caption(), TTextFormat{tfCenter, tfVerticalCenter, tfSingleLine});
  if (ShowsFocus(*this)) canvas.DrawFocusRect(Rect(3, 3, Width() - 3, Height() - 3));
}

bool TCustomButton::Emphasized() const {
  if (Focused()) return true;
  if (!fDefault) return false;
  // The default button gives way to a focused button of its form.
  const TCustomForm* form = GetParentForm(const_cast<TCustomButton*>(this));
  auto* focused = form != nullptr ? dynamic_cast<TCustomButton*>(form->FocusedControl()) : nullptr;
  return focused == nullptr || focused == this || !focused->Focused();
}

// TCustomButton

const TClassInfo& TCustomButton::StaticClassInfo() {
  static const TClassInfo info(u"TCustomButton", &TButtonControl::StaticClassInfo());
  return info;
}

const TClassInfo& TButton::StaticClassInfo() {
  static const TClassInfo info(u"TButton", &TCustomButton::StaticClassInfo());
  return info;
}

TCustomButton::TCustomButton(TComponent* AOwner) : TButtonControl(AOwner) {
  SetBounds(0, 0, 75, 25);
  fWindowStyle = ButtonType(false);
}

std::uint32_t TCustomButton::ButtonType(bool AActive) const {
  switch (fStyle) {
    case bsSplitButton: return AActive ? BS_DEFSPLITBUTTON : BS_SPLITBUTTON;
    case bsCommandLink: return AActive ? BS_DEFCOMMANDLINK : BS_COMMANDLINK;
    case bsPushButton: break;
  }
  return AActive ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
}

void TCustomButton::SetDefault(bool AValue) {
  if (fDefault == AValue) return;
  fDefault = AValue;
  Perform(BM_SETSTYLE, ButtonType(AValue), 1);
}

void TCustomButton::SetStyle(TButtonStyle AValue) {
  if (fStyle == AValue) return;
  fStyle = AValue;
  Perform(BM_SETSTYLE, ButtonType(fDefault), 1);
}

void TCustomButton::SetWordWrap(bool AValue) {
  if (fWordWrap == AValue) return;
  fWordWrap = AValue;
  fWindowStyle = AValue ? (fWindowStyle | BS_MULTILINE) : (fWindowStyle & ~BS_MULTILINE);
  Invalidate();
}

void TCustomButton::SetDropDownMenu(TPopupMenu* AValue) {
  if (fDropDownMenu == AValue) return;
  if (fDropDownMenu != nullptr) fDropDownMenu->RemoveFreeNotification(this);
  fDropDownMenu = AValue;
  if (AValue != nullptr) AValue->FreeNotification(this);
}

void TCustomButton::SetImages(TCustomImageList* AValue) {
  if (fImages == AValue) return;
  if (fImages != nullptr) fImages->RemoveFreeNotification(this);
  fImages = AValue;
  if (AValue != nullptr) AValue->FreeNotification(this);
  Invalidate();
}

void TCustomButton::Notification(TComponent* AComponent, TOperation AOperation) {
  TButtonControl::Notification(AComponent, AOperation);
  if (AOperation != opRemove) return;
  if (AComponent == fDropDownMenu) fDropDownMenu = nullptr;
  if (AComponent == fImages) fImages = nullptr;
}

void TCustomButton::Click() {
  if (fModalResult != mrNone)
    if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(fModalResult);
  TButtonControl::Click();
}

void TCustomButton::KeyPress(char16_t& AKey) {
  TButtonControl::KeyPress(AKey);
  if (AKey == u' ') Click();
}

void TCustomButton::Dispatch(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case CM_DIALOGKEY: {
      // A focused button takes Enter itself; otherwise the default one does.
      TCustomForm* form = GetParentForm(this);
      auto* focusedButton = form != nullptr ? dynamic_cast<TCustomButton*>(form->FocusedControl()) : nullptr;
      const bool active = focusedButton != nullptr ? focusedButton == this : fDefault;
      if (((AMessage.WParam == VK_RETURN && active) || (AMessage.WParam == VK_ESCAPE && fCancel)) && CanFocus()) {
        Click();
        AMessage.Result = 1;
        return;
      }
      AMessage.Result = 0;
      return;
    }
    case CM_DIALOGCHAR:
      // The caption's accelerator presses the button.
      if (IsAccel(static_cast<char16_t>(AMessage.WParam), Caption()) && CanFocus()) {
        Click();
        AMessage.Result = 1;
        return;
      }
      TButtonControl::Dispatch(AMessage);
      return;
    case CM_FOCUSCHANGED: {
      // The default look goes to the focused push button, and back to the default one when the
      // focus leaves the buttons, as Enter does.
      auto* focused = dynamic_cast<TCustomButton*>(reinterpret_cast<TWinControl*>(AMessage.LParam));
      const bool active = focused != nullptr ? focused == this : fDefault;
      if (((fWindowStyle & BS_TYPEMASK) == ButtonType(true)) != active) Perform(BM_SETSTYLE, ButtonType(active), 1);
      AMessage.Result = 0;
      return;
    }
    case BM_SETSTYLE:
      fWindowStyle = (fWindowStyle & ~BS_TYPEMASK) | (static_cast<std::uint32_t>(AMessage.WParam) & BS_TYPEMASK);
      if (AMessage.LParam != 0) Invalidate();
      return;
    case CN_COMMAND:
      if (((AMessage.WParam >> 16) & 0xFFFF) == BN_CLICKED) Click();
      return;
    case BCM_GETSPLITINFO: {
      auto* info = reinterpret_cast<TButtonSplitInfo*>(AMessage.LParam);
      if (info == nullptr || fStyle != bsSplitButton) {
        AMessage.Result = 0;
        return;
      }
      if (info->Mask & BCSIF_SIZE) info->Size = TSize{SplitButtonPartWidth, Height()};
      AMessage.Result = 1;
      return;
    }
    case BCM_GETIMAGELIST: {
      auto* list = reinterpret_cast<TButtonImageList*>(AMessage.LParam);
      if (list == nullptr) {
        AMessage.Result = 0;
        return;
      }
      list->Images = fImages;
      list->Margin = ImageMargins;
      list->Align = ImageAlignment;
      AMessage.Result = fImages != nullptr ? 1 : 0;
      return;
    }
    case BCM_GETNOTELENGTH:
      AMessage.Result = fStyle == bsCommandLink ? static_cast<LRESULT>(fCommandLinkHint.size()) : 0;
      return;
    case BCM_GETNOTE: {
      // wParam: the buffer's size in characters (in), the note's length (out); lParam: the buffer.
      auto* size = reinterpret_cast<std::uint32_t*>(AMessage.WParam);
      auto* buffer = reinterpret_cast<char16_t*>(AMessage.LParam);
      if (fStyle != bsCommandLink || size == nullptr || buffer == nullptr || *size <= fCommandLinkHint.size()) {
        if (size != nullptr) *size = static_cast<std::uint32_t>(fCommandLinkHint.size() + 1);
        AMessage.Result = 0;
        return;
      }
      std::copy(fCommandLinkHint.begin(), fCommandLinkHint.end(), buffer);
      buffer[fCommandLinkHint.size()] = 0;
      *size = static_cast<std::uint32_t>(fCommandLinkHint.size());
      AMessage.Result = 1;
      return;
    }
    case BCM_SETNOTE:
      fCommandLinkHint = AMessage.LParam != 0 ? String(reinterpret_cast<const char16_t*>(AMessage.LParam)) : String();
      AMessage.Result = 1;
      return;
    case CN_NOTIFY:
      if (AMessage.LParam != 0 && *reinterpret_cast<const int*>(AMessage.LParam) == BCN_DROPDOWN) {
        // The drop-down part was clicked: the menu drops below the button.
        OnDropDownClick(this);
        if (fDropDownMenu != nullptr) {
          const TPoint at = ClientToScreen(Point(0, Height()));
          fDropDownMenu->Popup(at.X, at.Y);
        }
        return;
      }
      TButtonControl::Dispatch(AMessage);
      return;
    default: TButtonControl::Dispatch(AMessage);
  }
}

// TCustomEdit

const TClassInfo& TCustomEdit::StaticClassInfo() {
  static const TClassInfo info(
      u"TCustomEdit", &TWinControl::StaticClassInfo(),
      {Published<TCustomEdit, String, const String&>(u"Text", &TCustomEdit::Text, &TCustomEdit::SetText),
       Published(u"ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly)});
  return info;
}

const TClassInfo& TEdit::StaticClassInfo() {
  static const TClassInfo info(u"TEdit", &TCustomEdit::StaticClassInfo());
  return info;
}

namespace {
TStyleHook* MakeEditHook(TWinControl* AControl) { return new TEditStyleHook(AControl); }
const TStyleHookClassInfo gEditStyleHook{u"TEditStyleHook", &MakeEditHook};
}  // namespace

const TStyleHookClassInfo* TEditStyleHook::Class() { return &gEditStyleHook; }

TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner) {
  SetTabStop(true);
  SetColor(clWindow);
  SetBounds(0, 0, 121, 21);
}

TCustomEdit::~TCustomEdit() = default;

String TCustomEdit::SelText() const {
  return fText.substr(static_cast<std::size_t>(fSelStart), static_cast<std::size_t>(fSelLength));
}

void TCustomEdit::SetSel(int AStart, int AEnd) {
  const int length = static_cast<int>(fText.size());
  if (AStart < 0) AStart = length;
  if (AEnd < 0) AEnd = length;
  AStart = std::clamp(AStart, 0, length);
  AEnd = std::clamp(AEnd, 0, length);
  KeepPairsWhole(fText, AStart, AEnd);
  fAnchor = AStart;
  fCaret = AEnd;
  fSelStart = std::min(AStart, AEnd);
  fSelLength = std::abs(AEnd - AStart);
  if (!fChanging) fTypingRun = false;
  Invalidate();
  ScrollCaretIntoView();
  // On X desktops a selected text is the one a middle click pastes elsewhere; a password stays.
  if (fSelLength > 0 && fPasswordChar == 0 && HandleAllocated()) SetPrimarySelection(SelText());
}

int TCustomEdit::TextAreaWidth() const { return ClientWidth() - fLeftMargin - fRightMargin - 2; }

void TCustomEdit::ScrollCaretIntoView() {
  TCanvas canvas;
  canvas.Font().Assign(&Font());
  const String hidden = fPasswordChar != 0 ? DisplayText() : String();
  const StringView whole = fPasswordChar != 0 ? StringView(hidden) : StringView(fText);
  const int first = FollowCaret(canvas, whole, fFirstShown, fCaret, TextAreaWidth());
  if (first == fFirstShown) return;
  fFirstShown = first;
  Invalidate();
}

void TCustomEdit::RestartView() {
  fFirstShown = 0;
  Invalidate();
  ScrollCaretIntoView();
}

int TCustomEdit::DragBeyondEdge(int X, int Y) const {
  (void)Y;
  if (X < 1 + fLeftMargin) return -1;
  if (X >= 1 + fLeftMargin + TextAreaWidth()) return 1;
  return 0;
}

void TCustomEdit::StepDragBeyondEdge() {
  if (!fMouseSelecting || !Focused() || DragBeyondEdge(fDragPoint.X, fDragPoint.Y) == 0) {
    if (HandleAllocated()) KillTimer(Handle(), DragScrollTimer);
    return;
  }
  MoveCaret(PositionAt(fDragPoint.X, fDragPoint.Y), true);
}

int TCustomEdit::PositionAt(int X, int Y) {
  (void)Y;
  TCanvas canvas;
  canvas.Font().Assign(&Font());
  const String whole = DisplayText();
  const int first = std::min(fFirstShown, static_cast<int>(whole.size()));
  const StringView text = ShownPart(StringView(whole).substr(static_cast<std::size_t>(first)), ClientWidth());
  int x = 1 + fLeftMargin;
  // Left of the text area while the start is hidden: the character before the first shown, so
  // that a drag there scrolls back.
  if (X < x && first > 0) return PreviousPlace(whole, first);
  // A text too long to show whole starts at the left edge, whatever its alignment.
  if (fAlignment != taLeftJustify && first == 0 && text.size() == whole.size()) {
    const int room = TextAreaWidth() - canvas.TextWidth(text);
    if (room > 0) x += fAlignment == taRightJustify ? room : room / 2;
  }
  return first + NearestPosition(canvas, text, X - x);
}

int TCustomEdit::NearestPosition(TCanvas& ACanvas, StringView AText, int X) {
  int best = 0;
  int distance = std::abs(X);
  for (std::size_t i = 1; i <= AText.size(); ++i) {
    if (InsidePair(AText, static_cast<int>(i))) continue;
    const int width = ACanvas.TextWidth(AText.substr(0, i));
    const int d = std::abs(width - X);
    // The edges only move away once they passed the point.
    if (width > X && d > distance) break;
    if (d >= distance) continue;
    best = static_cast<int>(i);
    distance = d;
  }
  return best;
}

void TCustomEdit::PastePrimarySelection(int X, int Y) {
  if (fReadOnly || !Enabled()) return;
  String text;
  if (!PrimarySelection(text) || text.empty()) return;
  // Where the pointer is, whatever was selected, as X programs paste it.
  const int at = PositionAt(X, Y);
  SetSel(at, at);
  ReplaceSel(text, true);
}

void TCustomEdit::MoveCaret(int APosition, bool AExtend) {
  APosition = std::clamp(APosition, 0, static_cast<int>(fText.size()));
  if (AExtend)
    SetSel(fAnchor, APosition);
  else
    SetSel(APosition, APosition);
}

String TCustomEdit::Apply(const String& AText) const {
  String result = AText;
  for (char16_t& ch : result) {
    if (fCharCase == ecUpperCase) ch = static_cast<char16_t>(std::towupper(ch));
    if (fCharCase == ecLowerCase) ch = static_cast<char16_t>(std::towlower(ch));
  }
  return result;
}

bool TCustomEdit::ReplaceSel(const String& AText, bool ACanUndo) {
  String text = Apply(AText);
  // A single line keeps what comes before the first line break.
  if (!dynamic_cast<TCustomMemo*>(this)) {
    const auto lineEnd = text.find_first_of(u"\r\n");
    if (lineEnd != String::npos) text.resize(lineEnd);
  }
  if (fMaxLength > 0) {
    const int room = fMaxLength - (static_cast<int>(fText.size()) - fSelLength);
    if (room <= 0 && !text.empty()) {
      MessageBeep(0);
      return false;
    }
    if (static_cast<int>(text.size()) > room) {
      // Cut between characters, never within a surrogate pair.
      std::size_t keep = static_cast<std::size_t>(std::max(room, 0));
      if (InsidePair(text, static_cast<int>(keep))) --keep;
      text.resize(keep);
    }
  }
  if (text.empty() && fSelLength == 0) return false;
  // Any change ends a run of typing; the typing that goes on one says so after.
  fTypingRun = false;
  if (ACanUndo) {
    fUndoText = fText;
    fUndoSelStart = fSelStart;
    fUndoSelLength = fSelLength;
    fCanUndo = true;
  }
  fText.replace(static_cast<std::size_t>(fSelStart), static_cast<std::size_t>(fSelLength), text);
  const int caret = fSelStart + static_cast<int>(text.size());
  fChanging = true;
  SetSel(caret, caret);
  fChanging = false;
  fModified = true;
  Perform(CM_TEXTCHANGED);
  return true;
}

void TCustomEdit::SetText(const String& AValue) {
  // Setting the text is no edit: undo and the modified flag start again.
  const String text = Apply(AValue);
  fCanUndo = false;
  fModified = false;
  if (fText == text) return;
  fText = text;
  SetSel(0, 0);
  Perform(CM_TEXTCHANGED);
}

void TCustomEdit::Change() { OnChange(this); }

void TCustomEdit::SetReadOnly(bool AValue) {
  if (fReadOnly == AValue) return;
  fReadOnly = AValue;
  // The window hears it as the platform's edit does, so its style hook and descendants see it.
  if (HandleAllocated()) SendMessage(Handle(), EM_SETREADONLY, AValue ? 1 : 0, 0);
  Invalidate();
}

void TCustomEdit::SetAlignment(TAlignment AValue) {
  if (fAlignment == AValue) return;
  fAlignment = AValue;
  Invalidate();
}

void TCustomEdit::SetMaxLength(int AValue) { fMaxLength = std::max(AValue, 0); }

void TCustomEdit::SetCharCase(TEditCharCase AValue) {
  fCharCase = AValue;
  if (AValue != ecNormal) {
    fText = Apply(fText);
    Invalidate();
  }
}

void TCustomEdit::CreateParams(TCreateParams& AParams) {
  TWinControl::CreateParams(AParams);
  AParams.Style |= WS_TABSTOP;
  AParams.ExStyle |= WS_EX_CLIENTEDGE;
  if (fReadOnly) AParams.Style |= ES_READONLY;
  AParams.ClassCursor = crIBeam;
}

void TCustomEdit::CopyToClipboard() {
  // A password is never copied out of its edit.
  if (fPasswordChar != 0 || fSelLength == 0) return;
  Clipboard().SetAsText(SelText());
}

void TCustomEdit::CutToClipboard() {
  if (fPasswordChar != 0 || fSelLength == 0) return;
  if (fReadOnly) {
    MessageBeep(0);
    return;
  }
  Clipboard().SetAsText(SelText());
  ReplaceSel(String(), true);
}

void TCustomEdit::PasteFromClipboard() {
  if (fReadOnly) {
    MessageBeep(0);
    return;
  }
  // Held open, the clipboard asks the window system's owner once for the whole paste.
  TClipboard& clipboard = Clipboard();
  clipboard.Open();
  String text;
  bool has = false;
  try {
    has = clipboard.HasFormat(CF_UNICODETEXT);
    if (has) text = clipboard.AsText();
  } catch (...) {
    clipboard.Close();
    throw;
  }
  clipboard.Close();
  if (has) ReplaceSel(text, true);
}

void TCustomEdit::Undo() {
  if (!fCanUndo || fReadOnly) return;
  // Undo of an undo redoes: the two texts change places.
  const String text = fText;
  const int selStart = fSelStart;
  const int selLength = fSelLength;
  fText = fUndoText;
  SetSel(fUndoSelStart, fUndoSelStart + fUndoSelLength);
  fUndoText = text;
  fUndoSelStart = selStart;
  fUndoSelLength = selLength;
  fModified = true;
  Perform(CM_TEXTCHANGED);
}

void TCustomEdit::DoEnter() {
  if (AutoSelect && !dynamic_cast<TCustomMemo*>(this)) SelectAll();
  TWinControl::DoEnter();
}

void TCustomEdit::Dispatch(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case WM_NCPAINT:
      TWinControl::Dispatch(AMessage);
      PaintClientEdge(*this, TWinControl::NonClientEdges(), AMessage);
      return;
    case WM_ERASEBKGND:
      if (AMessage.WParam != 0) EraseBackground(reinterpret_cast<HDC>(AMessage.WParam));
      AMessage.Result = 1;
      return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      TWinControl::Dispatch(AMessage);
      Invalidate();
      return;
    case EM_GETSEL:
      if (AMessage.WParam != 0) *reinterpret_cast<int*>(AMessage.WParam) = fSelStart;
      if (AMessage.LParam != 0) *reinterpret_cast<int*>(AMessage.LParam) = fSelStart + fSelLength;
      AMessage.Result = static_cast<LRESULT>((fSelStart & 0xFFFF) | ((fSelStart + fSelLength) << 16));
      return;
    case EM_SETSEL:
      SetSel(static_cast<int>(AMessage.WParam), static_cast<int>(AMessage.LParam));
      return;
    case EM_REPLACESEL:
      if (!fReadOnly) ReplaceSel(reinterpret_cast<const char16_t*>(AMessage.LParam), AMessage.WParam != 0);
      return;
    case EM_GETMODIFY: AMessage.Result = fModified ? 1 : 0; return;
    case EM_SETMODIFY: fModified = AMessage.WParam != 0; return;
    case EM_CANUNDO: AMessage.Result = fCanUndo ? 1 : 0; return;
    case EM_UNDO:
    case WM_UNDO:
      AMessage.Result = fCanUndo && !fReadOnly ? 1 : 0;
      Undo();
      return;
    case EM_EMPTYUNDOBUFFER: fCanUndo = false; return;
    case EM_SETREADONLY:
      SetReadOnly(AMessage.WParam != 0);
      AMessage.Result = 1;
      return;
    case EM_LIMITTEXT: SetMaxLength(static_cast<int>(AMessage.WParam)); return;
    case EM_SETPASSWORDCHAR: SetPasswordChar(static_cast<char16_t>(AMessage.WParam)); return;
    case EM_SETMARGINS:
      if (AMessage.WParam & EC_LEFTMARGIN) fLeftMargin = static_cast<int>(AMessage.LParam & 0xFFFF);
      if (AMessage.WParam & EC_RIGHTMARGIN) fRightMargin = static_cast<int>((AMessage.LParam >> 16) & 0xFFFF);
      Invalidate();
      return;
    case EM_GETMARGINS: AMessage.Result = static_cast<LRESULT>(fLeftMargin | (fRightMargin << 16)); return;
    case WM_MBUTTONDOWN:
      TWinControl::Dispatch(AMessage);
      PastePrimarySelection(LParamX(AMessage.LParam), LParamY(AMessage.LParam));
      return;
    case WM_LBUTTONDOWN: {
      // As the platform's edit: the handlers of the press first, then the edit takes the focus
      // and puts the caret at the pointer (Shift extends the selection), and a drag selects.
      TWinControl::Dispatch(AMessage);
      if (!HandleAllocated() || !Enabled()) return;
      if (CanFocus() && !Focused()) {
        // The click was aimed at the text as it showed: entering (which may select the whole
        // text and so show its end) leaves the view where it was.
        const int shown = fFirstShown;
        SetFocus();
        fFirstShown = shown;
        Invalidate();
      }
      if (!Focused()) return;
      const int at = PositionAt(LParamX(AMessage.LParam), LParamY(AMessage.LParam));
      MoveCaret(at, (AMessage.WParam & MK_SHIFT) != 0);
      fMouseSelecting = true;
      SetMouseCapture(true);
      return;
    }
    case WM_LBUTTONDBLCLK: {
      // Two clicks select the word under the pointer.
      TWinControl::Dispatch(AMessage);
      if (!Focused()) return;
      const int at = PositionAt(LParamX(AMessage.LParam), LParamY(AMessage.LParam));
      int start = at;
      int end = at;
      while (start > 0 && IsWordChar(fText[static_cast<std::size_t>(start - 1)])) --start;
      while (end < static_cast<int>(fText.size()) && IsWordChar(fText[static_cast<std::size_t>(end)])) ++end;
      SetSel(start, end);
      return;
    }
    case WM_MOUSEMOVE:
      TWinControl::Dispatch(AMessage);
      if (fMouseSelecting && (AMessage.WParam & MK_LBUTTON) != 0 && Focused()) {
        fDragPoint = Point(LParamX(AMessage.LParam), LParamY(AMessage.LParam));
        MoveCaret(PositionAt(fDragPoint.X, fDragPoint.Y), true);
        // Held past an edge, the selection goes on by itself.
        if (HandleAllocated() && DragBeyondEdge(fDragPoint.X, fDragPoint.Y) != 0)
          SetTimer(Handle(), DragScrollTimer, DragScrollInterval);
        else if (HandleAllocated())
          KillTimer(Handle(), DragScrollTimer);
      }
      return;
    case WM_TIMER:
      if (AMessage.WParam == DragScrollTimer) {
        StepDragBeyondEdge();
        return;
      }
      TWinControl::Dispatch(AMessage);
      return;
    case WM_LBUTTONUP:
      TWinControl::Dispatch(AMessage);
      if (fMouseSelecting) {
        fMouseSelecting = false;
        SetMouseCapture(false);
      }
      if (HandleAllocated()) KillTimer(Handle(), DragScrollTimer);
      return;
    case WM_CANCELMODE:
    case WM_CAPTURECHANGED:
      fMouseSelecting = false;
      if (HandleAllocated()) KillTimer(Handle(), DragScrollTimer);
      TWinControl::Dispatch(AMessage);
      return;
    case WM_SIZE:
      TWinControl::Dispatch(AMessage);
      ScrollCaretIntoView();
      return;
    case WM_DPICHANGED_AFTERPARENT:
      // Shown as a field opened at the new density: scrolled only as far as the caret needs.
      RestartView();
      return;
    case WM_CUT: CutToClipboard(); return;
    case WM_COPY: CopyToClipboard(); return;
    case WM_PASTE: PasteFromClipboard(); return;
    case WM_CLEAR:
      if (!fReadOnly) ReplaceSel(String(), true);
      return;
    case WM_CONTEXTMENU: {
      if (HasOwnPopupMenu(*this) || !HandleAllocated()) {
        TWinControl::Dispatch(AMessage);
        return;
      }
      if (CanFocus() && !Focused()) SetFocus();
      TEditMenuState state;
      state.CanUndo = fCanUndo;
      state.ReadOnly = fReadOnly;
      state.Password = fPasswordChar != 0;
      state.SelStart = fSelStart;
      state.SelLength = fSelLength;
      state.TextLength = static_cast<int>(fText.size());
      ShowStandardEditMenu(fStandardMenu, this, EM_SETSEL, -1, AMessage.LParam, state);
      AMessage.Result = 1;
      return;
    }
    case WM_GETDLGCODE: AMessage.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_HASSETSEL; return;
    case WM_SETTEXT: {
      const auto* text = reinterpret_cast<const char16_t*>(AMessage.LParam);
      SetText(text == nullptr ? String() : String(text));
      AMessage.Result = 1;
      return;
    }
    case CM_TEXTCHANGED:
      TWinControl::Dispatch(AMessage);
      Change();
      return;
    default: TWinControl::Dispatch(AMessage);
  }
}

void TCustomEdit::KeyDown(std::uint16_t& AKey, TShiftState AShift) {
  TWinControl::KeyDown(AKey, AShift);
  const bool extend = AShift.Contains(ssShift);
  const bool words = AShift.Contains(ssCtrl);
  switch (AKey) {
    case VK_LEFT:
      if (words)
        MoveCaret(PreviousWordStart(DisplayText(), fCaret), extend);
      else
        MoveCaret(!extend && fSelLength > 0 ? fSelStart : PreviousPlace(fText, fCaret), extend);
      break;
    case VK_RIGHT:
      if (words)
        MoveCaret(NextWordStart(DisplayText(), fCaret), extend);
      else
        MoveCaret(!extend && fSelLength > 0 ? fSelStart + fSelLength : NextPlace(fText, fCaret), extend);
      break;
    case VK_HOME: MoveCaret(0, extend); break;
    case VK_END: MoveCaret(static_cast<int>(fText.size()), extend); break;
    case VK_DELETE:
      if (fReadOnly) {
        MessageBeep(0);
      } else if (extend) {
        CutToClipboard();
      } else {
        if (fSelLength == 0) SetSel(fCaret, NextPlace(fText, fCaret));
        ReplaceSel(String(), true);
      }
      break;
    case VK_INSERT:
      if (extend) PasteFromClipboard();
      if (AShift.Contains(ssCtrl)) CopyToClipboard();
      break;
    default: return;
  }
  AKey = 0;
}

void TCustomEdit::KeyPress(char16_t& AKey) {
  TWinControl::KeyPress(AKey);
  switch (AKey) {
    case 0: return;
    case 1: SelectAll(); break;               // Ctrl+A
    case 3: CopyToClipboard(); break;         // Ctrl+C
    case 24: CutToClipboard(); break;         // Ctrl+X
    case 22: PasteFromClipboard(); break;     // Ctrl+V
    case 26: Undo(); break;                   // Ctrl+Z
    case VK_BACK:
      if (fReadOnly) {
        MessageBeep(0);
        break;
      }
      if (fSelLength == 0 && fCaret > 0) SetSel(PreviousPlace(fText, fCaret), fCaret);
      ReplaceSel(String(), true);
      break;
    default: {
      if (AKey < u' ') return;
      if (fReadOnly) {
        MessageBeep(0);
        break;
      }
      // A character typed where the run before it ended joins that run's step of undo.
      const bool goesOn = fTypingRun && fCanUndo && fSelLength == 0;
      if (ReplaceSel(String(1, AKey), !goesOn)) fTypingRun = true;
    }
  }
  AKey = 0;
}

String TCustomEdit::DisplayText() const {
  return fPasswordChar != 0 ? String(fText.size(), fPasswordChar) : fText;
}

TRect TCustomEdit::NonClientEdges() const { return WithClientEdge(TWinControl::NonClientEdges()); }

TColor TCustomEdit::CtlColors(HDC ADC) {
  TColor brush = clNone;
  if (Parent() != nullptr && Parent()->HandleAllocated() && HandleAllocated() &&
      CtlColorBrushColor(SendMessage(Parent()->Handle(), fReadOnly ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
                                     reinterpret_cast<WPARAM>(ADC), static_cast<LPARAM>(Handle())),
                         brush))
    return brush;
  ADC->SetTextColor(Font().Color());
  return fReadOnly ? clBtnFace : Color();
}

// The background is the answered brush, painted when the window is erased; the text goes over it
// in the answered text colour.
void TCustomEdit::EraseBackground(HDC ADC) {
  const int saved = ADC->SaveDC();
  {
    const TColor brush = CtlColors(ADC);
    TCanvas canvas;
    BindCanvas(canvas, ADC);
    canvas.Brush().SetColor(brush);
    canvas.FillRect(ClientRect());
  }
  ADC->RestoreDC(saved);
}

void TCustomEdit::PaintWindow(HDC ADC) {
  // What the answerer did to the context (its colours, its clip) lasts for this painting only.
  const int saved = ADC->SaveDC();
  try {
    PaintText(ADC);
  } catch (...) {
    ADC->RestoreDC(saved);
    throw;
  }
  ADC->RestoreDC(saved);
}

void TCustomEdit::PaintText(HDC ADC) {
  (void)CtlColors(ADC);
  const TColor textColor = ADC->TextColor();
  TCanvas canvas;
  BindCanvas(canvas, ADC);
  canvas.Font().Assign(&Font());
  canvas.Font().SetColor(Enabled() ? textColor : DisabledEditText());
  canvas.Brush().SetStyle(bsClear);
  // A password's characters are hidden; another text is painted as it is, not copied each time.
  const String hidden = fPasswordChar != 0 ? DisplayText() : String();
  const StringView whole = fPasswordChar != 0 ? StringView(hidden) : StringView(fText);
  const int first = std::min(fFirstShown, static_cast<int>(whole.size()));
  const StringView text = ShownPart(whole.substr(static_cast<std::size_t>(first)), ClientWidth());
  int x = 1 + fLeftMargin;
  // A text too long to show whole starts at the left edge, whatever its alignment.
  if (fAlignment != taLeftJustify && first == 0 && text.size() == whole.size()) {
    const int room = TextAreaWidth() - canvas.TextWidth(text);
    if (room > 0) x += fAlignment == taRightJustify ? room : room / 2;
  }
  const int height = canvas.TextHeight(u"Wg");
  const int top = EditTextTop(*this, height);
  canvas.TextOut(x, top, text);
  if (!Focused()) return;
  // Focused: the selection in the highlight colours and the caret where typing goes (beyond the
  // part shown: beyond the right edge), each from the first character shown on.
  const auto shown = [&](int APosition) {
    return static_cast<std::size_t>(std::clamp(APosition - first, 0, static_cast<int>(text.size())));
  };
  const auto width = [&](int APosition) { return canvas.TextWidth(text.substr(0, shown(APosition))); };
  if (fSelLength > 0 && fSelStart + fSelLength > first) {
    const int left = x + width(fSelStart);
    const int right = x + width(fSelStart + fSelLength);
    canvas.Brush().SetStyle(bsSolid);
    canvas.Brush().SetColor(clHighlight);
    canvas.FillRect(Rect(left, top, right, top + height));
    canvas.Font().SetColor(clHighlightText);
    canvas.Brush().SetStyle(bsClear);
    const std::size_t from = shown(fSelStart);
    if (from < text.size()) canvas.TextOut(left, top, text.substr(from, shown(fSelStart + fSelLength) - from));
  }
  if (fCaret >= first && CaretBlinkShown(Handle()))
    FillEdge(canvas, Rect(x + width(fCaret), top, x + width(fCaret) + 1, top + height), clWindowText);
}

// TCustomMemo

const TClassInfo& TCustomMemo::StaticClassInfo() {
  static const TClassInfo info(u"TCustomMemo", &TCustomEdit::StaticClassInfo());
  return info;
}

const TClassInfo& TMemo::StaticClassInfo() {
  static const TClassInfo info(u"TMemo", &TCustomMemo::StaticClassInfo());
  return info;
}

TCustomMemo::TCustomMemo(TComponent* AOwner) : TCustomEdit(AOwner) {
  AutoSelect = false;
  SetBounds(0, 0, 185, 89);
}

std::vector<String> TCustomMemo::Lines() const {
  std::vector<String> lines;
  if (fText.empty()) return lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = fText.find(u"\r\n", start);
    if (end == String::npos) {
      if (start < fText.size()) lines.push_back(fText.substr(start));
      return lines;
    }
    lines.push_back(fText.substr(start, end - start));
    start = end + 2;
  }
}

void TCustomMemo::SetLines(const std::vector<String>& ALines) {
  String text;
  for (const String& line : ALines) text += line + u"\r\n";
  SetText(text);
}

void TCustomMemo::AddLine(const String& ALine) {
  std::vector<String> lines = Lines();
  lines.push_back(ALine);
  SetLines(lines);
}

namespace {
// Where the line holding APosition starts in AText (lines end with CR LF), and its index.
int LineOf(StringView AText, int APosition, int& ALineStart) {
  int line = 0;
  ALineStart = 0;
  for (std::size_t at = AText.find(u"\r\n"); at != StringView::npos && static_cast<int>(at) + 2 <= APosition;
       at = AText.find(u"\r\n", at + 2)) {
    ++line;
    ALineStart = static_cast<int>(at) + 2;
  }
  return line;
}
}  // namespace

// Each line on a row of its own, from the top line shown and from the first character shown; the
// selection on each of its lines and the caret where it is.
void TCustomMemo::PaintText(HDC ADC) {
  (void)CtlColors(ADC);
  const TColor textColor = ADC->TextColor();
  TCanvas canvas;
  BindCanvas(canvas, ADC);
  canvas.Font().Assign(&Font());
  canvas.Font().SetColor(Enabled() ? textColor : DisabledEditText());
  canvas.Brush().SetStyle(bsClear);
  const int height = canvas.TextHeight(u"Wg");
  const std::vector<String> lines = Lines();
  const int x = 1 + LeftMargin();
  const bool focused = Focused();
  const bool caretShown = focused && CaretBlinkShown(Handle());
  const int selEnd = fSelStart + fSelLength;
  int lineStart = 0;
  for (int i = 0; i < fTopLine && i < static_cast<int>(lines.size()); ++i)
    lineStart += static_cast<int>(lines[static_cast<std::size_t>(i)].size()) + 2;  // CR LF
  // The row after the last line is where a caret after the last line break stands.
  for (int row = fTopLine, y = 1; row <= static_cast<int>(lines.size()) && y < ClientHeight(); ++row, y += height) {
    const StringView whole = row < static_cast<int>(lines.size()) ? StringView(lines[static_cast<std::size_t>(row)]) : StringView();
    const int first = std::min(fFirstShown, static_cast<int>(whole.size()));
    // Lines below the window and characters beyond its right edge are not laid out.
    const StringView line = ShownPart(whole.substr(static_cast<std::size_t>(first)), ClientWidth());
    canvas.Font().SetColor(Enabled() ? textColor : DisabledEditText());
    canvas.TextOut(x, y, line);
    const int lineEnd = lineStart + static_cast<int>(whole.size());
    const auto shown = [&](int APosition) {
      return static_cast<std::size_t>(std::clamp(APosition - lineStart - first, 0, static_cast<int>(line.size())));
    };
    const auto at = [&](int APosition) { return x + canvas.TextWidth(line.substr(0, shown(APosition))); };
    if (focused && fSelLength > 0 && fSelStart < lineEnd && selEnd > lineStart + first) {
      const std::size_t from = shown(fSelStart);
      const std::size_t to = shown(selEnd);
      canvas.Brush().SetStyle(bsSolid);
      canvas.Brush().SetColor(clHighlight);
      canvas.FillRect(Rect(at(fSelStart), y, at(selEnd), y + height));
      canvas.Font().SetColor(clHighlightText);
      canvas.Brush().SetStyle(bsClear);
      if (from < to) canvas.TextOut(at(fSelStart), y, line.substr(from, to - from));
    }
    if (caretShown && fCaret >= lineStart + first && fCaret <= lineEnd)
      FillEdge(canvas, Rect(at(fCaret), y, at(fCaret) + 1, y + height), clWindowText);
    lineStart = lineEnd + 2;  // CR LF
  }
}

int TCustomMemo::PositionAt(int X, int Y) {
  TCanvas canvas;
  canvas.Font().Assign(&Font());
  const int height = std::max(canvas.TextHeight(u"Wg"), 1);
  const std::vector<String> lines = Lines();
  // Above the top row is the line before it; below the last line is the end of the text.
  const int row = Y < 1 ? std::max(fTopLine - 1, 0) : fTopLine + (Y - 1) / height;
  if (row >= static_cast<int>(lines.size())) return static_cast<int>(fText.size());
  int start = 0;
  for (int i = 0; i < row; ++i) start += static_cast<int>(lines[static_cast<std::size_t>(i)].size()) + 2;  // CR LF
  const StringView whole = lines[static_cast<std::size_t>(row)];
  const int first = std::min(fFirstShown, static_cast<int>(whole.size()));
  if (X < 1 + LeftMargin() && first > 0) return start + PreviousPlace(whole, first);
  return start + first +
         NearestPosition(canvas, ShownPart(whole.substr(static_cast<std::size_t>(first)), ClientWidth()), X - 1 - LeftMargin());
}

void TCustomMemo::ScrollCaretIntoView() {
  TCanvas canvas;
  canvas.Font().Assign(&Font());
  const int height = std::max(canvas.TextHeight(u"Wg"), 1);
  int lineStart = 0;
  const int line = LineOf(fText, fCaret, lineStart);
  const std::size_t lineEnd = std::min(fText.find(u"\r\n", static_cast<std::size_t>(lineStart)), fText.size());
  const StringView text = StringView(fText).substr(static_cast<std::size_t>(lineStart), lineEnd - static_cast<std::size_t>(lineStart));
  // The rows that show whole.
  const int rows = std::max(ClientHeight() / height, 1);
  int top = fTopLine;
  if (line < top) top = line;
  if (line >= top + rows) top = line - rows + 1;
  // Rows left empty below the last line (the memo grew, or lost lines) fill from above.
  int lastStart = 0;
  top = std::min(top, std::max(0, LineOf(fText, static_cast<int>(fText.size()), lastStart) - rows + 1));
  const int first = FollowCaret(canvas, text, fFirstShown, fCaret - lineStart, TextAreaWidth());
  if (top == fTopLine && first == fFirstShown) return;
  fTopLine = top;
  fFirstShown = first;
  Invalidate();
}

void TCustomMemo::RestartView() {
  fTopLine = 0;
  TCustomEdit::RestartView();
}

int TCustomMemo::DragBeyondEdge(int X, int Y) const {
  if (Y < 1) return -1;
  if (Y >= ClientHeight()) return 1;
  return TCustomEdit::DragBeyondEdge(X, Y);
}

void TCustomMemo::Dispatch(TMessage& AMessage) {
  if (AMessage.Msg == WM_GETDLGCODE) {
    // Enter is asked for on its own (CM_WANTSPECIALKEY): DLGC_WANTALLKEYS would keep Esc from
    // the dialog's cancel button too.
    AMessage.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_HASSETSEL;
    if (WantTabs) AMessage.Result |= DLGC_WANTTAB;
    return;
  }
  if (AMessage.Msg == CM_WANTSPECIALKEY && AMessage.WParam == VK_RETURN && WantReturns) {
    AMessage.Result = 1;
    return;
  }
  TCustomEdit::Dispatch(AMessage);
}

void TCustomMemo::KeyPress(char16_t& AKey) {
  if (AKey == u'\r') {
    if (WantReturns && !ReadOnly()) ReplaceSel(u"\r\n", true);
    AKey = 0;
    return;
  }
  if (AKey == u'\t') {
    if (WantTabs && !ReadOnly()) ReplaceSel(u"\t", true);
    AKey = 0;
    return;
  }
  TCustomEdit::KeyPress(AKey);
}

// TCustomListBox

const TClassInfo& TCustomListBox::StaticClassInfo() {
  // Items before ItemIndex: a stream read back has the rows before the row it chooses.
  static const TClassInfo info(
      u"TCustomListBox", &TWinControl::StaticClassInfo(),
      {PublishedStrings(u"Items", &TCustomListBox::ItemsStrings, &TCustomListBox::SetItemsStrings),
       Published(u"ItemIndex", &TCustomListBox::ItemIndex, &TCustomListBox::SetItemIndex)});
  return info;
}

const TClassInfo& TListBox::StaticClassInfo() {
  static const TClassInfo info(u"TListBox", &TCustomListBox::StaticClassInfo());
  return info;
}

TCustomListBox::TCustomListBox(TComponent* AOwner) : TWinControl(AOwner) {
  SetTabStop(true);
  SetColor(clWindow);
  SetBounds(0, 0, 121, 97);
}

void TCustomListBox::CheckIndex(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) throw EListError(Format(SListIndexError, {AIndex}));
}

void TCustomListBox::AddItem(const String& AItem) {
  fItems.push_back(AItem);
  fSelected.push_back(false);
  Invalidate();
}

namespace {

// The published Items of the list and combo boxes: a copy of the rows, refreshed on every read.
TStrings* ItemsView(std::unique_ptr<TPublishedStringList>& AView, const std::vector<String>& AItems) {
  if (!AView) AView = std::make_unique<TPublishedStringList>();
  AView->Clear();
  for (const String& item : AItems) AView->Add(item);
  return AView.get();
}

std::vector<String> LinesOf(const TStrings& AStrings) {
  std::vector<String> lines;
  for (int i = 0; i < AStrings.Count(); ++i) lines.push_back(AStrings[i]);
  return lines;
}

}  // namespace

TStrings* TCustomListBox::ItemsStrings() const { return ItemsView(fItemsView, fItems); }

void TCustomListBox::SetItemsStrings(TStrings* AValue) {
  if (AValue == nullptr) return;
  std::vector<String> items = LinesOf(*AValue);
  Clear();
  fItems = std::move(items);
  fSelected.assign(fItems.size(), false);
  Invalidate();
}

void TCustomListBox::Clear() {
  fItems.clear();
  fSelected.clear();
  fRowHeights.clear();
  fItemIndex = -1;
  fTopIndex = 0;
  Invalidate();
}

void TCustomListBox::SetItemIndex(int AValue) {
  // The rows may have been changed through Items meanwhile.
  fSelected.resize(fItems.size(), false);
  if (AValue < -1 || AValue >= Count()) AValue = -1;
  if (!fMultiSelect) {
    std::fill(fSelected.begin(), fSelected.end(), false);
    if (AValue >= 0) fSelected[static_cast<std::size_t>(AValue)] = true;
  }
  if (fItemIndex == AValue) return;
  fItemIndex = AValue;
  if (AValue >= 0) MakeVisible(AValue);
  Invalidate();
  OnChange(this);
}

void TCustomListBox::SetMultiSelect(bool AValue) {
  fMultiSelect = AValue;
  fSelected.assign(fItems.size(), false);
  if (!AValue && fItemIndex >= 0) fSelected[static_cast<std::size_t>(fItemIndex)] = true;
}

bool TCustomListBox::Selected(int AIndex) const {
  CheckIndex(AIndex);
  return static_cast<std::size_t>(AIndex) < fSelected.size() && fSelected[static_cast<std::size_t>(AIndex)];
}

void TCustomListBox::SetSelected(int AIndex, bool AValue) {
  CheckIndex(AIndex);
  fSelected.resize(fItems.size(), false);
  if (!fMultiSelect) {
    // A single-select list: selecting a row makes it the item; deselecting it leaves none.
    if (AValue)
      SetItemIndex(AIndex);
    else if (fItemIndex == AIndex)
      SetItemIndex(-1);
    return;
  }
  fSelected[static_cast<std::size_t>(AIndex)] = AValue;
  Invalidate();
}

int TCustomListBox::SelCount() const {
  if (!fMultiSelect) return -1;
  return static_cast<int>(std::count(fSelected.begin(), fSelected.end(), true));
}

void TCustomListBox::SelectAll() {
  if (!fMultiSelect) return;
  fSelected.assign(fItems.size(), true);
  Invalidate();
}

void TCustomListBox::ClearSelection() {
  fSelected.assign(fItems.size(), false);
  if (!fMultiSelect) SetItemIndex(-1);
  Invalidate();
}

void TCustomListBox::SetTopIndex(int AValue) {
  fTopIndex = std::clamp(AValue, 0, std::max(0, Count() - VisibleRows()));
  Invalidate();
}

void TCustomListBox::MakeVisible(int AIndex) {
  if (AIndex < fTopIndex)
    SetTopIndex(AIndex);
  else if (AIndex >= fTopIndex + VisibleRows())
    SetTopIndex(AIndex - VisibleRows() + 1);
}

int TCustomListBox::RowHeight(int AIndex) const {
  if (fStyle == lbOwnerDrawVariable && AIndex >= 0 && static_cast<std::size_t>(AIndex) < fRowHeights.size() &&
      fRowHeights[static_cast<std::size_t>(AIndex)] > 0)
    return fRowHeights[static_cast<std::size_t>(AIndex)];
  return fItemHeight;
}

int TCustomListBox::VisibleRows() const {
  if (fStyle != lbOwnerDrawVariable) return std::max(1, ClientHeight() / fItemHeight);
  // The rows from the top row on that fit whole.
  int rows = 0;
  int bottom = 0;
  for (int i = fTopIndex; i < Count(); ++i) {
    bottom += RowHeight(i);
    if (bottom > ClientHeight()) break;
    ++rows;
  }
  return std::max(1, rows);
}

TRect TCustomListBox::ItemRect(int AIndex) const {
  if (fStyle != lbOwnerDrawVariable) {
    const int top = (AIndex - fTopIndex) * fItemHeight;
    return Rect(0, top, ClientWidth(), top + fItemHeight);
  }
  int top = 0;
  if (AIndex >= fTopIndex)
    for (int i = fTopIndex; i < AIndex; ++i) top += RowHeight(i);
  else
    for (int i = AIndex; i < fTopIndex; ++i) top -= RowHeight(i);
  return Rect(0, top, ClientWidth(), top + RowHeight(AIndex));
}

int TCustomListBox::ItemAtPos(TPoint APos) const {
  if (APos.X < 0 || APos.X >= ClientWidth() || APos.Y < 0) return -1;
  if (fStyle != lbOwnerDrawVariable) {
    const int index = fTopIndex + APos.Y / fItemHeight;
    return index < Count() ? index : -1;
  }
  int bottom = 0;
  for (int i = fTopIndex; i < Count(); ++i) {
    bottom += RowHeight(i);
    if (APos.Y < bottom) return i;
  }
  return -1;
}

TRect TCustomListBox::NonClientEdges() const { return WithClientEdge(TWinControl::NonClientEdges()); }

void TCustomListBox::Dispatch(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case WM_NCPAINT:
      TWinControl::Dispatch(AMessage);
      PaintClientEdge(*this, TWinControl::NonClientEdges(), AMessage);
      return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      TWinControl::Dispatch(AMessage);
      Invalidate();
      return;
    case WM_DPICHANGED_BEFOREPARENT:
      fScalingTop = fTopIndex;
      fScalingItemShown = fItemIndex >= fTopIndex && fItemIndex < fTopIndex + VisibleRows();
      return;
    case WM_DPICHANGED_AFTERPARENT:
      // As a list opened at the density and scrolled to the same top row: as many rows as fit
      // filled, the current item in view when it was.
      if (fScalingTop >= 0) {
        SetTopIndex(fScalingTop);
        if (fScalingItemShown) MakeVisible(fItemIndex);
      }
      fScalingTop = -1;
      return;
    case LB_GETCOUNT: AMessage.Result = Count(); return;
    case LB_GETCURSEL: AMessage.Result = fItemIndex; return;
    case LB_SETCURSEL:
      SetItemIndex(static_cast<int>(AMessage.WParam));
      AMessage.Result = fItemIndex;
      return;
    case LB_SELECTSTRING: {
      AMessage.Result = static_cast<LRESULT>(LB_ERR);
      const auto* text = reinterpret_cast<const char16_t*>(AMessage.LParam);
      if (text == nullptr || fItems.empty()) return;
      const StringView prefix(text);
      const int count = Count();
      int after = static_cast<int>(AMessage.WParam);
      if (after < 0 || after >= count || (AMessage.WParam & 0xFFFF) == 0xFFFF) after = -1;
      for (int step = 1; step <= count; ++step) {
        const int index = (after + step) % count;
        const String& item = fItems[static_cast<std::size_t>(index)];
        if (item.size() >= prefix.size() && AnsiSameText(StringView(item).substr(0, prefix.size()), prefix)) {
          SetItemIndex(index);
          AMessage.Result = index;
          return;
        }
      }
      return;
    }
    case LB_SETITEMHEIGHT: {
      // A row of its own height only in a list of rows of differing height; else the list's.
      const int height = static_cast<int>(AMessage.LParam & 0xFFFF);
      const int index = static_cast<int>(AMessage.WParam);
      if (height <= 0 || height > 255) {
        AMessage.Result = static_cast<LRESULT>(LB_ERR);
        return;
      }
      if (fStyle == lbOwnerDrawVariable) {
        if (index < 0 || index >= Count()) {
          AMessage.Result = static_cast<LRESULT>(LB_ERR);
          return;
        }
        fRowHeights.resize(fItems.size(), 0);
        fRowHeights[static_cast<std::size_t>(index)] = height;
      } else {
        fItemHeight = height;
      }
      AMessage.Result = 0;
      Invalidate();
      return;
    }
    case LB_GETITEMHEIGHT: AMessage.Result = RowHeight(static_cast<int>(AMessage.WParam)); return;
    case LB_GETTOPINDEX: AMessage.Result = fTopIndex; return;
    case LB_SETTOPINDEX: SetTopIndex(static_cast<int>(AMessage.WParam)); return;
    case WM_VSCROLL: {
      // The bar's requests as the platform's list answers them: the thumb's position (dragged
      // or let go) is the top row, a line is a row, a page the rows shown. Through LB_SETTOPINDEX,
      // so a list that keeps its bar's position in step sees each move.
      const int code = static_cast<int>(AMessage.WParam & 0xFFFF);
      int top = fTopIndex;
      switch (code) {
        case SB_LINEUP: --top; break;
        case SB_LINEDOWN: ++top; break;
        case SB_PAGEUP: top -= VisibleRows(); break;
        case SB_PAGEDOWN: top += VisibleRows(); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: top = static_cast<int>((AMessage.WParam >> 16) & 0xFFFF); break;
        case SB_TOP: top = 0; break;
        case SB_BOTTOM: top = Count(); break;
        default: return;
      }
      Perform(LB_SETTOPINDEX, static_cast<WPARAM>(std::clamp(top, 0, std::max(0, Count() - VisibleRows()))), 0);
      return;
    }
    case LB_GETSELCOUNT: AMessage.Result = SelCount(); return;
    case LB_GETSEL: {
      const int index = static_cast<int>(AMessage.WParam);
      AMessage.Result = index >= 0 && index < Count() ? (Selected(index) ? 1 : 0) : -1;
      return;
    }
    case WM_GETDLGCODE: AMessage.Result = DLGC_WANTARROWS | DLGC_WANTCHARS; return;
    default: TWinControl::Dispatch(AMessage);
  }
}

void TCustomListBox::KeyDown(std::uint16_t& AKey, TShiftState AShift) {
  TWinControl::KeyDown(AKey, AShift);
  int index = fItemIndex;
  switch (AKey) {
    case VK_UP: index = std::max(0, index - 1); break;
    case VK_DOWN: index = std::min(Count() - 1, index + 1); break;
    case VK_HOME: index = 0; break;
    case VK_END: index = Count() - 1; break;
    case VK_PRIOR: index = std::max(0, index - VisibleRows()); break;
    case VK_NEXT: index = std::min(Count() - 1, index + VisibleRows()); break;
    default: return;
  }
  if (Count() == 0) return;
  SetItemIndex(index);
  AKey = 0;
}

void TCustomListBox::MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) {
  if (AButton == mbLeft) {
    const int index = ItemAtPos(Point(X, Y));
    if (index >= 0) {
      if (fMultiSelect && AShift.Contains(ssCtrl)) {
        SetSelected(index, !Selected(index));
        fItemIndex = index;
      } else {
        if (fMultiSelect) fSelected.assign(fItems.size(), false);
        if (fMultiSelect) fSelected[static_cast<std::size_t>(index)] = true;
        SetItemIndex(index);
      }
    }
    if (CanFocus() && !Focused()) SetFocus();
  }
  TWinControl::MouseDown(AButton, AShift, X, Y);
}

void TCustomListBox::DestroyWnd() {
  if (fMultiSelect && ControlState().Contains(csRecreating)) fSelected.assign(fItems.size(), false);
  TWinControl::DestroyWnd();
}

void TCustomListBox::DrawItem(HDC ADC, int AIndex, const TRect& ARect, TOwnerDrawState AState) {
  if (fStyle != lbStandard && OnDrawItem) {
    OnDrawItem(this, AIndex, ARect, AState);
    return;
  }
  TCanvas canvas;
  BindCanvas(canvas, ADC);
  canvas.Brush().SetColor(AState.Contains(odSelected) ? clHighlight : Color());
  canvas.FillRect(ARect);
  canvas.Font().Assign(&Font());
  if (AState.Contains(odSelected)) canvas.Font().SetColor(clHighlightText);
  canvas.Brush().SetStyle(bsClear);
  // Centred in its row: a row scaled with the face keeps the text's margin above and below it
  // alike at every density, the accents clear of the highlight's edge.
  const String& text = fItems[static_cast<std::size_t>(AIndex)];
  canvas.TextOut(ARect.Left + 2, ARect.Top + (ARect.Height() - canvas.TextHeight(u"Wy")) / 2, text);
  if (AState.Contains(odFocused)) canvas.DrawFocusRect(ARect);
}

void TCustomListBox::PaintWindow(HDC ADC) {
  TCanvas canvas;
  BindCanvas(canvas, ADC);
  canvas.Brush().SetColor(Color());
  canvas.FillRect(ClientRect());
  const int last = std::min(Count(), fTopIndex + VisibleRows() + 1);
  for (int i = fTopIndex; i < last; ++i) {
    TOwnerDrawState state;
    if (Selected(i)) state.Include(odSelected);
    if (i == fItemIndex && Focused()) state.Include(odFocused);
    if (!Enabled()) state.Include(odDisabled);
    DrawItem(ADC, i, ItemRect(i), state);
  }
}

// TCustomComboBox

const TClassInfo& TCustomComboBox::StaticClassInfo() {
  static const TClassInfo info(
      u"TCustomComboBox", &TWinControl::StaticClassInfo(),
      {PublishedStrings(u"Items", &TCustomComboBox::ItemsStrings, &TCustomComboBox::SetItemsStrings),
       Published(u"ItemIndex", &TCustomComboBox::ItemIndex, &TCustomComboBox::SetItemIndex),
       Published<TCustomComboBox, String, const String&>(u"Text", &TCustomComboBox::Text,
                                                           &TCustomComboBox::SetText)});
  return info;
}

const TClassInfo& TComboBox::StaticClassInfo() {
  static const TClassInfo info(u"TComboBox", &TCustomComboBox::StaticClassInfo());
  return info;
}

TCustomComboBox::TCustomComboBox(TComponent* AOwner) : TWinControl(AOwner) {
  SetTabStop(true);
  SetColor(clWindow);
  SetBounds(0, 0, 145, 21);
}

void TCustomComboBox::SelectItem(int AIndex) {
  if (AIndex < -1 || AIndex >= static_cast<int>(fItems.size())) AIndex = -1;
  fItemIndex = AIndex;
  // The chosen item's text replaces the edit part's: nothing to undo.
  fCanUndo = false;
  fText = AIndex >= 0 ? fItems[static_cast<std::size_t>(AIndex)] : (HasEditPart() ? fText : String());
  SetSel(0, HasEditPart() ? -1 : 0);
  Invalidate();
  if (fList && fDroppedDown) fList->Fill();
}

TStrings* TCustomComboBox::ItemsStrings() const { return ItemsView(fItemsView, fItems); }

void TCustomComboBox::SetItemsStrings(TStrings* AValue) {
  if (AValue == nullptr) return;
  fItems = LinesOf(*AValue);
  if (fItemIndex >= static_cast<int>(fItems.size())) fItemIndex = -1;
  Invalidate();
}

LRESULT TCustomComboBox::ItemData(int AIndex) const {
  if (AIndex < 0 || AIndex >= static_cast<int>(fItems.size())) return static_cast<LRESULT>(CB_ERR);
  return static_cast<std::size_t>(AIndex) < fItemData.size() ? fItemData[static_cast<std::size_t>(AIndex)] : 0;
}

void TCustomComboBox::SetItemIndex(int AValue) {
  if (fItemIndex == AValue) return;
  SelectItem(AValue);
}

void TCustomComboBox::Notify(std::uint32_t ACode) {
  Perform(CN_COMMAND, static_cast<WPARAM>(ACode) << 16, static_cast<LPARAM>(fHandle));
}

void TCustomComboBox::UserSelected() {
  Notify(CBN_SELCHANGE);
  Click();
  Change();
  OnSelect(this);
}

void TCustomComboBox::ReplaceEditSel(const String& AText, bool ATyped) {
  String text = AText;
  const auto lineEnd = text.find_first_of(u"\r\n");
  if (lineEnd != String::npos) text.resize(lineEnd);
  if (text.empty() && fSelLength == 0) return;
  // A character typed where the run before it ended joins that run's step of undo.
  const bool goesOn = ATyped && fTypingRun && fCanUndo && fSelLength == 0;
  if (!goesOn) {
    fUndoText = fText;
    fUndoSelStart = fSelStart;
    fUndoSelLength = fSelLength;
    fCanUndo = true;
  }
  fText.replace(static_cast<std::size_t>(fSelStart), static_cast<std::size_t>(fSelLength), text);
  fSelStart += static_cast<int>(text.size());
  fSelLength = 0;
  fCaret = fSelStart;
  fTypingRun = ATyped;
  ScrollEditCaret();
  // Typed text names an item only when it is one.
  auto it = std::find(fItems.begin(), fItems.end(), fText);
  fItemIndex = it == fItems.end() ? -1 : static_cast<int>(it - fItems.begin());
  Invalidate();
  Change();
}

void TCustomComboBox::EditUndo() {
  if (!fCanUndo || fEditReadOnly || !HasEditPart()) return;
  // Undo of an undo redoes, as the edit's does.
  std::swap(fText, fUndoText);
  const int selStart = fSelStart;
  const int selLength = fSelLength;
  SetSel(fUndoSelStart, fUndoSelStart + fUndoSelLength);
  fUndoSelStart = selStart;
  fUndoSelLength = selLength;
  auto it = std::find(fItems.begin(), fItems.end(), fText);
  fItemIndex = it == fItems.end() ? -1 : static_cast<int>(it - fItems.begin());
  Invalidate();
  Change();
}

void TCustomComboBox::SetStyle(TComboBoxStyle AValue) {
  fStyle = AValue;
  // A list without an edit part shows only what it offers.
  if (!HasEditPart()) SelectItem(fItemIndex);
}

void TCustomComboBox::SetSel(int AStart, int AEnd) {
  if (!HasEditPart()) {
    fSelStart = fSelLength = 0;
    return;
  }
  const int length = static_cast<int>(fText.size());
  if (AEnd < 0) AEnd = length;
  AStart = std::clamp(AStart, 0, length);
  AEnd = std::clamp(AEnd, 0, length);
  KeepPairsWhole(fText, AStart, AEnd);
  fAnchor = AStart;
  fCaret = AEnd;
  fSelStart = std::min(AStart, AEnd);
  fSelLength = std::abs(AEnd - AStart);
  fTypingRun = false;
  ScrollEditCaret();
}

int TCustomComboBox::EditAreaWidth() {
  return ClientWidth() - GetSystemMetricsForDpi(SM_CXVSCROLL, HandleAllocated() ? GetDpiForWindow(Handle()) : 96) - 4;
}

void TCustomComboBox::ScrollEditCaret() {
  if (!HasEditPart()) {
    fFirstShown = 0;
    return;
  }
  TCanvas canvas;
  canvas.Font().Assign(&Font());
  const int first = FollowCaret(canvas, fText, fFirstShown, fCaret, EditAreaWidth());
  if (first == fFirstShown) return;
  fFirstShown = first;
  Invalidate();
}

void TCustomComboBox::MoveEditCaret(int APosition, bool AExtend) {
  APosition = std::clamp(APosition, 0, static_cast<int>(fText.size()));
  SetSel(AExtend ? fAnchor : APosition, APosition);
  Invalidate();
}

void TCustomComboBox::SetDroppedDown(bool AValue) {
  // The simple style shows its list always; it never drops.
  if (fStyle == csSimple) AValue = false;
  if (fDroppedDown == AValue) return;
  fDroppedDown = AValue;
  if (AValue) {
    fItemIndexOnDrop = fItemIndex;
    DropDown();
    Notify(CBN_DROPDOWN);
    if (fList) {
      // Below the box, else above it where the work area has no room below, as many rows as the
      // room holds (the rest scroll).
      const TPoint top = ClientToScreen(Point(-NonClientEdges().Left, -NonClientEdges().Top));
      const int rows = std::max(1, std::min(DropDownCount, static_cast<int>(fItems.size())));
      const TRect anchor = Bounds(top.X, top.Y, Width(), Height());
      const TRect room = DropDownPlace(anchor, TSize{static_cast<int>(Perform(CB_GETDROPPEDWIDTH)), rows * ItemHeight + 2});
      fDroppedRows = std::clamp((room.Height() - 2) / std::max(ItemHeight, 1), 1, rows);
      const int height = fDroppedRows * ItemHeight + 2;
      fList->Fill();
      fList->SetBounds(room.Left, room.Top < anchor.Top ? anchor.Top - height : room.Top, room.Width(), height);
      fList->SetVisible(true);
    }
  } else {
    if (fList) fList->SetVisible(false);
    Notify(CBN_CLOSEUP);
    OnCloseUp(this);
  }
  Invalidate();
}

TCustomComboBox::~TCustomComboBox() = default;

void TCustomComboBox::ChangeScale(int M, int D) {
  TWinControl::ChangeScale(M, D);
  // The rows follow the face, as the platform measures them by it.
  if (M != D && D > 0) ItemHeight = std::max(1, static_cast<int>(std::lround(static_cast<double>(ItemHeight) * M / D)));
}

void TCustomComboBox::CreateWnd() {
  TWinControl::CreateWnd();
  if (!fList) fList = std::make_unique<TComboBoxList>(this);
  if (fList->HandleAllocated()) return;
  fList->HandleNeeded();
  Perform(WM_PARENTNOTIFY, WM_CREATE, static_cast<LPARAM>(fList->Handle()));
}

// TComboBoxList

const TClassInfo& TComboBoxList::StaticClassInfo() {
  static const TClassInfo info(u"TComboBoxList", &TCustomListBox::StaticClassInfo());
  return info;
}

TComboBoxList::TComboBoxList(TCustomComboBox* ABox) : TCustomListBox(nullptr), fBox(ABox) {
  SetVisible(false);
  SetTabStop(false);
}

void TComboBoxList::CreateParams(TCreateParams& AParams) {
  TCustomListBox::CreateParams(AParams);
  AParams.Style = WS_POPUP | WS_BORDER;
  if (IsScrollBarVisible(fHandle, SB_VERT)) AParams.Style |= WS_VSCROLL;
}

TRect TComboBoxList::NonClientEdges() const { return TRect{1, 1, 1, 1}; }

TPoint TComboBoxList::ClientOrigin() const {
  const TRect edges = NonClientEdges();
  return Point(Left() + edges.Left, Top() + edges.Top);
}

void TComboBoxList::Fill() {
  Items() = fBox->fItems;
  // The list is a popup of no form: it shows the box's face, at the box's density.
  Font().Assign(&fBox->Font());
  SetItemHeight(fBox->ItemHeight);
  SetItemIndex(fBox->fItemIndex);
  UpdateScrollBar();
  if (ItemIndex() >= 0) MakeVisible(ItemIndex());
}

void TComboBoxList::UpdateScrollBar() {
  const bool scrolls = Count() > fBox->fDroppedRows;
  ShowScrollBar(Handle(), SB_VERT, scrolls);
  if (!scrolls) return;
  TScrollInfo info;
  info.fMask = SIF_ALL;
  info.nMin = 0;
  info.nMax = Count() - 1;
  info.nPage = static_cast<std::uint32_t>(fBox->fDroppedRows);
  info.nPos = TopIndex();
  SetScrollInfo(Handle(), SB_VERT, info, true);
}

void TComboBoxList::Dispatch(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case WM_NCPAINT: {
      TWinControl::Dispatch(AMessage);
      if (AMessage.WParam <= 1) return;
      TCanvas canvas;
      BindCanvas(canvas, reinterpret_cast<HDC>(AMessage.WParam));
      canvas.Brush().SetColor(clWindowFrame);
      canvas.FrameRect(Rect(0, 0, Width(), Height()));
      return;
    }
    case LB_GETITEMDATA: AMessage.Result = fBox->ItemData(static_cast<int>(static_cast<std::int32_t>(AMessage.WParam))); return;
    case LB_GETITEMHEIGHT: AMessage.Result = ItemHeight(); return;
    case LB_SETTOPINDEX:
      TCustomListBox::Dispatch(AMessage);
      if (IsScrollBarVisible(Handle(), SB_VERT)) {
        TScrollInfo info;
        info.fMask = SIF_POS;
        info.nPos = TopIndex();
        SetScrollInfo(Handle(), SB_VERT, info, true);
      }
      return;
    case WM_MOUSEWHEEL:
      Perform(LB_SETTOPINDEX, static_cast<WPARAM>(std::max(0, TopIndex() + (static_cast<std::int16_t>(AMessage.WParam >> 16) < 0 ? 1 : -1))));
      return;
    default: TCustomListBox::Dispatch(AMessage);
  }
}

void TComboBoxList::MouseDown(TMouseButton AButton, TShiftState, int X, int Y) {
  if (AButton != mbLeft) return;
  const int index = ItemAtPos(Point(X, Y));
  if (index < 0) return;
  fBox->SelectItem(index);
  fBox->UserSelected();
  fBox->SetDroppedDown(false);
}

TRect TCustomComboBox::NonClientEdges() const {
  // The box draws its sunken border itself; under a style hook the hook draws the whole box.
  if (StyleHook() != nullptr) return TWinControl::NonClientEdges();
  return WithClientEdge(TWinControl::NonClientEdges());
}

namespace {
// The drop-down button is as wide as a scroll bar at the box's density, as the platform draws it.
int ComboButtonWidth(TWinControl& ABox) {
  return GetSystemMetricsForDpi(SM_CXVSCROLL, ABox.HandleAllocated() ? GetDpiForWindow(ABox.Handle()) : 96);
}
}  // namespace

void TCustomComboBox::Dispatch(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case WM_DPICHANGED_AFTERPARENT:
      // The edit part as an edit's (see TCustomEdit::RestartView).
      fFirstShown = 0;
      Invalidate();
      ScrollEditCaret();
      return;
    case WM_NCPAINT:
      TWinControl::Dispatch(AMessage);
      if (StyleHook() == nullptr) PaintClientEdge(*this, TWinControl::NonClientEdges(), AMessage);
      return;
    case WM_SETFOCUS:
      TWinControl::Dispatch(AMessage);
      Invalidate();
      return;
    case CB_GETDROPPEDSTATE: AMessage.Result = fDroppedDown ? 1 : 0; return;
    case CB_SHOWDROPDOWN: SetDroppedDown(AMessage.WParam != 0); return;
    case CB_GETCURSEL: AMessage.Result = fItemIndex; return;
    case CB_FINDSTRING: {
      // The first item after the given one (from the start for -1) that begins with the text,
      // without regard to case; the search wraps round.
      const auto* text = reinterpret_cast<const char16_t*>(AMessage.LParam);
      const String prefix = text != nullptr ? String(text) : String();
      const int count = static_cast<int>(fItems.size());
      const int after = static_cast<int>(static_cast<std::int32_t>(AMessage.WParam));
      AMessage.Result = static_cast<LRESULT>(CB_ERR);
      for (int step = 1; step <= count; ++step) {
        const int index = ((after < 0 ? -1 : after) + step) % count;
        const String& item = fItems[static_cast<std::size_t>(index)];
        if (item.size() >= prefix.size() && AnsiSameText(StringView(item).substr(0, prefix.size()), prefix)) {
          AMessage.Result = index;
          return;
        }
      }
      return;
    }
    case CB_RESETCONTENT:
      fItems.clear();
      fItemData.clear();
      SelectItem(-1);
      return;
    case CB_ADDSTRING: {
      const auto* text = reinterpret_cast<const char16_t*>(AMessage.LParam);
      fItems.push_back(text != nullptr ? String(text) : String());
      AMessage.Result = static_cast<LRESULT>(fItems.size()) - 1;
      return;
    }
    case WM_DRAWITEM:
    case CN_DRAWITEM: {
      // One item drawn where the message says: by OnDrawItem for an owner-drawn box, else its
      // text on the selection colours when selected.
      const auto* item = reinterpret_cast<const TDrawItemStruct*>(AMessage.LParam);
      if (item == nullptr || item->hDC == nullptr) return;
      const int index = static_cast<int>(item->itemID);
      TOwnerDrawState state;
      if ((item->itemState & ODS_SELECTED) != 0) state.Include(odSelected);
      if ((item->itemState & ODS_FOCUS) != 0) state.Include(odFocused);
      if ((fStyle == csOwnerDrawFixed || fStyle == csOwnerDrawVariable) && OnDrawItem) {
        OnDrawItem(this, index, item->rcItem, state);
      } else {
        TCanvas canvas;
        BindCanvas(canvas, item->hDC);
        canvas.Font().Assign(&Font());
        const bool selected = state.Contains(odSelected) || state.Contains(odFocused);
        if (selected) {
          canvas.Brush().SetColor(clHighlight);
          canvas.FillRect(item->rcItem);
          canvas.Font().SetColor(clHighlightText);
        }
        canvas.Brush().SetStyle(bsClear);
        if (index >= 0 && index < static_cast<int>(fItems.size()))
          canvas.TextOut(item->rcItem.Left + 2, item->rcItem.Top + (item->rcItem.Height() - canvas.TextHeight(u"Wy")) / 2,
                         fItems[static_cast<std::size_t>(index)]);
      }
      AMessage.Result = 1;
      return;
    }
    case CB_GETITEMDATA: AMessage.Result = ItemData(static_cast<int>(static_cast<std::int32_t>(AMessage.WParam))); return;
    case CB_SETITEMDATA: {
      const int index = static_cast<int>(static_cast<std::int32_t>(AMessage.WParam));
      if (index < 0 || index >= static_cast<int>(fItems.size())) {
        AMessage.Result = static_cast<LRESULT>(CB_ERR);
        return;
      }
      if (fItemData.size() < fItems.size()) fItemData.resize(fItems.size());
      fItemData[static_cast<std::size_t>(index)] = AMessage.LParam;
      AMessage.Result = 0;
      return;
    }
    case WM_CUT:
    case WM_COPY:
      if (!HasEditPart() || fSelLength == 0) return;
      if (AMessage.Msg == WM_CUT && fEditReadOnly) {
        MessageBeep(0);
        return;
      }
      Clipboard().SetAsText(StringView(fText).substr(static_cast<std::size_t>(fSelStart), static_cast<std::size_t>(fSelLength)));
      if (AMessage.Msg == WM_CUT) ReplaceEditSel(String());
      return;
    case WM_PASTE:
      if (!HasEditPart()) return;
      if (fEditReadOnly) {
        MessageBeep(0);
        return;
      }
      if (Clipboard().HasFormat(CF_UNICODETEXT)) ReplaceEditSel(Clipboard().AsText());
      return;
    case WM_CLEAR:
      if (HasEditPart() && !fEditReadOnly) ReplaceEditSel(String());
      return;
    case WM_SIZE:
      TWinControl::Dispatch(AMessage);
      ScrollEditCaret();
      return;
    case WM_UNDO:
    case EM_UNDO:
      AMessage.Result = fCanUndo && !fEditReadOnly ? 1 : 0;
      EditUndo();
      return;
    case EM_CANUNDO: AMessage.Result = fCanUndo ? 1 : 0; return;
    case CB_SETEDITSEL:
      if (!HasEditPart()) {
        AMessage.Result = static_cast<LRESULT>(CB_ERR);
        return;
      }
      SetSel(static_cast<std::int16_t>(AMessage.LParam & 0xFFFF), static_cast<std::int16_t>((AMessage.LParam >> 16) & 0xFFFF));
      Invalidate();
      AMessage.Result = 1;
      return;
    case CM_TEXTCHANGED:
      // A text set by the program is no step to undo.
      fCanUndo = false;
      fTypingRun = false;
      TWinControl::Dispatch(AMessage);
      ScrollEditCaret();
      return;
    case WM_CONTEXTMENU: {
      // The edit part has the edit's menu; the drop-down button and a box without an edit part
      // leave the request to the parent, as the platform's box does.
      bool onButton = false;
      if (AMessage.LParam != -1) {
        const TPoint at = ScreenToClient(Point(LParamX(AMessage.LParam), LParamY(AMessage.LParam)));
        onButton = at.X >= ClientWidth() - ComboButtonWidth(*this);
      }
      if (HasOwnPopupMenu(*this) || !HasEditPart() || onButton || !HandleAllocated()) {
        TWinControl::Dispatch(AMessage);
        return;
      }
      if (CanFocus() && !Focused()) SetFocus();
      TEditMenuState state;
      state.CanUndo = fCanUndo;
      state.ReadOnly = fEditReadOnly;
      state.SelStart = fSelStart;
      state.SelLength = fSelLength;
      state.TextLength = static_cast<int>(fText.size());
      ShowStandardEditMenu(fStandardMenu, this, CB_SETEDITSEL, MakeLParam(0, -1), AMessage.LParam, state);
      AMessage.Result = 1;
      return;
    }
    case CB_SETDROPPEDWIDTH: fDroppedWidthPx = static_cast<int>(AMessage.WParam); AMessage.Result = fDroppedWidthPx; return;
    case CB_GETDROPPEDWIDTH: AMessage.Result = fDroppedWidthPx > 0 ? fDroppedWidthPx : Width(); return;
    case EM_SETREADONLY: fEditReadOnly = AMessage.WParam != 0; AMessage.Result = 1; return;
    case CB_SETCURSEL:
      SetItemIndex(static_cast<int>(AMessage.WParam));
      AMessage.Result = fItemIndex;
      return;
    case WM_GETDLGCODE:
      AMessage.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
      // A dropped list takes Enter and Esc itself.
      if (fDroppedDown) AMessage.Result |= DLGC_WANTALLKEYS;
      return;
    case WM_KILLFOCUS:
      SetDroppedDown(false);
      TWinControl::Dispatch(AMessage);
      Invalidate();
      return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // The drop-down button (the whole box when it has no edit part) drops the list or closes
      // it; the box takes the focus first.
      TWinControl::Dispatch(AMessage);
      if (CanFocus() && !Focused()) SetFocus();
      const TPoint at = Point(LParamX(AMessage.LParam), LParamY(AMessage.LParam));
      const bool onButton = at.X >= ClientWidth() - ComboButtonWidth(*this) && at.X < ClientWidth() && at.Y >= 0 && at.Y < ClientHeight();
      if (onButton || !HasEditPart()) SetDroppedDown(!fDroppedDown);
      return;
    }
    case CM_CANCELMODE: {
      // A press anywhere but on the box or its list closes the list.
      const auto* sender = reinterpret_cast<const TControl*>(AMessage.LParam);
      if (fDroppedDown && sender != this && sender != fList.get()) SetDroppedDown(false);
      return;
    }
    default: TWinControl::Dispatch(AMessage);
  }
}

void TCustomComboBox::KeyDown(std::uint16_t& AKey, TShiftState AShift) {
  TWinControl::KeyDown(AKey, AShift);
  const int count = static_cast<int>(fItems.size());
  switch (AKey) {
    case VK_F4:
      // Alt+F4 is the window's close, not the list's.
      if (AShift.Contains(ssAlt)) return;
      SetDroppedDown(!fDroppedDown);
      break;
    case VK_DOWN:
    case VK_UP:
      if (AShift.Contains(ssAlt)) {
        SetDroppedDown(!fDroppedDown);
        break;
      }
      if (count == 0) break;
      SelectItem(AKey == VK_DOWN ? std::min(count - 1, fItemIndex + 1) : std::max(0, fItemIndex - 1));
      UserSelected();
      break;
    case VK_RETURN:
      if (!fDroppedDown) return;
      SetDroppedDown(false);
      break;
    case VK_ESCAPE:
      if (!fDroppedDown) return;
      SelectItem(fItemIndexOnDrop);
      SetDroppedDown(false);
      break;
    // The edit part's caret keys, as the edit's.
    case VK_LEFT:
    case VK_RIGHT:
    case VK_HOME:
    case VK_END: {
      if (!HasEditPart()) return;
      const bool extend = AShift.Contains(ssShift);
      const bool words = AShift.Contains(ssCtrl);
      int at = AKey == VK_HOME ? 0 : static_cast<int>(fText.size());
      if (AKey == VK_LEFT)
        at = words ? PreviousWordStart(fText, fCaret) : !extend && fSelLength > 0 ? fSelStart : PreviousPlace(fText, fCaret);
      if (AKey == VK_RIGHT)
        at = words ? NextWordStart(fText, fCaret) : !extend && fSelLength > 0 ? fSelStart + fSelLength : NextPlace(fText, fCaret);
      MoveEditCaret(at, extend);
      break;
    }
    case VK_DELETE:
      if (!HasEditPart()) return;
      if (fEditReadOnly) {
        MessageBeep(0);
        break;
      }
      if (fSelLength == 0) SetSel(fCaret, NextPlace(fText, fCaret));
      ReplaceEditSel(String());
      break;
    default: return;
  }
  AKey = 0;
}

void TCustomComboBox::KeyPress(char16_t& AKey) {
  TWinControl::KeyPress(AKey);
  // The edit part's Ctrl+A, C, X, V and Z, as the edit's.
  if (HasEditPart() && (AKey == 1 || AKey == 3 || AKey == 22 || AKey == 24 || AKey == 26)) {
    switch (AKey) {
      case 1:
        SetSel(0, -1);
        Invalidate();
        break;
      case 3: Perform(WM_COPY); break;
      case 22: Perform(WM_PASTE); break;
      case 24: Perform(WM_CUT); break;
      default: EditUndo(); break;
    }
    AKey = 0;
    return;
  }
  if (AKey == VK_BACK && HasEditPart()) {
    if (fEditReadOnly) {
      MessageBeep(0);
    } else {
      if (fSelLength == 0 && fCaret > 0) SetSel(PreviousPlace(fText, fCaret), fCaret);
      ReplaceEditSel(String());
    }
    AKey = 0;
    return;
  }
  if (AKey < u' ') return;
  if (HasEditPart()) {
    if (fEditReadOnly) {
      AKey = 0;
      return;
    }
    ReplaceEditSel(String(1, AKey), true);
  } else {
    // A list without an edit part moves to the next item starting with the letter.
    const int count = static_cast<int>(fItems.size());
    for (int step = 1; step <= count; ++step) {
      const int index = (fItemIndex + step + count) % count;
      const String& item = fItems[static_cast<std::size_t>(index)];
      if (!item.empty() && std::towupper(item[0]) == std::towupper(AKey)) {
        SelectItem(index);
        UserSelected();
        break;
      }
    }
  }
  AKey = 0;
}

void TCustomComboBox::PaintWindow(HDC ADC) {
  TCanvas canvas;
  BindCanvas(canvas, ADC);
  canvas.Brush().SetColor(Color());
  canvas.FillRect(ClientRect());
  // The drop-down button: a raised face with a small arrow.
  const int buttonWidth = ComboButtonWidth(*this);
  const TRect button = Rect(ClientWidth() - buttonWidth, 0, ClientWidth(), ClientHeight());
  canvas.Brush().SetColor(clBtnFace);
  canvas.FillRect(button);
  canvas.Pen().SetColor(clBtnShadow);
  canvas.Brush().SetStyle(bsClear);
  canvas.Rectangle(button);
  const int cx = (button.Left + button.Right) / 2;
  const int cy = (button.Top + button.Bottom) / 2;
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(clBtnText);
  canvas.Pen().SetColor(clBtnText);
  const int arrow = std::max(3, buttonWidth * 3 / 17);
  canvas.Polygon({Point(cx - arrow, cy - 1), Point(cx + arrow, cy - 1), Point(cx, cy + arrow - 1)});
  canvas.Font().Assign(&Font());
  if (!Enabled()) canvas.Font().SetColor(DisabledEditText());
  const TRect textRect = Rect(1, 1, button.Left - 1, ClientHeight() - 1);
  if (Focused() && !HasEditPart()) {
    canvas.Brush().SetColor(clHighlight);
    canvas.FillRect(textRect);
    canvas.Font().SetColor(clHighlightText);
  }
  canvas.Brush().SetStyle(bsClear);
  if (!HasEditPart()) {
    canvas.TextOut(2, 1, fText);
    if (ShowsFocus(*this)) canvas.DrawFocusRect(textRect);
    return;
  }
  // The edit part from its first character shown on, only what can show laid out, never over the
  // button; focused, the selection and the caret where they are.
  const int saved = ADC->SaveDC();
  canvas.ExcludeClipRect(button);
  PaintEditPart(canvas, button.Left - 1);
  ADC->RestoreDC(saved);
}

void TCustomComboBox::PaintEditPart(TCanvas& ACanvas, int ARight) {
  const int first = std::min(fFirstShown, static_cast<int>(fText.size()));
  const StringView text = ShownPart(StringView(fText).substr(static_cast<std::size_t>(first)), ClientWidth());
  ACanvas.TextOut(2, 1, text);
  if (!Focused()) return;
  const auto shown = [&](int APosition) {
    return static_cast<std::size_t>(std::clamp(APosition - first, 0, static_cast<int>(text.size())));
  };
  const auto at = [&](int APosition) { return 2 + ACanvas.TextWidth(text.substr(0, shown(APosition))); };
  const int height = ACanvas.TextHeight(u"Wg");
  if (fSelLength > 0 && fSelStart + fSelLength > first) {
    const std::size_t from = shown(fSelStart);
    const std::size_t to = shown(fSelStart + fSelLength);
    ACanvas.Brush().SetStyle(bsSolid);
    ACanvas.Brush().SetColor(clHighlight);
    ACanvas.FillRect(Rect(at(fSelStart), 1, at(fSelStart + fSelLength), 1 + height));
    ACanvas.Font().SetColor(clHighlightText);
    ACanvas.Brush().SetStyle(bsClear);
    if (from < to) ACanvas.TextOut(at(fSelStart), 1, text.substr(from, to - from));
  }
  if (fCaret >= first && at(fCaret) < ARight && CaretBlinkShown(Handle()))
    FillEdge(ACanvas, Rect(at(fCaret), 1, at(fCaret) + 1, 1 + height), clWindowText);
}

// TCheckBox, TRadioButton

const TClassInfo& TCustomCheckBox::StaticClassInfo() {
  static const TClassInfo info(u"TCustomCheckBox", &TButtonControl::StaticClassInfo(),
                               {Published(u"Checked", &TCustomCheckBox::Checked, &TCustomCheckBox::SetChecked)});
  return info;
}

const TClassInfo& TCheckBox::StaticClassInfo() {
  static const TClassInfo info(u"TCheckBox", &TCustomCheckBox::StaticClassInfo());
  return info;
}

TCustomCheckBox::TCustomCheckBox(TComponent* AOwner) : TButtonControl(AOwner) { SetBounds(0, 0, 97, 17); }

void TCustomCheckBox::SetState(TCheckBoxState AValue) {
  if (fState == AValue) return;
  fState = AValue;
  Invalidate();
  Click();
}

void TCustomCheckBox::Toggle() {
  switch (fState) {
    case cbUnchecked: SetState(AllowGrayed ? cbGrayed : cbChecked); break;
    case cbGrayed: SetState(cbChecked); break;
    case cbChecked: SetState(cbUnchecked); break;
  }
}

void TCustomCheckBox::KeyPress(char16_t& AKey) {
  TButtonControl::KeyPress(AKey);
  if (AKey == u' ') {
    Toggle();
    AKey = 0;
  }
}

void TCustomCheckBox::PaintWindow(HDC ADC) { PaintCheckControl(*this, ADC, fState, false); }

void TCustomCheckBox::Dispatch(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case CM_DIALOGCHAR:
      // The caption's accelerator focuses the box and toggles it.
      if (IsAccel(static_cast<char16_t>(AMessage.WParam), Caption()) && CanFocus()) {
        SetFocus();
        if (Focused()) Toggle();
        AMessage.Result = 1;
        return;
      }
      TButtonControl::Dispatch(AMessage);
      return;
    case BM_GETCHECK: AMessage.Result = fState; return;
    case BM_SETCHECK: SetState(static_cast<TCheckBoxState>(std::min<WPARAM>(AMessage.WParam, 2))); return;
    case WM_LBUTTONUP: {
      // A click of the mouse toggles; Click itself only tells of the change.
      TControlState state = ControlState();
      const bool clicked = state.Contains(csClicked) &&
                           ClientRect().Contains(Point(LParamX(AMessage.LParam), LParamY(AMessage.LParam)));
      state.Exclude(csClicked);
      SetControlState(state);
      TButtonControl::Dispatch(AMessage);
      if (clicked) Toggle();
      return;
    }
    default: TButtonControl::Dispatch(AMessage);
  }
}

const TClassInfo& TRadioButton::StaticClassInfo() {
  static const TClassInfo info(u"TRadioButton", &TButtonControl::StaticClassInfo(),
                               {Published(u"Checked", &TRadioButton::Checked, &TRadioButton::SetChecked)});
  return info;
}

TRadioButton::TRadioButton(TComponent* AOwner) : TButtonControl(AOwner) { SetBounds(0, 0, 113, 17); }

void TRadioButton::SetChecked(bool AValue) {
  if (fChecked == AValue) return;
  fChecked = AValue;
  Invalidate();
  if (!AValue) return;
  if (Parent() != nullptr)
    for (int i = 0; i < Parent()->ControlCount(); ++i)
      if (auto* sibling = dynamic_cast<TRadioButton*>(Parent()->Controls(i)); sibling != nullptr && sibling != this)
        sibling->SetChecked(false);
  TButtonControl::Click();
}

void TRadioButton::Click() { SetChecked(true); }

void TRadioButton::PaintWindow(HDC ADC) { PaintCheckControl(*this, ADC, fChecked ? 1 : 0, true); }

void TRadioButton::Dispatch(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case CM_DIALOGCHAR:
      // The caption's accelerator focuses the button and checks it.
      if (IsAccel(static_cast<char16_t>(AMessage.WParam), Caption()) && CanFocus()) {
        SetFocus();
        if (Focused()) SetChecked(true);
        AMessage.Result = 1;
        return;
      }
      TButtonControl::Dispatch(AMessage);
      return;
    case BM_GETCHECK: AMessage.Result = fChecked ? 1 : 0; return;
    case BM_SETCHECK: SetChecked(AMessage.WParam != 0); return;
    default: TButtonControl::Dispatch(AMessage);
  }
}

// TCustomLabel

const TClassInfo& TCustomLabel::StaticClassInfo() {
  static const TClassInfo info(u"TCustomLabel", &TGraphicControl::StaticClassInfo(), {Published(u"Caption", &TControl::Caption, &TControl::SetCaption)});
  return info;
}

const TClassInfo& TLabel::StaticClassInfo() {
  static const TClassInfo info(u"TLabel", &TCustomLabel::StaticClassInfo());
  return info;
}

TCustomLabel::TCustomLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
  SetBounds(0, 0, 65, 17);
  SetAutoSize(true);
}

void TCustomLabel::SetAlignment(TAlignment AValue) {
  if (fAlignment == AValue) return;
  fAlignment = AValue;
  Invalidate();
}

void TCustomLabel::SetTransparent(bool AValue) {
  if (fTransparent == AValue) return;
  fTransparent = AValue;
  Invalidate();
}

void TCustomLabel::SetFocusControl(TWinControl* AValue) {
  if (fFocusControl == AValue) return;
  if (fFocusControl != nullptr) fFocusControl->RemoveFreeNotification(this);
  fFocusControl = AValue;
  if (AValue != nullptr) AValue->FreeNotification(this);
}

void TCustomLabel::Notification(TComponent* AComponent, TOperation AOperation) {
  TGraphicControl::Notification(AComponent, AOperation);
  if (AOperation == opRemove && AComponent == fFocusControl) fFocusControl = nullptr;
}

void TCustomLabel::SetShowAccelChar(bool AValue) {
  if (fShowAccelChar == AValue) return;
  fShowAccelChar = AValue;
  AdjustSize();
  Invalidate();
}

void TCustomLabel::SetLayout(TVerticalLayout AValue) {
  if (fLayout == AValue) return;
  fLayout = AValue;
  Invalidate();
}

void TCustomLabel::SetWordWrap(bool AValue) {
  if (fWordWrap == AValue) return;
  fWordWrap = AValue;
  AdjustSize();
  Invalidate();
}

void TCustomLabel::SetEllipsisPosition(TEllipsisPosition AValue) {
  if (fEllipsisPosition == AValue) return;
  fEllipsisPosition = AValue;
  Invalidate();
}

unsigned TCustomLabel::DrawTextFlags() const {
  unsigned flags = DT_EXPANDTABS;
  TAlignment alignment = fAlignment;
  if (UseRightToLeftAlignment() && alignment != taCenter)
    alignment = alignment == taLeftJustify ? taRightJustify : taLeftJustify;
  if (alignment == taRightJustify) flags |= DT_RIGHT;
  if (alignment == taCenter) flags |= DT_CENTER;
  if (fWordWrap) flags |= DT_WORDBREAK;
  if (!fShowAccelChar) flags |= DT_NOPREFIX;
  switch (fEllipsisPosition) {
    case epPathEllipsis: flags |= DT_PATH_ELLIPSIS; break;
    case epEndEllipsis: flags |= DT_END_ELLIPSIS; break;
    case epWordEllipsis: flags |= DT_WORD_ELLIPSIS; break;
    case epNone: break;
  }
  return flags;
}

void TCustomLabel::DoDrawText(TRect& ARect, unsigned AFlags) {
  String text = GetLabelText();
  // An empty line still has a height to measure.
  if ((AFlags & DT_CALCRECT) != 0 && (text.empty() || (fShowAccelChar && text == u"&"))) text += u" ";
  TCanvas& canvas = Canvas();
  canvas.Font().Assign(&Font());
  canvas.Brush().SetStyle(bsClear);
  if (!Enabled()) canvas.Font().SetColor(clGrayText);
  canvas.TextRect(ARect, text, TextFormatOf(AFlags));
}

void TCustomLabel::AdjustSize() {
  if (!AutoSize() || ComponentState().Contains(csLoading)) return;
  TCanvas& canvas = Canvas();
  // The label's canvas has a context only while it paints: measure on a context of its own.
  const bool bound = canvas.HandleAllocated();
  if (!bound) canvas.SetContext(TDeviceContext::Create(1, 1));
  TRect r = Rect(0, 0, fWordWrap ? Width() : 0, 0);
  DoDrawText(r, DrawTextFlags() | DT_CALCRECT);
  if (!bound) canvas.SetContext(nullptr);
  SetBounds(Left(), Top(), r.Width(), r.Height());
}

void TCustomLabel::Dispatch(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case CM_DIALOGCHAR:
      // The caption's accelerator focuses the control the label names.
      if (fFocusControl != nullptr && Enabled() && fShowAccelChar &&
          IsAccel(static_cast<char16_t>(AMessage.WParam), Caption()) && fFocusControl->CanFocus()) {
        fFocusControl->SetFocus();
        AMessage.Result = 1;
        return;
      }
      TGraphicControl::Dispatch(AMessage);
      return;
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
      AdjustSize();
      Invalidate();
      return;
    default: TGraphicControl::Dispatch(AMessage);
  }
}

void TCustomLabel::Paint() {
  TCanvas& canvas = Canvas();
  if (!fTransparent) {
    canvas.Brush().SetColor(Color());
    canvas.Brush().SetStyle(bsSolid);
    canvas.FillRect(ClientRect());
  }
  TRect r = ClientRect();
  unsigned flags = DrawTextFlags();
  if (fLayout != tlTop) {
    // The text's height first, then the rectangle moved down by the layout.
    TRect measured = r;
    DoDrawText(measured, flags | DT_CALCRECT);
    const int offset = fLayout == tlBottom ? r.Height() - measured.Height() : (r.Height() - measured.Height()) / 2;
    r.Top += offset;
  }
  DoDrawText(r, flags);
}

}  // namespace kx

namespace kx {

// ---- The check box's and radio button's hooks ----

namespace {
TStyleHook* MakeCheckBoxHook(TWinControl* AControl) { return new TCheckBoxStyleHook(AControl); }
TStyleHook* MakeRadioButtonHook(TWinControl* AControl) { return new TRadioButtonStyleHook(AControl); }
TStyleHook* MakeMemoHook(TWinControl* AControl) { return new TMemoStyleHook(AControl); }
const TStyleHookClassInfo gCheckBoxStyleHook{u"TCheckBoxStyleHook", &MakeCheckBoxHook};
const TStyleHookClassInfo gRadioButtonStyleHook{u"TRadioButtonStyleHook", &MakeRadioButtonHook};
const TStyleHookClassInfo gMemoStyleHook{u"TMemoStyleHook", &MakeMemoHook};
// The box of a check box or radio button as the style draws it, at 96 pixels per inch.
constexpr int CheckGlyphSize = 13;
}  // namespace

const TStyleHookClassInfo* TCheckBoxStyleHook::Class() { return &gCheckBoxStyleHook; }
const TStyleHookClassInfo* TRadioButtonStyleHook::Class() { return &gRadioButtonStyleHook; }
const TStyleHookClassInfo* TMemoStyleHook::Class() { return &gMemoStyleHook; }

std::uint32_t ButtonTextStyle(const TWinControl* AControl) {
  if (const auto* box = dynamic_cast<const TCustomCheckBox*>(AControl))
    return box->Alignment == taLeftJustify ? BS_LEFTTEXT : 0;
  if (const auto* radio = dynamic_cast<const TRadioButton*>(AControl))
    return radio->Alignment == taLeftJustify ? BS_LEFTTEXT : 0;
  return 0;
}

TCheckBoxStyleHook::TCheckBoxStyleHook(TWinControl* AControl) : TMouseTrackControlStyleHook(AControl) {
  fOverridePaint = true;
  fOverrideEraseBkgnd = true;
  fDoubleBuffered = true;
}

int TCheckBoxStyleHook::DrawStateStep() const {
  if (!fControl->Enabled()) return 3;
  if (fPressed && MouseInControl()) return 2;
  return MouseInControl() ? 1 : 0;
}

TThemedElementDetails TCheckBoxStyleHook::CheckDetails() const {
  const LRESULT state = fControl->Perform(BM_GETCHECK, 0, 0);
  const TThemedButton normal =
      state == 1 ? tbCheckBoxCheckedNormal : (state == 2 ? tbCheckBoxMixedNormal : tbCheckBoxUncheckedNormal);
  return StyleServices().GetElementDetails(static_cast<TThemedButton>(normal + DrawStateStep()));
}

TThemedElementDetails TRadioButtonStyleHook::CheckDetails() const {
  const TThemedButton normal =
      fControl->Perform(BM_GETCHECK, 0, 0) == 1 ? tbRadioButtonCheckedNormal : tbRadioButtonUncheckedNormal;
  return StyleServices().GetElementDetails(static_cast<TThemedButton>(normal + DrawStateStep()));
}

void TCheckBoxStyleHook::WndProc(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      fPressed = true;
      Invalidate();
      break;
    case WM_LBUTTONUP:
      fPressed = false;
      Invalidate();
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case BM_SETCHECK:
    case CM_ENABLEDCHANGED:
      Invalidate();
      break;
    default:
      break;
  }
  TMouseTrackControlStyleHook::WndProc(AMessage);
}

void TCheckBoxStyleHook::PaintBackground(TCanvas& ACanvas) {
  const TColor color = fControl->Parent() != nullptr ? fControl->Parent()->Color() : fControl->Color();
  ACanvas.Brush().SetStyle(bsSolid);
  ACanvas.Brush().SetColor(StyleServices().GetSystemColor(color));
  ACanvas.FillRect(fControl->ClientRect());
}

void TCheckBoxStyleHook::Paint(TCanvas& ACanvas) {
  PaintBackground(ACanvas);
  const TThemedElementDetails details = CheckDetails();
  const bool right = fControl->BiDiMode() == bdRightToLeft || (ButtonTextStyle(fControl) & BS_LEFTTEXT) != 0;
  const int height = fControl->ClientHeight();
  const int dpi = GetDpiForWindow(fControl->Handle());
  const int size = ScaleForDpi(CheckGlyphSize, dpi);
  const int top = (height - size) / 2;
  const int width = fControl->ClientWidth();
  const TRect glyph = right ? Rect(width - size, top, width, top + size) : Rect(0, top, size, top + size);
  StyleServices().DrawElement(ACanvas.Handle(), details, glyph);
  const int gap = ScaleForDpi(3, dpi);
  TRect text = right ? Rect(0, 0, width - size - gap, height) : Rect(size + gap, 0, width, height);
  DrawControlText(ACanvas, details, fControl->Caption(), text, DT_VCENTER | DT_SINGLELINE | DT_EXPANDTABS);
  if (ShowsFocus(*fControl) && !fControl->Caption().empty()) {
    TRect measured = text;
    ACanvas.TextRect(measured, fControl->Caption(), TextFormatOf(DT_CALCRECT | DT_SINGLELINE));
    const int textTop = (height - measured.Height()) / 2;
    ACanvas.DrawFocusRect(Rect(text.Left - 1, textTop, text.Left + measured.Width() + 1, textTop + measured.Height()));
  }
}

// ---- The window that paints copies ----

TPaintControl::TPaintControl(TWinControl* AOwner, StringView AClassName) : fOwner(AOwner), fClassName(AClassName) {}

TPaintControl::~TPaintControl() = default;

TWinControl* TPaintControl::Control() {
  if (fControl) return fControl.get();
  std::unique_ptr<TWinControl> control;
  if (SameText(fClassName, u"BUTTON")) {
    auto box = std::make_unique<TCheckBox>(nullptr);
    box->SetCaption(fOwner->Caption());
    if (const auto* owner = dynamic_cast<const TCustomCheckBox*>(fOwner)) box->Alignment = owner->Alignment;
    control = std::move(box);
  } else if (SameText(fClassName, u"COMBOBOX")) {
    auto box = std::make_unique<TComboBox>(nullptr);
    if (auto* owner = dynamic_cast<TCustomComboBox*>(fOwner)) box->SetStyle(owner->Style());
    control = std::move(box);
  } else {
    control = std::make_unique<TMemo>(nullptr);
  }
  control->SetVisible(false);
  control->SetBounds(0, 0, fOwner->Width(), fOwner->Height());
  control->Font().Assign(&fOwner->Font());
  control->SetColor(fOwner->Color());
  control->SetEnabled(fOwner->Enabled());
  control->SetBiDiMode(fOwner->BiDiMode());
  fControl = std::move(control);
  return fControl.get();
}

void TPaintControl::DestroyHandle() { fControl.reset(); }

LRESULT TPaintControl::Perform(std::uint32_t AMsg, WPARAM AWParam, LPARAM ALParam) {
  return Control()->Perform(AMsg, AWParam, ALParam);
}

TRect ClientEdgeAround(TRect AEdges) { return WithClientEdge(AEdges); }

void PaintControlClientEdge(TWinControl& AControl, TMessage& AMessage) {
  PaintClientEdge(AControl, AControl.TWinControl::NonClientEdges(), AMessage);
}

}  // namespace kx
