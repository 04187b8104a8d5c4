/*
 * Draws and drives a push button whose right edge can open a menu of choices. A change to the list
 * of lines or the delimiter rebuilds the menu tree, and each item carries its line's index in its
 * tag back to the click handler. Mouse messages record which part the pointer is over, and
 * painting and clicking both read that record. Linking a multi action fills the list, the
 * delimiter and the handlers, so the menu follows the action.
 */
#include "controls/uKCLCustComboButton.h"

#include "controls/uKCLAction.h"
#include "controls/uKCLMultiAction.h"
#include "controls/uKCLPopupMenu.h"
#include "platform/rtl/Exceptions.h"
#include "core/iKRLStrings.h"
#include "platform/gfx/TextLayout.h"
#include "platform/gfx/Themes.h"
#include "platform/ui/Forms.h"

namespace kx {

namespace {

TStyleHook* MakeComboButtonHook(TWinControl* AControl) { return new TKCLCustComboButtonStyleHook(AControl); }
const TStyleHookClassInfo gComboButtonStyleHook{u"TKCLCustComboButtonStyleHook", &MakeComboButtonHook};

void BindCanvas(TCanvas& ACanvas, HDC ADC) {
  // The deleter does nothing because the device context belongs to the caller; the canvas only
  // borrows it.
  ACanvas.SetContext(std::shared_ptr<TDeviceContext>(ADC, [](TDeviceContext*) {}));
}

}  // namespace

void DrawComboArrow(TCanvas& ACanvas, int X, int Y) {
  for (int i = 3; i >= 0; --i) {
    ACanvas.MoveTo(X - i, Y - i);
    // LineTo leaves out its end pixel, hence the + 1: with i = 3 the row runs from X - 3 to X + 3,
    // seven pixels.
    ACanvas.LineTo(X + i + 1, Y - i);
  }
}

const TClassInfo& TKCLCustComboButton::StaticClassInfo() {
  static const TClassInfo info(u"TKCLCustComboButton", &TKCLCustButton::StaticClassInfo());
  return info;
}

TKCLCustComboButton::TKCLCustComboButton(TComponent* AOwner)
    : TKCLCustButton(AOwner), fItems(std::make_unique<TStringList>()) {
  fItems->OnChange = TNotifyEvent::Of<&TKCLCustComboButton::ItemsChanged>(this);
  fControlStyle.Include(csOpaque);
  fControlStyle.Include(csReplicatable);
  fPopupWidth = 20;
  SetTabStop(true);
  // The list's change handler rebuilds the menu through fPopup, so the lines must not change
  // before this point.
  fPopup = CreateKCLPopupMenu(this);
}

TKCLCustComboButton::~TKCLCustComboButton() {
  // Detached first, so that freeing the list cannot start a menu rebuild on a button being
  // destroyed.
  fItems->OnChange = nullptr;
  fItems.reset();
}

void TKCLCustComboButton::CreateParams(TCreateParams& AParams) {
  TKCLCustButton::CreateParams(AParams);
  // The type bits come out as 11 whether the inherited style holds 0 (push button) or 1 (default
  // push button).
  AParams.Style |= BS_OWNERDRAW;
}

void TKCLCustComboButton::SetSubItemsDelimiter(const String& AValue) {
  if (AValue == fSubItemsDelimiter) return;
  fSubItemsDelimiter = AValue;
  // The nesting depends on the delimiter, so the existing lines have to be split again.
  RebuildChoiceMenu();
}

void TKCLCustComboButton::SetPopupWidth(int AValue) {
  fPopupWidth = AValue;
  Invalidate();
}

// Width, painting, hit testing and clicking all ask this one test, so they agree on whether the
// part exists.
bool TKCLCustComboButton::HasDropDownPart() const { return fItems->Count() > 1 || fForcedMenu; }

int TKCLCustComboButton::GetCaptionRight() {
  const int right = TKCLCustButton::GetCaptionRight();
  return HasDropDownPart() ? right - fPopupWidth : right;
}

int TKCLCustComboButton::GetOptimalWidth() {
  const int width = TKCLCustButton::GetOptimalWidth();
  return HasDropDownPart() ? width + fPopupWidth : width;
}

void TKCLCustComboButton::SetFocusedLook(bool AValue) {
  if (AValue == fIsFocused) return;
  fIsFocused = AValue;
  Refresh();
}

void TKCLCustComboButton::Dispatch(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case BM_SETSTYLE:
      // The inherited handling comes first; the style type in WParam then decides the default
      // look.
      TKCLCustButton::Dispatch(AMessage);
      SetFocusedLook((AMessage.WParam & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
      return;
    case CM_MOUSEENTER:
      TKCLCustButton::Dispatch(AMessage);
      if (!fMouseInControl && !ComponentState().Contains(csDesigning)) {
        fMouseInControl = true;
        Repaint();
      }
      return;
    case CM_MOUSELEAVE:
      if (fMouseInControl) {
        fMouseInControl = false;
        Repaint();
      }
      return;
    case CN_DRAWITEM:
      if (!StyleServices().Enabled() || AMessage.LParam == 0) {
        DefaultHandler(AMessage);
        return;
      }
      DrawItem(*reinterpret_cast<const TDrawItemStruct*>(AMessage.LParam));
      // A result of 1 reports the item as drawn.
      AMessage.Result = 1;
      return;
    default: TKCLCustButton::Dispatch(AMessage);
  }
}

void TKCLCustComboButton::PaintWindow(HDC ADC) {
  if (!StyleServices().Enabled()) {
    TKCLCustButton::PaintWindow(ADC);
    return;
  }
  TDrawItemStruct item;
  item.CtlType = ODT_BUTTON;
  item.hwndItem = HandleAllocated() ? Handle() : 0;
  item.hDC = ADC;
  item.rcItem = ClientRect();
  // Dragging off the button with the left button still held takes the pressed look away, and
  // coming back restores it.
  if (fMousePressed && fMouseInControl) item.itemState |= ODS_SELECTED;
  if (Focused()) item.itemState |= ODS_FOCUS;
  // Perform returns only after the message is handled, so a record on the stack is enough.
  Perform(CN_DRAWITEM, 0, reinterpret_cast<LPARAM>(&item));
}

void TKCLCustComboButton::DrawItem(const TDrawItemStruct& AItem) {
  TCustomStyleServices& style = StyleServices();
  TCanvas canvas;
  BindCanvas(canvas, AItem.hDC);
  const bool selected = (AItem.itemState & ODS_SELECTED) != 0;
  const bool focus = (AItem.itemState & ODS_FOCUS) != 0;
  // Picks the state of one part, the first match winning: disabled, pressed, hot, defaulted,
  // normal. Pressed and hot apply only to the part under the mouse, so the other part keeps its
  // defaulted or normal look.
  const auto element = [&](TMouseButtonPart APart) {
    if (!Enabled()) return tbPushButtonDisabled;
    if (selected && fMouseButtonPart == APart) return tbPushButtonPressed;
    if (fMouseInControl && fMouseButtonPart == APart) return tbPushButtonHot;
    if (fIsFocused || focus) return tbPushButtonDefaulted;
    return tbPushButtonNormal;
  };
  const TRect client = ClientRect();
  const TThemedElementDetails main = style.GetElementDetails(element(mbpMain));
  style.DrawElement(canvas.Handle(), main, client);
  TRect content = client;
  if (!style.GetElementContentRect(canvas.Handle(), main, client, content)) content = client;
  const int margin = content.Left - client.Left;
  TRect focusRect = content;
  const bool dropDown = HasDropDownPart();
  if (dropDown) {
    // The content already ends one margin inside the button, so only the rest is taken off. With a
    // width of 100, margins of 3 and a part of 20, the right edge goes from 97 to 80, where the
    // drop-down part starts.
    content.Right -= fPopupWidth - margin;
    // A forced menu acts as one piece and keeps a single focus rectangle around the whole content.
    if (!fForcedMenu) focusRect = content;
  }
  TRect caption = Rect(content.Left + margin, content.Top, content.Right - margin, content.Bottom);
  canvas.Font().Assign(&Font());
  TColor textColor = Font().Color();
  style.GetElementColor(main, ecTextColor, textColor);
  style.DrawText(canvas.Handle(), main, Caption(), caption, TTextFormat{tfCenter, tfVerticalCenter, tfSingleLine, tfEndEllipsis},
                 textColor);
  TRect secondFocus;
  if (dropDown) {
    TRect part = Rect(Width() - fPopupWidth, client.Top, client.Right, client.Bottom);
    if (Enabled() && !fForcedMenu) {
      const TThemedElementDetails popup = style.GetElementDetails(element(mbpPopup));
      style.DrawElement(canvas.Handle(), popup, part);
      TRect popupContent = part;
      if (style.GetElementContentRect(canvas.Handle(), popup, part, popupContent)) part = popupContent;
      // Taken before the shift by one pixel, which is meant for the separator and the arrow only.
      secondFocus = part;
      part.Offset(1, 0);
    }
    canvas.Pen().SetColor(Font().Color());
    if (!style.IsSystemStyle()) {
      canvas.MoveTo(part.Left - 1, 1);
      canvas.LineTo(part.Left - 1, part.Bottom - 1);
    }
    // For a part from 80 to 100 in a button 25 high, the arrow's tip lands at x = 89, y = 13.
    DrawComboArrow(canvas, (part.Left + part.Right) / 2 - 1, (part.Top + part.Bottom) / 2 + 1);
  }
  if (focus) {
    canvas.DrawFocusRect(focusRect);
    if (dropDown && !fForcedMenu) canvas.DrawFocusRect(secondFocus);
  }
}

void TKCLCustComboButton::MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) {
  fMouseInControl = true;
  // Finds the part under the pointer before the inherited handling. The flag set above is needed,
  // as MouseMove skips the hit test while the mouse counts as outside.
  MouseMove(AShift, X, Y);
  if (AButton == mbLeft) fMousePressed = true;
  TKCLCustButton::MouseDown(AButton, AShift, X, Y);
}

void TKCLCustComboButton::MouseUp(TMouseButton AButton, TShiftState AShift, int X, int Y) {
  if (AButton == mbLeft) fMousePressed = false;
  TKCLCustButton::MouseUp(AButton, AShift, X, Y);
}

void TKCLCustComboButton::MouseMove(TShiftState AShift, int X, int Y) {
  TKCLCustButton::MouseMove(AShift, X, Y);
  if (!fMouseInControl) return;
  // With a width of 100 and a part of 20, x = 80 is the first pixel of the drop-down part.
  const TMouseButtonPart part = X >= Width() - fPopupWidth && HasDropDownPart() ? mbpPopup : mbpMain;
  if (part == fMouseButtonPart) return;
  fMouseButtonPart = part;
  Repaint();
}

void TKCLCustComboButton::KeyDown(std::uint16_t& AKey, TShiftState AShift) {
  // The shift state must be exactly Alt; with Ctrl or Shift added, the key goes to the inherited
  // handler.
  if (AKey == VK_DOWN && AShift == TShiftState{ssAlt}) {
    OpenChoiceMenu();
    return;
  }
  TKCLCustButton::KeyDown(AKey, AShift);
}

void TKCLCustComboButton::Click() {
  // Without a drop-down part even a PopupOnly button falls through to OnClick with index 0.
  if ((fPopupOnly || fMouseButtonPart == mbpPopup) && HasDropDownPart()) {
    OpenChoiceMenu();
  } else if (OnClick) {
    OnClick(this, 0);
  }
}

void TKCLCustComboButton::OpenChoiceMenu() {
  if (auto* action = dynamic_cast<TKCLAction*>(Action())) {
    // The update can change the action's enabled state, so it has to run before the test.
    action->Update();
    if (!action->Enabled()) return;
  }
  if (Enabled()) ShowChoiceMenu();
}

void TKCLCustComboButton::ShowChoiceMenu() {
  TMenuItem* root = fPopup->Items();
  if (!fForcedMenu && root->Count() > 0) root->Items(0)->SetDefault(true);
  // Runs before DoNotPopupMenu is read, so the handler can refill the menu or set that flag to
  // keep it closed.
  if (OnPopup) OnPopup(this);
  if (DoNotPopupMenu) return;
  TFont& menuFont = Screen()->MenuFont();
  const TNotifyEvent saved = menuFont.OnChange;
  // The screen's menu font is shared, so its change handler is silenced while the menu pops up and
  // put back on both the normal and the exception path.
  menuFont.OnChange = nullptr;
  try {
    const TPoint at = ClientToScreen(Point(0, Height()));
    fPopup->Popup(at.X, at.Y);
  } catch (...) {
    menuFont.OnChange = saved;
    throw;
  }
  menuFont.OnChange = saved;
}

// Rebuilds the whole tree from the lines. With the delimiter "/", the lines "File/Open" and
// "File/Save" give one "File" sub-menu holding "Open" with tag 0 and "Save" with tag 1. With an
// empty delimiter each line becomes a top-level item.
void TKCLCustComboButton::RebuildChoiceMenu() {
  TMenuItem* root = fPopup->Items();
  root->Clear();
  for (int i = 0; i < fItems->Count(); ++i) {
    TMenuItem* parent = root;
    String caption = fItems->Get(i);
    if (!fSubItemsDelimiter.empty()) {
      String rest = caption;
      String token = KRLToken::GetToken(rest, fSubItemsDelimiter);
      while (!rest.empty()) {
        TMenuItem* sub = nullptr;
        // An item with the same caption on this level is reused, so lines sharing a prefix meet in
        // one sub-menu.
        for (int j = 0; j < parent->Count(); ++j)
          if (parent->Items(j)->Caption() == token) {
            sub = parent->Items(j);
            break;
          }
        if (sub == nullptr) {
          sub = new TMenuItem(fPopup);
          sub->SetCaption(token);
          parent->Add(sub);
        }
        parent = sub;
        token = KRLToken::GetToken(rest, fSubItemsDelimiter);
      }
      // The last token has nothing after it and becomes the caption of the clickable item.
      caption = token;
    }
    auto* item = new TMenuItem(fPopup);
    item->SetCaption(caption);
    // The tag is the line's index whatever the nesting depth; it must be set before
    // AssignItemShortCut, which reads it.
    item->SetTag(i);
    AssignItemShortCut(item);
    item->OnClick = TNotifyEvent::Of<&TKCLCustComboButton::ItemClick>(this);
    parent->Add(item);
  }
}

void TKCLCustComboButton::ItemClick(void* ASender) {
  auto* item = static_cast<TMenuItem*>(ASender);
  MenuItemClicked(item, static_cast<int>(item->GetTag()));
}

void TKCLCustComboButton::MenuItemClicked(TObject* Sender, int Index) {
  (void)Sender;
  auto* multi = dynamic_cast<TKCLCustMultiAction*>(Action());
  // A handler of the button's own takes precedence over the linked action and gets the index. If
  // OnClick is just the handler copied from the multi action, the click goes through the action
  // link instead. The last branch serves a button without a link, or one in the designer.
  if (OnClick && Action() != nullptr && !(multi != nullptr && OnClick == multi->OnExecuteItem)) {
    OnClick(this, Index);
  } else if (!ComponentState().Contains(csDesigning) && ActionLink() != nullptr) {
    ActionLink()->Execute(this);
  } else if (OnClick) {
    OnClick(this, Index);
  }
}

void TKCLCustComboButton::AssignItemShortCut(TMenuItem* Item) {
  Assert(Item != nullptr, u"kx/kcl/uKCLCustComboButton", 504);
  auto* multi = dynamic_cast<TKCLCustMultiAction*>(Action());
  if (multi == nullptr) return;
  const int index = static_cast<int>(Item->GetTag());
  const TKCLShortCutList& list = multi->ExtendedShortCuts();
  // The short cut list may be shorter than the choices: with three lines and two short cuts, the
  // third item gets none.
  if (index >= 0 && index < list.Count() && !list.Get(index).empty()) Item->SetShortCut(list.ShortCuts(index));
}

void TKCLCustComboButton::ActionChange(TObject* ASender, bool ACheckDefaults) {
  if (auto* action = dynamic_cast<TCustomAction*>(ASender)) {
    // With ACheckDefaults set, only properties still at their defaults are taken over; a caption
    // equal to the component's name, such as "Button1", counts as a default.
    if (!ACheckDefaults || Caption().empty() || Caption() == GetName()) SetCaption(action->Caption());
    if (!ACheckDefaults || Enabled()) SetEnabled(action->Enabled());
    if (!ACheckDefaults || Hint().empty()) SetHint(action->Hint());
    if (!ACheckDefaults || Visible()) SetVisible(action->Visible());
  }
  if (auto* multi = dynamic_cast<TKCLCustMultiAction*>(ASender)) {
    SetItems(multi->Items());
    SetSubItemsDelimiter(multi->SubItemsDelimiter());
    // A handler already assigned survives a defaults-only update, and MenuItemClicked later tells
    // it apart from the action's by comparing the two.
    if (!ACheckDefaults || !OnClick) OnClick = multi->OnExecuteItem;
    OnPopup = multi->OnPopup;
    // Replaces the hint taken from the action above, whatever ACheckDefaults says.
    SetHint(multi->ControlHint());
  }
}

// TKCLCustComboButtonStyleHook

const TStyleHookClassInfo* TKCLCustComboButtonStyleHook::Class() { return &gComboButtonStyleHook; }

void TKCLCustComboButtonStyleHook::Paint(TCanvas& ACanvas) {
  TKCLButtonStyleHook::Paint(ACanvas);
  auto* button = dynamic_cast<TKCLCustComboButton*>(fControl);
  if (!StyleServices().Available() || button == nullptr || button->Items().Count() <= 1) return;
  if ((button->WindowStyle() & 0xE) == 0xE) return;
  ACanvas.Pen().SetColor(ACanvas.Font().Color());
  // With a width of 100, a part of 20 and a height of 25, the tip is at x = 100 - 9 - 1 = 90 and y
  // = 13.
  DrawComboArrow(ACanvas, button->Width() - (button->PopupWidth() - 1) / 2 - 1, button->Height() / 2 + 1);
}

}  // namespace kx
