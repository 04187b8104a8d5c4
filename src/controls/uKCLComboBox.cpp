/*
 * Shows and edits one data set field in a combo box, and paints the box and its dropped list under
 * a custom style. The data link, created on first use, calls ShowFieldValue when data changes and
 * WriteValueToField when the record is updated; these go through ShowComboValue and
 * ReadComboValue, which translate between a stored value and an item. Change and Click run the
 * other way: they ask the link for edit mode, let the platform's box act, then mark the link
 * modified. The style hook is a separate object that replaces the list window's procedure. Its
 * mouse handlers set pressed and hot states that the painting reads, and both take their geometry
 * from the same rectangle methods.
 */
#include "controls/uKCLComboBox.h"

#include <algorithm>
#include <cmath>

#include "app/iTollanStyleManagerACe.h"
#include "controls/iDPIScaling.h"
#include "controls/iKCLStyles.h"
#include "controls/uKCLEdit.h"
#include "controls/uHelperTComponent.h"
#include "controls/uVclDBCtrls.h"
#include "core/iKRLStrings.h"
#include "platform/rtl/Clock.h"
#include "platform/gfx/Colors.h"
#include "platform/gfx/DeviceContext.h"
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
// Ctrl with a letter arrives as the letter's place in the alphabet, so Ctrl+V is 22 and Ctrl+X is
// 24.
constexpr char16_t kComboCtrlV = 22;
constexpr char16_t kComboCtrlX = 24;
// Shown in place of a field's text while data protection denies access to it.
constexpr StringView kComboHiddenText = u"*****";

// These two styles have text the user can type; with the others the value can come only from a
// chosen item.
bool IsComboEditStyle(TComboBoxStyle AStyle) { return AStyle == csDropDown || AStyle == csSimple; }

// The position of AText among AItems, without regard to case; -1 when absent.
int ComboIndexOfText(const std::vector<String>& AItems, StringView AText) {
  // The first match wins, so of two items differing only in case the lower index is returned.
  for (std::size_t i = 0; i < AItems.size(); ++i)
    if (KRLString::Same(AItems[i], AText)) return static_cast<int>(i);
  return -1;
}
}  // namespace

const TClassInfo& TKCLCustComboBox::StaticClassInfo() {
  // Built on the first call; asking the parent for its info here makes sure that the parent's
  // exists first.
  static const TClassInfo info(u"TKCLCustComboBox", &TCustomComboBox::StaticClassInfo());
  return info;
}

const TClassInfo& TKCLComboBox::StaticClassInfo() {
  // The accessors belong to the base class, but they are published from here down, so the base's
  // own info lists no properties.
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
    : TCustomComboBox(AOwner), fValues(std::make_unique<TStringList>()), fPaintControl(this, u"COMBOBOX") {
  fControlStyle.Include(csReplicatable);
  // ValuesChanged refreshes a bound box whenever the list is altered, also when a caller edits the
  // strings directly.
  fValues->OnChange = TNotifyEvent::Of<&TKCLCustComboBox::ValuesChanged>(this);
  // Going through SetStyle also records csDropDown as fOrigComboBoxStyle, the style
  // RestoreOrigStyle goes back to.
  SetStyle(csDropDown);
  // -1 makes DropDown measure the items; another value is taken as the list's width in pixels.
  fDroppedWidth = -1;
  fCorrectCaseByList = false;
}

TKCLCustComboBox::~TKCLCustComboBox() {
  // The handler is taken off first, so the list cannot call into a box that is being destroyed.
  fValues->OnChange = TNotifyEvent();
  TKxFieldDataLink* link = fDataLink;
  // The member is cleared before the deletion: a call back into the box meanwhile finds no link
  // instead of a dying one.
  fDataLink = nullptr;
  delete link;
}

TKCLComboBox::TKCLComboBox(TComponent* AOwner) : TKCLCustComboBox(AOwner) { DropDownCount = 30; }

// ---- Data binding ----

void TKCLCustComboBox::EnsureDataLink() {
  // Safe to call repeatedly, since an existing link is kept. A box that was never given a source
  // or field has no link, which is why the readers below test for null.
  if (fDataLink != nullptr) return;
  fDataLink = new TKxFieldDataLink();
  fDataLink->SetControl(this);
  fDataLink->OnDataChange = TNotifyEvent::Of<&TKCLCustComboBox::ShowFieldValue>(this);
  fDataLink->OnEditingChange = TNotifyEvent::Of<&TKCLCustComboBox::UpdateEditReadOnly>(this);
  fDataLink->OnUpdateData = TNotifyEvent::Of<&TKCLCustComboBox::WriteValueToField>(this);
}

// The namespace is spelled out because inside the class the plain name finds this member, which
// takes no arguments, and hides the free function.
bool TKCLCustComboBox::IsDBAware() const { return kx::IsDBAware(this, fDataLink); }

TDataSource* TKCLCustComboBox::DataSource() const {
  return fDataLink != nullptr ? fDataLink->DataSource() : nullptr;
}

void TKCLCustComboBox::SetDataSource(TDataSource* AValue) {
  // Even a null source creates the link, so the dereference in the next step is valid for any
  // argument.
  EnsureDataLink();
  RebindDataSource(this, *fDataLink, AValue);
}

String TKCLCustComboBox::DataField() const { return fDataLink != nullptr ? fDataLink->FieldName() : String(); }

void TKCLCustComboBox::SetDataField(const String& AValue) {
  EnsureDataLink();
  fDataLink->SetFieldName(AValue);
}

// Null for a box that is not data-aware, even if a link object exists.
TField* TKCLCustComboBox::Field() const { return IsDBAware() ? fDataLink->Field() : nullptr; }

void TKCLCustComboBox::Notification(TComponent* AComponent, TOperation AOperation) {
  TCustomComboBox::Notification(AComponent, AOperation);
  // Drops the reference when the data source itself is being removed; otherwise the link would go
  // on pointing at a destroyed component.
  if (AOperation == opRemove && fDataLink != nullptr && AComponent == fDataLink->DataSource())
    SetDataSource(nullptr);
}

bool TKCLCustComboBox::GetDataLinkEnabled() { return DBAwareGetEnabled(this, fDataLink); }
void TKCLCustComboBox::SetDataLinkEnabled(bool AValue) { DBAwareSetEnabled(this, fDataLink, AValue); }

bool TKCLCustComboBox::ReadOnly() const { return DBAwareGetReadOnly(this, fDataLink, fReadOnly); }

// Keeps the requested value in fBaseReadOnly apart from the effective one in fReadOnly, which is
// also true when data protection denies the field. SetReadOnly(false) on a protected field thus
// leaves fBaseReadOnly false and fReadOnly true, and the box is gray, disabled and skipped by Tab.
void TKCLCustComboBox::SetReadOnly(bool AValue) {
  fBaseReadOnly = AValue;
  fReadOnly = AValue || !DataProtectionAccessible(this, fDataLink);
  if (HandleAllocated()) Perform(EM_SETREADONLY, fReadOnly ? 1 : 0, 0);
  ApplyReadOnlyColor();
  // Enabled state and tab stop follow the read-only state, so clearing it turns both on again,
  // whatever they were before.
  SetEnabled(!fReadOnly);
  SetTabStop(!fReadOnly);
  DBAwareSetReadOnlyRegardCL(this, fDataLink, fReadOnly);
}

void TKCLCustComboBox::ApplyReadOnlyColor() { SetColor(fReadOnly ? cl3DLight : clWindow); }

void TKCLCustComboBox::Loaded() {
  TCustomComboBox::Loaded();
  // Passes the final state to the link once the component is loaded, when its source and field
  // have been read as well.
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
  // The edit part's read-only flag lives in the window, so a newly created window has to be given
  // it again.
  UpdateEditReadOnly();
}

// ---- Items, values and the shown value ----

void TKCLCustComboBox::SetItemIndex(int AValue) {
  // Adds the change notice to the platform's setter. Code in this class that must move the index
  // without a notice calls TCustomComboBox::SetItemIndex directly.
  TCustomComboBox::SetItemIndex(AValue);
  DoValueChanged();
}

void TKCLCustComboBox::SetItems(const std::vector<String>& AItems) {
  Items() = AItems;
  // An index past the new end is dropped without a notice: index 4 with three new items becomes
  // -1.
  if (ItemIndex() >= static_cast<int>(AItems.size())) TCustomComboBox::SetItemIndex(-1);
  // The same field text may now stand at another index, so it is looked up again. A running box
  // without a field is emptied by this, unless its list is open.
  ShowFieldValue();
}

void TKCLCustComboBox::SetValues(TStrings* AValue) {
  // Null leaves the present values as they are.
  if (AValue != nullptr) fValues->Assign(*AValue);
}

void TKCLCustComboBox::ValuesChanged(void*) {
  // Values translate between field and items only while EnableValues holds; then a changed list
  // can map the same field text to another item.
  if (EnableValues() && IsDBAware()) ShowFieldValue();
}

// Sorts a copy and writes the strings back over the old ones, so the number of items stays the
// same. The item index is not touched here.
void TKCLCustComboBox::SortItems() {
  TStringList sorted;
  for (const String& item : Items()) sorted.Add(item);
  sorted.Sort();
  for (int i = 0; i < sorted.Count(); ++i) Items()[static_cast<std::size_t>(i)] = sorted[i];
}

// The value the box stands for: the typed text in edit styles without values, the entry of fValues
// at the item index when values are enabled, else the item's text. With items Red, Green and
// values R, G, index 1 gives G. No item, or an index beyond the list that is read, gives an empty
// string.
String TKCLCustComboBox::ReadComboValue() const {
  if (IsComboEditStyle(Style()) && !EnableValues()) return Text();
  const int index = ItemIndex();
  if (index < 0 || (EnableValues() && index >= fValues->Count())) return String();
  if (EnableValues()) return (*fValues)[index];
  // Items() has no const form usable here; the cast is for reading only.
  auto& items = const_cast<TKCLCustComboBox*>(this)->Items();
  return index < static_cast<int>(items.size()) ? items[static_cast<std::size_t>(index)] : String();
}

// Shows a value by selecting its item, or as text when the style has an edit part. AForce skips
// both the comparison with the current value and the item lookup, so the text is shown literally
// even if an item or value equals it.
void TKCLCustComboBox::ShowComboValue(const String& AValue, bool AForce) {
  // Stopping at an equal value avoids a needless change notice and leaves the caret where it is.
  if (!AForce && AValue == ReadComboValue()) return;
  // csDropDown goes straight to the text part below. The other styles try to select an item first,
  // and csSimple falls through to the text only when no item was found.
  if (Style() != csDropDown) {
    const bool redraw = Style() != csSimple && HandleAllocated();
    // Drawing is held back while the selection changes. It must be switched on again on every way
    // out, including the exception path, or the window would stop repainting.
    if (redraw) Perform(WM_SETREDRAW, 0, 0);
    int index = -1;
    try {
      if (!AForce && !AValue.empty()) {
        // Values and items run in parallel, so a position found in fValues serves directly as the
        // item index.
        index = EnableValues() ? fValues->IndexOf(AValue) : ComboIndexOfText(Items(), AValue);
        // fValues may be longer than the items; with five values and three items, a match at 3 or
        // 4 counts as not found.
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
    // In this branch the item is searched by its text. An empty value selects nothing, even if an
    // empty item exists.
    SetItemIndex(AValue.empty() ? -1 : ComboIndexOfText(Items(), AValue));
    // Choosing no item keeps the text an edit style was given.
    if (ItemIndex() < 0) SetText(AValue);
  }
}

void TKCLCustComboBox::RestoreOrigStyle() {
  // Undoes the temporary csDropDown that ShowFieldValue uses for a protected field; does nothing
  // when the style is already the chosen one.
  if (Style() != fOrigComboBoxStyle) SetStyle(fOrigComboBoxStyle);
}

void TKCLCustComboBox::ShowFieldValue(void*) {
  // An open list keeps the user's choice in progress; the CB_SHOWDROPDOWN handler shows the field
  // again after closing it. The list of csSimple is part of the box, so it does not count as open.
  if (Style() != csSimple && DroppedDown()) return;
  TField* field = IsDBAware() ? fDataLink->Field() : nullptr;
  if (field != nullptr) {
    if (DataProtectionAccessible(this, fDataLink)) {
      // The style comes first, because the way ShowComboValue presents the value depends on it.
      RestoreOrigStyle();
      ShowComboValue(field->Text(), false);
    } else {
      // A csDropDownList box can show nothing but an item, so the hidden text needs a style with
      // an edit part for as long as access is denied.
      if (Style() == csDropDownList) {
        // While this flag is set, SetStyle does not record the temporary style as the chosen one.
        // It is also cleared on failure, or later style changes would not be recorded either.
        fDataProtectionChangingStyle = true;
        try {
          SetStyle(csDropDown);
        } catch (...) {
          fDataProtectionChangingStyle = false;
          throw;
        }
        fDataProtectionChangingStyle = false;
      }
      // Forced, so the hidden text is never matched against the items and appears even if the box
      // already holds the same text.
      ShowComboValue(String(kComboHiddenText), true);
    }
    return;
  }
  RestoreOrigStyle();
  // Without a field a running box is emptied, while the designer shows something to recognise the
  // box by: its name, or the chosen item's value or text.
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
  // Taking the value from ReadComboValue means that with values enabled the field receives the
  // stored value rather than the caption the user sees.
  if (IsDBAware() && fDataLink->Field() != nullptr) fDataLink->Field()->SetText(ReadComboValue());
}

void TKCLCustComboBox::UpdateEditReadOnly(void*) {
  // The text can be typed into only while the record is being edited; CM_ENTER lifts the flag
  // early for a field that can be modified, so that the first key can start the edit.
  if (IsDBAware() && IsComboEditStyle(Style()) && HandleAllocated())
    Perform(EM_SETREADONLY, fDataLink->Editing() ? 0 : 1, 0);
}

void TKCLCustComboBox::SetStyle(TComboBoxStyle AValue) {
  // Checked before the platform's setter runs, so a refused csSimple leaves the old style in
  // place. A missing link, as during construction, passes.
  if (AValue == csSimple && fDataLink != nullptr && IsDBAware() && fDataLink->DataSourceFixed())
    DatabaseError(SNotReplicatable);
  TCustomComboBox::SetStyle(AValue);
  // Remembers the style asked for from outside, which is the one restored once a protected field
  // becomes accessible.
  if (!fDataProtectionChangingStyle) fOrigComboBoxStyle = AValue;
}

// ---- The user's changes ----

void TKCLCustComboBox::Change() {
  // Edit mode is requested before the platform's part, so handlers called from there already find
  // the record in edit state. The link is marked modified only afterwards.
  if (IsDBAware()) (void)fDataLink->Edit();
  TCustomComboBox::Change();
  if (IsDBAware()) fDataLink->Modified();
  DoValueChanged();
}

void TKCLCustComboBox::Click() {
  if (IsDBAware()) (void)fDataLink->Edit();
  TCustomComboBox::Click();
  // Unlike Change, a click writes the value into the field at once through UpdateRecord and
  // OnUpdateData, but only if the link really went into edit mode.
  if (IsDBAware() && fDataLink->Editing()) {
    fDataLink->Modified();
    fDataLink->UpdateRecord();
  }
}

// Sets the list's width each time it opens. With a widest item of 180, a thumb height and scroll
// bar width of 17 each, and 40 items against a DropDownCount of 30, the result is 180 + 17 + 17 =
// 214. A box 250 wide still gets a list of 250.
void TKCLCustComboBox::DropDown() {
  TCustomComboBox::DropDown();
  int width = fDroppedWidth;
  if (fDroppedWidth == -1) {
    TControlCanvas canvas;
    canvas.SetControl(this);
    int widest = 0;
    for (const String& item : Items()) widest = std::max(widest, canvas.TextWidth(item));
    // The thumb height serves as margin beside the text.
    width = widest + GetSystemMetrics(SM_CYVTHUMB);
    // More items than DropDownCount means a vertical scroll bar, which takes its own room.
    if (DropDownCount < static_cast<int>(Items().size())) width += GetSystemMetrics(SM_CXVSCROLL);
  }
  // The list is at least as wide as the box, for a measured width as well as a set one.
  Perform(CB_SETDROPPEDWIDTH, static_cast<WPARAM>(std::max(width, Width())), 0);
}

void TKCLCustComboBox::KeyDown(std::uint16_t& AKey, TShiftState AShift) {
  TCustomComboBox::KeyDown(AKey, AShift);
  // Each key in this range asks for edit mode, but a refusal cancels only Up and Down. Those would
  // move the selection without producing a character; typed characters are refused in KeyPress.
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
  // A key of 0 has been used up by the handler above, which did its own notifying.
  if (!IsDBAware() || AKey == 0) return;
  TField* field = fDataLink->Field();
  // Checked before edit mode is requested, so a character the field cannot hold does not start an
  // edit.
  if (AKey >= 32 && field != nullptr && !field->IsValidChar(AKey)) {
    MessageBeep(0);
    AKey = 0;
    return;
  }
  if (AKey == kComboBackspace || AKey == kComboCtrlV || AKey == kComboCtrlX || AKey >= 32) {
    // A refused edit swallows the key, so the shown text cannot drift away from the field.
    if (!fDataLink->Edit()) AKey = 0;
  } else if (AKey == kComboEscape) {
    // Escape gives up the pending change: the link shows the field again and the whole text is
    // selected.
    fDataLink->Reset();
    SetSel(0, -1);
  }
  if (fDataLink->Editing()) {
    fDataLink->Modified();
    fDataLink->UpdateRecord();
  }
}

// Completes typing from the list, so the text takes over the item's letter case. fFilter is the
// text searched for: in edit styles it is the box's text, in the others the keys typed so far. A
// key handled completely here is set to 0.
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
    // A pause of AutoCompleteDelay starts a new search word. The unsigned subtraction stays right
    // when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it gives 32.
    if (now - fLastTime >= static_cast<std::uint32_t>(AutoCompleteDelay)) fFilter.clear();
    fLastTime = now;
  }
  if (AKey == kComboBackspace) {
    // A selection is deleted as a whole, without also taking the character before it.
    if (editStyle && SelLength() > 0) {
      const int start = SelStart();
      String text = Text();
      text.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(SelLength()));
      // The platform's setter is used because Change below announces the new value, and a second
      // notice is not wanted.
      TCustomComboBox::SetItemIndex(-1);
      SetText(text);
      SetSel(start, start);
      fFilter = text;
    } else if (editStyle && !Text().empty()) {
      const int caret = SelStart();
      String text = Text();
      // With "Grey" and the caret at 4 this leaves "Gre" and the caret at 3; with the caret at 0
      // nothing is removed.
      if (caret > 0) {
        text.erase(static_cast<std::size_t>(caret - 1), 1);
        SetText(text);
        SetSel(caret - 1, caret - 1);
      }
      fFilter = text;
    } else if (!fFilter.empty()) {
      // Without an edit part Backspace shortens the search word only; the selected item stays.
      fFilter.pop_back();
    }
    // The deletion has been done here; passing the key on would let the platform delete once more.
    AKey = 0;
    Change();
    return;
  }
  if (AKey == kComboTab) {
    if (AutoDropDown && DroppedDown()) SetDroppedDown(false);
    return;
  }
  // Other control characters are no search text; KeyPress goes on to handle them.
  if (AKey < 32) return;
  if (AutoDropDown && !DroppedDown()) SetDroppedDown(true);
  String search;
  const int caret = SelStart();
  // Builds the text as it will be after the key: the key replaces the selection at the caret.
  // "Green" with "een" selected and the key "o" gives "Gro". The length is clamped to what follows
  // the caret.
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
    // Nothing in the list begins this way, so the platform handles the character as usual.
    TCustomComboBox::KeyPress(AKey);
  }
}

// Selects the first item that starts with AText and reports whether there is one. An empty text
// clears the selection, announces that and returns false.
bool TKCLCustComboBox::SelectMatchingItem(const String& AText) {
  if (AText.empty()) {
    SetItemIndex(-1);
    Change();
    return false;
  }
  const int before = ItemIndex();
  // Starting at -1 searches the whole list from its first item, without regard to case. The result
  // is narrowed to 32 bits so that the error value comes out as -1.
  const auto found = static_cast<int>(
      static_cast<std::int32_t>(Perform(CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(AText.c_str()))));
  if (found < 0) return false;
  const String item = Items()[static_cast<std::size_t>(found)];
  // The whole item has been typed, so there is nothing left to choose.
  if (AutoCloseUp && KRLString::Same(AText, item)) SetDroppedDown(false);
  if (IsComboEditStyle(Style())) {
    TCustomComboBox::SetItemIndex(found);
    SetText(item);
    // Selects the part that was completed, so the next key replaces it: typing "gr" with an item
    // "Green" shows "Green" with "een" selected.
    SetSel(static_cast<int>(AText.size()), -1);
  } else {
    SetItemIndex(found);
    // Kept for the next key, which extends this text; edit styles read it from the box instead.
    fFilter = AText;
  }
  // Further letters that lead to the same item cause no new click, so a bound record is not
  // written again.
  if (ItemIndex() != before) {
    Click();
    OnSelect(this);
  }
  return true;
}

// ---- Edit operations ----

void TKCLCustComboBox::CheckEditable() {
  // EAbort is the silent refusal: EditOperation catches it and leaves the message without any
  // effect.
  if (ReadOnly() || !IsComboEditStyle(Style())) throw EAbort(SOperationAborted);
}

// Common course of cut, paste, clear and undo: ask the check, let the platform change the text,
// then run the box's own part. The check comes before anything is saved or changed, so a refusal
// has nothing to undo.
void TKCLCustComboBox::EditOperation(TMessage& AMessage, void (TKCLCustComboBox::*ACheck)(),
                                     void (TKCLCustComboBox::*APerform)(), std::uint32_t AMsg) {
  try {
    (this->*ACheck)();
  } catch (const EAbort&) {
    return;
  }
  // Taken before the platform changes the text, as the failure path below puts it back.
  const String saved = Text();
  const bool hadFocus = Focused();
  try {
    // The edit part does the operation, as the platform's does, before the box's own part; a box
    // that may not be edited was refused above.
    TMessage platform = MakeMessage(AMsg, 0, 0);
    // Calls the platform's Dispatch directly; sending the message to the box would lead back into
    // this method.
    TCustomComboBox::Dispatch(platform);
    if (IsDBAware()) {
      // A bound box does its own part only if the record accepts editing.
      if (fDataLink->Edit()) (this->*APerform)();
    } else {
      PerformEditUnbound();
    }
  } catch (...) {
    // On failure the old text returns, fully selected, and focus is restored if the box had it.
    SetText(saved);
    SetSel(0, -1);
    if (hadFocus && CanFocus()) SetFocus();
    EditOperationFailed();
  }
  AMessage.Result = 0;
}

void TKCLCustComboBox::CMExit(TMessage& AMessage) {
  TDataSet* dataSet = fDataLink != nullptr ? fDataLink->DataSet() : nullptr;
  // Writes what was typed before focus moves on, provided the record is in an edit state and the
  // box is not read-only.
  if (IsDBAware() && dataSet != nullptr && IsEditMode(dataSet->State()) && !ReadOnly()) {
    try {
      fDataLink->UpdateRecord();
    } catch (const EAbort&) {
    } catch (...) {
      // A rejected value keeps the user in the box with the text selected, and rethrowing skips
      // the platform's exit handling. An EAbort is swallowed instead, and the exit goes on.
      SetSel(0, -1);
      if (CanFocus()) SetFocus();
      throw;
    }
  }
  TCustomComboBox::Dispatch(AMessage);
}

String TKCLCustComboBox::PaintCopyText() const {
  // A painted copy has to show the field of the record being drawn, which can differ from the text
  // in the box.
  if (IsDBAware() && fDataLink->Field() != nullptr) return fDataLink->Field()->Text();
  return Text();
}

void TKCLCustComboBox::WndProc(TMessage& AMessage) {
  // The paint control's window mirrors the box, so it is discarded when size, font or window
  // change; a later copy would otherwise be drawn with the old look.
  if (IsDBAware() && !ComponentState().Contains(csDesigning) &&
      (AMessage.Msg == WM_CREATE || AMessage.Msg == WM_WINDOWPOSCHANGED || AMessage.Msg == CM_FONTCHANGED))
    fPaintControl.DestroyHandle();
  TCustomComboBox::WndProc(AMessage);
}

void TKCLCustComboBox::Dispatch(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case WM_PAINT:
      // Copy painting needs a device context in WParam; without one the message is painted the
      // ordinary way.
      if (ControlState().Contains(csPaintCopy) && IsDBAware() && AMessage.WParam != 0) {
        const String text = PaintCopyText();
        if (IsComboEditStyle(Style())) {
          fPaintControl.Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        } else {
          // A list style can show only an item, so the paint window gets the one text as its sole
          // entry. A text that is not among the items leaves it empty.
          fPaintControl.Perform(CB_RESETCONTENT);
          if (ComboIndexOfText(Items(), text) >= 0) {
            fPaintControl.Perform(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
            fPaintControl.Perform(CB_SETCURSEL, 0);
          }
        }
        fPaintControl.Perform(WM_PAINT, AMessage.WParam, 0);
        return;
      }
      TCustomComboBox::Dispatch(AMessage);
      return;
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
      // Lets the user type although no edit is active yet; the first key then asks the link for
      // edit mode.
      if (IsDBAware() && fDataLink->CanModify()) Perform(EM_SETREADONLY, 0, 0);
      return;
    case CM_EXIT: CMExit(AMessage); return;
    case CM_GETDATALINK:
      // Converted to the base pointer first, because the receiver gets a bare number and must be
      // able to read it as a TDataLink.
      AMessage.Result = IsDBAware() ? reinterpret_cast<LRESULT>(static_cast<TDataLink*>(fDataLink)) : 0;
      return;
    case CB_SHOWDROPDOWN:
      if (IsDBAware() && !ComponentState().Contains(csDesigning)) {
        // Opening the list asks for edit mode in advance, so that a choice can be stored.
        if (AMessage.WParam != 0) {
          (void)fDataLink->Edit();
        } else if (!fDataLink->Editing()) {
          // The list closed without an edit, so the field's value is shown again. The platform
          // must close it first, since ShowFieldValue does nothing while it is open.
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
  // Remembers the chosen item while the window is recreated, for example after a style change.
  // Clearing it first keeps an index from an earlier round from being restored after a plain
  // destruction.
  fRestoreItemIndex = -1;
  if (ControlState().Contains(csRecreating) && !ComponentState().Contains(csLoading) &&
      !ComponentState().Contains(csDesigning) && Style() != csDropDown && ItemIndex() >= 0)
    fRestoreItemIndex = ItemIndex();
  TKCLComboBox::DestroyWnd();
}

void TKxComboBox::CreateWnd() {
  TKCLComboBox::CreateWnd();
  // The item can be selected only once the platform has built the new window.
  if (fRestoreItemIndex >= 0) SetItemIndex(fRestoreItemIndex);
}

// ---- TKCLCustComboBoxStyleHook ----

namespace {
TStyleHook* MakeKCLComboBoxHook(TWinControl* AControl) { return new TKCLCustComboBoxStyleHook(AControl); }
const TStyleHookClassInfo gKCLComboBoxStyleHook{u"TKCLCustComboBoxStyleHook", &MakeKCLComboBoxHook};
constexpr int kComboButtonWidth = 15;
constexpr int kComboButtonWidthRightToLeft = 18;
// The list's height from which its scroll bar sits one pixel in from the border.
constexpr int kListInsetHeight = 30;
// Milliseconds: a held arrow or track waits 300 before it repeats, then repeats every 50.
constexpr std::uint32_t kListFirstDelay = 300;
constexpr std::uint32_t kListRepeatDelay = 50;

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
int RoundHalfAway(double AValue) { return static_cast<int>(std::lround(AValue)); }
}  // namespace

const TStyleHookClassInfo* TKCLCustComboBoxStyleHook::Class() { return &gKCLComboBoxStyleHook; }

TKCLCustComboBoxStyleHook::TKCLCustComboBoxStyleHook(TWinControl* AControl) : TMouseTrackControlStyleHook(AControl) {
  fOverridePaint = true;
  if (ComboStyle() == csSimple) fOverrideEraseBkgnd = true;
  UpdateColors();
  if (KCLCustomStyleActive()) {
    Ref<IKxImageListACe> service;
    const Ref<IKxApplicationContext> context = ApplicationContext();
    // If the service or the list is absent the pointer stays null, and PaintComboFrame draws an
    // arrow by itself.
    if (context && Supports<IKxImageListACe>(context.get(), service)) fButtonImageList = service->GetImageList(u"ComponentImages");
  }
  // Catches a list window that exists already when the hook is attached; one created later is
  // announced by WM_PARENTNOTIFY.
  if (auto* box = dynamic_cast<TCustomComboBox*>(fControl); box != nullptr && box->ListWindow() != nullptr &&
                                                             box->ListWindow()->HandleAllocated())
    HookList(box->ListWindow()->Handle());
}

TKCLCustComboBoxStyleHook::~TKCLCustComboBoxStyleHook() {
  // The list's window procedure holds a pointer to this hook, so it must be put back before the
  // hook is gone.
  UnhookList();
  StopListTimer();
}

TComboBoxStyle TKCLCustComboBoxStyleHook::ComboStyle() const {
  if (const auto* box = dynamic_cast<const TCustomComboBox*>(fControl)) return box->Style();
  return csDropDown;
}

bool TKCLCustComboBoxStyleHook::ListDroppedDown() const {
  if (const auto* box = dynamic_cast<const TCustomComboBox*>(fControl)) return box->DroppedDown();
  return fControl->Perform(CB_GETDROPPEDSTATE, 0, 0) != 0;
}

// The button lies two pixels inside the box, at the right or, with right-to-left reading, at the
// left. In a box 100 wide at 96 pixels per inch it spans 83 to 98, mirrored 2 to 20.
TRect TKCLCustComboBoxStyleHook::ButtonRect() const {
  TRect r = fControl->ClientRect();
  r = Rect(r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2);
  // The button's widths are for 96 pixels per inch, as its image is.
  if (fControl->BiDiMode() == bdRightToLeft) {
    r.Right = r.Left + ScaleForForm(fControl, kComboButtonWidthRightToLeft);
  } else {
    r.Left = r.Right - ScaleForForm(fControl, kComboButtonWidth);
  }
  return r;
}

int TKCLCustComboBoxStyleHook::ButtonImageIndex() const {
  if (fControl == nullptr || !fControl->Visible()) return 2;
  // The pictures come in pairs: 0 disabled, 2 normal, 4 under the mouse, and one more when
  // focused. A focused box under the mouse gives 5.
  int index = !fControl->Enabled() ? 0 : (MouseInControl() ? 4 : 2);
  if (fControl->Focused()) ++index;
  return index;
}

void TKCLCustComboBoxStyleHook::FrameColors(TColor& AFill, TColor& AOutline) const {
  const auto* box = dynamic_cast<const TKCLCustComboBox*>(fControl);
  // A read-only box is framed like a disabled one.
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
  // A plain RGB colour set on the box wins over the style. Colours with the system bit, such as
  // the clWindow that SetReadOnly assigns, give way to the style's own.
  if (dynamic_cast<const TKCLCustComboBox*>(fControl) != nullptr &&
      (static_cast<std::uint32_t>(fControl->Color()) & static_cast<std::uint32_t>(clSystemColor)) == 0)
    return fControl->Color();
  return GetTOLLANColor(fControl->Focused() ? u"acl_EditBackFocused" : u"acl_EditBackEnabled");
}

// The colours are cached, so this must run again when the enabled state changes, as
// CM_ENABLEDCHANGED does.
void TKCLCustComboBoxStyleHook::UpdateColors() {
  TCustomStyleServices& style = StyleServices();
  const bool enabled = fControl->Enabled();
  fBrushColor = style.GetStyleColor(enabled ? scComboBox : scComboBoxDisabled);
  fFontColor = style.GetStyleFontColor(enabled ? sfComboBoxItemNormal : sfComboBoxItemDisabled);
}

void TKCLCustComboBoxStyleHook::PaintComboFrame(TCanvas& ACanvas) {
  if (!StyleServices().Available()) return;
  TColor fill;
  TColor outline;
  FrameColors(fill, outline);
  const TRect client = fControl->ClientRect();
  // The outer ring in a fresh canvas's brush, then the rounded frame just inside it.
  ACanvas.Brush().SetStyle(bsSolid);
  ACanvas.Brush().SetColor(clWhite);
  ACanvas.FrameRect(client);
  ACanvas.Brush().SetColor(fill);
  ACanvas.Pen().SetColor(outline);
  ACanvas.RoundRect(client.Left + 1, client.Top + 1, client.Right - 1, client.Bottom - 1, 2, 2);
  // A csSimple box has no button, and the system style gets just the frame.
  if (StyleServices().IsSystemStyle() || ComboStyle() == csSimple) return;
  fButtonImageIndex = ButtonImageIndex();
  const TRect button = ButtonRect();
  if (fButtonImageList != nullptr && fButtonImageIndex < fButtonImageList->Count()) {
    fButtonImageList->DrawForDpi(ACanvas, button.Left, button.Top, fButtonImageIndex, true, FormPPIOf(fControl));
    return;
  }
  // Without the registered pictures: an arrow in the font colour, centred in the button.
  const int x = (button.Left + button.Right) / 2 - 1;
  const int y = (button.Top + button.Bottom) / 2 + 1;
  ACanvas.Pen().SetColor(fControl->Enabled() ? GetTOLLANColor(u"acl_StyleFontColor") : outline);
  // Four rows of 7, 5, 3 and 1 pixels from top to bottom; LineTo leaves out its end point, hence
  // the + 1.
  for (int i = 3; i >= 0; --i) {
    ACanvas.MoveTo(x - i, y - i);
    ACanvas.LineTo(x + i + 1, y - i);
  }
}

void TKCLCustComboBoxStyleHook::DrawListItem(TCanvas& ACanvas, int AIndex, const TRect& ARect, bool ASelected) {
  // The hook does not draw the item itself: it sends the box the message an owner-drawn box
  // receives, so the item looks as the control paints it.
  TDrawItemStruct item;
  item.CtlType = ODT_COMBOBOX;
  item.CtlID = 0;
  item.itemID = static_cast<std::uint32_t>(AIndex);
  item.itemAction = ODA_DRAWENTIRE;
  item.hDC = ACanvas.Handle();
  item.hwndItem = fControl->HandleAllocated() ? fControl->Handle() : 0;
  item.rcItem = ARect;
  // The drawn item's own data (not the first entry's).
  item.itemData = fControl->Perform(CB_GETITEMDATA, static_cast<WPARAM>(AIndex), 0);
  (void)ASelected;
  fControl->Perform(WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&item));
}

void TKCLCustComboBoxStyleHook::Paint(TCanvas& ACanvas) {
  HDC context = ACanvas.Handle();
  // Saved and restored around the frame, so its pen and brush do not carry over into the item or
  // text.
  const int saved = context->SaveDC();
  PaintComboFrame(ACanvas);
  context->RestoreDC(saved);
  auto* box = dynamic_cast<TCustomComboBox*>(fControl);
  const TRect client = fControl->ClientRect();
  const TRect button = ButtonRect();
  const bool rightToLeft = fControl->BiDiMode() == bdRightToLeft;
  // The content lies three pixels in from the edge and ends where the button begins.
  TRect itemRect = Rect(client.Left + 3, client.Top + 3, client.Right - 3, client.Bottom - 3);
  if (rightToLeft) {
    itemRect.Left = button.Right;
  } else {
    itemRect.Right = button.Left;
  }
  if (box == nullptr) return;
  if (box->Style() != csSimple && !box->HasEditPart()) {
    // With no item chosen the field between frame and button stays empty.
    if (box->ItemIndex() >= 0) DrawListItem(ACanvas, box->ItemIndex(), itemRect, fControl->Focused());
    return;
  }
  // The edit part has no window of its own here: its text is drawn with the box.
  ACanvas.Font().Assign(&fControl->Font());
  ACanvas.Font().SetColor(fControl->Enabled() ? GetTOLLANColor(u"acl_StyleFontColor")
                                              : GetTOLLANColor(u"acl_GlyphFaceEnabled"));
  ACanvas.Brush().SetStyle(bsClear);
  // Centred by the height of "Wy", which has a tall and a descending letter, so the line does not
  // move with the text. A height of 21 and a text height of 13 start it at 4.
  ACanvas.TextOut(itemRect.Left + 1, (client.Height() - ACanvas.TextHeight(u"Wy")) / 2, fControl->Text());
}

void TKCLCustComboBoxStyleHook::MouseLeave() {
  TMouseTrackControlStyleHook::MouseLeave();
  // While the list is open the button keeps its highlight; the close-up notification clears it.
  if (!ListDroppedDown() && fMouseOnButton) {
    fMouseOnButton = false;
    Invalidate();
  }
}

void TKCLCustComboBoxStyleHook::WndProc(TMessage& AMessage) {
  const std::uint32_t msg = AMessage.Msg;
  // The colour requests form one range of message numbers and come either directly or reflected
  // back to the control with CN_BASE added.
  if ((msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC) ||
      (msg >= CN_BASE + WM_CTLCOLORMSGBOX && msg <= CN_BASE + WM_CTLCOLORSTATIC)) {
    const TColor brush = EditBackColor();
    if (auto* context = reinterpret_cast<TDeviceContext*>(AMessage.WParam)) {
      context->SetTextColor(ColorToRGB(fFontColor));
      context->SetBkColor(ColorToRGB(brush));
    }
    AMessage.Result = BrushResult(brush);
    SetHandled(true);
    return;
  }
  switch (msg) {
    case CB_SETCURSEL:
      return;
    case CM_ENABLEDCHANGED:
      UpdateColors();
      return;
    case WM_MOUSEMOVE: {
      // The default handling runs first, and the message is marked handled at the end so it does
      // not run a second time.
      CallDefaultProc(AMessage);
      TMouseTrackControlStyleHook::WndProc(AMessage);
      const bool onButton = ButtonRect().Contains(Point(LParamX(AMessage.LParam), LParamY(AMessage.LParam)));
      // Repaints only when the pointer crosses the button's edge, not on each move.
      if (onButton != fMouseOnButton) {
        fMouseOnButton = onButton;
        Invalidate();
      }
      SetHandled(true);
      return;
    }
    case WM_PARENTNOTIFY:
      if ((AMessage.WParam & 0xFFFF) == WM_CREATE) {
        // The first child window is taken for the list, the next one for the edit part. HookList
        // leaves the handle at zero for a window that is no known control.
        if (fListHandle == 0) {
          HookList(static_cast<HWND>(AMessage.LParam));
        } else if (fEditHandle == 0) {
          fEditHandle = static_cast<HWND>(AMessage.LParam);
        }
      }
      break;
    case WM_COMMAND:
    case CN_COMMAND: {
      const std::uint32_t code = static_cast<std::uint32_t>(AMessage.WParam >> 16);
      // Each of these opens, closes or settles the list, so a scroll still repeating from a held
      // button must end.
      if (code == CBN_SELCHANGE || code == CBN_DROPDOWN || code == CBN_CLOSEUP || code == CBN_SELENDOK ||
          code == CBN_SELENDCANCEL) {
        StopListTimer();
        fMouseOnButton = false;
        Invalidate();
      }
      break;
    }
    case WM_DRAWITEM:
    case CN_DRAWITEM:
      // DrawListItem sends this message; it goes to the control's own drawing and not through the
      // inherited hook.
      CallDefaultProc(AMessage);
      return;
    default:
      break;
  }
  TMouseTrackControlStyleHook::WndProc(AMessage);
}

// ---- The dropped list ----

TWinControl* TKCLCustComboBoxStyleHook::ListWindow() const { return fListHandle != 0 ? FindControl(fListHandle) : nullptr; }

void TKCLCustComboBoxStyleHook::HookList(HWND AList) {
  TWinControl* list = FindControl(AList);
  // Nothing is stored for an unknown window, so the other list methods go on treating the list as
  // absent.
  if (list == nullptr) return;
  fListHandle = AList;
  // The former procedure must be saved before it is replaced; CallListProc forwards to it and
  // UnhookList puts it back.
  fDefListBoxProc = list->WindowProc;
  list->WindowProc = [this](TMessage& AMessage) { DropDownListWndProc(AMessage); };
}

void TKCLCustComboBoxStyleHook::UnhookList() {
  // The window may be gone already, in which case only the handle is forgotten.
  if (TWinControl* list = ListWindow()) list->WindowProc = fDefListBoxProc;
  fListHandle = 0;
}

void TKCLCustComboBoxStyleHook::CallListProc(TMessage& AMessage) {
  if (fDefListBoxProc) {
    fDefListBoxProc(AMessage);
  } else if (TWinControl* list = ListWindow()) {
    list->WndProc(AMessage);
  }
}

TRect TKCLCustComboBoxStyleHook::ListScrollRect() const {
  TWinControl* list = ListWindow();
  if (list == nullptr) return TRect{};
  // The list window's own bar takes the presses on it (the kernel hit-tests and drags it): the
  // hook's bar is drawn where that one lies, so what a user presses is what is drawn.
  if (TScrollBarLayout layout; GetScrollBarLayout(fListHandle, SB_VERT, layout)) return layout.Bar;
  // Without a reported layout the bar is computed: a list of 120 x 100 with a bar 17 wide gives
  // 102 to 119 across and 1 to 99 down. A list no higher than kListInsetHeight misses the last
  // shift and lies one pixel further right and down.
  TRect r = Rect(0, 0, list->Width(), list->Height());
  r.Inflate(-1, -1);
  r.Offset(1, 1);
  if (fControl->BiDiMode() == bdRightToLeft) {
    r.Right = r.Left + GetSystemMetrics(SM_CXVSCROLL);
  } else {
    r.Left = r.Right - GetSystemMetrics(SM_CXVSCROLL);
  }
  if (list->Height() > kListInsetHeight) r.Offset(-1, -1);
  return r;
}

TRect TKCLCustComboBoxStyleHook::ListUpRect() const {
  if (TScrollBarLayout layout; GetScrollBarLayout(fListHandle, SB_VERT, layout)) return layout.LineUp;
  TRect r = ListScrollRect();
  r.Bottom = r.Top + GetSystemMetrics(SM_CYVTHUMB);
  return r;
}

TRect TKCLCustComboBoxStyleHook::ListDownRect() const {
  if (TScrollBarLayout layout; GetScrollBarLayout(fListHandle, SB_VERT, layout)) return layout.LineDown;
  TRect r = ListScrollRect();
  r.Top = r.Bottom - GetSystemMetrics(SM_CYVTHUMB);
  return r;
}

// Computes the thumb and, on the way, fInvsibleCount (rows below the view) and fSliderSize.
// ScrollList and ListMouseMove call it just for these two, so they must call it before reading
// them.
TRect TKCLCustComboBoxStyleHook::ListThumbRect() {
  TWinControl* list = ListWindow();
  if (list == nullptr) return TRect{};
  const TRect up = ListUpRect();
  const TRect down = ListDownRect();
  TRect r = Rect(up.Left, up.Bottom, up.Right, down.Top);
  const int track = r.Height();
  const int count = static_cast<int>(list->Perform(LB_GETCOUNT, 0, 0));
  const int top = static_cast<int>(list->Perform(LB_GETTOPINDEX, 0, 0));
  const int itemHeight = static_cast<int>(list->Perform(LB_GETITEMHEIGHT, 0, 0));
  const int room = list->Height() - (ComboStyle() == csSimple ? 4 : 2);
  int fitting = 0;
  int firstOut = count;
  // Counts the whole rows that fit from the top row on. With 20 rows of 16, a room of 128 and top
  // row 5, eight fit and row 13 is the first one out, leaving 7 below.
  for (int i = top; i < count; ++i) {
    if (fitting + itemHeight > room) {
      firstOut = i;
      break;
    }
    fitting += itemHeight;
  }
  // The extra 1 keeps the divisor above zero for an empty list.
  const int total = 1 + count * itemHeight;
  fInvsibleCount = count - firstOut;
  // Continuing that example on a track of 96: the thumb starts at 5 / 20 * 96 = 24, and its height
  // is 128 / 321 * 96, rounded to 38. The test keeps an empty list from dividing by zero.
  if (track * count != 0) r.Top += RoundHalfAway(static_cast<double>(top) / count * track);
  fSliderSize = RoundHalfAway(static_cast<double>(fitting) / total * track);
  r.Bottom = r.Top + fSliderSize;
  // With the last row in view the thumb is set against the lower arrow, so rounding leaves no gap.
  if (firstOut == count) {
    r.Bottom = down.Top;
    r.Top = r.Bottom - fSliderSize;
  }
  // The kernel's thumb where its bar lies: a dragged one stands under the pointer, not at the row
  // the list has reached; none where the kernel's track has no room for one.
  if (TScrollBarLayout layout; GetScrollBarLayout(fListHandle, SB_VERT, layout)) {
    r = layout.Thumb;
    fSliderSize = r.Height();
  }
  return r;
}

void TKCLCustComboBoxStyleHook::PaintListNC(HDC ADC) {
  TWinControl* list = ListWindow();
  if (list == nullptr || ADC == nullptr) return;
  // The empty deleter leaves the device context alone, since it belongs to whoever sent the paint
  // message.
  TCanvas canvas(std::shared_ptr<TDeviceContext>(ADC, [](TDeviceContext*) {}));
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(StyleServices().GetSystemColor(clWindowFrame));
  canvas.FrameRect(Rect(0, 0, list->Width(), list->Height()));
  // The border is drawn in any case; a list without a bar needs nothing more.
  if (!IsScrollBarVisible(fListHandle, SB_VERT)) return;
  TCustomStyleServices& style = StyleServices();
  const TRect bar = ListScrollRect();
  const TRect up = ListUpRect();
  const TRect down = ListDownRect();
  style.DrawElement(ADC, style.GetElementDetails(tsUpperTrackVertNormal), Rect(bar.Left, up.Bottom, bar.Right, down.Top));
  // The kernel drags the thumb pressed on the list's bar: pressed while it does, as the hook's own
  // drag shows it; let go, the hook's state (normal or hot) again.
  int dragged = 0;
  const TThemedScrollBar slider = ScrollThumbDragged(fListHandle, SB_VERT, dragged) ? tsThumbBtnVertPressed : fVSliderState;
  if (const TRect thumb = ListThumbRect(); !thumb.IsEmpty()) style.DrawElement(ADC, style.GetElementDetails(slider), thumb);
  // An arrow the kernel holds (a press on the list's own bar) is drawn pressed while it is held.
  const TScrollBarPart held = ScrollBarHeldPart(fListHandle, SB_VERT);
  style.DrawElement(ADC, style.GetElementDetails(held == TScrollBarPart::LineUp ? tsArrowBtnUpPressed : fVUpState), up);
  style.DrawElement(ADC, style.GetElementDetails(held == TScrollBarPart::LineDown ? tsArrowBtnDownPressed : fVDownState),
                    down);
}

// Codes 1 to 4 mean line up, line down, page up and page down; 5 to 8 are the same steps repeated
// by the timer, so 7 acts as 3. Code 0 does nothing.
void TKCLCustComboBoxStyleHook::ScrollList(int ACode) {
  TWinControl* list = ListWindow();
  if (list == nullptr) return;
  const int top = static_cast<int>(list->Perform(LB_GETTOPINDEX, 0, 0));
  // Called to refresh fInvsibleCount, which the next step subtracts.
  ListThumbRect();
  const int visible = static_cast<int>(list->Perform(LB_GETCOUNT, 0, 0)) - top - fInvsibleCount;
  int next = top;
  switch ((ACode - 1) % 4 + 1) {
    case 1: next = top - 1; break;
    case 2: next = top + 1; break;
    // A page keeps one row in common with the last. With eight rows visible from row 5, a page
    // down goes to 12 and a page up to 0.
    case 3: next = std::max(top - visible + 1, 0); break;
    case 4: next = top + visible - 1; break;
    default: return;
  }
  // One line up from the first row gives -1 and is held at 0.
  if (next < 0) next = 0;
  TMessage message{};
  message.Msg = LB_SETTOPINDEX;
  message.WParam = static_cast<WPARAM>(next);
  // Sent to the list's former procedure, not through this hook's, so the repaint has to be
  // requested here.
  CallListProc(message);
  list->Invalidate();
}

void TKCLCustComboBoxStyleHook::StartListTimer(int ACode) {
  fListBoxTimerCode = ACode;
  if (!fListTimer) {
    fListTimer = std::make_unique<TTimer>(nullptr);
    fListTimer->SetOnTimer(TNotifyEvent::Of<&TKCLCustComboBoxStyleHook::ListTimer>(this));
  }
  fListTimer->SetInterval(ACode < 4 ? kListFirstDelay : kListRepeatDelay);
  fListTimer->SetEnabled(true);
}

void TKCLCustComboBoxStyleHook::StopListTimer() {
  // Code 0 also tells ListTimer and the button-up handling that no repeat is running.
  fListBoxTimerCode = 0;
  if (fListTimer) fListTimer->SetEnabled(false);
}

void TKCLCustComboBoxStyleHook::ListTimer(void*) {
  if (fListBoxTimerCode == 0) return;
  if (fListBoxTimerCode <= 4) {
    // The first tick turns codes 1 to 4 into 5 to 8 and shortens the interval. Holding the down
    // arrow scrolls at once with 2, after 300 milliseconds with 6, then every 50.
    fListBoxTimerCode += 4;
    fListTimer->SetInterval(kListRepeatDelay);
  }
  ScrollList(fListBoxTimerCode);
}

void TKCLCustComboBoxStyleHook::ListMouseDown(TPoint AAt) {
  // The parts are measured before anything scrolls, because scrolling moves the thumb.
  const TRect up = ListUpRect();
  const TRect down = ListDownRect();
  const TRect thumb = ListThumbRect();
  fDownPos = AAt;
  if (up.Contains(AAt)) {
    fListBoxUpBtnDown = true;
    fVUpState = tsArrowBtnUpPressed;
    ScrollList(1);
    StartListTimer(1);
  } else if (down.Contains(AAt)) {
    fListBoxDownBtnDown = true;
    fVDownState = tsArrowBtnDownPressed;
    ScrollList(2);
    StartListTimer(2);
  } else if (thumb.Contains(AAt)) {
    fVSliderState = tsThumbBtnVertPressed;
    // The distance from the thumb's top to the pointer; dragging subtracts it, so the thumb does
    // not jump to the pointer.
    fDownSliderPos = AAt.Y - thumb.Top;
    // A csSimple box captures the mouse for the drag; ListMouseUp releases it under the same
    // condition.
    if (ComboStyle() == csSimple) fControl->SetMouseCapture(true);
  } else if (AAt.Y < thumb.Top) {
    fListBoxTrackUpDown = true;
    ScrollList(3);
    StartListTimer(3);
  } else {
    fListBoxTrackDownDown = true;
    ScrollList(4);
    StartListTimer(4);
  }
  if (TWinControl* list = ListWindow()) list->Invalidate();
}

void TKCLCustComboBoxStyleHook::ListMouseMove(TPoint AAt, bool AButtonDown) {
  fMovePos = AAt;
  TWinControl* list = ListWindow();
  if (list == nullptr) return;
  if (fVSliderState == tsThumbBtnVertPressed && AButtonDown) {
    const TRect bar = ListScrollRect();
    const TRect up = ListUpRect();
    const TRect down = ListDownRect();
    ListThumbRect();
    // The way the thumb can travel: the bar less both arrows and the thumb. If nothing is left
    // there is nowhere to drag to, and the division below would fail.
    const int divisor = bar.Height() - up.Height() - down.Height() - fSliderSize;
    if (divisor <= 0) return;
    const int count = static_cast<int>(list->Perform(LB_GETCOUNT, 0, 0));
    int index = RoundHalfAway(static_cast<double>(AAt.Y - fDownSliderPos - up.Bottom) / divisor * fInvsibleCount);
    index = std::clamp(index, 0, std::max(count - 1, 0));
    // The list is moved and repainted only when the drag reaches another row.
    if (index != static_cast<int>(list->Perform(LB_GETTOPINDEX, 0, 0))) {
      TMessage message{};
      message.Msg = LB_SETTOPINDEX;
      message.WParam = static_cast<WPARAM>(index);
      CallListProc(message);
      list->Invalidate();
    }
    return;
  }
  const TThemedScrollBar up = ListUpRect().Contains(AAt) ? (fListBoxUpBtnDown ? tsArrowBtnUpPressed : tsArrowBtnUpHot)
                                                         : tsArrowBtnUpNormal;
  const TThemedScrollBar down = ListDownRect().Contains(AAt)
                                    ? (fListBoxDownBtnDown ? tsArrowBtnDownPressed : tsArrowBtnDownHot)
                                    : tsArrowBtnDownNormal;
  const TThemedScrollBar slider = ListThumbRect().Contains(AAt) ? tsThumbBtnVertHot : tsThumbBtnVertNormal;
  // Repaints only when an arrow or the thumb changes its look, not on each move.
  if (up != fVUpState || down != fVDownState || slider != fVSliderState) {
    fVUpState = up;
    fVDownState = down;
    fVSliderState = slider;
    list->Invalidate();
  }
}

void TKCLCustComboBoxStyleHook::ListMouseUp() {
  StopListTimer();
  fListBoxUpBtnDown = fListBoxDownBtnDown = fListBoxTrackUpDown = fListBoxTrackDownDown = false;
  // Must come before the slider state is reset, which is what tells that a drag was going on.
  if (fVSliderState == tsThumbBtnVertPressed && ComboStyle() == csSimple) fControl->SetMouseCapture(false);
  fVSliderState = tsThumbBtnVertNormal;
  fVUpState = tsArrowBtnUpNormal;
  fVDownState = tsArrowBtnDownNormal;
  if (TWinControl* list = ListWindow()) list->Invalidate();
}

void TKCLCustComboBoxStyleHook::DropDownListWndProc(TMessage& AMessage) {
  TWinControl* list = ListWindow();
  if (list == nullptr) return;
  if (AMessage.Msg == WM_NCPAINT) {
    // A WParam of 0 or 1 is no device context, so nothing is drawn. Either way the list's own
    // frame painting is not called, as it would draw over the hook's.
    if (AMessage.WParam > 1) PaintListNC(reinterpret_cast<HDC>(AMessage.WParam));
    return;
  }
  // Without a scroll bar the hook has no part in the mouse or keys, and the list handles
  // everything itself.
  if (!IsScrollBarVisible(fListHandle, SB_VERT)) {
    CallListProc(AMessage);
    return;
  }
  const TRect edges = list->NonClientEdges();
  // The kernel's mouse points are the list's client coordinates; the bar is in its window's.
  const TPoint at = Point(LParamX(AMessage.LParam) + edges.Left, LParamY(AMessage.LParam) + edges.Top);
  const bool onBar = ListScrollRect().Contains(at);
  switch (AMessage.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // Presses on the rows go to the list, which does the selecting.
      if (!onBar) break;
      ListMouseDown(at);
      return;
    case WM_MOUSEMOVE:
      // A drag goes on even when the pointer leaves the bar.
      if (!onBar && fVSliderState != tsThumbBtnVertPressed) break;
      ListMouseMove(at, (AMessage.WParam & MK_LBUTTON) != 0);
      return;
    case WM_LBUTTONUP:
      // A release beside the bar still ends a running repeat or drag; otherwise it belongs to the
      // list.
      if (!onBar && fListBoxTimerCode == 0 && fVSliderState != tsThumbBtnVertPressed) break;
      ListMouseUp();
      return;
    case WM_MOUSEWHEEL:
      // The upper half of WParam is signed, and negative means down. Each message moves one row,
      // however large the turn.
      ScrollList(static_cast<std::int16_t>(AMessage.WParam >> 16) < 0 ? 2 : 1);
      return;
    case CM_MOUSELEAVE:
      if (ComboStyle() == csSimple) {
        fVSliderState = tsThumbBtnVertNormal;
        fVUpState = tsArrowBtnUpNormal;
        fVDownState = tsArrowBtnDownNormal;
      }
      break;
    // These can change the top row, so the bar is repainted after the list has handled them.
    case WM_KEYDOWN:
    case WM_CHAR:
    case LB_SETTOPINDEX:
      CallListProc(AMessage);
      list->Invalidate();
      return;
    default:
      break;
  }
  CallListProc(AMessage);
}

void InitializeKCLComboBox() {
  // The count is tested for each name, so a repeated call does not register the hook a second
  // time.
  for (const char16_t* control : {u"TKCLComboBox", u"TKxComboBox"})
    if (TStyleEngine::RegistrationCount(control, TKCLCustComboBoxStyleHook::Class()) == 0)
      TStyleEngine::RegisterStyleHook(control, TKCLCustComboBoxStyleHook::Class());
}

void FinalizeKCLComboBox() {
  for (const char16_t* control : {u"TKCLComboBox", u"TKxComboBox"})
    TStyleEngine::UnRegisterStyleHook(control, TKCLCustComboBoxStyleHook::Class());
}

}  // namespace kx
