#include "controls/uKCLComboBox.h"

#include <algorithm>

#include "controls/iKCLStyles.h"
#include "controls/uHelperTComponent.h"
#include "controls/uVclDBCtrls.h"
#include "core/iKRLStrings.h"
#include "platform/rtl/Clock.h"
#include "platform/gfx/Colors.h"
#include "platform/gfx/Themes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Input.h"
#include "platform/ui/Messages.h"
#include "platform/ui/SystemServices.h"

namespace kx {

namespace {
constexpr char16_t kComboBackspace = 8;
constexpr char16_t kComboTab = 9;
constexpr char16_t kComboEscape = 27;
constexpr char16_t kComboCtrlV = 22;
constexpr char16_t kComboCtrlX = 24;
constexpr StringView kComboHiddenText = u"*****";

bool IsComboEditStyle(TComboBoxStyle AStyle) { return AStyle == csDropDown || AStyle == csSimple; }

// The position of AText among AItems, without regard to case; -1 when absent.
int ComboIndexOfText(const std::vector<String>& AItems, StringView AText) {
  for (std::size_t i = 0; i < AItems.size(); ++i)
    if (KRLString::Same(AItems[i], AText)) return static_cast<int>(i);
  return -1;
}
}  // namespace

const TClassInfo& TKCLCustComboBox::StaticClassInfo() {
  static const TClassInfo info(u"TKCLCustComboBox", &TCustomComboBox::StaticClassInfo());
  return info;
}

const TClassInfo& TKCLComboBox::StaticClassInfo() {
  static const TClassInfo info(
      u"TKCLComboBox", &TKCLCustComboBox::StaticClassInfo(),
      {Published(u"DataField", &TKCLCustComboBox::DataField, &TKCLCustComboBox::SetDataField),
       Published(u"DataSource", &TKCLCustComboBox::DataSource, &TKCLCustComboBox::SetDataSource),
       Published(u"ReadOnly", &TKCLCustComboBox::ReadOnly, &TKCLCustComboBox::SetReadOnly),
       Published(u"DroppedWidth", &TKCLCustComboBox::DroppedWidth, &TKCLCustComboBox::SetDroppedWidth),
       Published(u"CorrectCaseByList", &TKCLCustComboBox::CorrectCaseByList,
                 &TKCLCustComboBox::SetCorrectCaseByList)});
  return info;
}

const TClassInfo& TKxComboBox::StaticClassInfo() {
  static const TClassInfo info(u"TKxComboBox", &TKCLComboBox::StaticClassInfo());
  return info;
}

TKCLCustComboBox::TKCLCustComboBox(TComponent* AOwner)
    : TCustomComboBox(AOwner), fValues(std::make_unique<TStringList>()) {
  fControlStyle.Include(csReplicatable);
  fValues->OnChange = TNotifyEvent::Of<&TKCLCustComboBox::ValuesChanged>(this);
  SetStyle(csDropDown);
  fDroppedWidth = -1;
  fCorrectCaseByList = false;
}

TKCLCustComboBox::~TKCLCustComboBox() {
  fValues->OnChange = TNotifyEvent();
  TKxFieldDataLink* link = fDataLink;
  fDataLink = nullptr;
  delete link;
}

TKCLComboBox::TKCLComboBox(TComponent* AOwner) : TKCLCustComboBox(AOwner) { DropDownCount = 30; }

// ---- Data binding ----

void TKCLCustComboBox::EnsureDataLink() {
  if (fDataLink != nullptr) return;
  fDataLink = new TKxFieldDataLink();
  fDataLink->SetControl(this);
  fDataLink->OnDataChange = TNotifyEvent::Of<&TKCLCustComboBox::ShowFieldValue>(this);
  fDataLink->OnEditingChange = TNotifyEvent::Of<&TKCLCustComboBox::UpdateEditReadOnly>(this);
  fDataLink->OnUpdateData = TNotifyEvent::Of<&TKCLCustComboBox::WriteValueToField>(this);
}

bool TKCLCustComboBox::IsDBAware() const { return kx::IsDBAware(this, fDataLink); }

TDataSource* TKCLCustComboBox::DataSource() const {
  return fDataLink != nullptr ? fDataLink->DataSource() : nullptr;
}

void TKCLCustComboBox::SetDataSource(TDataSource* AValue) {
  EnsureDataLink();
  RebindDataSource(this, *fDataLink, AValue);
}

String TKCLCustComboBox::DataField() const { return fDataLink != nullptr ? fDataLink->FieldName() : String(); }

void TKCLCustComboBox::SetDataField(const String& AValue) {
  EnsureDataLink();
  fDataLink->SetFieldName(AValue);
}

TField* TKCLCustComboBox::Field() const { return IsDBAware() ? fDataLink->Field() : nullptr; }

void TKCLCustComboBox::Notification(TComponent* AComponent, TOperation AOperation) {
  TCustomComboBox::Notification(AComponent, AOperation);
  if (AOperation == opRemove && fDataLink != nullptr && AComponent == fDataLink->DataSource())
    SetDataSource(nullptr);
}

bool TKCLCustComboBox::GetDataLinkEnabled() { return DBAwareGetEnabled(this, fDataLink); }
void TKCLCustComboBox::SetDataLinkEnabled(bool AValue) { DBAwareSetEnabled(this, fDataLink, AValue); }

bool TKCLCustComboBox::ReadOnly() const { return DBAwareGetReadOnly(this, fDataLink, fReadOnly); }

void TKCLCustComboBox::SetReadOnly(bool AValue) {
  fBaseReadOnly = AValue;
  fReadOnly = AValue || !DataProtectionAccessible(this, fDataLink);
  if (HandleAllocated()) Perform(EM_SETREADONLY, fReadOnly ? 1 : 0, 0);
  ApplyReadOnlyColor();
  SetEnabled(!fReadOnly);
  SetTabStop(!fReadOnly);
  DBAwareSetReadOnlyRegardCL(this, fDataLink, fReadOnly);
}

void TKCLCustComboBox::ApplyReadOnlyColor() { SetColor(fReadOnly ? cl3DLight : clWindow); }

void TKCLCustComboBox::Loaded() {
  TCustomComboBox::Loaded();
  DBAwareSetReadOnly(this, fDataLink, fReadOnly);
  if (ComponentState().Contains(csDesigning)) ShowFieldValue();
}

void TKCLCustComboBox::SetName(const String& ANewName) {
  TCustomComboBox::SetName(ANewName);
  if (DfmImprintNameToProperty(this, fDataLink, Text())) SetText(ANewName);
}

bool TKCLCustComboBox::UseRightToLeftAlignment() const {
  return FieldAlignmentMirrored(BiDiMode() == bdRightToLeft, Field(), taLeftJustify);
}

void TKCLCustComboBox::CreateWnd() {
  TCustomComboBox::CreateWnd();
  UpdateEditReadOnly();
}

// ---- Items, values and the shown value ----

void TKCLCustComboBox::SetItemIndex(int AValue) {
  TCustomComboBox::SetItemIndex(AValue);
  DoValueChanged();
}

void TKCLCustComboBox::SetItems(const std::vector<String>& AItems) {
  Items() = AItems;
  if (ItemIndex() >= static_cast<int>(AItems.size())) TCustomComboBox::SetItemIndex(-1);
  ShowFieldValue();
}

void TKCLCustComboBox::SetValues(TStrings* AValue) {
  if (AValue != nullptr) fValues->Assign(*AValue);
}

void TKCLCustComboBox::ValuesChanged(void*) {
  if (EnableValues() && IsDBAware()) ShowFieldValue();
}

void TKCLCustComboBox::SortItems() {
  TStringList sorted;
  for (const String& item : Items()) sorted.Add(item);
  sorted.Sort();
  for (int i = 0; i < sorted.Count(); ++i) Items()[static_cast<std::size_t>(i)] = sorted[i];
}

String TKCLCustComboBox::ReadComboValue() const {
  if (IsComboEditStyle(Style()) && !EnableValues()) return Text();
  const int index = ItemIndex();
  if (index < 0 || (EnableValues() && index >= fValues->Count())) return String();
  if (EnableValues()) return (*fValues)[index];
  auto& items = const_cast<TKCLCustComboBox*>(this)->Items();
  return index < static_cast<int>(items.size()) ? items[static_cast<std::size_t>(index)] : String();
}

void TKCLCustComboBox::ShowComboValue(const String& AValue, bool AForce) {
  if (!AForce && AValue == ReadComboValue()) return;
  if (Style() != csDropDown) {
    const bool redraw = Style() != csSimple && HandleAllocated();
    if (redraw) Perform(WM_SETREDRAW, 0, 0);
    int index = -1;
    try {
      if (!AForce && !AValue.empty()) {
        index = EnableValues() ? fValues->IndexOf(AValue) : ComboIndexOfText(Items(), AValue);
        if (index >= static_cast<int>(Items().size())) index = -1;
      }
      SetItemIndex(index);
    } catch (...) {
      if (redraw) Perform(WM_SETREDRAW, 1, 0);
      Invalidate();
      throw;
    }
    if (redraw) Perform(WM_SETREDRAW, 1, 0);
    Invalidate();
    if (index >= 0) return;
  }
  if (IsComboEditStyle(Style())) {
    SetText(AValue);
    SetItemIndex(AValue.empty() ? -1 : ComboIndexOfText(Items(), AValue));
    // Choosing no item keeps the text an edit style was given.
    if (ItemIndex() < 0) SetText(AValue);
  }
}

void TKCLCustComboBox::RestoreOrigStyle() {
  if (Style() != fOrigComboBoxStyle) SetStyle(fOrigComboBoxStyle);
}

void TKCLCustComboBox::ShowFieldValue(void*) {
  if (Style() != csSimple && DroppedDown()) return;
  TField* field = IsDBAware() ? fDataLink->Field() : nullptr;
  if (field != nullptr) {
    if (DataProtectionAccessible(this, fDataLink)) {
      RestoreOrigStyle();
      ShowComboValue(field->Text(), false);
    } else {
      if (Style() == csDropDownList) {
        fDataProtectionChangingStyle = true;
        try {
          SetStyle(csDropDown);
        } catch (...) {
          fDataProtectionChangingStyle = false;
          throw;
        }
        fDataProtectionChangingStyle = false;
      }
      ShowComboValue(String(kComboHiddenText), true);
    }
    return;
  }
  RestoreOrigStyle();
  if (!ComponentState().Contains(csDesigning)) {
    ShowComboValue(String(), false);
  } else if (ItemIndex() < 0) {
    SetText(GetName());
  } else {
    SetText(EnableValues() && ItemIndex() < fValues->Count() ? (*fValues)[ItemIndex()]
                                                              : Items()[static_cast<std::size_t>(ItemIndex())]);
  }
}

void TKCLCustComboBox::WriteValueToField(void*) {
  if (IsDBAware() && fDataLink->Field() != nullptr) fDataLink->Field()->SetText(ReadComboValue());
}

void TKCLCustComboBox::UpdateEditReadOnly(void*) {
  if (IsDBAware() && IsComboEditStyle(Style()) && HandleAllocated())
    Perform(EM_SETREADONLY, fDataLink->Editing() ? 0 : 1, 0);
}

void TKCLCustComboBox::SetStyle(TComboBoxStyle AValue) {
  if (AValue == csSimple && fDataLink != nullptr && IsDBAware() && fDataLink->DataSourceFixed())
    DatabaseError(SNotReplicatable);
  TCustomComboBox::SetStyle(AValue);
  if (!fDataProtectionChangingStyle) fOrigComboBoxStyle = AValue;
}

// ---- The user's changes ----

void TKCLCustComboBox::Change() {
  if (IsDBAware()) (void)fDataLink->Edit();
  TCustomComboBox::Change();
  if (IsDBAware()) fDataLink->Modified();
  DoValueChanged();
}

void TKCLCustComboBox::Click() {
  if (IsDBAware()) (void)fDataLink->Edit();
  TCustomComboBox::Click();
  if (IsDBAware() && fDataLink->Editing()) {
    fDataLink->Modified();
    fDataLink->UpdateRecord();
  }
}

void TKCLCustComboBox::DropDown() {
  TCustomComboBox::DropDown();
  int width = fDroppedWidth;
  if (fDroppedWidth == -1) {
    TControlCanvas canvas;
    canvas.SetControl(this);
    int widest = 0;
    for (const String& item : Items()) widest = std::max(widest, canvas.TextWidth(item));
    width = widest + GetSystemMetrics(SM_CYVTHUMB);
    if (DropDownCount < static_cast<int>(Items().size())) width += GetSystemMetrics(SM_CXVSCROLL);
  }
  Perform(CB_SETDROPPEDWIDTH, static_cast<WPARAM>(std::max(width, Width())), 0);
}

void TKCLCustComboBox::KeyDown(std::uint16_t& AKey, TShiftState AShift) {
  TCustomComboBox::KeyDown(AKey, AShift);
  if (IsDBAware() && (AKey == VK_BACK || (AKey >= 32 && AKey <= 255)) && !fDataLink->Edit() &&
      (AKey == VK_UP || AKey == VK_DOWN))
    AKey = 0;
}

void TKCLCustComboBox::KeyPress(char16_t& AKey) {
  if (fCorrectCaseByList) {
    CorrectCaseKeyPress(AKey);
  } else {
    TCustomComboBox::KeyPress(AKey);
  }
  if (!IsDBAware() || AKey == 0) return;
  TField* field = fDataLink->Field();
  if (AKey >= 32 && field != nullptr && !field->IsValidChar(AKey)) {
    MessageBeep(0);
    AKey = 0;
    return;
  }
  if (AKey == kComboBackspace || AKey == kComboCtrlV || AKey == kComboCtrlX || AKey >= 32) {
    if (!fDataLink->Edit()) AKey = 0;
  } else if (AKey == kComboEscape) {
    fDataLink->Reset();
    SetSel(0, -1);
  }
  if (fDataLink->Editing()) {
    fDataLink->Modified();
    fDataLink->UpdateRecord();
  }
}

void TKCLCustComboBox::CorrectCaseKeyPress(char16_t& AKey) {
  if (!AutoComplete || AKey == kComboEscape) {
    TCustomComboBox::KeyPress(AKey);
    return;
  }
  const bool editStyle = IsComboEditStyle(Style());
  if (editStyle) {
    fFilter = Text();
  } else {
    const std::uint32_t now = GetTickCount();
    if (now - fLastTime >= static_cast<std::uint32_t>(AutoCompleteDelay)) fFilter.clear();
    fLastTime = now;
  }
  if (AKey == kComboBackspace) {
    if (editStyle && SelLength() > 0) {
      const int start = SelStart();
      String text = Text();
      text.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(SelLength()));
      TCustomComboBox::SetItemIndex(-1);
      SetText(text);
      SetSel(start, start);
      fFilter = text;
    } else if (editStyle && !Text().empty()) {
      const int caret = SelStart();
      String text = Text();
      if (caret > 0) {
        text.erase(static_cast<std::size_t>(caret - 1), 1);
        SetText(text);
        SetSel(caret - 1, caret - 1);
      }
      fFilter = text;
    } else if (!fFilter.empty()) {
      fFilter.pop_back();
    }
    AKey = 0;
    Change();
    return;
  }
  if (AKey == kComboTab) {
    if (AutoDropDown && DroppedDown()) SetDroppedDown(false);
    return;
  }
  if (AKey < 32) return;
  if (AutoDropDown && !DroppedDown()) SetDroppedDown(true);
  String search;
  const int caret = SelStart();
  if (editStyle && caret <= static_cast<int>(fFilter.size())) {
    search = fFilter;
    search.replace(static_cast<std::size_t>(caret),
                   static_cast<std::size_t>(std::min<int>(SelLength(), static_cast<int>(fFilter.size()) - caret)),
                   String(1, AKey));
  } else {
    search = fFilter + AKey;
  }
  if (SelectMatchingItem(search)) {
    AKey = 0;
  } else {
    TCustomComboBox::KeyPress(AKey);
  }
}

bool TKCLCustComboBox::SelectMatchingItem(const String& AText) {
  if (AText.empty()) {
    SetItemIndex(-1);
    Change();
    return false;
  }
  const int before = ItemIndex();
  const auto found = static_cast<int>(
      static_cast<std::int32_t>(Perform(CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(AText.c_str()))));
  if (found < 0) return false;
  const String item = Items()[static_cast<std::size_t>(found)];
  if (AutoCloseUp && KRLString::Same(AText, item)) SetDroppedDown(false);
  if (IsComboEditStyle(Style())) {
    TCustomComboBox::SetItemIndex(found);
    SetText(item);
    SetSel(static_cast<int>(AText.size()), -1);
  } else {
    SetItemIndex(found);
    fFilter = AText;
  }
  if (ItemIndex() != before) {
    Click();
    OnSelect(this);
  }
  return true;
}

// ---- Edit operations ----

void TKCLCustComboBox::CheckEditable() {
  if (ReadOnly() || !IsComboEditStyle(Style())) throw EAbort(SOperationAborted);
}

void TKCLCustComboBox::EditOperation(TMessage& AMessage, void (TKCLCustComboBox::*ACheck)(),
                                     void (TKCLCustComboBox::*APerform)(), std::uint32_t) {
  try {
    (this->*ACheck)();
  } catch (const EAbort&) {
    return;
  }
  const String saved = Text();
  const bool hadFocus = Focused();
  try {
    if (IsDBAware()) {
      if (fDataLink->Edit()) (this->*APerform)();
    } else {
      PerformEditUnbound();
    }
  } catch (...) {
    SetText(saved);
    SetSel(0, -1);
    if (hadFocus && CanFocus()) SetFocus();
    EditOperationFailed();
  }
  AMessage.Result = 0;
}

void TKCLCustComboBox::CMExit(TMessage& AMessage) {
  TDataSet* dataSet = fDataLink != nullptr ? fDataLink->DataSet() : nullptr;
  if (IsDBAware() && dataSet != nullptr && IsEditMode(dataSet->State()) && !ReadOnly()) {
    try {
      fDataLink->UpdateRecord();
    } catch (const EAbort&) {
    } catch (...) {
      SetSel(0, -1);
      if (CanFocus()) SetFocus();
      throw;
    }
  }
  TCustomComboBox::Dispatch(AMessage);
}

void TKCLCustComboBox::Dispatch(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case WM_CUT:
      EditOperation(AMessage, &TKCLCustComboBox::CheckEditCut, &TKCLCustComboBox::PerformEditCut, WM_CUT);
      return;
    case WM_PASTE:
      EditOperation(AMessage, &TKCLCustComboBox::CheckEditPaste, &TKCLCustComboBox::PerformEditPaste, WM_PASTE);
      return;
    case WM_CLEAR:
      EditOperation(AMessage, &TKCLCustComboBox::CheckEditClear, &TKCLCustComboBox::PerformEditClear, WM_CLEAR);
      return;
    case WM_UNDO:
      EditOperation(AMessage, &TKCLCustComboBox::CheckEditUndo, &TKCLCustComboBox::PerformEditUndo, WM_UNDO);
      return;
    case CM_ENTER:
      TCustomComboBox::Dispatch(AMessage);
      if (IsDBAware() && fDataLink->CanModify()) Perform(EM_SETREADONLY, 0, 0);
      return;
    case CM_EXIT: CMExit(AMessage); return;
    case CM_GETDATALINK:
      AMessage.Result = IsDBAware() ? reinterpret_cast<LRESULT>(static_cast<TDataLink*>(fDataLink)) : 0;
      return;
    case CB_SHOWDROPDOWN:
      if (IsDBAware() && !ComponentState().Contains(csDesigning)) {
        if (AMessage.WParam != 0) {
          (void)fDataLink->Edit();
        } else if (!fDataLink->Editing()) {
          TCustomComboBox::Dispatch(AMessage);
          ShowFieldValue();
          return;
        }
      }
      TCustomComboBox::Dispatch(AMessage);
      return;
    default: TCustomComboBox::Dispatch(AMessage);
  }
}

// ---- TKxComboBox ----

void TKxComboBox::DestroyWnd() {
  fRestoreItemIndex = -1;
  if (ControlState().Contains(csRecreating) && !ComponentState().Contains(csLoading) &&
      !ComponentState().Contains(csDesigning) && Style() != csDropDown && ItemIndex() >= 0)
    fRestoreItemIndex = ItemIndex();
  TKCLComboBox::DestroyWnd();
}

void TKxComboBox::CreateWnd() {
  TKCLComboBox::CreateWnd();
  if (fRestoreItemIndex >= 0) SetItemIndex(fRestoreItemIndex);
}

// ---- TKCLCustComboBoxStyleHook ----

namespace {
TStyleHook* MakeKCLComboBoxHook(TWinControl* AControl) { return new TKCLCustComboBoxStyleHook(AControl); }
const TStyleHookClassInfo gKCLComboBoxStyleHook{u"TKCLCustComboBoxStyleHook", &MakeKCLComboBoxHook};
constexpr int kComboButtonWidth = 15;
constexpr int kComboButtonWidthRightToLeft = 18;
}  // namespace

const TStyleHookClassInfo* TKCLCustComboBoxStyleHook::Class() { return &gKCLComboBoxStyleHook; }

TKCLCustComboBoxStyleHook::TKCLCustComboBoxStyleHook(TWinControl* AControl) : TMouseTrackControlStyleHook(AControl) {
  fOverridePaint = true;
}

TRect TKCLCustComboBoxStyleHook::ButtonRect() const {
  TRect r = fControl->ClientRect();
  r = Rect(r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2);
  if (fControl->BiDiMode() == bdRightToLeft) {
    r.Right = r.Left + kComboButtonWidthRightToLeft;
  } else {
    r.Left = r.Right - kComboButtonWidth;
  }
  return r;
}

int TKCLCustComboBoxStyleHook::ButtonImageIndex() const {
  if (fControl == nullptr || !fControl->Visible()) return 2;
  int index = !fControl->Enabled() ? 0 : (MouseInControl() ? 4 : 2);
  if (fControl->Focused()) ++index;
  return index;
}

void TKCLCustComboBoxStyleHook::FrameColors(TColor& AFill, TColor& AOutline) const {
  const auto* box = dynamic_cast<const TKCLCustComboBox*>(fControl);
  const bool readOnly = box != nullptr && box->ReadOnly();
  if (fControl->Enabled() && !readOnly) {
    const bool focused = fControl->Focused();
    AFill = GetTOLLANColor(focused ? u"acl_EditBackFocused" : u"acl_EditBackEnabled");
    AOutline = GetTOLLANColor(focused ? u"acl_ControlBasicColorFull" : u"acl_EditFrameUnfocused");
  } else {
    AFill = GetTOLLANColor(u"acl_EditBackDisabled");
    AOutline = GetTOLLANColor(u"acl_EditFrameDisabled");
  }
}

TColor TKCLCustComboBoxStyleHook::EditBackColor() const {
  if (!fControl->Enabled()) return GetTOLLANColor(u"acl_EditBackDisabled");
  if (dynamic_cast<const TKCLCustComboBox*>(fControl) != nullptr &&
      (static_cast<std::uint32_t>(fControl->Color()) & static_cast<std::uint32_t>(clSystemColor)) == 0)
    return fControl->Color();
  return GetTOLLANColor(fControl->Focused() ? u"acl_EditBackFocused" : u"acl_EditBackEnabled");
}

void TKCLCustComboBoxStyleHook::PaintComboFrame(TCanvas& ACanvas) {
  if (!StyleServices().Enabled()) return;
  TColor fill;
  TColor outline;
  FrameColors(fill, outline);
  const TRect client = fControl->ClientRect();
  ACanvas.Brush().SetStyle(bsSolid);
  ACanvas.Brush().SetColor(fill);
  ACanvas.Pen().SetColor(outline);
  ACanvas.RoundRect(client.Left, client.Top, client.Right, client.Bottom, 2, 2);
  const auto* box = dynamic_cast<const TCustomComboBox*>(fControl);
  if (StyleServices().IsSystemStyle() || (box != nullptr && box->Style() == csSimple)) return;
  // The button: an arrow in the frame's colour, centred in the button rectangle.
  const TRect button = ButtonRect();
  const int x = (button.Left + button.Right) / 2 - 1;
  const int y = (button.Top + button.Bottom) / 2 + 1;
  ACanvas.Pen().SetColor(fControl->Enabled() ? GetTOLLANColor(u"acl_StyleFontColor") : outline);
  for (int i = 3; i >= 0; --i) {
    ACanvas.MoveTo(x - i, y - i);
    ACanvas.LineTo(x + i + 1, y - i);
  }
}

void TKCLCustComboBoxStyleHook::Paint(TCanvas& ACanvas) {
  PaintComboFrame(ACanvas);
  ACanvas.Font().Assign(&fControl->Font());
  ACanvas.Font().SetColor(fControl->Enabled() ? GetTOLLANColor(u"acl_StyleFontColor")
                                              : GetTOLLANColor(u"acl_GlyphFaceEnabled"));
  ACanvas.Brush().SetStyle(bsClear);
  const TRect button = ButtonRect();
  const TRect client = fControl->ClientRect();
  const int left = fControl->BiDiMode() == bdRightToLeft ? button.Right + 2 : client.Left + 4;
  ACanvas.TextOut(left, (client.Height() - ACanvas.TextHeight(u"Wy")) / 2, fControl->Text());
}

void TKCLCustComboBoxStyleHook::WndProc(TMessage& AMessage) {
  if (AMessage.Msg == WM_MOUSEMOVE) {
    TMouseTrackControlStyleHook::WndProc(AMessage);
    const bool onButton = ButtonRect().Contains(Point(LParamX(AMessage.LParam), LParamY(AMessage.LParam)));
    if (onButton != fMouseOnButton) {
      fMouseOnButton = onButton;
      Invalidate();
    }
    return;
  }
  TMouseTrackControlStyleHook::WndProc(AMessage);
}

void InitializeKCLComboBox() {
  for (const char16_t* control : {u"TKCLComboBox", u"TKxComboBox"})
    if (TStyleEngine::RegistrationCount(control, TKCLCustComboBoxStyleHook::Class()) == 0)
      TStyleEngine::RegisterStyleHook(control, TKCLCustComboBoxStyleHook::Class());
}

void FinalizeKCLComboBox() {
  for (const char16_t* control : {u"TKCLComboBox", u"TKxComboBox"})
    TStyleEngine::UnRegisterStyleHook(control, TKCLCustComboBoxStyleHook::Class());
}

}  // namespace kx
