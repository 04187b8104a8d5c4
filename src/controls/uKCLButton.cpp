/*
 * Paints a push button under a style and works out the width its caption needs. The hook catches
 * the message that changes the button type, to remember whether this is the default button, and
 * reads everything else from the control when it paints: look, alignment, caption edges, images
 * and note. Painting goes in layers, first the face, then the image, then the caption; command
 * links and split buttons finish early, so the frame and link code at the end serves the other
 * types. The control's setters store a value and ask for a repaint, nothing more is pushed to the
 * hook.
 */
#include "controls/uKCLButton.h"

#include <algorithm>

#include "controls/iKCLFunc.h"
#include "controls/iKCLStyles.h"
#include "controls/uHelperTComponent.h"
#include "controls/uHelperTControl.h"
#include "platform/gfx/ImgList.h"

namespace kx {

namespace {

constexpr StringView kKCLButtonUnit = u"kx/kcl/uKCLButton";

// Its address goes into the class info below, so a hook can be made from the registered class
// alone.
TStyleHook* MakeKCLButtonHook(TWinControl* AControl) { return new TKCLButtonStyleHook(AControl); }
const TStyleHookClassInfo gKCLButtonStyleHook{u"TKCLButtonStyleHook", &MakeKCLButtonHook};

// The type is a number in the low four bits, not a set of flags, so it is masked out and compared
// whole. A bit test would mix types up: BS_COMMANDLINK (14) contains all bits of BS_SPLITBUTTON
// (12).
bool IsCommandLink(std::uint32_t AStyle) {
  const std::uint32_t type = AStyle & BS_TYPEMASK;
  return type == BS_COMMANDLINK || type == BS_DEFCOMMANDLINK;
}

bool IsSplitButton(std::uint32_t AStyle) {
  const std::uint32_t type = AStyle & BS_TYPEMASK;
  return type == BS_SPLITBUTTON || type == BS_DEFSPLITBUTTON;
}

unsigned AlignmentFlags(TAlignment AAlignment) {
  switch (AAlignment) {
    case taLeftJustify: return DT_LEFT;
    case taRightJustify: return DT_RIGHT;
    case taCenter: break;
  }
  return DT_CENTER;
}

}  // namespace

// TKCLButtonStyleHook

const TStyleHookClassInfo* TKCLButtonStyleHook::Class() { return &gKCLButtonStyleHook; }

// BM_SETSTYLE goes through the default procedure first, so the window has its new type before the
// repaint is asked for. Every other message is left to the base hook.
void TKCLButtonStyleHook::WndProc(TMessage& AMessage) {
  if (AMessage.Msg != BM_SETSTYLE) {
    TVclButtonStyleHook::WndProc(AMessage);
    return;
  }
  CallDefaultProc(AMessage);
  if (!StyleServices().Enabled()) return;
  // Types outside the two groups below keep -1, which hands the decision back to the button's
  // Default property in Paint.
  std::int8_t value = -1;
  switch (AMessage.WParam & BS_TYPEMASK) {
    case BS_DEFPUSHBUTTON:
    case BS_DEFSPLITBUTTON:
    case BS_DEFCOMMANDLINK: value = 1; break;
    case BS_PUSHBUTTON:
    case BS_SPLITBUTTON:
    case BS_COMMANDLINK: value = 0; break;
    default: break;
  }
  // A repeated type changes nothing on screen: a second BS_DEFPUSHBUTTON finds 1 already stored
  // and causes no repaint.
  if (value == fDefaultByStyle) return;
  fDefaultByStyle = value;
  Invalidate();
}

void TKCLButtonStyleHook::Paint(TCanvas& ACanvas) {
  // Either cast may give null, so each value taken from these pointers has a fallback: no link
  // look, centred text, window style 0, no wrapping.
  auto* kclButton = dynamic_cast<TKCLCustButton*>(fControl);
  auto* button = dynamic_cast<TCustomButton*>(fControl);
  const bool link = kclButton != nullptr && kclButton->PaintStyle() == bpsLinkStyle;
  TCustomStyleServices& style = StyleServices();
  if (!style.Available()) return;
  // A 0 or 1 recorded from BM_SETSTYLE beats the Default property. With -1 and no TCustomButton
  // the comparison with 1 gives false.
  const bool isDefault = fDefaultByStyle == -1 && button != nullptr ? button->Default() : fDefaultByStyle == 1;
  const unsigned textAlign = kclButton != nullptr ? AlignmentFlags(kclButton->CaptionAlignment()) : DT_CENTER;
  const std::uint32_t windowStyle = button != nullptr ? button->WindowStyle() : 0;
  const bool wordWrap = button != nullptr && button->WordWrap();
  TRect r = fControl->ClientRect();
  const String caption = fControl->Caption();

  // The element for the state, first match wins.
  TThemedButton state = tbPushButtonDisabled;
  // The order carries meaning: a focused button is normally enabled too, so asking Enabled earlier
  // would hide the focused look.
  if (Pressed())
    state = tbPushButtonPressed;
  else if (MouseInControl())
    state = tbPushButtonHot;
  else if (fControl->Focused())
    state = tbPushButtonDefaulted;
  else if (fControl->Enabled())
    state = tbPushButtonNormal;
  const TThemedElementDetails details = style.GetElementDetails(state);

  if (link) {
    ACanvas.FillRect(r);
  } else {
    // The smaller rectangle is kept for all later steps, not just for the face: 100 x 30 becomes
    // 1, 1, 99, 29.
    if (kclButton != nullptr && kclButton->DrawTransparentBorder() && !style.IsSystemStyle()) r = Rect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
    style.DrawElement(ACanvas.Handle(), details, r);
  }

  TButtonImageList images;
  fControl->Perform(BCM_GETIMAGELIST, 0, reinterpret_cast<LPARAM>(&images));
  // Image 0 is drawn below, so a list counts only if it has a size and at least one image.
  const bool hasImage = images.Images != nullptr && images.Images->Width() > 0 && images.Images->Height() > 0 &&
                        images.Images->Count() > 0;
  if (hasImage) {
    // In a command link the image starts level with the title, which is also moved down by 15.
    // Elsewhere it is centred: a 16 pixel image in a height of 30 starts at 7.
    const int y = IsCommandLink(windowStyle) ? r.Top + 15 : r.Top + (r.Height() - images.Images->Height()) / 2;
    images.Images->Draw(ACanvas, r.Left + 3, y, 0, fControl->Enabled());
    r.Left += images.Images->Width() + 3;
  }

  if (IsCommandLink(windowStyle)) {
    // Makes room for the arrow glyph, which is drawn from 3 to 35 further down. With r.Left at 0
    // the title then starts at 35 + 5 = 40.
    if (!hasImage) r.Left += 35;
    r.Top += 15;
    r.Left += 5;
    ACanvas.Font().Assign(&fControl->Font());
    TFontStyles fontStyle = ACanvas.Font().Style();
    if (isDefault) fontStyle.Include(fsBold);
    ACanvas.Font().SetStyle(fontStyle);
    ACanvas.Font().SetSize(12);
    TColor textColor = clNone;
    if (style.GetElementColor(details, ecTextColor, textColor)) ACanvas.Font().SetColor(textColor);
    ACanvas.Brush().SetStyle(bsClear);
    // TextRect gets a copy, because r is still needed to place the note.
    TRect text = r;
    ACanvas.TextRect(text, caption, TextFormatOf(textAlign));
    const int noteLength = static_cast<int>(fControl->Perform(BCM_GETNOTELENGTH));
    if (noteLength > 0) {
      // BCM_GETNOTE counts the closing null in the buffer size, hence one character more than the
      // length. A note of 20 gets a buffer of 21, and the resize afterwards cuts it back to at
      // most 20.
      String note(static_cast<std::size_t>(noteLength) + 1, u'\0');
      std::uint32_t size = static_cast<std::uint32_t>(note.size());
      fControl->Perform(BCM_GETNOTE, reinterpret_cast<WPARAM>(&size), reinterpret_cast<LPARAM>(note.data()));
      note.resize(std::min<std::size_t>(size, static_cast<std::size_t>(noteLength)));
      // The line height must be taken while the font still has the title's size 12; the note's
      // size 8 is set only after that.
      r.Top += ACanvas.TextHeight(u"Wq") + 2;
      ACanvas.Font().SetSize(8);
      ACanvas.TextRect(r, note, TextFormatOf(textAlign | DT_WORDBREAK));
    }
    if (!hasImage) {
      TThemedButton glyph = tbCommandLinkGlyphDisabled;
      if (Pressed())
        glyph = tbCommandLinkGlyphPressed;
      else if (MouseInControl())
        glyph = tbCommandLinkGlyphHot;
      else if (fControl->Enabled())
        glyph = tbCommandLinkGlyphNormal;
      style.DrawElement(ACanvas.Handle(), style.GetElementDetails(glyph), Rect(3, 10, 35, 42));
    }
    return;
  }

  if (IsSplitButton(windowStyle)) {
    // Keeps the caption clear of the drop-down part, the last 15 pixels.
    r.Right -= 15;
    r.Left += 10;
    DrawControlText(ACanvas, details, caption, r, textAlign | DT_VCENTER | DT_SINGLELINE);
    if (DroppedDown()) {
      const int width = fControl->Width();
      const int height = fControl->Height();
      // The pressed face is drawn 30 pixels wide but clipped to the right half, so its left border
      // does not show. At a width of 100 it is drawn from 70 and seen from 85.
      const TRect clip = Rect(width - 15, 0, width, height);
      style.DrawElement(ACanvas.Handle(), style.GetElementDetails(tbPushButtonPressed), Rect(width - 30, 0, width, height),
                        &clip);
    }
    return;
  }

  const bool enabledDefault = kclButton != nullptr && fControl->Enabled() && isDefault;
  const bool focused = fControl->Focused();
  if (link) {
    if (enabledDefault || focused || MouseInControl()) {
      // When only the mouse is over the link, pen and brush have the same colour and no outline
      // stands out; focus or default gives the outline its own colour.
      ACanvas.Pen().SetColor(GetTOLLANColor(focused || isDefault ? u"acl_ControlSecondaryColorFull" : u"acl_BlankColor"));
      ACanvas.Brush().SetStyle(bsSolid);
      ACanvas.Brush().SetColor(GetTOLLANColor(u"acl_BlankColor"));
      ACanvas.RoundRect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1, 2, 2);
    }
  } else {
    ACanvas.Pen().SetStyle(psSolid);
    if (enabledDefault || focused) {
      ACanvas.Pen().SetColor(GetTOLLANColor(u"acl_ControlSecondaryColorFull"));
      // With a clear brush only the outline is drawn and the face below stays visible.
      ACanvas.Brush().SetStyle(bsClear);
      ACanvas.RoundRect(r.Left, r.Top, r.Right, r.Bottom, 2, 2);
    }
  }
  if (link) {
    ACanvas.Font().SetColor(
        GetTOLLANColor(fControl->Enabled() ? u"acl_ControlSecondaryColorFull" : u"acl_ControlSecondaryColorLight"));
    ACanvas.Brush().SetStyle(bsClear);
  }
  if (kclButton != nullptr) {
    // Both edges come from virtual methods, so a descendant can move its caption. They are client
    // coordinates: at a width of 100 they are 2 and 98, or 12 and 98 when left-aligned with the
    // default offset.
    r.Left = kclButton->CaptionLeft();
    r.Right = kclButton->CaptionRight();
  }
  if (!link) {
    if (wordWrap) {
      // Centred as one block: measured first, then placed in the middle.
      TRect measured = r;
      ACanvas.Font().Assign(&fControl->Font());
      ACanvas.TextRect(measured, caption, TextFormatOf(DT_LEFT | DT_WORDBREAK | DT_CALCRECT));
      // A block 26 high in a height of 40 moves down by 7. The lower limit of 0 keeps a block
      // taller than the button at the top, so its first line stays visible.
      r.Top += std::max(0, (r.Height() - measured.Height()) / 2);
      DrawControlText(ACanvas, details, caption, r, DT_LEFT | DT_WORDBREAK | DT_VCENTER);
    } else {
      DrawControlText(ACanvas, details, caption, r, textAlign | DT_VCENTER | DT_SINGLELINE);
    }
    return;
  }

  // Only the link look gets this far. The font style is put back at the end, so the underline does
  // not stay on the canvas.
  const TFontStyles savedStyle = ACanvas.Font().Style();
  TFontStyles underlined = savedStyle;
  underlined.Include(fsUnderline);
  ACanvas.Font().SetStyle(underlined);
  const int height = ACanvas.TextHeight(caption);
  TRect t = r;
  t.Top = r.Top + (r.Bottom - r.Top - height) / 2;
  t.Bottom = t.Top + height;
  unsigned align = DT_CENTER;
  if (kclButton == nullptr) {
    t.Left = 10;
  } else {
    // With the default offset and a width of 100, left-aligned text runs from 10 to 98,
    // right-aligned from 2 to 88, centred from 4 to 98.
    switch (kclButton->CaptionAlignment()) {
      case taLeftJustify:
        align = DT_LEFT;
        t.Left = kclButton->LeftJustifyCaptionOffset();
        break;
      case taRightJustify:
        align = DT_RIGHT;
        t.Right -= kclButton->LeftJustifyCaptionOffset();
        break;
      case taCenter: t.Left += 2; break;
    }
  }
  const unsigned wrap = wordWrap ? DT_WORDBREAK : DT_SINGLELINE;
  TRect first = t;
  // The first pass draws the text without its accelerator mark, the second draws that mark alone.
  // Each has its own rectangle, so a change made by one does not reach the other.
  ACanvas.TextRect(first, caption, TextFormatOf(align | DT_END_ELLIPSIS | DT_VCENTER | DT_HIDEPREFIX | wrap));
  TRect second = Rect(t.Left, t.Top - 2, t.Right, t.Bottom - 2);
  ACanvas.TextRect(second, caption, TextFormatOf(align | DT_VCENTER | DT_PREFIXONLY | wrap));
  ACanvas.Font().SetStyle(savedStyle);
}

// TKCLCustButton

const TClassInfo& TKCLCustButton::StaticClassInfo() {
  static const TClassInfo info(
      u"TKCLCustButton", &TButton::StaticClassInfo(),
      {Published(u"DrawTransparentBorder", &TKCLCustButton::DrawTransparentBorder,
                 &TKCLCustButton::SetDrawTransparentBorder)});
  return info;
}

const TClassInfo& TKCLButton::StaticClassInfo() {
  // These properties are published here and not in TKCLCustButton, so other descendants of that
  // class choose for themselves.
  static const TClassInfo info(u"TKCLButton", &TKCLCustButton::StaticClassInfo(),
                               {Published(u"Default", &TCustomButton::Default, &TCustomButton::SetDefault),
                                Published(u"Cancel", &TCustomButton::Cancel, &TCustomButton::SetCancel),
                                Published(u"WordWrap", &TCustomButton::WordWrap, &TCustomButton::SetWordWrap),
                                Published(u"AutoSize", &TControl::AutoSize, &TControl::SetAutoSize)});
  return info;
}

TKCLCustButton::TKCLCustButton(TComponent* AOwner) : TButton(AOwner) {}

void TKCLCustButton::SetCaptionAlignment(TAlignment AValue) {
  fCaptionAlignment = AValue;
  Repaint();
}

void TKCLCustButton::SetDrawTransparentBorder(bool AValue) {
  if (fDrawTransparentBorder == AValue) return;
  fDrawTransparentBorder = AValue;
  Repaint();
}

void TKCLCustButton::SetPaintStyle(TKCLPaintStyle AValue) {
  fPaintStyle = AValue;
  if (AValue == bpsLinkStyle) SetCursor(crHandPoint);
  Invalidate();
}

int TKCLCustButton::GetCaptionLeft() {
  return fCaptionAlignment == taLeftJustify ? LeftJustifyCaptionOffset() + 2 : 2;
}

int TKCLCustButton::GetCaptionRight() { return Width() - 2; }

int TKCLCustButton::GetOptimalWidth() {
  if (!StyleServices().Enabled()) return GetOptimalWidthNoStyle();
  if (StyleServices().IsSystemStyle()) return GetOptimalWidthSystemStyle();
  return GetOptimalWidthCustomStyle();
}

int TKCLCustButton::GetOptimalWidthNoStyle() {
  TControlCanvas canvas;
  canvas.SetControl(this);
  return canvas.TextWidth(Caption()) + 20;
}

int TKCLCustButton::GetOptimalWidthCustomStyle() {
  // A caption 60 wide needs 80, and 90 when left-aligned with the default offset.
  return GetOptimalWidthNoStyle() + (fCaptionAlignment == taLeftJustify ? LeftJustifyCaptionOffset() : 0);
}

int TKCLCustButton::GetOptimalWidthSystemStyle() {
  TControlCanvas canvas;
  canvas.SetControl(this);
  canvas.RequiredState();
  const TThemedElementDetails details = StyleServices().GetElementDetails(tbPushButtonDefaulted);
  TRect extent;
  const HRESULT result = CFxTheme::GetThemeTextExtent(teButton, canvas.Handle(), details.Part, details.State, Caption(),
                                                      DT_SINGLELINE, nullptr, extent);
  Assert(result == S_OK, kKCLButtonUnit, 313);
  int width = extent.Width();
  const TRect bounding = ClientRect();
  TRect content;
  // The left inset of the style's content area is added four times: a text 60 wide with an inset
  // of 3 gives 72. Without a usable content area the text width stands alone.
  if (StyleServices().GetElementContentRect(canvas.Handle(), details, bounding, content) && !content.IsEmpty())
    width += 4 * (content.Left - bounding.Left);
  return width;
}

void TKCLCustButton::AdjustSize() {
  TButton::AdjustSize();
  // Set after the base has adjusted the size, so with AutoSize on the caption's width has the last
  // word.
  if (AutoSize()) SetWidth(GetOptimalWidth());
}

void TKCLCustButton::SetName(const String& ANewName) {
  TButton::SetName(ANewName);
  if (DfmImprintNameToProperty(this, nullptr, Caption())) SetCaption(ANewName);
}

bool TKCLCustButton::IsCaptionStored() const {
  return DfmStoreProperty(this, nullptr, Caption()) && kx::IsCaptionStored(this);
}

void TKCLCustButton::ActionChange(TObject* ASender, bool ACheckDefaults) {
  TButton::ActionChange(ASender, ACheckDefaults);
  KxActionChange(this, ASender, ACheckDefaults);
}

void InitializeKCLButton() {
  // The engine's own count is asked, so no counter is kept here and a second call does nothing.
  if (TStyleEngine::RegistrationCount(u"TKCLButton", TKCLButtonStyleHook::Class()) == 0)
    TStyleEngine::RegisterStyleHook(u"TKCLButton", TKCLButtonStyleHook::Class());
}

void FinalizeKCLButton() { TStyleEngine::UnRegisterStyleHook(u"TKCLButton", TKCLButtonStyleHook::Class()); }

}  // namespace kx
