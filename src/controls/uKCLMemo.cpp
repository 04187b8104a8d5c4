/*
 * Binds a multi-line edit to a data set field and paints its frame and colours from the style. The
 * link's events drive it: a data change fills the text, an editing change sets or lifts read only,
 * and an update request writes the text to the field. While fMemoLoaded is false the text is a
 * placeholder; for a blob, Enter, a double click or AutoDisplay brings in the real text through
 * LoadMemo. Typing and clipboard messages ask the link for edit mode first. The style hook stands
 * apart and must be registered through InitializeKCLMemo.
 */
#include "controls/uKCLMemo.h"

#include "controls/iKCLStyles.h"
#include "controls/uHelperTComponent.h"
#include "controls/uKCLEdit.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/Themes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Input.h"
#include "platform/ui/Messages.h"
#include "platform/ui/SystemServices.h"

namespace kx {

namespace {
constexpr char16_t kMemoEnter = 13;
constexpr char16_t kMemoEscape = 27;
constexpr StringView kMemoHiddenText = u"*****";

// The control characters a loaded memo passes on without asking the link.
bool PassesUnasked(char16_t AKey) {
  // Left out are 8, 9, 10, 13, 22, 24 and 27. Backspace (8), Enter (13), Ctrl+V (22) and Ctrl+X
  // (24) can change the text, so KeyPress must get edit mode before it lets them through.
  return AKey <= 7 || AKey == 11 || AKey == 12 || (AKey >= 14 && AKey <= 21) || AKey == 23 || AKey == 25 ||
         AKey == 26 || (AKey >= 28 && AKey <= 31);
}

String ParenthesisedLabel(const TField* AField) { return u"(" + AField->DisplayLabel() + u")"; }

// Every line break (CR LF, a lone CR or a lone LF) as CR LF.
String WithCrLf(StringView AText) {
  String result;
  result.reserve(AText.size());
  for (std::size_t i = 0; i < AText.size(); ++i) {
    const char16_t c = AText[i];
    if (c == u'\r' || c == u'\n') {
      result += u"\r\n";
      // The LF of a CR LF pair is skipped because the pair was written at the CR: "a", CR, LF, "b"
      // gives one break, while LF followed by CR gives two.
      if (c == u'\r' && i + 1 < AText.size() && AText[i + 1] == u'\n') ++i;
    } else {
      result += c;
    }
  }
  return result;
}
}  // namespace

const TClassInfo& TKCLCustMemo::StaticClassInfo() {
  static const TClassInfo info(u"TKCLCustMemo", &TCustomMemo::StaticClassInfo());
  return info;
}

const TClassInfo& TKCLMemo::StaticClassInfo() {
  static const TClassInfo info(u"TKCLMemo", &TKCLCustMemo::StaticClassInfo(),
                               {Published(u"DataField", &TKCLCustMemo::DataField, &TKCLCustMemo::SetDataField),
                                Published(u"DataSource", &TKCLCustMemo::DataSource, &TKCLCustMemo::SetDataSource),
                                Published(u"ReadOnly", &TKCLCustMemo::ReadOnly, &TKCLCustMemo::SetReadOnly),
                                Published(u"AutoDisplay", &TKCLCustMemo::AutoDisplay, &TKCLCustMemo::SetAutoDisplay)});
  return info;
}

const TClassInfo& TKxMemo::StaticClassInfo() {
  static const TClassInfo info(u"TKxMemo", &TKCLMemo::StaticClassInfo());
  return info;
}

const TClassInfo& TKCLCustProgressBar::StaticClassInfo() {
  static const TClassInfo info(u"TKCLCustProgressBar", &TProgressBar::StaticClassInfo());
  return info;
}

const TClassInfo& TKCLProgressBar::StaticClassInfo() {
  static const TClassInfo info(u"TKCLProgressBar", &TKCLCustProgressBar::StaticClassInfo());
  return info;
}

TKCLCustProgressBar::TKCLCustProgressBar(TComponent* AOwner) : TProgressBar(AOwner) { SetHeight(17); }

TKCLCustMemo::TKCLCustMemo(TComponent* AOwner) : TCustomMemo(AOwner), fPaintControl(this, u"EDIT") {
  fControlStyle.Include(csReplicatable);
  fAutoDisplay = true;
  fShowFrameOnFocus = true;
}

TKCLCustMemo::~TKCLCustMemo() {
  TKxFieldDataLink* link = fDataLink;
  // Cleared before the delete, so that anything called back while the link is being destroyed
  // finds no link.
  fDataLink = nullptr;
  delete link;
}

void TKCLCustMemo::EnsureDataLink() {
  // Made on first use; a memo without a source or field stays an ordinary edit, and the other
  // methods must allow for a null link.
  if (fDataLink != nullptr) return;
  fDataLink = new TKxFieldDataLink();
  fDataLink->SetControl(this);
  fDataLink->OnDataChange = TNotifyEvent::Of<&TKCLCustMemo::DataChange>(this);
  fDataLink->OnEditingChange = TNotifyEvent::Of<&TKCLCustMemo::EditingChange>(this);
  fDataLink->OnUpdateData = TNotifyEvent::Of<&TKCLCustMemo::UpdateData>(this);
}

bool TKCLCustMemo::IsDBAware() const { return kx::IsDBAware(this, fDataLink); }

TDataSource* TKCLCustMemo::DataSource() const { return fDataLink != nullptr ? fDataLink->DataSource() : nullptr; }

void TKCLCustMemo::SetDataSource(TDataSource* AValue) {
  EnsureDataLink();
  RebindDataSource(this, *fDataLink, AValue);
}

String TKCLCustMemo::DataField() const { return fDataLink != nullptr ? fDataLink->FieldName() : String(); }

void TKCLCustMemo::SetDataField(const String& AValue) {
  EnsureDataLink();
  fDataLink->SetFieldName(AValue);
}

TField* TKCLCustMemo::Field() const { return IsDBAware() ? fDataLink->Field() : nullptr; }

void TKCLCustMemo::Notification(TComponent* AComponent, TOperation AOperation) {
  TCustomMemo::Notification(AComponent, AOperation);
  if (AOperation == opRemove && fDataLink != nullptr && AComponent == fDataLink->DataSource())
    SetDataSource(nullptr);
}

bool TKCLCustMemo::GetDataLinkEnabled() { return DBAwareGetEnabled(this, fDataLink); }
void TKCLCustMemo::SetDataLinkEnabled(bool AValue) { DBAwareSetEnabled(this, fDataLink, AValue); }

bool TKCLCustMemo::ReadOnly() const { return DBAwareGetReadOnly(this, fDataLink, TCustomMemo::ReadOnly()); }

void TKCLCustMemo::SetReadOnly(bool AValue) {
  // The requested value is kept apart from the effective one: asking for false on a protected
  // field records false, yet the control and the link are both given true.
  fBaseReadOnly = AValue;
  const bool effective = AValue || !DataProtectionAccessible(this, fDataLink);
  TCustomMemo::SetReadOnly(effective);
  DBAwareSetReadOnlyRegardCL(this, fDataLink, effective);
}

void TKCLCustMemo::SetAutoDisplay(bool AValue) {
  if (fAutoDisplay == AValue) return;
  fAutoDisplay = AValue;
  // Switching on loads a waiting blob at once; switching off leaves the text already shown.
  if (AValue) LoadMemo();
}

void TKCLCustMemo::Loaded() {
  TCustomMemo::Loaded();
  DBAwareSetReadOnly(this, fDataLink, TCustomMemo::ReadOnly());
  if (ComponentState().Contains(csDesigning)) DataChange();
}

// ---- The field ----

void TKCLCustMemo::DataChange(void*) {
  TField* field = IsDBAware() ? fDataLink->Field() : nullptr;
  // Without a field the present text stays as it is.
  if (field == nullptr) return;
  if (!DataProtectionAccessible(this, fDataLink)) {
    SetText(String(kMemoHiddenText));
    // Cleared after SetText, because Change sets the flag and a text change could run it. The
    // hidden text must not count as loaded, or it might be written to the field.
    fMemoLoaded = false;
    return;
  }
  if (field->IsBlob()) {
    // With AutoDisplay off, a blob the user has already opened is still refreshed while the record
    // is being edited.
    if (fAutoDisplay || (fDataLink->Editing() && fMemoLoaded)) {
      // LoadMemo returns at once while the flag is set, so it has to be cleared to force a new
      // read.
      fMemoLoaded = false;
      LoadMemo();
    } else {
      SetText(ParenthesisedLabel(field));
      fMemoLoaded = false;
      // Makes the memo read only, since the label in parentheses is not the field's content.
      EditingChange();
    }
  } else {
    // While the focus is here and the field may change, the editable form of the value is shown;
    // otherwise the formatted one.
    SetText(fFocused && fDataLink->CanModify() ? field->Text() : field->DisplayText());
    fMemoLoaded = true;
  }
  if (HandleAllocated()) Invalidate();
}

void TKCLCustMemo::LoadMemo() {
  // Does nothing for a memo already loaded, an unbound one or a field that is not a blob, so
  // callers need not test first.
  if (fMemoLoaded || !IsDBAware() || fDataLink->Field() == nullptr || !fDataLink->Field()->IsBlob()) return;
  TField* field = fDataLink->Field();
  try {
    SetText(DataProtectionAccessible(this, fDataLink) ? field->AsString() : String(kMemoHiddenText));
    fMemoLoaded = true;
  } catch (const EInvalidOperation& e) {
    // A blob that cannot be read as text shows the reason in place of its content; other kinds of
    // exception go on to the caller.
    SetText(u"(" + e.Message() + u")");
  }
  // Read only depends on fMemoLoaded, so it is worked out again after the attempt.
  EditingChange();
}

void TKCLCustMemo::EditingChange(void*) {
  // Goes past the class's own SetReadOnly, which would overwrite the requested value with this
  // passing state.
  if (IsDBAware()) TCustomMemo::SetReadOnly(!(fDataLink->Editing() && fMemoLoaded));
}

void TKCLCustMemo::UpdateData(void*) {
  // Writes the whole text into the field; CMExit brings this about through UpdateRecord.
  if (IsDBAware() && fDataLink->Field() != nullptr) fDataLink->Field()->SetText(Text());
}

void TKCLCustMemo::Change() {
  // The flag is tested before it is set below: a change made while a placeholder was showing must
  // not mark the record as modified.
  if (IsDBAware() && fMemoLoaded) fDataLink->Modified();
  // From here on the text counts as real content, which is why DataChange clears the flag after
  // setting a placeholder.
  fMemoLoaded = true;
  TCustomMemo::Change();
}

void TKCLCustMemo::CheckWritable() {
  if (ReadOnly()) throw EAbort(SOperationAborted);
}

// ---- Keys and focus ----

void TKCLCustMemo::KeyDown(std::uint16_t& AKey, TShiftState AShift) {
  TCustomMemo::KeyDown(AKey, AShift);
  // Delete and Shift+Insert change the text without passing through KeyPress as characters, so
  // edit mode is requested here.
  if (IsDBAware() && fMemoLoaded &&
      (AKey == VK_DELETE || (AKey == VK_INSERT && AShift.Contains(ssShift))))
    (void)fDataLink->Edit();
  if (AKey == 'A' && AShift.Contains(ssCtrl)) SelectAll();
}

void TKCLCustMemo::KeyPress(char16_t& AKey) {
  // Escape goes on to the form untouched (a cancel button takes it).
  if (AKey == kMemoEscape) return;
  if (IsDBAware()) {
    // A placeholder cannot be typed into: Enter loads the blob, and the key itself is swallowed in
    // either case.
    if (!fMemoLoaded) {
      if (AKey == kMemoEnter) LoadMemo();
      AKey = 0;
      return;
    }
    TField* field = fDataLink->Field();
    // Characters from 32 up must suit the field; control characters skip this test and are sorted
    // out by the next one.
    if (AKey >= 32 && field != nullptr && !field->IsValidChar(AKey)) {
      MessageBeep(0);
      AKey = 0;
      return;
    }
    // When the data set refuses edit mode the key is dropped, so the text cannot drift away from
    // the record.
    if (!PassesUnasked(AKey) && field != nullptr && !fDataLink->Edit()) {
      AKey = 0;
      return;
    }
  }
  TCustomMemo::KeyPress(AKey);
}

void TKCLCustMemo::DblClick() {
  if (IsDBAware() && !fMemoLoaded) {
    LoadMemo();
    return;
  }
  TCustomMemo::DblClick();
}

void TKCLCustMemo::SetFocused(bool AValue) {
  if (fFocused == AValue) return;
  fFocused = AValue;
  // Reset runs DataChange again, which picks the editable or the formatted text by fFocused; the
  // flag must therefore be set first. Blobs are spared, as their text is the same either way.
  if (IsDBAware() && (fDataLink->Field() == nullptr || !fDataLink->Field()->IsBlob())) fDataLink->Reset();
}

void TKCLCustMemo::CMExit(TMessage& AMessage) {
  TDataSet* dataSet = fDataLink != nullptr ? fDataLink->DataSet() : nullptr;
  if (IsDBAware() && dataSet != nullptr && IsEditMode(dataSet->State()) && !ReadOnly()) {
    try {
      // The text must reach the record before SetFocused(false) below, whose Reset reads the field
      // again and would replace what was typed.
      fDataLink->UpdateRecord();
    } catch (const EAbort&) {
    } catch (...) {
      // After a failed update the focus comes back and the exception goes on. SetFocused(false) is
      // not reached, so the memo keeps showing the text being edited.
      if (CanFocus()) SetFocus();
      throw;
    }
  }
  SetFocused(false);
  TCustomMemo::Dispatch(AMessage);
}

// Runs a cut, paste, clear or undo between two hooks. ABefore can veto it by raising EAbort, which
// ends the message quietly. A bound memo also needs edit mode, and without it the message is
// dropped and AAfter does not run.
void TKCLCustMemo::ClipboardMessage(TMessage& AMessage, void (TKCLCustMemo::*ABefore)(),
                                    void (TKCLCustMemo::*AAfter)()) {
  try {
    (this->*ABefore)();
  } catch (const EAbort&) {
    return;
  }
  // Taken before the message is passed on, so a failure halfway can be undone below.
  const String saved = Text();
  try {
    if (!IsDBAware()) {
      TCustomMemo::Dispatch(AMessage);
      AfterTextChangedByClipboard();
    } else if (fDataLink->Edit()) {
      TCustomMemo::Dispatch(AMessage);
      (this->*AAfter)();
    }
  } catch (...) {
    // Puts the old text back, selects it and returns the focus; the exception ends here and
    // ClipboardEditFailed is called in its place.
    SetText(saved);
    SelectAll();
    if (CanFocus()) SetFocus();
    ClipboardEditFailed();
  }
}

void TKCLCustMemo::SetBorderStyle(TFormBorderStyle AValue) {
  if (fBorderStyle == AValue) return;
  fBorderStyle = AValue;
  Invalidate();
}

// Gives the text for painting a record other than the one in the edit, straight from the field and
// without touching Text or fMemoLoaded. The cases follow DataChange, except that a blob with
// AutoDisplay off shows its label whether or not it is accessible.
String TKCLCustMemo::PaintCopyText() const {
  TField* field = IsDBAware() ? fDataLink->Field() : nullptr;
  if (field == nullptr) return String();
  const bool accessible = DataProtectionAccessible(this, fDataLink);
  if (!field->IsBlob()) return accessible ? field->DisplayText() : String(kMemoHiddenText);
  if (!fAutoDisplay) return ParenthesisedLabel(field);
  // The platform's edit control breaks lines at CR LF, so lone CRs and LFs are converted for it.
  return accessible ? WithCrLf(field->AsString()) : String(kMemoHiddenText);
}

void TKCLCustMemo::WndProc(TMessage& AMessage) {
  // These messages can change size or font, so the helper window is dropped and the next paint
  // copy starts with a new one.
  if (AMessage.Msg == WM_CREATE || AMessage.Msg == WM_WINDOWPOSCHANGED || AMessage.Msg == CM_FONTCHANGED)
    fPaintControl.DestroyHandle();
  TCustomMemo::WndProc(AMessage);
}

void TKCLCustMemo::Dispatch(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case WM_PAINT:
      // A paint copy needs a device context in WParam; without one the message takes the ordinary
      // path.
      if (ControlState().Contains(csPaintCopy) && IsDBAware() && AMessage.WParam != 0) {
        const String text = PaintCopyText();
        // The text goes in before the erase and the paint, and the local string must live through
        // the call because only its pointer is sent.
        fPaintControl.Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        fPaintControl.Perform(WM_ERASEBKGND, AMessage.WParam, 0);
        fPaintControl.Perform(WM_PAINT, AMessage.WParam, 0);
        return;
      }
      TCustomMemo::Dispatch(AMessage);
      return;
    case WM_CUT: ClipboardMessage(AMessage, &TKCLCustMemo::BeforeCut, &TKCLCustMemo::AfterCut); return;
    case WM_PASTE: ClipboardMessage(AMessage, &TKCLCustMemo::BeforePaste, &TKCLCustMemo::AfterPaste); return;
    case WM_CLEAR: ClipboardMessage(AMessage, &TKCLCustMemo::BeforeClear, &TKCLCustMemo::AfterClear); return;
    case WM_UNDO: ClipboardMessage(AMessage, &TKCLCustMemo::BeforeUndo, &TKCLCustMemo::AfterUndo); return;
    case CM_ENTER:
      SetFocused(true);
      TCustomMemo::Dispatch(AMessage);
      // Lifts read only although the record is not yet being edited, so that the first key can
      // reach KeyPress and start the edit.
      if (IsDBAware() && fDataLink->CanModify()) TCustomMemo::SetReadOnly(false);
      return;
    case CM_EXIT: CMExit(AMessage); return;
    case CM_GETDATALINK:
      // Cast to the base class before it becomes a number, because the receiver turns it back into
      // a TDataLink pointer.
      AMessage.Result = IsDBAware() ? reinterpret_cast<LRESULT>(static_cast<TDataLink*>(fDataLink)) : 0;
      return;
    default: TCustomMemo::Dispatch(AMessage);
  }
}

// Replaces the selection and puts the caret behind the new text. With "abcdef", start 2 and length
// 3, pasting "XY" gives "abXYf" and the caret at 4.
void TKxMemo::PasteText(const String& AText) {
  if (IsDBAware()) (void)DataLink()->Edit();
  const String text = Text();
  // Limited to the text's length, since substr throws when it starts beyond the end.
  const auto start = static_cast<std::size_t>(std::min<int>(SelStart(), static_cast<int>(text.size())));
  const auto length = static_cast<std::size_t>(SelLength());
  SetText(text.substr(0, start) + AText + (start + length < text.size() ? text.substr(start + length) : String()));
  SetSel(static_cast<int>(start + AText.size()), static_cast<int>(start + AText.size()));
}

// ---- The style hook ----

namespace {
TStyleHook* MakeKCLMemoHook(TWinControl* AControl) { return new TKCLCustMemoStyleHook(AControl); }
const TStyleHookClassInfo gKCLMemoStyleHook{u"TKCLCustMemoStyleHook", &MakeKCLMemoHook};
int gKCLMemoInitCount = 0;
// Registration and removal both walk this list, and a hook goes by class name, so each class that
// needs it is named separately.
constexpr const char16_t* kMemoHookClasses[] = {u"TKCLCustMemo", u"TKCLMemo", u"TKxMemo"};
}  // namespace

const TStyleHookClassInfo* TKCLCustMemoStyleHook::Class() { return &gKCLMemoStyleHook; }

TKCLCustMemoStyleHook::TKCLCustMemoStyleHook(TWinControl* AControl) : TMemoStyleHook(AControl) {
  fOverridePaintNC = true;
  if (KCLCustomStyleActive()) UpdateColors();
}

StringView TKCLCustMemoStyleHook::FrameColorName(TWinControl* AControl) {
  auto* memo = dynamic_cast<TKCLCustMemo*>(AControl);
  if (memo == nullptr) return u"acl_EditFrameUnfocused";
  const bool editable = !memo->ReadOnly() && memo->Enabled();
  // The focus frame needs an editable memo with ShowFrameOnFocus on; a focused read-only memo gets
  // the disabled frame.
  if (memo->Focused()) return memo->ShowFrameOnFocus() && editable ? u"acl_EditFocusFrame" : u"acl_EditFrameDisabled";
  return editable ? u"acl_EditFrameUnfocused" : u"acl_EditFrameDisabled";
}

void TKCLCustMemoStyleHook::UpdateColors() {
  auto* memo = dynamic_cast<TKCLCustMemo*>(fControl);
  // Read only counts as disabled here, so such a memo looks greyed even while it is enabled.
  const bool disabled = !fControl->Enabled() || (memo != nullptr && memo->ReadOnly());
  TCustomStyleServices& style = StyleServices();
  if (disabled) {
    fBrushColor = style.GetStyleColor(scEditDisabled);
    fFontColor = style.GetStyleFontColor(sfEditBoxTextDisabled);
    return;
  }
  const bool systemColor = (static_cast<std::uint32_t>(fControl->Color()) & static_cast<std::uint32_t>(clSystemColor)) != 0;
  // A plain colour set on the memo is kept, while a system colour gives way to the style's edit
  // colour.
  fBrushColor = memo == nullptr || systemColor ? style.GetStyleColor(scEdit) : fControl->Color();
  fFontColor = style.GetStyleFontColor(sfEditBoxTextNormal);
}

void TKCLCustMemoStyleHook::WndProc(TMessage& AMessage) {
  const std::uint32_t msg = AMessage.Msg;
  // The range takes in both the edit and the static colour message; Windows sends the static one
  // for a read-only or disabled edit.
  if (msg >= CN_BASE + WM_CTLCOLORMSGBOX && msg <= CN_BASE + WM_CTLCOLORSTATIC) {
    UpdateColors();
    if (auto* context = reinterpret_cast<TDeviceContext*>(AMessage.WParam)) {
      context->SetTextColor(ColorToRGB(fFontColor));
      context->SetBkColor(ColorToRGB(fBrushColor));
    }
    // The answer is the background brush, and the base hook is skipped so that it cannot replace
    // it.
    AMessage.Result = BrushResult(fBrushColor);
    SetHandled(true);
    return;
  }
  // Refreshed before the base handles the change, so any repaint it causes finds the new colours.
  if (msg == CM_ENABLEDCHANGED || msg == CM_COLORCHANGED) UpdateColors();
  TMemoStyleHook::WndProc(AMessage);
}

void TKCLCustMemoStyleHook::PaintNC(TCanvas& ACanvas) {
  if (!fControl->Visible()) return;
  TMemoStyleHook::PaintNC(ACanvas);
  if (!KCLCustomStyleActive()) return;
  UpdateColors();
  HDC context = ACanvas.Handle();
  // ExcludeClipRect below narrows the clipping of a context the caller goes on using, so its state
  // is saved and restored at the end.
  const int saved = context != nullptr ? context->SaveDC() : 0;
  const int width = fControl->Width();
  const int height = fControl->Height();
  ACanvas.Brush().SetStyle(bsSolid);
  ACanvas.Brush().SetColor(fBrushColor);
  // Two rings, each one pixel wide, fill the border: for a 100 by 50 memo they are (0, 0, 100, 50)
  // and (1, 1, 99, 49). The inside from (2, 2) to (98, 48) is then shut out of the drawing.
  ACanvas.FrameRect(Rect(0, 0, width, height));
  ACanvas.FrameRect(Rect(1, 1, width - 1, height - 1));
  ACanvas.ExcludeClipRect(Rect(2, 2, width - 2, height - 2));
  const auto* memo = dynamic_cast<const TKCLCustMemo*>(fControl);
  if (memo == nullptr || memo->BorderStyle() != bsNone) {
    ACanvas.Pen().SetColor(GetTOLLANColor(FrameColorName(fControl)));
    ACanvas.Brush().SetStyle(bsClear);
    ACanvas.RoundRect(1, 1, width - 1, height - 1, 2, 2);
    ACanvas.Brush().SetStyle(bsSolid);
  }
  if (context != nullptr) context->RestoreDC(saved);
}

void InitializeKCLMemo() {
  // Counted like the list box's hook: only the first call registers, and only the matching last
  // FinalizeKCLMemo removes.
  if (gKCLMemoInitCount++ != 0) return;
  for (const char16_t* control : kMemoHookClasses) TStyleEngine::RegisterStyleHook(control, TKCLCustMemoStyleHook::Class());
}

void FinalizeKCLMemo() {
  if (gKCLMemoInitCount == 0 || --gKCLMemoInitCount != 0) return;
  for (const char16_t* control : kMemoHookClasses)
    TStyleEngine::UnRegisterStyleHook(control, TKCLCustMemoStyleHook::Class());
}

}  // namespace kx
