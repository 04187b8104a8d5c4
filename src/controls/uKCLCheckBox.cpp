/*
 * Runs a check box that works alone or edits a database field, and paints it under a custom style.
 * A field change arrives through the data link's notification and becomes a check state; on the
 * way back, a click or an exit asks the link to update, and its second notification writes the
 * state to the field. The link is made when a data source or field name is first set, so all other
 * code must expect null. A flag is up while a state comes in from the field, so that a click
 * raised meanwhile is not written back.
 */
#include "controls/uKCLCheckBox.h"

#include "controls/iDPIScaling.h"
#include "controls/iKCLFunc.h"
#include "controls/iKCLStyles.h"
#include "controls/uHelperTComponent.h"
#include "controls/uHelperTControl.h"
#include "controls/uKCLEdit.h"
#include "controls/uVclDBCtrls.h"
#include "core/iKRLStrings.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/TextLayout.h"
#include "platform/gfx/Themes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Messages.h"

namespace kx {

namespace {
constexpr char16_t kCheckBoxBackspace = 8;
constexpr char16_t kCheckBoxEscape = 27;

// Each item of a ";"-separated list, in order; AVisit answers whether to go on.
template <typename F>
void ForEachValueListItem(StringView AList, F AVisit) {
  // An empty item between two separators is visited, one after the last separator is not: "Y;;J"
  // gives three items, "Y;" gives one. An empty list gives none.
  std::size_t start = 0;
  while (start < AList.size()) {
    std::size_t end = AList.find(u';', start);
    if (end == StringView::npos) end = AList.size();
    if (!AVisit(AList.substr(start, end - start))) return;
    start = end + 1;
  }
}
}  // namespace

// Stops at the first match. An empty list matches nothing, not even an empty text.
bool MatchesValueList(StringView AList, StringView AText) {
  bool found = false;
  ForEachValueListItem(AList, [&](StringView AItem) {
    found = KRLString::Same(AItem, AText);
    return !found;
  });
  return found;
}

// The writing side of the value lists: when reading, any item of the list counts, but only the
// first is ever written. "Yes;Y;1" writes "Yes".
String FirstValueListItem(StringView AList) {
  const std::size_t end = AList.find(u';');
  return String(end == StringView::npos ? AList : AList.substr(0, end));
}

void TKxDataLinkEventStates::Add(TKxDataEvent AState) {
  // Each event is one bit of a byte, so event 3 sets the value 8. A number above 7 has no bit
  // there and is ignored.
  if (AState <= 7) fState = static_cast<std::uint8_t>(fState | (1u << AState));
}

void TKxDataLinkEventStates::Remove(TKxDataEvent AState) {
  if (AState <= 7) fState = static_cast<std::uint8_t>(fState & ~(1u << AState));
}

const TClassInfo& TKCLCustCheckBox::StaticClassInfo() {
  static const TClassInfo info(u"TKCLCustCheckBox", &TCustomCheckBox::StaticClassInfo());
  return info;
}

const TClassInfo& TKCLCheckBox::StaticClassInfo() {
  static const TClassInfo info(
      u"TKCLCheckBox", &TKCLCustCheckBox::StaticClassInfo(),
      {Published(u"DataField", &TKCLCustCheckBox::DataField, &TKCLCustCheckBox::SetDataField),
       Published(u"DataSource", &TKCLCustCheckBox::DataSource, &TKCLCustCheckBox::SetDataSource),
       Published(u"ReadOnly", &TKCLCustCheckBox::ReadOnly, &TKCLCustCheckBox::SetReadOnly),
       Published(u"ValueChecked", &TKCLCustCheckBox::ValueChecked, &TKCLCustCheckBox::SetValueChecked),
       Published(u"ValueUnchecked", &TKCLCustCheckBox::ValueUnchecked, &TKCLCustCheckBox::SetValueUnchecked),
       Published(u"Transparent", &TKCLCustCheckBox::Transparent, &TKCLCustCheckBox::SetTransparent),
       Published(u"PageHeader", &TKCLCustCheckBox::PageHeader, &TKCLCustCheckBox::SetPageHeader)});
  return info;
}

TKCLCustCheckBox::TKCLCustCheckBox(TComponent* AOwner)
    : TCustomCheckBox(AOwner), fPaintControl(this, u"BUTTON") {
  // Lets the control be painted as a copy of itself; the csPaintCopy branch in Dispatch does that
  // painting.
  fControlStyle.Include(csReplicatable);
  fPaintControl.Ctl3DButton = true;
  SetState(cbUnchecked);
  // These two texts appear again in the IsValue...Stored methods and in the integer case of
  // ReadFieldState. Change them together, or a default would be stored and whole numbers would be
  // read differently.
  fValueCheck = u"True";
  fValueUncheck = u"False";
  fTransparent = true;
  fPageHeader = false;
}

TKCLCustCheckBox::~TKCLCustCheckBox() {
  // The member is cleared before the delete, so code called back while the link goes away finds no
  // link instead of a half-destroyed one.
  TKxFieldDataLink* link = fDataLink;
  fDataLink = nullptr;
  delete link;
}

// Called first by both setters that need a link. Later calls return at once, so the two handlers
// are bound a single time and the link lives until the destructor.
void TKCLCustCheckBox::EnsureDataLink() {
  if (fDataLink != nullptr) return;
  fDataLink = new TKxFieldDataLink();
  fDataLink->SetControl(this);
  fDataLink->OnDataChange = TNotifyEvent::Of<&TKCLCustCheckBox::FieldDataChanged>(this);
  fDataLink->OnUpdateData = TNotifyEvent::Of<&TKCLCustCheckBox::WriteFieldValue>(this);
}

bool TKCLCustCheckBox::IsDBAware() const { return kx::IsDBAware(this, fDataLink); }

TDataSource* TKCLCustCheckBox::DataSource() const {
  return fDataLink != nullptr ? fDataLink->DataSource() : nullptr;
}

void TKCLCustCheckBox::SetDataSource(TDataSource* AValue) {
  EnsureDataLink();
  RebindDataSource(this, *fDataLink, AValue);
}

String TKCLCustCheckBox::DataField() const { return fDataLink != nullptr ? fDataLink->FieldName() : String(); }

void TKCLCustCheckBox::SetDataField(const String& AValue) {
  EnsureDataLink();
  fDataLink->SetFieldName(AValue);
}

TField* TKCLCustCheckBox::Field() const { return IsDBAware() ? fDataLink->Field() : nullptr; }

void TKCLCustCheckBox::Notification(TComponent* AComponent, TOperation AOperation) {
  TCustomCheckBox::Notification(AComponent, AOperation);
  // The link must let go of a data source that is being removed, or it would keep a pointer to a
  // dead object. The null test also keeps SetDataSource from making a link just to clear it.
  if (AOperation == opRemove && fDataLink != nullptr && AComponent == fDataLink->DataSource())
    SetDataSource(nullptr);
}

bool TKCLCustCheckBox::ReadOnly() const { return DBAwareGetReadOnly(this, fDataLink, fReadOnly); }

void TKCLCustCheckBox::SetReadOnly(bool AValue) {
  // fBaseReadOnly keeps what the caller asked for, fReadOnly what holds after data protection.
  // Asking for false on a protected field leaves them at false and true, and the box is disabled
  // as well.
  fBaseReadOnly = AValue;
  fReadOnly = AValue || !DataProtectionAccessible(this, fDataLink);
  SetEnabled(!fReadOnly);
  DBAwareSetReadOnlyRegardCL(this, fDataLink, fReadOnly);
}

void TKCLCustCheckBox::SetEnabled(bool AValue) {
  // Protection can only take away: enabling a box whose data is not accessible leaves it disabled.
  TCustomCheckBox::SetEnabled(AValue && DataProtectionAccessible(this, fDataLink));
}

void TKCLCustCheckBox::Loaded() {
  TCustomCheckBox::Loaded();
  // Properties are loaded one after another, so ReadOnly may have been set before the link had its
  // source and field. It is applied to the link again once all are there.
  DBAwareSetReadOnly(this, fDataLink, fReadOnly);
}

void TKCLCustCheckBox::SetName(const String& ANewName) {
  TCustomCheckBox::SetName(ANewName);
  if (DfmImprintNameToProperty(this, fDataLink, Caption())) SetCaption(ANewName);
}

bool TKCLCustCheckBox::IsCaptionStored() const {
  return DfmStoreProperty(this, nullptr, Caption()) && kx::IsCaptionStored(this);
}

void TKCLCustCheckBox::SetValueChecked(const String& AValue) {
  fValueCheck = AValue;
  // The same field text can mean another state under the new list, so a bound box reads its field
  // again.
  if (IsDBAware()) UpdateStateFromField();
}

void TKCLCustCheckBox::SetValueUnchecked(const String& AValue) {
  fValueUncheck = AValue;
  if (IsDBAware()) UpdateStateFromField();
}

bool TKCLCustCheckBox::IsValueCheckedStored() const { return !KRLString::Same(fValueCheck, u"True"); }
bool TKCLCustCheckBox::IsValueUncheckedStored() const { return !KRLString::Same(fValueUncheck, u"False"); }

bool TKCLCustCheckBox::GetDataLinkEnabled() { return DBAwareGetEnabled(this, fDataLink); }
void TKCLCustCheckBox::SetDataLinkEnabled(bool AValue) { DBAwareSetEnabled(this, fDataLink, AValue); }

bool TKCLCustCheckBox::UseRightToLeftAlignment() const {
  return FieldAlignmentMirrored(BiDiMode() == bdRightToLeft, Field(), taLeftJustify);
}

int TKCLCustCheckBox::GetOptimalWidth() {
  TControlCanvas canvas;
  canvas.SetControl(this);
  // A caption 80 wide gives 98; the 18 are for the box and its gap.
  return canvas.TextWidth(Caption()) + 18;
}

// ---- State from and to the field ----

TCheckBoxState TKCLCustCheckBox::ReadFieldState() const {
  // Gray stands for all that is neither checked nor unchecked: no field, a null value, no access,
  // or a text in neither list. ValueChecked is tried first, so a text found in both lists counts
  // as checked.
  TField* field = fDataLink != nullptr ? fDataLink->Field() : nullptr;
  if (field == nullptr || field->IsNull()) return cbGrayed;
  const bool accessible = DataProtectionAccessible(this, fDataLink);
  if (!accessible) return cbGrayed;
  if (field->DataType() == ftBoolean) return field->AsBoolean() ? cbChecked : cbUnchecked;
  // With the default texts a number such as 1 would match neither list, so here any value but 0
  // means checked. Once either text is changed, say to "1;2" and "0", the number's text is
  // compared with the lists.
  if (field->DataType() == ftInteger && fValueCheck == u"True" && fValueUncheck == u"False")
    return field->AsInteger() != 0 ? cbChecked : cbUnchecked;
  const String text = field->Text();
  if (MatchesValueList(fValueCheck, text)) return cbChecked;
  if (MatchesValueList(fValueUncheck, text)) return cbUnchecked;
  return cbGrayed;
}

TCheckBoxState TKCLCustCheckBox::CurrentCheckState() const { return IsDBAware() ? ReadFieldState() : State(); }

void TKCLCustCheckBox::UpdateStateFromField() {
  SetState(DataProtectionAccessible(this, fDataLink) ? CurrentCheckState() : cbGrayed);
}

void TKCLCustCheckBox::FieldDataChanged(void*) {
  // ApplyClickToField does nothing while this flag is up. It has to come down on an exception too,
  // or all later clicks on a bound box would be kept from the field.
  fInternalState.Add(desDataChange);
  try {
    UpdateStateFromField();
  } catch (...) {
    fInternalState.Remove(desDataChange);
    throw;
  }
  fInternalState.Remove(desDataChange);
}

void TKCLCustCheckBox::WriteFieldValue(void*) {
  if (!IsDBAware() || fDataLink->Field() == nullptr) return;
  TField* field = fDataLink->Field();
  // A field the user may not see keeps the value he never saw.
  if (!DataProtectionAccessible(this, fDataLink)) return;
  // The reverse of ReadFieldState: gray empties the field, which reads back as gray. Other than
  // for a boolean field, the first item of the matching list is written, so "Y;J" stores "Y".
  if (State() == cbGrayed) {
    field->Clear();
  } else if (field->DataType() == ftBoolean) {
    field->SetAsBoolean(Checked());
  } else {
    field->SetText(FirstValueListItem(Checked() ? fValueCheck : fValueUncheck));
  }
}

void TKCLCustCheckBox::ApplyClickToField() {
  // Writes only if the link is already in edit mode; it does not start editing, which is left to
  // Toggle and KeyPress. The change is reported as modified first and then sent to the record.
  if (!IsDBAware() || !fDataLink->Editing() || fInternalState.Contains(desDataChange)) return;
  fDataLink->Modified();
  fDataLink->UpdateRecord();
}

void TKCLCustCheckBox::Click() {
  // The field is brought up to date before the base handles the click, so a click handler that
  // reads the field finds the new value.
  ApplyClickToField();
  TCustomCheckBox::Click();
}

void TKCLCustCheckBox::Toggle() {
  if (!IsDBAware()) {
    TCustomCheckBox::Toggle();
    return;
  }
  // Editing must be granted before the state changes. If it is refused, the box keeps showing what
  // the field holds.
  if (!fDataLink->Edit()) return;
  TCustomCheckBox::Toggle();
  fDataLink->Modified();
}

void TKCLCustCheckBox::KeyPress(char16_t& AKey) {
  // Kept before the base runs, since a key handler may change AKey. Backspace and space start
  // editing, Escape drops the pending change.
  const char16_t key = AKey;
  TCustomCheckBox::KeyPress(AKey);
  if (!IsDBAware()) return;
  if (key == kCheckBoxBackspace || key == u' ') {
    (void)fDataLink->Edit();
  } else if (key == kCheckBoxEscape) {
    fDataLink->Reset();
  }
}

void TKCLCustCheckBox::ActionChange(TObject* ASender, bool ACheckDefaults) {
  TCustomCheckBox::ActionChange(ASender, ACheckDefaults);
  KxActionChange(this, ASender, ACheckDefaults);
}

void TKCLCustCheckBox::CMExit(TMessage& AMessage) {
  TDataSet* dataSet = fDataLink != nullptr ? fDataLink->DataSet() : nullptr;
  // A pending change is written before the focus leaves. EAbort is taken as a silent cancel and
  // the exit goes on; any other error tries to bring the focus back and is passed on, so the base
  // never sees the exit. CanFocus is asked first, because a failing SetFocus would replace the
  // real error.
  if (IsDBAware() && dataSet != nullptr && IsEditMode(dataSet->State()) && !ReadOnly()) {
    try {
      fDataLink->UpdateRecord();
    } catch (const EAbort&) {
    } catch (...) {
      if (CanFocus()) SetFocus();
      throw;
    }
  }
  TCustomCheckBox::Dispatch(AMessage);
}

void TKCLCustCheckBox::WndProc(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case WM_CREATE:
    case WM_WINDOWPOSCHANGED:
    case CM_FONTCHANGED:
    case CM_TEXTCHANGED:
      // The copy is made again with the settings the message brings.
      fPaintControl.DestroyHandle();
      break;
    default:
      break;
  }
  TCustomCheckBox::WndProc(AMessage);
}

void TKCLCustCheckBox::Dispatch(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case WM_PAINT:
      // A copy stands for a record other than the one this window's state may show, so the state
      // is read from the field at this moment and handed to the helper window. That window then
      // paints into the device context given in WParam. The cast relies on the states being
      // numbered like the values of BM_SETCHECK: 0, 1 and 2.
      if (ControlState().Contains(csPaintCopy) && IsDBAware() && AMessage.WParam != 0) {
        fPaintControl.Perform(BM_SETCHECK, static_cast<WPARAM>(CurrentCheckState()), 0);
        fPaintControl.Perform(WM_PAINT, AMessage.WParam, 0);
        return;
      }
      TCustomCheckBox::Dispatch(AMessage);
      return;
    case CN_CTLCOLORSTATIC:
      if (fTransparent && !ComponentState().Contains(csDesigning)) {
        if (auto* context = reinterpret_cast<TDeviceContext*>(AMessage.WParam)) context->SetBkMode(TRANSPARENT);
        // The null brush leaves the parent's background in place, and the transparent mode keeps
        // the text from painting a box over it. In the designer the base colours are used.
        AMessage.Result = NullBrushResult;
        return;
      }
      TCustomCheckBox::Dispatch(AMessage);
      return;
    case CM_ENABLEDCHANGED:
      TCustomCheckBox::Dispatch(AMessage);
      // The glyph of a custom style is painted by the hook, so it has to be asked to draw the new
      // state.
      if (KCLCustomStyleActive()) Invalidate();
      return;
    case CM_EXIT: CMExit(AMessage); return;
    case CM_GETDATALINK:
      // The receiver gets a bare number and has to turn it back into a TDataLink pointer. The cast
      // to that base comes first, because its address need not be that of the derived object.
      AMessage.Result = IsDBAware() ? reinterpret_cast<LRESULT>(static_cast<TDataLink*>(fDataLink)) : 0;
      return;
    default: TCustomCheckBox::Dispatch(AMessage);
  }
}

// ---- The style hook ----

namespace {
TStyleHook* MakeKCLCheckBoxHook(TWinControl* AControl) { return new TKCLCustCheckBoxStyleHook(AControl); }
const TStyleHookClassInfo gKCLCheckBoxStyleHook{u"TKCLCustCheckBoxStyleHook", &MakeKCLCheckBoxHook};
int gKCLCheckBoxInitCount = 0;
}  // namespace

const TStyleHookClassInfo* TKCLCustCheckBoxStyleHook::Class() { return &gKCLCheckBoxStyleHook; }

TKCLCustCheckBoxStyleHook::TKCLCustCheckBoxStyleHook(TWinControl* AControl) : TCheckBoxStyleHook(AControl) {
  fDoubleBuffered = false;
}

bool TKCLCustCheckBoxStyleHook::IsGlyphRight() const {
  // BS_LEFTTEXT moves the text to the left side, which puts the glyph on the right just as
  // right-to-left layout does.
  return fControl->BiDiMode() == bdRightToLeft || (ButtonTextStyle(fControl) & BS_LEFTTEXT) != 0;
}

// The glyph's size and the gaps are for 96 pixels per inch: at the control's density here.
TRect TKCLCustCheckBoxStyleHook::GlyphRect(int AWidth, int AHeight) const {
  const int glyph = ScaleForForm(fControl, GlyphSize);
  // On the right the glyph gets the full height, on the left it is centred. For a glyph of 16 in
  // 100 x 20 at 96 pixels per inch that is 83, 0, 100, 20 against 0, 2, 16, 18.
  if (IsGlyphRight()) return Rect(AWidth - glyph - ScaleForForm(fControl, 1), 0, AWidth, AHeight);
  const int top = (AHeight - glyph) / 2;
  return Rect(0, top, glyph, top + glyph);
}

TRect TKCLCustCheckBoxStyleHook::TextRect(int ATextWidth, int ATextHeight) const {
  const int width = fControl->Width();
  const int height = fControl->Height();
  const int glyph = ScaleForForm(fControl, GlyphSize);
  const int gap = ScaleForForm(fControl, 3);
  // Take a width of 200, a height of 20, a glyph of 16, a gap of 3 and a text of 60 x 14. The text
  // starts at 19 with the glyph on the left, at 121 in right-to-left layout, where it ends next to
  // the glyph, and at 3 with BS_LEFTTEXT. It runs from 2 to 16 vertically, one pixel above the
  // exact middle.
  TRect area;
  if (!IsGlyphRight()) {
    area = Rect(glyph + gap, 0, width, height);
  } else if (fControl->BiDiMode() == bdRightToLeft) {
    area = Rect(width - glyph - gap - ATextWidth, 0, width - glyph - gap, height);
  } else {
    area = Rect(gap, 0, width - glyph - gap, height);
  }
  const int top = area.Top + (area.Height() - ATextHeight) / 2;
  return Rect(area.Left, top - 1, area.Left + ATextWidth, top - 1 + ATextHeight);
}

void TKCLCustCheckBoxStyleHook::Paint(TCanvas& ACanvas) {
  if (!KCLCustomStyleActive()) return;
  PaintBackground(ACanvas);
  const TThemedElementDetails details = CheckDetails();
  const int width = fControl->Width();
  const int height = fControl->Height();
  StyleServices().DrawElement(ACanvas.Handle(), details, GlyphRect(width, height));

  const auto* box = dynamic_cast<const TCustomCheckBox*>(fControl);
  const bool wordWrap = box != nullptr && box->WordWrap;
  const unsigned bidi = fControl->UseRightToLeftReading() ? DT_RTLREADING : 0;
  const unsigned wrap = wordWrap ? DT_WORDBREAK : 0;
  ACanvas.Font().Assign(&fControl->Font());
  const String caption = fControl->Caption();
  // The glyph and 10 more units are taken off the width, so a wrapping caption breaks within the
  // room beside the box. DT_CALCRECT only measures; TextRect then finds the place.
  TRect measured = Rect(0, 0, width - ScaleForForm(fControl, GlyphSize + 10), height);
  ACanvas.TextRect(measured, caption, TextFormatOf(DT_CALCRECT | DT_EXPANDTABS | wrap | bidi));
  TRect text = TextRect(measured.Width(), measured.Height());

  if (dynamic_cast<const TKCLCheckBox*>(fControl) != nullptr) {
    const unsigned flags = DT_VCENTER | DT_EXPANDTABS | wrap | bidi;
    const TColor fontColor = fControl->Font().Color();
    // Any font colour but clWindowText counts as chosen for this control and is used in place of
    // the named style colours.
    if (StyleServices().Enabled() && !StyleServices().IsSystemStyle() && fontColor != clWindowText) {
      StyleServices().DrawText(ACanvas.Handle(), details, caption, text, TextFormatOf(flags), fontColor);
    } else {
      ACanvas.Font().SetColor(GetTOLLANColor(fControl->Enabled() ? u"acl_StyleFontColor" : u"acl_GlyphFaceEnabled"));
      const bool checked = fControl->Perform(BM_GETCHECK, 0, 0) == cbChecked;
      ACanvas.Brush().SetStyle(bsClear);
      if (!checked && !MouseInControl()) {
        DrawControlText(ACanvas, details, caption, text, flags);
      } else {
        // A checked box, or one under the mouse, gets its caption in two passes: the text without
        // the accelerator mark, then the mark alone. Both use copies, since the focus frame still
        // needs the text's own rectangle.
        TRect condensed = text;
        CFxCanvas::TextRectCondens(ACanvas, condensed, caption, TextFormatOf(DT_LEFT | DT_HIDEPREFIX | wrap | bidi));
        TRect underline = text;
        ACanvas.TextRect(underline, caption, TextFormatOf(DT_LEFT | DT_PREFIXONLY | wrap | bidi));
      }
    }
  }

  // An empty caption has no area to frame. The frame is widened by 2 and 1 and then cut to the
  // control's height: a text from 0 to 20 in a height of 20 grows to -1 and 21 and comes back to 0
  // and 20.
  if (fControl->Focused() && !KCLRect::IsNullSize(text)) {
    text.Inflate(2, 1);
    text.Top = std::max(text.Top, 0);
    text.Bottom = std::min(text.Bottom, height);
    ACanvas.Brush().SetStyle(bsSolid);
    ACanvas.Brush().SetColor(StyleServices().GetSystemColor(clBtnFace));
    ACanvas.DrawFocusRect(text);
  }
}

void InitializeKCLCheckBox() {
  // Only the first call registers; later ones just raise the count, and each needs its own
  // FinalizeKCLCheckBox.
  if (gKCLCheckBoxInitCount++ != 0) return;
  TStyleEngine::RegisterStyleHook(u"TKCLCustCheckBox", TKCLCustCheckBoxStyleHook::Class());
  TStyleEngine::RegisterStyleHook(u"TKCLCheckBox", TKCLCustCheckBoxStyleHook::Class());
}

void FinalizeKCLCheckBox() {
  // The test for 0 comes before the decrement, so a surplus call cannot push the count below 0.
  // The hooks are removed when the last user leaves.
  if (gKCLCheckBoxInitCount == 0 || --gKCLCheckBoxInitCount != 0) return;
  TStyleEngine::UnRegisterStyleHook(u"TKCLCustCheckBox", TKCLCustCheckBoxStyleHook::Class());
  TStyleEngine::UnRegisterStyleHook(u"TKCLCheckBox", TKCLCustCheckBoxStyleHook::Class());
}

}  // namespace kx
