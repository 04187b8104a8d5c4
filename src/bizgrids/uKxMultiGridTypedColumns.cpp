/*
 * Translates between what a field stores and what a grid cell shows: GetText turns the field's
 * value into cell text, and SetText turns edited text back and writes it to the field. The Boolean
 * and lookup columns map through lists, where position or name=value pairs carry the meaning. The
 * date column parses and reformats text, and also drives a popup through DropDown and CloseUp,
 * which share fPopup and fPopupVisible. The time column does arithmetic on seconds. Refuse ends an
 * edit by throwing, so it has to run before the field is written.
 */
#include "bizgrids/uKxMultiGridTypedColumns.h"

#include <algorithm>

#include "app/KxDialogs.h"
#include "bizgrids/uKxDateTimeScanner.h"
#include "bizgrids/uKxMultiGridEditor.h"
#include "bo/iDataSet.h"
#include "bo/uHelperTField.h"
#include "controls/iKCLFunc.h"
#include "core/iDateTime.h"
#include "core/iFormatSettings.h"
#include "core/iKRLFloats.h"
#include "core/iKRLStrings.h"
#include "core/uCoreFunc.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Forms.h"

namespace kx {

namespace {

// The column's refusal: an error box titled with the field's name over the grid's form, then
// the silent abort that keeps the edit open.
[[noreturn]] void Refuse(TKxMultiGridCustomColumn* AColumn, const String& AText) {
  // A column without a grid has no form to centre on, so the box is then shown with a null parent.
  TCustomForm* form = AColumn->Grid() != nullptr ? GetParentForm(AColumn->Grid()) : nullptr;
  ShowMessageEx(AColumn->Field()->DisplayName(), AText, mdError, form, false, 0);
  throw EAbort(SOperationAborted);
}

}  // namespace

// ---- Boolean column ----

TKxMultiGridBooleanColumn::TKxMultiGridBooleanColumn(TComponent* AOwner) : TKxMultiGridCustomColumn(AOwner) {
  SetKind(ckLookup);
  SetWidth(50);
  SetDropDownRows(2);
  // The order is the mapping: GetText and SetText take entry 0 as false and entry 1 as true, so
  // the two lines must not be swapped.
  PickList().Add(SKxBooleanNo);
  PickList().Add(SKxBooleanYes);
}

String TKxMultiGridBooleanColumn::GetText() {
  TField* field = Field();
  if (!ColumnLink().Active() || field == nullptr) return String();
  // Checked before the value is read, so a protected field shows the placeholder text instead of
  // its content.
  if (!FieldAccessible(field)) return String(SKxProtectedFieldText);
  if (field->DataType() == ftBoolean) return PickList().Get(field->AsBoolean() ? 1 : 0);
  return TKxMultiGridCustomColumn::GetText();
}

void TKxMultiGridBooleanColumn::SetText(const String& AValue) {
  String text = AValue;
  // The handler runs before the link and field are checked, so it is called even when nothing can
  // be stored.
  if (OnSetTextEvent) OnSetTextEvent(this, text);
  TField* field = Field();
  if (!ColumnLink().Active() || field == nullptr) return;
  if (field->DataType() != ftBoolean) {
    kx::SetText(field, text);
    return;
  }
  if (!FieldAccessible(field)) return;
  const int index = PickList().IndexOf(text);
  // IndexOf gives a negative index for text that is in neither entry; the field then keeps its
  // value and no error is raised.
  if (index >= 0) field->SetAsBoolean(index == 1);
}

// ---- Lookup column ----

TKxMultiGridLookupColumn::TKxMultiGridLookupColumn(TComponent* AOwner) : TKxMultiGridCustomColumn(AOwner) {
  SetKind(ckLookup);
}

TKxMultiGridLookupColumn::~TKxMultiGridLookupColumn() {
  // Detached first, because a change raised while the list is being destroyed would call
  // UpdatePickList on a column that is already going away.
  if (FValues) FValues->OnChange = TNotifyEvent();
}

TStrings& TKxMultiGridLookupColumn::Values() {
  if (!FValues) {
    FValues = std::make_unique<TStringList>();
    FValues->OnChange = TNotifyEvent::Of<&TKxMultiGridLookupColumn::ValuesChanged>(this);
  }
  return *FValues;
}

void TKxMultiGridLookupColumn::SetValues(const TStrings* AValue) {
  if (AValue == nullptr)
    FValues.reset();
  else
    Values().Assign(*AValue);
  // Needed above all after the reset: with the list gone, nothing is left to raise OnChange and
  // empty the pick list.
  UpdatePickList();
}

void TKxMultiGridLookupColumn::UpdatePickList() {
  TKxMultiGrid* grid = Grid();
  // The pick list is left alone unless the data link's active record is the grid's row, so
  // painting other rows does not rebuild it.
  if (grid == nullptr || grid->DataLink().DataSet() == nullptr ||
      grid->DataLink().ActiveRecord() != grid->RowIndex())
    return;
  if (FValues) {
    PickList().Clear();
    // Only the names go into the pick list; SetText finds the stored value again through the name.
    for (int i = 0; i < FValues->Count(); ++i) PickList().Add(FValues->GetName(i));
    // The drop-down grows with the list up to seven rows: 3 entries give 3 rows, 20 entries give
    // 7.
    SetDropDownRows(static_cast<std::uint32_t>(std::min(FValues->Count(), 7)));
  } else {
    SetPickList(nullptr);
    SetDropDownRows(0);
  }
}

void TKxMultiGridLookupColumn::Loaded() {
  TKxMultiGridCustomColumn::Loaded();
  UpdatePickList();
}

void TKxMultiGridLookupColumn::AfterSetInplaceEdit() {
  TKxMultiGridCustomColumn::AfterSetInplaceEdit();
  // Values filled here stay in place for the edit, unlike those filled during GetText, and each
  // change reaches the pick list through OnChange.
  if (OnGetValues) OnGetValues(this);
}

bool TKxMultiGridLookupColumn::IsValidChar(char16_t AInputChar) {
  // Without a handler, every character is accepted.
  return !IsValidCharEvent || IsValidCharEvent(this, AInputChar);
}

String TKxMultiGridLookupColumn::NameOfValue(const String& AText) {
  if (!FValues) return String();
  for (int i = 0; i < FValues->Count(); ++i)
    if (FValues->GetValueFromIndex(i) == AText) return FValues->GetName(i);
  return String();
}

// Text from OnGetTextEvent wins; the field is consulted only if the handler leaves the text empty.
// With the lines "1=Open" and "2=Closed" the names are "1" and "2", so a field holding "Closed"
// shows "2". Both the normal and the throwing path put the list back.
String TKxMultiGridLookupColumn::GetText() {
  // The content is saved as text because the handler may rewrite the same list object. hadValues
  // is kept separately, since an empty saved text does not tell an empty list from none.
  const String saved = HasValues() ? FValues->GetTextStr() : String();
  const bool hadValues = HasValues();
  // Whatever OnGetValues puts into Values lasts for this call only.
  auto restore = [&] {
    if (hadValues)
      Values().SetTextStr(saved);
    else if (HasValues())
      Values().Clear();
  };
  String text;
  try {
    if (fRefreshValuesInGetText && OnGetValues) OnGetValues(this);
    if (OnGetTextEvent) OnGetTextEvent(this, text);
    TField* field = Field();
    if (text.empty() && ColumnLink().Active() && field != nullptr) {
      const String value = GetAsString(field);
      if (fTextFromField) {
        text = value;
      } else {
        text = NameOfValue(value);
        TDataSet* data = field->DataSet();
        // An empty integer field is shown as if it held 0, provided the list names that value. The
        // record test limits this to rows within the dataset's record count.
        if (text.empty() && value.empty() && dynamic_cast<TIntegerField*>(field) != nullptr && data != nullptr &&
            data->ActiveRecord() < data->RecordCount())
          text = NameOfValue(u"0");
      }
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return text;
}

void TKxMultiGridLookupColumn::SetText(const String& AValue) {
  String text = AValue;
  if (OnSetTextEvent) OnSetTextEvent(this, text);
  TField* field = Field();
  if (!ColumnLink().Active() || field == nullptr) return;
  // The reverse of GetText: the edited text is taken as a name and its value is stored. A column
  // without a list stores empty text.
  kx::SetText(field, HasValues() ? FValues->GetValue(text) : String());
}

// ---- Date column ----

TKxMultiGridDateColumn::TKxMultiGridDateColumn(TComponent* AOwner) : TKxMultiGridCustomColumn(AOwner) {
  SetKind(ckUser);
  SetButtonStyle(TKxColumnButtonStyle::cbsEllipsis);
}

TKxMultiGridDateColumn::~TKxMultiGridDateColumn() {
  // The calendar belongs to the grid and lives on: it must not call back into this column.
  if (fPopup != nullptr) {
    fPopup->OnCloseUp = nullptr;
    fPopup->RemoveFreeNotification(this);
  }
  fPopup = nullptr;
}

void TKxMultiGridDateColumn::Notification(TComponent* AComponent, TOperation AOperation) {
  TKxMultiGridCustomColumn::Notification(AComponent, AOperation);
  // Clears both the pointer and the flag, so that CloseUp returns early and PopupWindow can create
  // a new calendar later.
  if (AOperation == opRemove && AComponent == fPopup) {
    fPopup = nullptr;
    fPopupVisible = false;
  }
}

TKCLPopupCalendar* TKxMultiGridDateColumn::PopupWindow() {
  if (fPopup == nullptr && Grid() != nullptr) {
    fPopup = CreatePopupCalendar(Grid());
    // Pairs with Notification: the grid owns the calendar, and this registration is how the column
    // learns that it was freed.
    fPopup->FreeNotification(this);
    fPopup->OnCloseUp = [this](bool AAccept) { CloseUp(AAccept); };
  }
  return fPopup;
}

String TKxMultiGridDateColumn::GetText() {
  TField* field = Field();
  if (field != nullptr && !DataProtectionAccessible(ColumnLink().DataSet(), field))
    return String(SKxProtectedFieldText);
  const String text = TKxMultiGridCustomColumn::GetText();
  // Starting from the null date lets empty text fall through to the blank result below without
  // being parsed.
  TDateTime value = CFxDate::NullDate();
  String format = CFxDateTime::DefDateFormat();
  if (!text.empty()) {
    if (fShowTime) {
      value = TKxDateTimeScanner::ConvertDateTime(text, dtsoOrder);
      format += u" hh:nn";
    } else {
      value = TKxDateTimeScanner::ConvertDateTimeFormat(text, KRLFormatSettings::New().ShortDateFormat, dtsoOrder);
    }
  }
  if (value == CFxDate::NullDate()) return String(SKxBlankDateText);
  return CFxDateTime::FormatDateTime(format, value);
}

void TKxMultiGridDateColumn::SetText(const String& AValue) {
  String text = AValue;
  // Blank and all-zero dates stand for no date. They are turned into the null date's text so that
  // they pass the check below instead of being refused.
  if (text == SKxBlankDateText || text == SKxZeroDateText) text = CFxDate::DateToStr(CFxDate::NullDate());
  TDateTime value = 0;
  // The parsed value serves only as a check; it is the text that goes on to the base class.
  if (!CFxDateTime::TryStrToDateFmt(CFxDateTime::DefDateFormat(), text, value)) Refuse(this, String(SKxWrongDate));
  TKxMultiGridCustomColumn::SetText(text);
}

void TKxMultiGridDateColumn::EditorHidden() {
  if (fPopupVisible) CloseUp(false);
}

void TKxMultiGridDateColumn::UserAction() {
  TKxMultiGridCustomColumn::UserAction();
  if (PopupWindow() == nullptr) return;
  // The button toggles: pressed while the calendar is open, it accepts the calendar's date,
  // whereas EditorHidden and CancelMode close without accepting.
  if (fPopupVisible)
    CloseUp(true);
  else
    DropDown();
}

void TKxMultiGridDateColumn::AfterSetInplaceEdit() {
  TKxMultiGridCustomColumn::AfterSetInplaceEdit();
  TKxInplaceEdit* editor = Grid() != nullptr ? Grid()->InplaceEdit() : nullptr;
  if (editor == nullptr) return;
  editor->Button()->SetImageIndex(26);
  editor->Button()->SetDisabledImageIndex(24);
  editor->Button()->SetHotImageIndex(28);
  editor->Button()->SetPressedImageIndex(28);
  editor->ResetColors(true);
}

void TKxMultiGridDateColumn::DropDown() {
  TKCLPopupCalendar* popup = PopupWindow();
  if (popup == nullptr || ReadOnly() || fPopupVisible) return;
  TKxInplaceEdit* editor = Grid()->InplaceEdit();
  TRect cell{};
  if (editor != nullptr)
    cell = KCLRect::SetPoint(editor->ClientToScreen(Point(0, 0)),
                             editor->ClientToScreen(Point(editor->Width(), editor->Height())));
  const TPoint origin = KCLRect::GetHappyPosition(cell, popup->Width(), popup->Height(), false);
  const String text = GetText();
  // An empty cell gets today's date before the calendar opens. CloseUp(false) applies nothing and
  // also takes nothing back, so this date is not undone by cancelling.
  if (text.empty() || text == SKxBlankDateText) SetText(CFxDate::DateToStr(Date()));
  const TDateTime today = Date();
  // The text is read again because the line above may just have changed it; text that does not
  // parse falls back to today.
  const TDateTime shown = CFxDateTime::StrToDateFmtDef(CFxDateTime::DefDateFormat(), GetText(), today);
  if (CFxDateTime::ValidDate(shown)) {
    const Ref<IKxPopupValue<TDate>> value(MakeRef<TKxPopupValue<TDate>>(shown).get());
    popup->SetValue(Ref<IInterface>(static_cast<IInterface*>(value.get())));
  }
  popup->Show(origin);
  fPopupVisible = true;
  if (editor != nullptr) {
    editor->SetHideCaret();
    editor->SetDatePopupVisible(true);
  }
}

void TKxMultiGridDateColumn::CloseUp(bool AAccept) {
  TKCLPopupCalendar* popup = fPopup;
  if (popup == nullptr || !fPopupVisible) return;
  try {
    if (TControl* capture = GetCaptureControl(); capture != nullptr) capture->Perform(WM_CANCELMODE, 0, 0);
    Ref<IKxPopupValue<TDate>> value;
    // The date is taken before the calendar is hidden. A popup value of another kind counts as the
    // null date.
    const TDateTime date = Supports<IKxPopupValue<TDate>>(popup->GetValue(), value) ? value->GetValue() : CFxDate::NullDate();
    popup->Hide();
    TKxInplaceEdit* editor = Grid() != nullptr ? Grid()->InplaceEdit() : nullptr;
    if (editor != nullptr && editor->CanFocus()) {
      try {
        editor->SetFocus();
        editor->SetShowCaret();
      } catch (const Exception&) {
        // Giving the focus back is a courtesy; the calendar is closed either way.
      }
    }
    if (AAccept) {
      ApplyDate(date);
      // The editor holds its own copy of the text, so it is reloaded after the field is set;
      // otherwise it would still show the old date.
      if (editor != nullptr) {
        editor->InitValue(CFxDate::DateToStr(date, CFxDateTime::DefDateFormat()));
        editor->SelectAll();
      }
      if (Grid() != nullptr) Grid()->RepaintCurrentRow();
    }
  } catch (...) {
    // The visible flag must be cleared on failure too, or DropDown would keep returning early and
    // the calendar could not be opened again.
    EndPopup();
    throw;
  }
  EndPopup();
}

void TKxMultiGridDateColumn::EndPopup() {
  fPopupVisible = false;
  if (TKxInplaceEdit* editor = Grid() != nullptr ? Grid()->InplaceEdit() : nullptr) editor->SetDatePopupVisible(false);
}

void TKxMultiGridDateColumn::CancelMode(TControl* ASender) {
  if (fPopup == nullptr) return;
  // A null sender counts as outside the calendar and closes it.
  if (ASender == fPopup || (ASender != nullptr && fPopup->ContainsControl(ASender))) return;
  CloseUp(false);
}

void TKxMultiGridDateColumn::ApplyDate(TDateTime AValue) {
  if (ColumnLink().Editing()) SetFieldDate(AValue);
}

void TKxMultiGridDateColumn::SetFieldDate(TDateTime AValue) {
  TField* field = Field();
  if (field == nullptr || !FieldAccessible(field)) return;
  if (CFxDateTime::ValidDate(AValue)) {
    // The cast drops the fraction, which holds the time of day, and leaves the whole day.
    TDateTime value = static_cast<double>(static_cast<long long>(AValue));
    if (fShowTime) {
      const TDateTime current = field->AsDateTime();
      // The calendar picks only a day, so the field's present time is carried over: day 45000
      // picked over 44990.75 stores 45000.75.
      value += current - static_cast<double>(static_cast<long long>(current));
    }
    field->SetAsDateTime(value);
  } else {
    SetText(String());
    field->SetAsDateTime(CFxDate::NullDate());
  }
}

// ---- Numeric time column ----

String TKxMultiGridNumericTimeColumn::GetEditMask() { return fMask.empty() ? String(SKxNumericTimeMask) : fMask; }

String TKxMultiGridNumericTimeColumn::GetText() {
  TField* field = Field();
  if (!ColumnLink().Active() || field == nullptr) return String();
  const double value = field->AsFloat();
  // The short mask decides the precision: whole seconds with it, two decimals with any other mask.
  const bool shortMask = Trim(GetEditMask()) == SKxNumericTimeShortMask;
  if (KRLFloat::IsZero(value, 2)) return shortMask ? u"00:00:00" : u"00:00:00,00";
  String text = CFxDateTime::FormatDurationInS(value, shortMask ? 0 : 2, true);
  if (!ReadOnly() && !fMask.empty()) {
    // Counts the mask's characters before its first escaped colon. With "999\:99\:99" that is 3,
    // so "12:34:56", whose colon is at index 2, gets one zero and becomes "012:34:56", in line
    // with the mask.
    const std::size_t hoursEnd = fMask.find(u"\\:");
    const std::size_t hourDigits = hoursEnd == String::npos ? fMask.size() : hoursEnd;
    const std::size_t colon = text.find(u':');
    // Three-digit hours: pad to a colon at the fourth place.
    if (hourDigits > 2 && colon != String::npos && colon + 1 < 4) text.insert(0, 4 - (colon + 1), u'0');
  }
  return text;
}

void TKxMultiGridNumericTimeColumn::SetText(const String& AValue) {
  String text = AValue;
  // Unfilled mask places arrive as blanks and count as zeros, so " 1:30:15" becomes "01:30:15"
  // before the handler sees it.
  std::replace(text.begin(), text.end(), u' ', u'0');
  if (OnSetTextEvent) OnSetTextEvent(this, text);
  TField* field = Field();
  if (!ColumnLink().Active() || field == nullptr) return;
  String rest = text;
  // Each call takes the part before the next colon off rest, so the order matters and the seconds
  // are what remains.
  const String hoursText = KRLToken::GetToken(rest, u":");
  const String minutesText = KRLToken::GetToken(rest, u":");
  const double hours = KRLFloat::StrToFloat(hoursText);
  const double minutes = KRLFloat::StrToFloat(minutesText);
  const double seconds = KRLFloat::StrToFloat(rest);
  if (minutes > 59 || seconds > 59.99) Refuse(this, Format(SKxValueNotAllowed, {text}));
  // Hours have no upper limit here. For "01:30:15" the sum is 3600 + 1800 + 15 = 5415 seconds.
  field->SetAsFloat(hours * 3600 + minutes * 60 + seconds);
}

}  // namespace kx
