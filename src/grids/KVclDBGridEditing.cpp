// The data-aware grid's editing: which cells may be edited and when the data set goes into edit
// mode, what the in-place editor gets from the column and its field, the editor with its pick
// list and lookup list, and the floating grid of a nested data set.
#include <algorithm>

#include "grids/KVclDBGrids.h"

namespace kx {

namespace {

// Types the editor cannot edit as text unless the field turns text into its value itself.
bool IsNonTextType(TFieldType AType) {
  switch (AType) {
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftCursor:
    case ftADT:
    case ftArray:
    case ftReference:
    case ftDataSet:
      return true;
    default:
      return false;
  }
}

}  // namespace

// ---- The grid's side ----

TKVclInplaceEdit* TKVclCustomDBGrid::CreateEditor() { return new TDBGridInplaceEdit(this); }

// While FLayoutLock is nonzero the editor is refused before the base grid is even asked, so no
// editor opens over columns that are still being laid out.
bool TKVclCustomDBGrid::CanShowEditor() { return FLayoutLock == 0 && TKVclCustomGrid::CanShowEditor(); }

// Each typed character is judged by the field of the selected column. An inactive link or a column
// without a field refuses every key.
bool TKVclCustomDBGrid::CanEditAcceptKey(char16_t AKey) {
  TField* field = SelectedField();
  return FDataLink->Active() && field != nullptr && field->IsValidChar(AKey);
}

bool TKVclCustomDBGrid::CanEditModify() { return CanEditModifyField(SelectedField()); }

// This is a test with a side effect: when it returns true, the data set is already in edit mode
// and the link is marked modified. AField need not be the current column's field. CloseUp passes
// the key field of a lookup, so the read-only check looks at the current column while the type and
// CanModify checks look at the key.
bool TKVclCustomDBGrid::CanEditModifyField(TField* AField) {
  if (FReadOnly || !FDataLink->Active() || FDataLink->ReadOnly()) return false;
  TColumn* column = ColumnOfRaw(Col());
  if (column != nullptr && column->ReadOnly()) return false;
  if (AField == nullptr || !AField->CanModify()) return false;
  if (IsNonTextType(AField->DataType()) && !AField->OnSetText) return false;
  // Edit only asks for edit mode, and Editing tells whether it was reached. If it was not, the
  // link is not marked modified and the caller must leave the field alone.
  FDataLink->Edit();
  const bool editing = FDataLink->Editing();
  if (editing) FDataLink->Modified();
  return editing;
}

// The row argument is ignored because the text comes from the column's field, not from a stored
// cell. FEditText is replaced on every call, with an empty string when there is no active link or
// no field.
String TKVclCustomDBGrid::GetEditText(int ACol, int) {
  String text;
  if (FDataLink->Active()) {
    TColumn* column = ColumnOfRaw(ACol);
    if (column != nullptr && column->Field() != nullptr) text = column->Field()->Text();
  }
  FEditText = text;
  return text;
}

// This only remembers the text in FEditText and writes nothing to the field, which is why CloseUp
// calls SetText on the field as well.
void TKVclCustomDBGrid::SetEditText(int, int, const String& AValue) { FEditText = AValue; }

String TKVclCustomDBGrid::GetEditMask(int ACol, int) {
  if (!FDataLink->Active()) return String();
  TColumn* column = ColumnOfRaw(ACol);
  return column != nullptr && column->Field() != nullptr ? column->Field()->EditMask() : String();
}

// Only the two string types supply a length: a string field of size 20 gives 20, while an integer
// field or no field gives 0.
int TKVclCustomDBGrid::GetEditLimit() {
  TField* field = SelectedField();
  if (field != nullptr && (field->DataType() == ftString || field->DataType() == ftWideString)) return field->Size();
  return 0;
}

// Besides choosing the style, this sets the editor's data list flag, which UpdateContents reads to
// pick the list. The flag is cleared first so that every early return leaves it off. The column's
// own button style wins; only cbsAuto goes on to the field, where a lookup comes before a pick
// list and a pick list before a nested data set.
TEditStyle TKVclCustomDBGrid::GetEditStyle(int ACol, int) {
  auto* editor = dynamic_cast<TDBGridInplaceEdit*>(InplaceEditor());
  if (editor != nullptr) editor->SetUseDataList(false);
  TColumn* column = ColumnOfRaw(ACol);
  if (column == nullptr) return esSimple;
  switch (column->ButtonStyle()) {
    case cbsEllipsis:
      return esEllipsis;
    case cbsNone:
      return esSimple;
    case cbsAuto:
      break;
  }
  TField* field = column->Field();
  if (field == nullptr) return esSimple;
  if (field->FieldKind() == fkLookup) {
    TDataSet* dataSet = field->DataSet();
    TField* key = dataSet != nullptr ? dataSet->FindField(field->KeyFields()) : nullptr;
    // A lookup whose key cannot be written is plain text, never a failure.
    if (key == nullptr || !key->CanModify() ||
        (column->AssignedValues().Contains(cvReadOnly) && column->ReadOnly()) || field->ReadOnly() ||
        !FDataLink->Active() || FDataLink->ReadOnly())
      return esSimple;
    // Both kinds of list return esPickList, so the flag is what tells them apart: on means the
    // lookup list, off means the column's own strings.
    if (editor != nullptr) editor->SetUseDataList(true);
    return esPickList;
  }
  if (column->HasPickList() && !column->ReadOnly()) return esPickList;
  if (field->DataType() == ftReference || field->DataType() == ftDataSet) return esEllipsis;
  return esSimple;
}

// An assigned handler replaces the built-in action. Without one, ShowPopupEditor is tried, and it
// returns quietly if the column holds no nested data set.
void TKVclCustomDBGrid::EditButtonClick() {
  if (OnEditButtonClick) {
    OnEditButtonClick(this);
    return;
  }
  ShowPopupEditor(ColumnOfRaw(Col()));
}

TKVclCustomDBGrid* TKVclCustomDBGrid::CreatePopupGrid(TComponent* AOwner) { return new TKVclDBGrid(AOwner); }

void TKVclCustomDBGrid::ShowPopupEditor(TColumn* AColumn, int X, int Y) {
  auto* field = AColumn != nullptr ? dynamic_cast<TDataSetField*>(AColumn->Field()) : nullptr;
  if (field == nullptr || field->NestedDataSet() == nullptr) return;
  TDataSet* nested = field->NestedDataSet();
  // One floating grid per nested data set: a second request brings it back.
  for (const TChildGrid& child : FChildGrids) {
    if (child.DataSet == nested && child.Grid->CanFocus()) {
      child.Form->Show();
      child.Grid->SetFocus();
      return;
    }
  }
  // The new grid must have this grid as its owner: FloatingForm casts Owner() back to a data-aware
  // grid and searches its FChildGrids for the form.
  TKVclCustomDBGrid* grid = CreatePopupGrid(this);
  TForm* form = nullptr;
  try {
    auto* source = new TDataSource(grid);
    // A pending edit in the nested data set is settled before the new grid is linked to it. If
    // that throws, no form exists yet and the catch block removes the grid.
    nested->CheckBrowseMode();
    source->SetDataSet(nested);
    grid->Columns().SetState(FColumns->State());
    grid->SetVisible(false);
    // The float rectangle starts at the current cell's bottom-right corner, as large as this grid.
    const TRect cell = CellRect(Col(), Row());
    TPoint at = ClientToScreen(Point(cell.Right, cell.Bottom));
    // INT_MIN means that the caller gave no coordinate. Each axis is tested separately, so X can
    // be given while Y still follows the cell.
    if (X != INT_MIN) at.X = X;
    if (Y != INT_MIN) at.Y = Y;
    form = new TForm(nullptr);
    form->SetBounds(at.X, at.Y, Width(), Height());
    form->SetBiDiMode(BiDiMode());
    grid->SetParent(form);
    grid->SetDataSource(source);
    if (grid->Columns().Count() > 0) grid->Columns()[0]->SetExpanded(true);
    grid->SetAlign(alClient);
    grid->SetColor(Color());
    grid->SetCtl3D(Ctl3D());
    grid->SetCursor(Cursor());
    grid->SetEnabled(Enabled());
    grid->SetFixedColor(FixedColor());
    grid->SetFont(Font());
    grid->SetImeMode(FImeMode);
    grid->SetImeName(FImeName);
    grid->SetOptions(FOptions);
    grid->SetTitleFont(FTitleFont.get());
    // The search starts at this grid and climbs through its parents; the nearest control with a
    // popup menu supplies it.
    for (TControl* control = this; control != nullptr; control = control->Parent()) {
      if (control->PopupMenu() != nullptr) {
        grid->SetPopupMenu(control->PopupMenu());
        break;
      }
    }
    // The window is created before the columns are measured. On a desktop of 1920 by 1080, a last
    // column ending at 500 is below 960, so the form gets 500 plus its borders. One ending at
    // 1200, or no column at all, gives 480. The height is 270 either way, so the size set earlier
    // is only temporary.
    form->HandleNeeded();
    const TRect desktop = Screen()->DesktopRect();
    const int lastRight = grid->ColCount() > 0 ? grid->CellRect(grid->ColCount() - 1, 0).Right : 0;
    if (lastRight > 0 && lastRight < desktop.Width() / 2)
      form->SetWidth(lastRight + form->Width() - form->ClientWidth());
    else
      form->SetWidth(desktop.Width() / 4);
    form->SetHeight(desktop.Height() / 4);
    grid->SetVisible(true);
    form->Show();
  } catch (...) {
    // The grid is deleted before the form that may be its parent, and the data source goes with
    // the grid that owns it. The form pointer may still be null, which delete accepts.
    delete grid;
    delete form;
    throw;
  }
  FChildGrids.push_back({grid, form, nested});
}

// ---- The lookup list ----

const TClassInfo& TDBLookupListBox::StaticClassInfo() {
  static const TClassInfo info(u"TDBLookupListBox", &TCustomListBox::StaticClassInfo());
  return info;
}

// Assigning a source fills the list at once, so the key and list field names have to be set before
// it. A null source empties the list.
void TDBLookupListBox::SetListSource(TDataSource* AValue) {
  FListSource = AValue;
  Fill();
}

// Row i of the list and FKeys[i] always belong to the same record. Both are emptied first, so a
// missing source, a closed data set or an unknown field name leaves an empty list rather than old
// rows.
void TDBLookupListBox::Fill() {
  Clear();
  FKeys.clear();
  TDataSet* dataSet = FListSource != nullptr ? FListSource->DataSet() : nullptr;
  if (dataSet == nullptr || !dataSet->Active()) return;
  TField* key = dataSet->FindField(FKeyField);
  TField* list = dataSet->FindField(FListField);
  if (key == nullptr || list == nullptr) return;
  // The scan moves the data set's own cursor, so the position is saved and the linked controls are
  // kept from following every step.
  const TBookmark position = dataSet->GetBookmark();
  dataSet->DisableControls();
  try {
    for (dataSet->First(); !dataSet->Eof(); dataSet->Next()) {
      AddItem(list->DisplayText());
      FKeys.push_back(key->Value());
    }
    if (!position.empty()) dataSet->GotoBookmark(position);
  } catch (...) {
    dataSet->EnableControls();
    throw;
  }
  dataSet->EnableControls();
  // Clearing the rows lost the selection, so the remembered key is looked up again among the new
  // ones.
  SetKeyValue(FKeyValue);
}

// The answer comes from the selected row, not from FKeyValue, so it reflects what the user picked.
// With no selection it is Null.
Variant TDBLookupListBox::KeyValue() const {
  const int index = ItemIndex();
  return index >= 0 && index < RowCount() ? FKeys[static_cast<std::size_t>(index)] : Null();
}

// The key is remembered even if no row matches it, so that a later Fill can still find it. If
// several rows have the same key the first is selected; a null or empty key selects none.
void TDBLookupListBox::SetKeyValue(const Variant& AValue) {
  FKeyValue = AValue;
  int index = -1;
  if (!VarIsNull(AValue) && !VarIsEmpty(AValue))
    for (int i = 0; i < RowCount() && index < 0; ++i)
      if (VarSameValue(FKeys[static_cast<std::size_t>(i)], AValue)) index = i;
  SetItemIndex(index);
}

const TClassInfo& TPopupDataList::StaticClassInfo() {
  static const TClassInfo info(u"TPopupDataList", &TDBLookupListBox::StaticClassInfo());
  return info;
}

TPopupDataList::TPopupDataList(TComponent* AOwner) : TDBLookupListBox(AOwner) { TControl::SetVisible(false); }

// WS_POPUP without a parent window makes the list a top-level window, so the grid's edges do not
// clip it. WS_EX_NOACTIVATE keeps a click on it from activating it and taking activation away from
// the form.
void TPopupDataList::CreateParams(TCreateParams& AParams) {
  TDBLookupListBox::CreateParams(AParams);
  AParams.Style |= WS_POPUP | WS_BORDER;
  AParams.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
  AParams.WndParent = 0;
}

// Releasing the left button inside the list accepts the choice, and outside it cancels. In a list
// 120 wide, X = 119 is inside and X = 120 is not.
void TPopupDataList::MouseUp(TMouseButton AButton, TShiftState AShift, int X, int Y) {
  TDBLookupListBox::MouseUp(AButton, AShift, X, Y);
  if (FEditor != nullptr && AButton == mbLeft) FEditor->CloseUp(X >= 0 && Y >= 0 && X < Width() && Y < Height());
}

// ---- The editor ----

const TClassInfo& TDBGridInplaceEdit::StaticClassInfo() {
  static const TClassInfo info(u"TDBGridInplaceEdit", &TKVclInplaceEditList::StaticClassInfo());
  return info;
}

TDBGridInplaceEdit::TDBGridInplaceEdit(TComponent* AOwner) : TKVclInplaceEditList(AOwner) {
  FLookupSource = new TDataSource(this);
}

TDBGridInplaceEdit::~TDBGridInplaceEdit() = default;

// The cast is unchecked, so this editor may only be used with a data-aware grid, as CreateEditor
// does.
TKVclCustomDBGrid* TDBGridInplaceEdit::DBGrid() const { return static_cast<TKVclCustomDBGrid*>(Grid()); }

// The lookup list is created on first need, owned by the editor and then reused for other columns.
// The remaining settings are copied from the current column, since one editor serves them all.
void TDBGridInplaceEdit::UpdateContents() {
  TKVclInplaceEditList::UpdateContents();
  if (FUseDataList) {
    if (FDataList == nullptr) {
      FDataList = new TPopupDataList(this);
      FDataList->SetEditor(this);
    }
    SetActiveList(FDataList);
  }
  TKVclCustomDBGrid* grid = DBGrid();
  TColumn* column = grid->ColumnOfRaw(grid->Col());
  if (column == nullptr) return;
  SetReadOnly(column->ReadOnly());
  SetFont(*column->Font());
  ImeMode = column->ImeMode();
  ImeName = column->ImeName();
  FRightToLeft = column->Field() != nullptr ? column->UseRightToLeftReading() : grid->UseRightToLeftAlignment();
}

// The active list is filled and sized for the current column first; the base class shows it at the
// end.
void TDBGridInplaceEdit::DropDown() {
  if (!ListVisible() && ActiveList() != nullptr) {
    TKVclCustomDBGrid* grid = DBGrid();
    TColumn* column = grid->ColumnOfRaw(grid->Col());
    if (column != nullptr && ActiveList() == FDataList && column->Field() != nullptr) {
      TField* field = column->Field();
      FDataList->SetColor(Color());
      FDataList->SetFont(Font());
      FDataList->SetStyleElements(grid->StyleElements());
      FLookupSource->SetDataSet(field->LookupDataSet());
      FDataList->SetKeyField(field->LookupKeyFields());
      FDataList->SetListField(field->LookupResultField());
      // SetListSource fills the list and then reselects the remembered key. Clearing that key
      // first stops the fill from searching for one left by an earlier drop; the record's real key
      // is set once the rows exist.
      FDataList->SetKeyValue(Null());
      FDataList->SetListSource(FLookupSource);
      TDataSet* dataSet = grid->DataLink()->DataSet();
      TField* key = dataSet != nullptr ? dataSet->FindField(field->KeyFields()) : nullptr;
      FDataList->SetKeyValue(key != nullptr ? key->Value() : Null());
      // With DropDownRows at 7, three records give 3 rows, twenty give 7 and an empty list still
      // gives 1.
      const int rows = std::max(1, std::min(column->DropDownRows(), std::max(1, FDataList->RowCount())));
      FDataList->SetBounds(FDataList->Left(), FDataList->Top(), Width(), rows * FDataList->ItemHeight() + 4);
    } else if (column != nullptr && ActiveList() == PickList()) {
      PickList()->Clear();
      for (int i = 0; i < column->PickList()->Count(); ++i) PickList()->AddItem(column->PickList()->Get(i));
      SetPickListLoaded(true);
      SetDropDownRows(column->DropDownRows());
    }
  }
  TKVclInplaceEditList::DropDown();
}

// The choice is read before the list is hidden and detached, because detaching a lookup list
// empties its rows and keys. Hiding and detaching happen on cancel too; only after them does
// AAccept decide whether the record is touched.
void TDBGridInplaceEdit::CloseUp(bool AAccept) {
  if (!ListVisible() || ActiveList() == nullptr) return;
  if (GetCaptureControl() != nullptr) SetCaptureControl(nullptr);
  const bool lookup = ActiveList() == FDataList;
  Variant listValue = Null();
  if (lookup) {
    listValue = FDataList->KeyValue();
  } else if (PickList()->ItemIndex() != -1) {
    listValue = PickList()->Items()[static_cast<std::size_t>(PickList()->ItemIndex())];
  }
  ActiveList()->SetVisible(false);
  SetListVisible(false);
  if (lookup) {
    FDataList->SetListSource(nullptr);
    FLookupSource->SetDataSet(nullptr);
  }
  Invalidate();
  if (!AAccept || VarIsNull(listValue)) return;
  TKVclCustomDBGrid* grid = DBGrid();
  TColumn* column = grid->ColumnOfRaw(grid->Col());
  TField* field = column != nullptr ? column->Field() : nullptr;
  if (field == nullptr) return;
  if (lookup) {
    // The choice is a key: it goes to the record's key field, the lookup follows from it.
    TDataSet* dataSet = grid->DataLink()->DataSet();
    TField* key = dataSet != nullptr ? dataSet->FindField(field->KeyFields()) : nullptr;
    // The check runs on the key field and also puts the data set into edit mode, so it must come
    // before the assignment.
    if (key != nullptr && grid->CanEditModifyField(key)) key->SetValue(listValue);
    return;
  }
  if (grid->CanEditModify()) {
    const String text = VarToStr(listValue);
    grid->SetEditText(grid->Col(), grid->Row(), text);
    field->SetText(text);
    grid->InvalidateEditor();
  }
}

void TDBGridInplaceEdit::DoEditButtonClick() { DBGrid()->EditButtonClick(); }

}  // namespace kx
