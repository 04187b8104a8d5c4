// The column base of the multi-column grid: attachment to one grid, the field link and the
// geometry properties whose changes make the grid rebuild its layouts.
#include <algorithm>

#include "bizgrids/uKxMultiGrid.h"
#include "app/KxDialogs.h"
#include "bo/iBusinessServices.h"
#include "bo/iDataSet.h"
#include "bo/uHelperTField.h"
#include "core/iDateTime.h"
#include "core/uCoreFunc.h"
#include "core/iFormatSettings.h"
#include "data/uDataDataSet.h"
#include "data/uKxCustomObjectDataSet.h"
#include "platform/ui/SystemServices.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Forms.h"

namespace kx {

TKxMultiGridCustomColumn::TKxMultiGridCustomColumn(TComponent* AOwner)
    : TComponent(AOwner), FColumnLink(std::make_unique<TKxFieldDataLink>()), fFS(KRLFormatSettings::New()) {
  StartKxMultiGridOnFirstUse();
  FColumnLink->SetControl(this);
  FColumnLink->OnDataChange = TNotifyEvent::Of<&TKxMultiGridCustomColumn::LinkDataChange>(this);
  FColumnLink->OnUpdateData = TNotifyEvent::Of<&TKxMultiGridCustomColumn::LinkUpdateData>(this);
  FColumnLink->OnActiveChange = TNotifyEvent::Of<&TKxMultiGridCustomColumn::LinkActiveChange>(this);
}

// The name is given again on activation, because SetFieldName passes a new name to the link just
// while it is active. The editor is refreshed either way, so that closing the data reaches it too.
void TKxMultiGridCustomColumn::ActiveChanged() {
  if (FColumnLink->Active()) FColumnLink->SetFieldName(FFieldName);
  RefreshInplaceEdit();
}

void TKxMultiGridCustomColumn::DataChanged() {
  if (!FColumnLink->Active()) return;
  if (FGrid != nullptr && FGrid->InplaceRow() >= 0 && FGrid->InplaceRow() < FGrid->ActiveRows().Count() &&
      FGrid->ActiveRows().GetRows(FGrid->InplaceRow())->Layout() == FLayout)
    RefreshColumnText();
  if (FGrid != nullptr && FGrid->EditColumn() == this) RefreshInplaceEdit();
  // A column being destroyed stops here, before the data event runs and the read-only state is
  // worked out again.
  if (ComponentState().Contains(csDestroying)) return;
  if (OnDataChangeEvent) OnDataChangeEvent(this);
  if (!ComponentState().Contains(csDesigning)) UpdateReadOnly();
}

// Asks the grid's current business object whether it refuses updates of this column's field. Where
// the question cannot be put, as with no dataset, no object or a path that leads nowhere, the
// answer is false: no ban from here, which is not yet permission to write.
bool TKxMultiGridCustomColumn::ObjectForbidsUpdate() {
  TDataSource* source = FGrid != nullptr ? FGrid->DataSource() : nullptr;
  auto* data = source != nullptr ? dynamic_cast<TKxCustomObjectDataSet*>(source->DataSet()) : nullptr;
  if (data == nullptr) return false;
  const Ref<IKxBusinessObject> current = data->GetCurrentObject();
  if (!current || IsObjectReadOnly(current.get())) return false;
  // The business layer's field validation, known to this module as the object's field values.
  Ref<IKxBusinessObjectFields> validation;
  if (!Supports<IKxBusinessObjectFields>(static_cast<IInterface*>(current.get()), validation)) return false;
  String fieldName;
  // The path may lead to another object, so the code lookup and the permission check go to the
  // holder it returns, with the field's name within that holder, not to the current object.
  const Ref<IKxBusinessObject> holder = validation->ResolveFieldPath(FFieldName, fieldName);
  if (!holder) return false;
  Ref<IKxBusinessData> fields;
  if (!Supports<IKxBusinessData>(static_cast<IInterface*>(holder.get()), fields)) return false;
  const std::int32_t code = fields->GetFieldCode(fieldName);
  return code > 0 && !holder->CanUpdateField(code);
}

void TKxMultiGridCustomColumn::UpdateReadOnly() {
  // Starts from false so that an earlier record's ban does not stick. When the field itself is
  // read-only the flag stays false, and ReadOnly() still answers true because it asks the field as
  // well.
  FReadOnly = false;
  if (Field() != nullptr && Field()->ReadOnly()) return;
  FReadOnly = ObjectForbidsUpdate();
  // fReadOnlyBackup, taken in Loaded, brings back the state the column had after loading, which
  // the reset above wipes from FReadOnly. The grid's event is asked last, when nothing else
  // forbids.
  if (!FReadOnly) FReadOnly = fReadOnlyBackup || (FGrid != nullptr && FGrid->GetColumnReadOnlyByEvent(this));
  // A writable column switches a grid that is out of edit mode into it and moves to the first
  // column; the EditMode test keeps later data changes from moving there again while the mode
  // stays on.
  if (!FReadOnly && FGrid != nullptr && !FGrid->EditMode()) {
    FGrid->SetEditMode(true);
    FGrid->SetFirstColumn();
  }
}

TKxMultiGridCustomColumn::~TKxMultiGridCustomColumn() {
  // The grid must know that this column can no longer take a text while it lets it go.
  Destroying();
  // Leaving the grid runs UpdateDataLink, which still uses the link, so the link may be freed only
  // afterwards.
  SetParentComponent(nullptr);
  FPickList.reset();
  FColumnLink.reset();
}

void TKxMultiGridCustomColumn::SetParentComponent(TComponent* AValue) {
  TKxMultiGrid* grid = dynamic_cast<TKxMultiGrid*>(AValue);
  if (AValue != nullptr && grid == nullptr) throw KxError(KxErrGridIsNotMultiGrid, SKxGridIsNotMultiGrid, esFatal);
  if (grid != FGrid) {
    if (FGrid != nullptr) FGrid->InternalRemoveColumn(this);
    FGrid = grid;
    if (FGrid != nullptr) FGrid->InternalAddColumn(this);
  }
  UpdateDataLink();
}

TComponent* TKxMultiGridCustomColumn::GetParentComponent() const { return FGrid; }

void TKxMultiGridCustomColumn::Loaded() {
  TComponent::Loaded();
  fReadOnlyBackup = ReadOnly();
}

void TKxMultiGridCustomColumn::UpdateDataLink() {
  if (FGrid != nullptr) {
    FColumnLink->SetDataSource(FGrid->DataSource());
    FColumnLink->SetFieldName(FFieldName);
  } else {
    FColumnLink->SetDataSource(nullptr);
  }
}

void TKxMultiGridCustomColumn::RefreshColumnText() {
  if (!ComponentState().Contains(csDestroying) && OnRefreshColumnText) OnRefreshColumnText(this);
}

void TKxMultiGridCustomColumn::Change() {
  if (OnChangeEvent) OnChangeEvent(this);
}

void TKxMultiGridCustomColumn::UserAction() {
  if (OnUserActionEvent) OnUserActionEvent(this);
}

// Keeps the widest text seen so far and does not narrow it; SetCaption is where the measure starts
// afresh. Texts 40, 65 and 50 wide leave 65.
void TKxMultiGridCustomColumn::MeasureText(const String& AText) {
  if (FGrid == nullptr) return;
  fMaxTextWidth = std::max(fMaxTextWidth, FGrid->TextMeasure(Trim(AText)));
}

String TKxMultiGridCustomColumn::GetText() {
  String text;
  TField* field = Field();
  if (FColumnLink->Active() && field != nullptr) {
    // A protected field returns its placeholder at once, so neither the text event nor the
    // measuring sees the record's value.
    if (!DataProtectionAccessible(field->DataSet(), field)) return String(SKxProtectedFieldText);
    text = dynamic_cast<TBlobField*>(field) != nullptr ? field->AsString() : field->DisplayText();
  }
  // Runs also without an active link or field, then with an empty text, so the event alone can
  // fill an unbound column.
  if (OnGetTextEvent) OnGetTextEvent(this, text);
  if (FAutoSize) MeasureText(text);
  return text;
}

// Shows the message and then throws EAbort, so the code after a call in SetText can count on
// accepted input. Field() must not be null here.
void TKxMultiGridCustomColumn::RefuseText(StringView AMessage, const String& AText) {
  TCustomForm* form = FGrid != nullptr ? GetParentForm(FGrid) : nullptr;
  ShowMessageEx(Field()->DisplayName(), Format(AMessage, {AText}), mdError, form, false, 0);
  throw EAbort(SOperationAborted);
}

void TKxMultiGridCustomColumn::SetText(const String& AValue) {
  String text = AValue;
  if (OnSetTextEvent) OnSetTextEvent(this, text);
  TField* field = Field();
  if (!FColumnLink->Active() || field == nullptr) return;
  switch (field->DataType()) {
    case ftInteger:
    case ftLargeint: {
      String cleaned;
      // With a comma as separator, 1,234 becomes 1234. The parsed value serves for checking alone,
      // and the cleaned text is what gets stored.
      for (char16_t c : text)
        if (c != fFS.ThousandSeparator) cleaned += c;
      text = cleaned;
      std::int64_t value = 0;
      // A 64-bit parse followed by a range test tells the two types apart: 3000000000 is refused
      // for ftInteger and accepted for ftLargeint.
      if (!TryStrToInt64(text, value) || (field->DataType() == ftInteger && (value < INT32_MIN || value > INT32_MAX)))
        RefuseText(SKxValueNotAllowed, text);
      break;
    }
    case ftFloat: {
      text = TKxMultiGrid::NormalizeNumberText(text);
      double value = 0;
      if (!TryStrToFloat(text, value)) RefuseText(SKxValueNotAllowed, text);
      break;
    }
    default:
      break;
  }
  if (field->DataType() != ftDateTime) {
    kx::SetText(field, text);
    return;
  }
  if (!DataProtectionAccessible(field->DataSet(), field)) return;
  TDateTime value = 0;
  if (!CFxDateTime::TryStrToDateFmt(CFxDateTime::DefDateFormat(), text, value)) RefuseText(SKxNotValidDate, text);
  try {
    // A blank text is the null date, stored as a date: whatever reads the record later tells it
    // from a field that was never given a value.
    field->SetAsDateTime(Trim(text).empty() ? CFxDate::NullDate() : value);
  } catch (const EAbort&) {
    // EAbort is caught first and passed on, as the general handler below would show a date message
    // for an operation already cancelled.
    throw;
  } catch (const Exception&) {
    RefuseText(SKxNotValidDate, text);
  }
}

bool TKxMultiGridCustomColumn::IsValidChar(char16_t AInputChar) {
  bool result = true;
  if (IsValidCharEvent) {
    // The event can only refuse: a character it accepts must still pass the field and then the
    // dataset's own check.
    result = IsValidCharEvent(this, AInputChar);
    if (!result) return false;
  }
  TField* field = Field();
  if (field == nullptr) return result;
  result = field->IsValidChar(AInputChar);
  if (!result) return false;
  TDataSet* data = FColumnLink->DataSet();
  Ref<IKxValidationCharObject> validation;
  if (data != nullptr && Supports<IKxValidationCharObject>(static_cast<IInterface*>(data), validation))
    result = validation->IsValidChar(FColumnLink->FieldName(), AInputChar);
  return result;
}

bool TKxMultiGridCustomColumn::CompleteText(String& AText) {
  const String entry = AText;
  // The first pick-list item that starts with the entry wins, without regard to case: with Alpha,
  // Beta and Berlin, the entry be becomes Beta. The event then sees that result and may change it,
  // and the return value compares the final text with the entry.
  if (FKind == ckLookup && FPickList) {
    for (int i = 0; i < FPickList->Count(); ++i) {
      const String item = FPickList->Get(i);
      if (AnsiSameText(StringView(item).substr(0, AText.size()), AText)) {
        AText = item;
        break;
      }
    }
  }
  if (OnCompletionEvent) OnCompletionEvent(this, AText);
  return AText != entry;
}

String TKxMultiGridCustomColumn::GetEditMask() {
  if (!FColumnLink->Active() || Field() == nullptr) return String();
  return Field()->EditMask();
}

int TKxMultiGridCustomColumn::GetEditLimit() {
  TField* field = Field();
  if (field != nullptr && (field->DataType() == ftString || field->DataType() == ftWideString)) return field->Size();
  return 0;
}

int TKxMultiGridCustomColumn::GetDefaultFieldWidth(TField* AField) {
  if (FGrid == nullptr) return 64;
  if (AField == nullptr) return 100;
  // The control canvas borrows the screen's context while the grid has no window yet.
  TControlCanvas canvas;
  canvas.SetControl(FGrid);
  // Text overhang does not exist here: it counts as 0.
  const int digit = canvas.TextWidth(u"0");
  int result = FKind != ckText ? GetSystemMetrics(SM_CXVSCROLL) + 4 : 0;
  // For a text column with DisplayWidth 10 and a digit 7 pixels wide this gives 10 * 7 + 4 = 74;
  // with headers shown, a caption 90 wide then raises it to 94.
  result += AField->DisplayWidth() * digit + 4;
  if (FGrid->HasOption(TKxMultiGridOption::goHeaders)) result = std::max(result, canvas.TextWidth(FCaption) + 4);
  return result;
}

void TKxMultiGridCustomColumn::LoadFieldDefaults() {
  TDataSource* source = FColumnLink->DataSource();
  TDataSet* data = source != nullptr ? source->DataSet() : nullptr;
  TField* field = data != nullptr ? data->FindField(FFieldName) : nullptr;
  if (field == nullptr) return;
  // The caption comes first because the width calculation reads it when headers are shown.
  SetCaption(field->DisplayName());
  SetWidth(GetDefaultFieldWidth(field));
}

TAlignment TKxMultiGridColumn::GetAlignment() {
  TField* field = Field();
  return field != nullptr ? field->Alignment() : taLeftJustify;
}

TRect TKxMultiGridCustomColumn::GetBoundsRect() { return TRect{FLeft, FTop, FLeft + FWidth, FTop + Height()}; }

int TKxMultiGridCustomColumn::Height() {
  if (ComponentState().Contains(csDesigning) || ComponentState().Contains(csLoading) || FGrid == nullptr ||
      !FGrid->HandleAllocated())
    return FHeight;
  // A height of 19 is replaced by the grid's default row height, other values are taken as set,
  // and neither falls below the font's text height. With a text height of 16, a height of 12 gives
  // 16.
  const int height = FHeight == 19 ? FGrid->DefaultRowHeight() : FHeight;
  return std::max(height, FGrid->GetDefaultTextHeightByFont());
}

TStrings& TKxMultiGridCustomColumn::PickList() {
  if (!FPickList) FPickList = std::make_unique<TStringList>();
  return *FPickList;
}

void TKxMultiGridCustomColumn::SetPickList(const TStrings* AValue) {
  if (AValue == nullptr) {
    FPickList.reset();
    return;
  }
  PickList().Assign(*AValue);
}

void TKxMultiGridCustomColumn::Changed() {
  if (FGrid != nullptr) FGrid->ColumnChanged();
}

void TKxMultiGridCustomColumn::SetVisible(bool AValue) {
  // This test also guards the saved width: hiding a column 80 wide saves 80 and sets 0, and a
  // second hide without the test would save 0 and lose the 80.
  if (AValue == FVisible) return;
  FVisible = AValue;
  if (AValue) {
    FWidth = FSaveWidth;
  } else {
    FSaveWidth = FWidth;
    FWidth = 0;
  }
  Changed();
}

void TKxMultiGridCustomColumn::SetWidth(int AValue) {
  if (AValue == FWidth) return;
  FWidth = AValue;
  if (!FVisible) FSaveWidth = AValue;
  Changed();
}

void TKxMultiGridCustomColumn::SetHint(const String& AValue) {
  if (AValue == fHint) return;
  fHint = AValue;
  Changed();
}

void TKxMultiGridCustomColumn::SetHeight(int AValue) {
  if (AValue == FHeight) return;
  FHeight = AValue;
  Changed();
}

void TKxMultiGridCustomColumn::SetLayout(int AValue) {
  if (AValue == FLayout) return;
  FLayout = AValue;
  Changed();
}

void TKxMultiGridCustomColumn::SetLine(int AValue) {
  if (AValue == FLine) return;
  FLine = AValue;
  Changed();
}

void TKxMultiGridCustomColumn::SetOrder(int AValue) {
  if (AValue == FOrder) return;
  FOrder = AValue;
  Changed();
}

void TKxMultiGridCustomColumn::SetKind(TKxGridColumtKind AValue) {
  if (AValue == FKind) return;
  FKind = AValue;
  Changed();
}

void TKxMultiGridCustomColumn::SetCaption(const String& AValue) {
  if (AValue == FCaption) return;
  FCaption = AValue;
  // Replaces the measure instead of raising it, so a shorter caption can shrink it; texts fetched
  // through GetText widen it again.
  if (FAutoSize && FGrid != nullptr) fMaxTextWidth = FGrid->TextMeasure(AValue);
  Changed();
}

String TKxMultiGridCustomColumn::Caption() {
  if (FAutoSize) MeasureText(FCaption);
  return FCaption;
}

bool TKxMultiGridCustomColumn::ReadOnly() const {
  return FReadOnly || (Field() != nullptr && Field()->ReadOnly());
}

void TKxMultiGridCustomColumn::SetElastic(bool AValue) {
  if (AValue == FElastic) return;
  FElastic = AValue;
  // Elastic and auto-size exclude each other, and elastic wins: this clears auto-size, and
  // SetAutoSize turns true into false while the column is elastic.
  if (AValue) FAutoSize = false;
  Changed();
}

void TKxMultiGridCustomColumn::SetAutoSize(bool AValue) {
  const bool value = AValue && !FElastic;
  if (value == FAutoSize) return;
  FAutoSize = value;
  Changed();
}

void TKxMultiGridCustomColumn::SetFieldName(const String& AValue) {
  if (AValue == FFieldName) return;
  FFieldName = AValue;
  if (FColumnLink->Active()) FColumnLink->SetFieldName(AValue);
  Changed();
}

}  // namespace kx
