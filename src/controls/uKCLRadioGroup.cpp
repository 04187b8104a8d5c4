/*
 * Keeps a group of radio buttons, a text value and an optional database field in step, and paints
 * the group's frame and caption. A change in the field comes through the data link to
 * ReadValueFromField and on to SetValue, which selects the matching item. A user's choice goes the
 * other way, from Click through SetValue to WriteThroughToField and WriteValueToField. The flag
 * fInSetValue keeps a selection made by code from being taken for a click. The style hooks further
 * down do the painting under a custom style and are registered by counted initialisers.
 */
#include "controls/uKCLRadioGroup.h"

#include <algorithm>

#include "controls/iKCLFunc.h"
#include "controls/iKCLStyles.h"
#include "controls/uHelperTComponent.h"
#include "platform/gfx/TextLayout.h"
#include "platform/gfx/Themes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Messages.h"
#include "platform/ui/StdCtrls.h"

namespace kx {

namespace {
constexpr char16_t kRadioBackspace = 8;
constexpr char16_t kRadioEscape = 27;
// Stands in for the text of a field the user may not see. It goes through SetValue like a real
// value, so it selects nothing unless an item has exactly this value.
constexpr StringView kRadioHiddenText = u"*****";
}  // namespace

const TClassInfo& TKCLRadioGroup::StaticClassInfo() {
  static const TClassInfo info(
      u"TKCLRadioGroup", &TCustomRadioGroup::StaticClassInfo(),
      {Published(u"DataField", &TKCLRadioGroup::DataField, &TKCLRadioGroup::SetDataField),
       Published(u"DataSource", &TKCLRadioGroup::DataSource, &TKCLRadioGroup::SetDataSource),
       Published(u"ReadOnly", &TKCLRadioGroup::ReadOnly, &TKCLRadioGroup::SetReadOnly),
       Published(u"ItemIndex", &TCustomRadioGroup::ItemIndex, &TCustomRadioGroup::SetItemIndex),
       Published(u"Columns", &TCustomRadioGroup::Columns, &TCustomRadioGroup::SetColumns)});
  return info;
}

const TClassInfo& TKxRadioGroup::StaticClassInfo() {
  static const TClassInfo info(
      u"TKxRadioGroup", &TKCLRadioGroup::StaticClassInfo(),
      {Published(u"DrawFrameFromTop", &TKxRadioGroup::DrawFrameFromTop, &TKxRadioGroup::SetDrawFrameFromTop)});
  return info;
}

TKCLRadioGroup::TKCLRadioGroup(TComponent* AOwner)
    : TCustomRadioGroup(AOwner), fValues(std::make_unique<TStringList>()) {}

TKCLRadioGroup::~TKCLRadioGroup() {
  TKxFieldDataLink* link = fDataLink;
  // The member is cleared before the link is deleted, so code that reaches the group during the
  // link's destruction finds null and not a half-destroyed object.
  fDataLink = nullptr;
  delete link;
}

// The link is made on the first call that sets a data source or a field name. Until then fDataLink
// is null, which is why the getters and Notification test it. The group owns the link and deletes
// it in its destructor.
void TKCLRadioGroup::EnsureDataLink() {
  if (fDataLink != nullptr) return;
  fDataLink = new TKxFieldDataLink();
  fDataLink->SetControl(this);
  fDataLink->OnDataChange = TNotifyEvent::Of<&TKCLRadioGroup::ReadValueFromField>(this);
  fDataLink->OnUpdateData = TNotifyEvent::Of<&TKCLRadioGroup::WriteValueToField>(this);
}

bool TKCLRadioGroup::IsDBAware() const { return kx::IsDBAware(this, fDataLink); }

TDataSource* TKCLRadioGroup::DataSource() const { return fDataLink != nullptr ? fDataLink->DataSource() : nullptr; }

void TKCLRadioGroup::SetDataSource(TDataSource* AValue) {
  EnsureDataLink();
  RebindDataSource(this, *fDataLink, AValue);
}

String TKCLRadioGroup::DataField() const { return fDataLink != nullptr ? fDataLink->FieldName() : String(); }

void TKCLRadioGroup::SetDataField(const String& AValue) {
  EnsureDataLink();
  fDataLink->SetFieldName(AValue);
}

TField* TKCLRadioGroup::Field() const { return IsDBAware() ? fDataLink->Field() : nullptr; }

void TKCLRadioGroup::Notification(TComponent* AComponent, TOperation AOperation) {
  TCustomRadioGroup::Notification(AComponent, AOperation);
  // The group lets go of a data source that is being removed, as the link would otherwise keep a
  // pointer to a destroyed component.
  if (AOperation == opRemove && fDataLink != nullptr && AComponent == fDataLink->DataSource())
    SetDataSource(nullptr);
}

bool TKCLRadioGroup::GetDataLinkEnabled() { return DBAwareGetEnabled(this, fDataLink); }
void TKCLRadioGroup::SetDataLinkEnabled(bool AValue) { DBAwareSetEnabled(this, fDataLink, AValue); }

bool TKCLRadioGroup::ReadOnly() const { return DBAwareGetReadOnly(this, fDataLink, fReadOnly); }

void TKCLRadioGroup::SetReadOnly(bool AValue) {
  // fBaseReadOnly keeps what the caller asked for, fReadOnly adds the lock for a field the user
  // may not see. CorrectDataProtectionAccessible calls in again with the base value. So a group
  // asked for false is locked while access is missing and opens again once it is given; from
  // fReadOnly alone that could not be told.
  fBaseReadOnly = AValue;
  fReadOnly = AValue || !DataProtectionAccessible(this, fDataLink);
  // Enabled is overwritten here on each call, so a state set separately through SetEnabled does
  // not outlast the next change of ReadOnly.
  SetEnabled(!fReadOnly);
  DBAwareSetReadOnlyRegardCL(this, fDataLink, fReadOnly);
}

void TKCLRadioGroup::Loaded() {
  TCustomRadioGroup::Loaded();
  DBAwareSetReadOnly(this, fDataLink, fReadOnly);
}

void TKCLRadioGroup::SetName(const String& ANewName) {
  TCustomRadioGroup::SetName(ANewName);
  if (DfmImprintNameToProperty(this, fDataLink, Caption())) SetCaption(ANewName);
}

void TKCLRadioGroup::SetGroupItems(const std::vector<String>& AItems) {
  SetItems(AItems);
  ReadValueFromField();
}

void TKCLRadioGroup::SetValues(TStrings* AValue) {
  if (AValue != nullptr) fValues->Assign(*AValue);
  ReadValueFromField();
}

String TKCLRadioGroup::ButtonValueAt(int AIndex) const {
  // With items A, B, C and Values holding "1" and an empty line, index 0 gives "1", index 1 gives
  // "B" and index 2 gives "C". Index 3 and negative indexes give an empty text.
  if (AIndex >= 0 && AIndex < fValues->Count() && !(*fValues)[AIndex].empty()) return (*fValues)[AIndex];
  if (AIndex >= 0 && AIndex < static_cast<int>(Items().size())) return Items()[static_cast<std::size_t>(AIndex)];
  return String();
}

String TKCLRadioGroup::Value() const {
  // A bound group answers with the stored text and not with the selection, so a field value that
  // no item has is kept and returned unchanged. An unbound group reads the selected item.
  if (IsDBAware()) return fValue;
  return ItemIndex() < 0 ? String() : ButtonValueAt(ItemIndex());
}

void TKCLRadioGroup::SetValue(const String& ANewValue) {
  // Ends the circle for a bound group: a write to the field that comes back as a data change with
  // the same text stops here, without a second OnChange.
  if (ANewValue == fValue) return;
  fInSetValue = true;
  try {
    // Focus is noted before the selection moves. If a button of the group had it, it passes to the
    // newly selected button; otherwise the group does not take focus from another control.
    const bool wasFocused = ItemIndex() >= 0 && Buttons(ItemIndex())->Focused();
    int index = -1;
    // With equal values the first item wins. When no item matches, the index stays -1 and the
    // selection is cleared.
    for (int i = 0; i < static_cast<int>(Items().size()); ++i)
      if (ButtonValueAt(i) == ANewValue) {
        index = i;
        break;
      }
    SetItemIndex(index);
    if (wasFocused && ItemIndex() >= 0 && Buttons(ItemIndex())->CanFocus()) Buttons(ItemIndex())->SetFocus();
  } catch (...) {
    // The flag must be dropped on failure too, or Click would ignore the user from then on. fValue
    // still has the old text in that case, so the same value can be tried again.
    fInSetValue = false;
    throw;
  }
  fInSetValue = false;
  // Stored before Change, so an OnChange handler on a bound group already reads the new Value.
  fValue = ANewValue;
  Change();
}

bool TKCLRadioGroup::GetItemEnabled(int AIndex) const { return Buttons(AIndex)->Enabled(); }

void TKCLRadioGroup::SetItemEnabled(int AIndex, bool AValue) {
  // The selection is cleared before the button is disabled, so the selected item is never left as
  // a disabled one.
  if (AIndex == ItemIndex() && !AValue) SetItemIndex(-1);
  Buttons(AIndex)->SetEnabled(AValue);
}

void TKCLRadioGroup::SetItemFocus(int AIndex) { Buttons(AIndex)->SetFocus(); }

// For a bound group this is more than a question: it asks the link to enter edit mode and returns
// the link's answer.
bool TKCLRadioGroup::CanModify() {
  if (IsDBAware()) return fDataLink->Edit();
  return !ReadOnly();
}

void TKCLRadioGroup::ReadValueFromField(void*) {
  TField* field = IsDBAware() ? fDataLink->Field() : nullptr;
  if (field == nullptr) {
    SetValue(String());
    return;
  }
  // The mask also ends up in fValue, so Value returns the stars for a protected field.
  // WriteValueToField therefore has to make the same access test.
  SetValue(DataProtectionAccessible(this, fDataLink) ? field->Text() : String(kRadioHiddenText));
}

void TKCLRadioGroup::WriteValueToField(void*) {
  if (!IsDBAware() || fDataLink->Field() == nullptr) return;
  // Without this test the mask from ReadValueFromField could be written into the field in place of
  // its real content.
  if (!DataProtectionAccessible(this, fDataLink)) return;
  fDataLink->Field()->SetText(Value());
}

void TKCLRadioGroup::WriteThroughToField() {
  if (!IsDBAware() || !fDataLink->Editing()) return;
  // The link is marked as changed first and then asked to update the record, for which
  // WriteValueToField is set as its OnUpdateData handler. Outside edit mode nothing is written.
  fDataLink->Modified();
  fDataLink->UpdateRecord();
}

void TKCLRadioGroup::Click() {
  // SetValue changes the item index itself. A click raised by that would otherwise write to the
  // field while fValue still has the old text.
  if (fInSetValue) return;
  // SetValue has to come before the write, because WriteValueToField takes the text from Value,
  // which is fValue for a bound group.
  if (ItemIndex() >= 0) SetValue(ButtonValueAt(ItemIndex()));
  WriteThroughToField();
  TCustomRadioGroup::Click();
}

void TKCLRadioGroup::KeyPress(char16_t& AKey) {
  // The inherited method gets the key by reference and may change it, so the tests below use a
  // copy.
  const char16_t key = AKey;
  TCustomRadioGroup::KeyPress(AKey);
  if (!IsDBAware()) return;
  // Backspace and space ask for edit mode, Escape makes the link go back to the field's content,
  // and other keys write the present value through if the record is being edited.
  if (key == kRadioBackspace || key == u' ') {
    (void)fDataLink->Edit();
  } else if (key == kRadioEscape) {
    fDataLink->Reset();
  } else {
    WriteThroughToField();
  }
}

void TKCLRadioGroup::CMExit(TMessage& AMessage) {
  TDataSet* dataSet = fDataLink != nullptr ? fDataLink->DataSet() : nullptr;
  if (IsDBAware() && dataSet != nullptr && IsEditMode(dataSet->State()) && !ReadOnly()) {
    try {
      // A pending change is handed over before focus leaves. EAbort is the silent exception, so it
      // is swallowed and the exit goes on; another exception leaves here before the inherited
      // handling runs.
      fDataLink->UpdateRecord();
    } catch (const EAbort&) {
    }
  }
  TCustomRadioGroup::Dispatch(AMessage);
}

void TKCLRadioGroup::Dispatch(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case CM_EXIT: CMExit(AMessage); return;
    case CM_GETDATALINK:
      // The pointer is converted to TDataLink* before it becomes a number. A receiver that turns
      // the number back into a TDataLink* then gets the right address wherever that base lies in
      // the object.
      AMessage.Result = IsDBAware() ? reinterpret_cast<LRESULT>(static_cast<TDataLink*>(fDataLink)) : 0;
      return;
    default: TCustomRadioGroup::Dispatch(AMessage);
  }
}

void TKxRadioGroup::SetDrawFrameFromTop(bool AValue) {
  if (fDrawFrameFromTop == AValue) return;
  fDrawFrameFromTop = AValue;
  Invalidate();
}

void TKxRadioGroup::Paint() {
  TCanvas& canvas = Canvas();
  canvas.Font().Assign(&Font());
  const String caption = Caption();
  const bool rightToLeft = UseRightToLeftAlignment();
  if (StyleServices().Enabled()) {
    TRect captionRect;
    if (!caption.empty()) {
      const int width = canvas.TextWidth(caption);
      const int left = rightToLeft ? Width() - 8 - width : 8;
      captionRect = Rect(left, 0, left + width, canvas.TextHeight(caption));
    } else if (!fDrawFrameFromTop) {
      // Just the height of this rectangle is used: half of it moves the frame down as far as a
      // caption would.
      captionRect = Rect(0, 0, 0, canvas.TextHeight(u"Wy"));
    }
    TRect frame = ClientRect();
    // The top line runs through the middle of the caption: a text height of 16 puts it at 8.
    frame.Top = captionRect.Height() / 2;
    const TThemedElementDetails details =
        StyleServices().GetElementDetails(Enabled() ? tbGroupBoxNormal : tbGroupBoxDisabled);
    HDC context = canvas.Handle();
    const int saved = context->SaveDC();
    // The caption's area is cut out of the clipping region so the frame does not run through the
    // text. RestoreDC must come before DrawText, or the caption would be clipped away as well.
    if (!caption.empty()) context->ExcludeClipRect(captionRect);
    StyleServices().DrawElement(context, details, frame);
    context->RestoreDC(saved);
    if (caption.empty()) return;
    TColor textColor = clWindowText;
    if (!StyleServices().GetElementColor(details, ecTextColor, textColor)) textColor = Font().Color();
    StyleServices().DrawText(context, details, caption, captionRect, TextFormatOf(DT_LEFT | DT_SINGLELINE), textColor);
    return;
  }
  const int height = caption.empty() && fDrawFrameFromTop ? 0 : canvas.TextHeight(u"Wy");
  TRect r = Rect(0, height / 2 - 1, Width(), Height());
  canvas.Brush().SetStyle(bsClear);
  if (Ctl3D()) {
    r.Left += 1;
    r.Top += 1;
    // The etched look comes from two frames: a light one moved one pixel right and down, then a
    // dark one over it, one pixel back up and left.
    canvas.Brush().SetColor(clBtnHighlight);
    canvas.FrameRect(r);
    r.Offset(-1, -1);
    canvas.Brush().SetColor(clBtnShadow);
    canvas.FrameRect(r);
  } else {
    canvas.Brush().SetColor(clWindowFrame);
    canvas.FrameRect(r);
  }
  if (caption.empty()) return;
  TRect text = Rect(0, 0, 0, height);
  canvas.TextRect(text, caption, TextFormatOf(DT_SINGLELINE | DT_CALCRECT));
  const int left = rightToLeft ? r.Right - text.Width() - 8 : 8;
  text = Rect(left, 0, left + text.Width(), height);
  // This branch has drawn the frame line right across, so the solid brush in the control's colour
  // wipes it out behind the caption.
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(Color());
  canvas.TextRect(text, caption, TextFormatOf(DT_SINGLELINE));
}

// ---- The groups' style hooks ----

namespace {
TStyleHook* MakeKCLRadioGroupHook(TWinControl* AControl) { return new TKCLRadioGrouptStyleHook(AControl); }
TStyleHook* MakeKxRadioGroupHook(TWinControl* AControl) { return new TKxRadioGrouptStyleHook(AControl); }
const TStyleHookClassInfo gKCLRadioGroupStyleHook{u"TKCLRadioGrouptStyleHook", &MakeKCLRadioGroupHook};
const TStyleHookClassInfo gKxRadioGroupStyleHook{u"TKxRadioGrouptStyleHook", &MakeKxRadioGroupHook};
// Each hook has its own count, so the two groups can be set up and taken down independently.
int gKCLRadioGroupInitCount = 0;
int gKxRadioGroupInitCount = 0;
// The caption stands this far from the frame's side; the frame's gap is wider by the margin.
constexpr int kGroupCaptionIndent = 10;
constexpr int kGroupCaptionMargin = 5;
}  // namespace

const TStyleHookClassInfo* TKCLRadioGrouptStyleHook::Class() { return &gKCLRadioGroupStyleHook; }
const TStyleHookClassInfo* TKxRadioGrouptStyleHook::Class() { return &gKxRadioGroupStyleHook; }

bool TKxRadioGrouptStyleHook::DrawsFrameFromTop() const {
  const auto* group = dynamic_cast<const TKxRadioGroup*>(fControl);
  return group != nullptr && group->DrawFrameFromTop();
}

// Without a caption the width is 0, and the height is a line of text or, with the frame at the
// top, 0. In right-to-left mode a control 200 wide with a text of 50 gives 140 to 190.
TRect TKCLRadioGrouptStyleHook::GetCaptionRect(TCanvas& ACanvas) {
  ACanvas.Font().Assign(&fControl->Font());
  const String caption = fControl->Caption();
  const bool measureCaption = !caption.empty() || DrawsFrameFromTop();
  const int width = measureCaption ? ACanvas.TextWidth(caption) : 0;
  const int height = measureCaption ? (caption.empty() ? 0 : ACanvas.TextHeight(caption)) : ACanvas.TextHeight(u"Wy");
  if (fControl->BiDiMode() == bdRightToLeft)
    return Rect(fControl->Width() - width - kGroupCaptionIndent, 0, fControl->Width() - kGroupCaptionIndent, height);
  return Rect(kGroupCaptionIndent, 0, kGroupCaptionIndent + width, height);
}

TRect TKCLRadioGrouptStyleHook::GetFrameRect(TCanvas& ACanvas) {
  ACanvas.Font().Assign(&fControl->Font());
  const String caption = fControl->Caption();
  const int height = caption.empty() ? 0 : ACanvas.TextHeight(caption);
  return Rect(0, height / 2 + 1, fControl->Width(), fControl->Height());
}

TRect TKCLRadioGrouptStyleHook::DrawnFrameRect(TCanvas& ACanvas) {
  TRect frame = GetFrameRect(ACanvas);
  // GetFrameRect gives a top of 1 for an empty caption. With a line height of 16 this adds 8, and
  // the result of 9 is where the frame of a captioned group stands too.
  if (fControl->Caption().empty() && !DrawsFrameFromTop()) frame.Top += GetCaptionRect(ACanvas).Height() / 2;
  return frame;
}

void TKCLRadioGrouptStyleHook::Paint(TCanvas& ACanvas) {
  if (!StyleServices().Available()) return;
  const TRect caption = GetCaptionRect(ACanvas);
  const TRect frame = DrawnFrameRect(ACanvas);
  PaintBackground(ACanvas);
  const TThemedElementDetails details =
      StyleServices().GetElementDetails(fControl->Enabled() ? tbGroupBoxNormal : tbGroupBoxDisabled);
  HDC context = ACanvas.Handle();
  const int saved = context->SaveDC();
  // A caption of blanks leaves the frame closed. Otherwise the gap is 5 wider on each side, so a
  // text from 10 to 60 cuts out 5 to 65, held within the control's left edge and 5 short of the
  // frame's right edge.
  if (fControl->Caption().find_first_not_of(u" \t\r\n") != String::npos)
    context->ExcludeClipRect(Rect(std::max(caption.Left - kGroupCaptionMargin, 0), caption.Top,
                                  std::min(caption.Right + kGroupCaptionMargin, frame.Right - kGroupCaptionMargin),
                                  caption.Bottom));
  StyleServices().DrawElement(context, details, frame);
  context->RestoreDC(saved);

  ACanvas.Font().Assign(&fControl->Font());
  ACanvas.Font().SetColor(GetTOLLANColor(fControl->Enabled() ? u"acl_StyleFontColor" : u"acl_GlyphFaceEnabled"));
  ACanvas.Brush().SetStyle(bsClear);
  TRect condensed = caption;
  CFxCanvas::TextRectCondens(ACanvas, condensed, fControl->Caption(), TextFormatOf(DT_CENTER | DT_HIDEPREFIX));
  TRect underline = caption;
  ACanvas.TextRect(underline, fControl->Caption(), TextFormatOf(DT_CENTER | DT_PREFIXONLY));
}

void InitializeKCLRadioGroup() {
  // Only the step from 0 to 1 registers; later calls just count up.
  if (gKCLRadioGroupInitCount++ == 0)
    TStyleEngine::RegisterStyleHook(u"TKCLRadioGroup", TKCLRadioGrouptStyleHook::Class());
}

void FinalizeKCLRadioGroup() {
  // A call without a matching initialisation is ignored, so the count cannot go below zero. The
  // hook is removed when the last user leaves.
  if (gKCLRadioGroupInitCount == 0 || --gKCLRadioGroupInitCount != 0) return;
  TStyleEngine::UnRegisterStyleHook(u"TKCLRadioGroup", TKCLRadioGrouptStyleHook::Class());
}

void InitializeKxRadioGroup() {
  if (gKxRadioGroupInitCount++ == 0)
    TStyleEngine::RegisterStyleHook(u"TKxRadioGroup", TKxRadioGrouptStyleHook::Class());
}

void FinalizeKxRadioGroup() {
  if (gKxRadioGroupInitCount == 0 || --gKxRadioGroupInitCount != 0) return;
  TStyleEngine::UnRegisterStyleHook(u"TKxRadioGroup", TKxRadioGrouptStyleHook::Class());
}

}  // namespace kx
