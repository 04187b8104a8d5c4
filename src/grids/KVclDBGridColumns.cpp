// The data-aware grid's columns and titles: assigned values against their defaults, lazy field
// binding by name, default columns that keep their settings in the field, and the column stream.
#include <algorithm>
#include <memory>

#include "grids/KVclDBGrids.h"
#include "platform/rtl/Streams.h"
#include "platform/ui/Filer.h"

namespace kx {

namespace {

// Copies AFrom into ATo without telling ATo's change handler.
void CopyFontQuietly(TFont& ATo, const TFont& AFrom) {
  // The handlers of column and title fonts mark the font as assigned. Copying a default with the
  // handler in place would turn that default into an own value, which would then stop following
  // the grid.
  const TNotifyEvent handler = ATo.OnChange;
  ATo.OnChange = nullptr;
  ATo.Assign(&AFrom);
  ATo.OnChange = handler;
}

// RebuildColumns casts a field to TObjectField on the strength of this answer, so a type added
// here must be one that has child fields. A null field answers false.
bool IsObjectField(const TField* AField) {
  return AField != nullptr && (AField->DataType() == ftADT || AField->DataType() == ftArray);
}

}  // namespace

template <>
PTypeInfo TypeInfoOf<TColumnButtonStyle>() {
  static const TTypeInfo info = EnumTypeInfo(u"TColumnButtonStyle", {u"cbsAuto", u"cbsEllipsis", u"cbsNone"});
  return &info;
}

template <>
PTypeInfo TypeInfoOf<TImeMode>() {
  static const TTypeInfo info =
      EnumTypeInfo(u"TImeMode", {u"imDisable", u"imClose", u"imOpen", u"imDontCare", u"imSAlpha", u"imAlpha", u"imHira",
                                 u"imSKata", u"imKata", u"imChinese", u"imSHanguel", u"imHanguel"});
  return &info;
}

// ---- TColumnTitle ----

namespace {

// Attaches a typed predicate to a property so the writer can leave the property out. The cast is
// unchecked: the predicate's class must be the class whose property list the result goes into.
template <class C>
TPropInfo StoredWhen(TPropInfo AInfo, bool (*APredicate)(const C&)) {
  AInfo.Stored = [APredicate](const TObject& AInstance) { return APredicate(static_cast<const C&>(AInstance)); };
  return AInfo;
}

}  // namespace

const TClassInfo& TColumnTitle::StaticClassInfo() {
  // Alignment, caption and color are written when they are assigned and also differ from the
  // present default; a caption set to the very text the field supplies is left out. The font is
  // written whenever it is assigned, with no comparison.
  static const TClassInfo info(
      u"TColumnTitle", &TPersistent::StaticClassInfo(),
      {StoredWhen<TColumnTitle>(Published(u"Alignment", &TColumnTitle::Alignment, &TColumnTitle::SetAlignment),
                                [](const TColumnTitle& T) {
                                  return T.Column()->AssignedValues().Contains(cvTitleAlignment) &&
                                         T.Alignment() != T.DefaultAlignment();
                                }),
       StoredWhen<TColumnTitle>(Published(u"Caption", &TColumnTitle::Caption, &TColumnTitle::SetCaption),
                                [](const TColumnTitle& T) {
                                  return T.Column()->AssignedValues().Contains(cvTitleCaption) &&
                                         T.Caption() != T.DefaultCaption();
                                }),
       StoredWhen<TColumnTitle>(Published(u"Color", &TColumnTitle::Color, &TColumnTitle::SetColor),
                                [](const TColumnTitle& T) {
                                  return T.Column()->AssignedValues().Contains(cvTitleColor) &&
                                         T.Color() != T.DefaultColor();
                                }),
       StoredWhen<TColumnTitle>(Published(u"Font", &TColumnTitle::Font, &TColumnTitle::SetFont),
                                [](const TColumnTitle& T) {
                                  return T.Column()->AssignedValues().Contains(cvTitleFont);
                                })});
  return info;
}

// DefaultFont falls back to the column's own FFont when there is no grid, so the column must have
// created that font before it makes its title. The handler is attached after the first copy;
// otherwise FontChanged would mark the title font as assigned during construction.
TColumnTitle::TColumnTitle(TColumn* AColumn) : FColumn(AColumn), FFont(std::make_unique<TFont>()) {
  FFont->Assign(&DefaultFont());
  FFont->OnChange = TNotifyEvent::Of<&TColumnTitle::FontChanged>(this);
}

TColumnTitle::~TColumnTitle() = default;

TPersistent* TColumnTitle::GetOwner() const { return FColumn; }

void TColumnTitle::FontChanged(void*) {
  FColumn->FAssignedValues.Include(cvTitleFont);
  FColumn->ColumnChanged(true);
}

// Copies just the values the source has assigned and leaves the others of this title as they are.
// TColumn::Assign therefore calls RestoreDefaults first, which resets the title too.
void TColumnTitle::Assign(const TPersistent* ASource) {
  const auto* source = dynamic_cast<const TColumnTitle*>(ASource);
  if (source == nullptr) {
    TPersistent::Assign(ASource);
    return;
  }
  const TColumnValues assigned = source->FColumn->FAssignedValues;
  if (assigned.Contains(cvTitleAlignment)) SetAlignment(source->Alignment());
  if (assigned.Contains(cvTitleColor)) SetColor(source->Color());
  if (assigned.Contains(cvTitleCaption)) SetCaption(source->Caption());
  if (assigned.Contains(cvTitleFont)) SetFont(source->Font());
}

TAlignment TColumnTitle::Alignment() const {
  return FColumn->FAssignedValues.Contains(cvTitleAlignment) ? FAlignment : DefaultAlignment();
}

void TColumnTitle::SetAlignment(TAlignment AValue) {
  // The stored value counts only while its flag is set. Setting a value equal to an unassigned
  // FAlignment must still go through, since it pins the alignment against later changes of the
  // default.
  if (FColumn->FAssignedValues.Contains(cvTitleAlignment) && AValue == FAlignment) return;
  FAlignment = AValue;
  FColumn->FAssignedValues.Include(cvTitleAlignment);
  FColumn->ColumnChanged(false);
}

// The field's display name comes first; without a bound field the column's field name stands in.
// Asking for the field may bind it, as TColumn::Field looks it up on demand.
String TColumnTitle::DefaultCaption() const {
  TField* field = FColumn->Field();
  return field != nullptr ? field->DisplayName() : FColumn->FieldName();
}

String TColumnTitle::Caption() const {
  return FColumn->FAssignedValues.Contains(cvTitleCaption) ? FCaption : DefaultCaption();
}

void TColumnTitle::SetCaption(const String& AValue) {
  if (!FColumn->IsStored()) {
    // A default column keeps nothing: the caption lives in the field.
    TKVclCustomDBGrid* grid = FColumn->Grid();
    if (grid != nullptr && grid->DataLink()->Active() && FColumn->Field() != nullptr)
      FColumn->Field()->SetDisplayLabel(AValue);
    // The value is dropped when the link is inactive or no field is bound, because a default
    // column has nowhere else to put it.
    return;
  }
  if (FColumn->FAssignedValues.Contains(cvTitleCaption) && AValue == FCaption) return;
  FCaption = AValue;
  FColumn->FAssignedValues.Include(cvTitleCaption);
  FColumn->ColumnChanged(false);
}

TColor TColumnTitle::DefaultColor() const {
  TKVclCustomDBGrid* grid = FColumn->Grid();
  return grid != nullptr ? grid->FixedColor() : clBtnFace;
}

TColor TColumnTitle::Color() const {
  return FColumn->FAssignedValues.Contains(cvTitleColor) ? FColor : DefaultColor();
}

void TColumnTitle::SetColor(TColor AValue) {
  if (FColumn->FAssignedValues.Contains(cvTitleColor) && AValue == FColor) return;
  FColor = AValue;
  FColumn->FAssignedValues.Include(cvTitleColor);
  FColumn->ColumnChanged(false);
}

TFont& TColumnTitle::DefaultFont() const {
  TKVclCustomDBGrid* grid = FColumn->Grid();
  return grid != nullptr ? grid->TitleFont() : *FColumn->FFont;
}

// An unassigned font is brought up to date on reading: if its data differs from the current
// default, the default is copied in first. The pointer stays the same, so a caller that changes
// the font through it reaches FontChanged and makes it an own font.
TFont* TColumnTitle::Font() const {
  if (!FColumn->FAssignedValues.Contains(cvTitleFont) && !(FFont->Data() == DefaultFont().Data()))
    CopyFontQuietly(*FFont, DefaultFont());
  return FFont.get();
}

// No flag is set here: a change made by Assign arrives in FontChanged, which includes cvTitleFont
// and notifies the column.
void TColumnTitle::SetFont(TFont* AValue) {
  if (AValue != nullptr) FFont->Assign(AValue);
}

void TColumnTitle::RestoreDefaults() {
  // Must be read before the flags are cleared, since ColumnChanged needs to know at the end
  // whether an own font was given up.
  const bool fontAssigned = FColumn->FAssignedValues.Contains(cvTitleFont);
  FColumn->FAssignedValues.Exclude(cvTitleAlignment);
  FColumn->FAssignedValues.Exclude(cvTitleColor);
  FColumn->FAssignedValues.Exclude(cvTitleCaption);
  FColumn->FAssignedValues.Exclude(cvTitleFont);
  FCaption.clear();
  // Has to follow the removal of cvTitleFont; with the flag still set it would keep the old font
  // and return.
  RefreshDefaultFont();
  FColumn->ColumnChanged(fontAssigned);
}

// An own font is left alone. Otherwise the default is copied again without raising the change
// handler, and FIsFontScaled records which of the two cases applied.
void TColumnTitle::RefreshDefaultFont() {
  if (FColumn->FAssignedValues.Contains(cvTitleFont)) {
    FIsFontScaled = false;
    return;
  }
  CopyFontQuietly(*FFont, DefaultFont());
  FIsFontScaled = true;
}

// ---- TColumn ----

namespace {

// The grid of the collection a column is made in: its layout stays locked while the column is
// built, so no layout pass sees a half-made column.
TCollection* LockGridLayout(TCollection* ACollection) {
  if (auto* columns = dynamic_cast<TDBGridColumns*>(ACollection))
    if (columns->Grid() != nullptr) columns->Grid()->BeginLayout();
  return ACollection;
}

// Null for a collection of another kind and for a column collection without a grid, such as the
// temporary one LoadFromStream may create. Callers in this class treat null as "use the fixed
// defaults".
TKVclCustomDBGrid* GridOf(TCollection* ACollection) {
  auto* columns = dynamic_cast<TDBGridColumns*>(ACollection);
  return columns != nullptr ? columns->Grid() : nullptr;
}

}  // namespace

const TClassInfo& TColumn::StaticClassInfo() {
  // The predicates keep the stream small: a value equal to what the column would show anyway is
  // not written, so after loading it follows the grid or field again. FieldName and Title have no
  // predicate here. The plain flags and numbers compare with fixed defaults, for example 7 for
  // DropDownRows.
  static const TClassInfo info(
      u"TColumn", &TCollectionItem::StaticClassInfo(),
      {StoredWhen<TColumn>(Published(u"Alignment", &TColumn::Alignment, &TColumn::SetAlignment),
                           [](const TColumn& C) {
                             return C.AssignedValues().Contains(cvAlignment) && C.Alignment() != C.DefaultAlignment();
                           }),
       StoredWhen<TColumn>(Published(u"ButtonStyle", &TColumn::ButtonStyle, &TColumn::SetButtonStyle),
                           [](const TColumn& C) { return C.ButtonStyle() != cbsAuto; }),
       StoredWhen<TColumn>(Published(u"Color", &TColumn::Color, &TColumn::SetColor),
                           [](const TColumn& C) {
                             return C.AssignedValues().Contains(cvColor) && C.Color() != C.DefaultColor();
                           }),
       StoredWhen<TColumn>(Published(u"DropDownRows", &TColumn::DropDownRows, &TColumn::SetDropDownRows),
                           [](const TColumn& C) { return C.DropDownRows() != 7; }),
       // The own flag, not the answer that also asks whether the field can expand: the stream is
       // read before any field is bound.
       StoredWhen<TColumn>(Published(u"Expanded", &TColumn::ExpandedFlag, &TColumn::SetExpanded),
                           [](const TColumn& C) { return !C.ExpandedFlag(); }),
       Published(u"FieldName", &TColumn::FieldName, &TColumn::SetFieldName),
       StoredWhen<TColumn>(Published(u"Font", &TColumn::Font, &TColumn::SetFont),
                           [](const TColumn& C) { return C.AssignedValues().Contains(cvFont); }),
       StoredWhen<TColumn>(Published(u"ImeMode", &TColumn::ImeMode, &TColumn::SetImeMode),
                           [](const TColumn& C) {
                             return C.AssignedValues().Contains(cvImeMode) && C.ImeMode() != C.DefaultImeMode();
                           }),
       StoredWhen<TColumn>(Published(u"ImeName", &TColumn::ImeName, &TColumn::SetImeName),
                           [](const TColumn& C) {
                             return C.AssignedValues().Contains(cvImeName) && C.ImeName() != C.DefaultImeName();
                           }),
       StoredWhen<TColumn>(PublishedStrings(u"PickList", &TColumn::PickList, &TColumn::SetPickList),
                           [](const TColumn& C) { return C.HasPickList(); }),
       StoredWhen<TColumn>(Published(u"PopupMenu", &TColumn::PopupMenu, &TColumn::SetPopupMenu),
                           [](const TColumn& C) { return C.PopupMenu() != nullptr; }),
       StoredWhen<TColumn>(Published(u"ReadOnly", &TColumn::ReadOnly, &TColumn::SetReadOnly),
                           [](const TColumn& C) {
                             return C.AssignedValues().Contains(cvReadOnly) && C.ReadOnly() != C.DefaultReadOnly();
                           }),
       Published(u"Title", &TColumn::TitleObject, &TColumn::SetTitle),
       // The width whether the column shows or not, so a hidden column keeps it.
       StoredWhen<TColumn>(Published(u"Width", &TColumn::RealWidth, &TColumn::SetWidth),
                           [](const TColumn& C) {
                             return C.AssignedValues().Contains(cvWidth) && C.RealWidth() != C.DefaultWidth();
                           }),
       StoredWhen<TColumn>(Published(u"Visible", &TColumn::VisibleFlag, &TColumn::SetVisible),
                           [](const TColumn& C) { return !C.VisibleFlag(); })});
  return info;
}

// The lock is taken inside the base initializer, before the base constructor runs, because joining
// the collection may already trigger a layout pass. Both ways out of the body must then call
// EndLayout once to balance it.
TColumn::TColumn(TCollection* ACollection) : TCollectionItem(LockGridLayout(ACollection)) {
  TKVclCustomDBGrid* grid = GridOf(ACollection);
  try {
    FFont = std::make_unique<TFont>();
    FFont->Assign(&DefaultFont());
    // Attached after the default font is copied, so construction does not count as an assignment.
    // FontChanged also uses FTitle, which does not exist until CreateTitle has run.
    FFont->OnChange = TNotifyEvent::Of<&TColumn::FontChanged>(this);
    FImeMode = imDontCare;
    FImeName = String();  // the screen's default input method: none on Linux
    // The title comes last because its constructor may read this column's FFont.
    FTitle = CreateTitle();
  } catch (...) {
    if (grid != nullptr) grid->EndLayout();
    throw;
  }
  if (grid != nullptr) grid->EndLayout();
}

TColumn::~TColumn() {
  // The grid may paint before its next layout pass: it must not meet this column there.
  if (TKVclCustomDBGrid* grid = Grid()) {
    auto& visible = grid->FVisibleColumns;
    visible.erase(std::remove(visible.begin(), visible.end(), this), visible.end());
  }
}

std::unique_ptr<TColumnTitle> TColumn::CreateTitle() { return std::make_unique<TColumnTitle>(this); }

TKVclCustomDBGrid* TColumn::Grid() const { return GridOf(Collection()); }

TDataSet* TColumn::GridDataSet() const {
  TKVclCustomDBGrid* grid = Grid();
  return grid != nullptr ? grid->DataLink()->DataSet() : nullptr;
}

// The title is refreshed as well because, without a grid, an unassigned title font takes the
// column's font as its default.
void TColumn::FontChanged(void*) {
  FAssignedValues.Include(cvFont);
  FTitle->RefreshDefaultFont();
  Changed(false);
}

void TColumn::Assign(const TPersistent* ASource) {
  const auto* source = dynamic_cast<const TColumn*>(ASource);
  if (source == nullptr) {
    TCollectionItem::Assign(ASource);
    return;
  }
  if (Collection() != nullptr) Collection()->BeginUpdate();
  try {
    // Resetting first makes values the source never assigned fall back to defaults here too. The
    // field name follows before the other values, since a default column's alignment and read-only
    // setters may write to the bound field.
    RestoreDefaults();
    SetFieldName(source->FieldName());
    const TColumnValues assigned = source->FAssignedValues;
    if (assigned.Contains(cvColor)) SetColor(source->Color());
    // RealWidth is used because Width answers -1 for a column that is not showing, and the copy
    // would lose the hidden column's width.
    if (assigned.Contains(cvWidth)) SetWidth(source->RealWidth());
    if (assigned.Contains(cvFont)) SetFont(source->Font());
    if (assigned.Contains(cvImeMode)) SetImeMode(source->ImeMode());
    if (assigned.Contains(cvImeName)) SetImeName(source->ImeName());
    if (assigned.Contains(cvAlignment)) SetAlignment(source->Alignment());
    if (assigned.Contains(cvReadOnly)) SetReadOnly(source->ReadOnly());
    FTitle->Assign(source->FTitle.get());
    SetDropDownRows(source->DropDownRows());
    SetButtonStyle(source->ButtonStyle());
    // The raw pointer is passed so that a source without a pick list stays without one; PickList()
    // would create an empty list in the source.
    SetPickList(source->FPickList.get());
    SetPopupMenu(source->PopupMenu());
    SetVisible(source->FVisible);
    SetExpanded(source->FExpanded);
  } catch (...) {
    if (Collection() != nullptr) Collection()->EndUpdate();
    throw;
  }
  if (Collection() != nullptr) Collection()->EndUpdate();
}

String TColumn::DisplayName() const { return FFieldName.empty() ? TCollectionItem::DisplayName() : FFieldName; }

// Binds on first use, once the data set is open or has persistent fields. A failed lookup leaves
// FField null, so the next call tries again; SetField then returns early and the stored name
// survives.
TField* TColumn::Field() const {
  if (FField == nullptr && !FFieldName.empty()) {
    TDataSet* dataSet = GridDataSet();
    if (dataSet != nullptr && (dataSet->Active() || !dataSet->DefaultFields()))
      const_cast<TColumn*>(this)->SetField(dataSet->FindField(FFieldName));
  }
  return FField;
}

void TColumn::SetField(TField* AValue) {
  // A field already being destroyed is treated as none, so the column does not bind to an object
  // that is about to vanish.
  if (AValue != nullptr && AValue->ComponentState().Contains(csDestroying)) AValue = nullptr;
  if (FField == AValue) return;
  TKVclCustomDBGrid* grid = Grid();
  if (FField != nullptr && grid != nullptr) FField->RemoveFreeNotification(grid);
  FField = AValue;
  if (FField != nullptr) {
    // The grid, not the column, asks to be told when the field is freed; the previous field's
    // request is withdrawn above. The name then follows the field's full name, whatever spelling
    // was used to find it.
    if (grid != nullptr) FField->FreeNotification(grid);
    FFieldName = FField->FullName();
  }
  // A default column exists for its field alone, so losing the field also clears its name and
  // settings. A stored column keeps its name and can bind again through Field() when the data set
  // reopens.
  if (!FStored && FField == nullptr) {
    FFieldName.clear();
    RestoreDefaults();
  }
  Changed(false);
}

void TColumn::SetFieldName(const String& AValue) {
  TField* field = nullptr;
  TKVclCustomDBGrid* grid = Grid();
  TDataSet* dataSet = GridDataSet();
  // While the grid is loading no lookup is made; the name is just kept, and Field() binds it
  // later.
  if (grid != nullptr && dataSet != nullptr && !grid->ComponentState().Contains(csLoading) && !AValue.empty())
    field = dataSet->FindField(AValue);
  FFieldName = AValue;
  SetField(field);
  // Needed although SetField also notifies: SetField returns silently when the field stays the
  // same, for instance when a new name finds nothing and no field was bound before.
  Changed(false);
}

// Values that a default column keeps in its field while the grid shows the data.
namespace {
bool KeepsInField(const TColumn& AColumn) {
  TKVclCustomDBGrid* grid = AColumn.Grid();
  return !AColumn.IsStored() && grid != nullptr && grid->DataLink()->Active() && AColumn.Field() != nullptr;
}
}  // namespace

TAlignment TColumn::DefaultAlignment() const {
  TField* field = Field();
  return field != nullptr ? field->Alignment() : taLeftJustify;
}

TAlignment TColumn::Alignment() const { return FAssignedValues.Contains(cvAlignment) ? FAlignment : DefaultAlignment(); }

void TColumn::SetAlignment(TAlignment AValue) {
  // A default column writes through to the field and sets no flag, so Alignment() reads the new
  // value back through DefaultAlignment(). A stored column keeps the value itself and leaves the
  // field untouched.
  if (KeepsInField(*this)) {
    Field()->SetAlignment(AValue);
  } else {
    if (FAssignedValues.Contains(cvAlignment) && AValue == FAlignment) return;
    FAlignment = AValue;
    FAssignedValues.Include(cvAlignment);
  }
  Changed(false);
}

// Falls back in steps: the grid's InternalColor, then its Color when InternalColor is clNone, and
// clWindow when there is no grid.
TColor TColumn::DefaultColor() const {
  TKVclCustomDBGrid* grid = Grid();
  if (grid == nullptr) return clWindow;
  return grid->InternalColor() != clNone ? grid->InternalColor() : grid->Color();
}

TColor TColumn::Color() const { return FAssignedValues.Contains(cvColor) ? FColor : DefaultColor(); }

void TColumn::SetColor(TColor AValue) {
  if (FAssignedValues.Contains(cvColor) && AValue == FColor) return;
  FColor = AValue;
  FAssignedValues.Include(cvColor);
  Changed(false);
}

TFont& TColumn::DefaultFont() const {
  TKVclCustomDBGrid* grid = Grid();
  return grid != nullptr ? grid->Font() : *FFont;
}

TFont* TColumn::Font() const {
  if (!FAssignedValues.Contains(cvFont) && !(FFont->Data() == DefaultFont().Data()))
    CopyFontQuietly(*FFont, DefaultFont());
  return FFont.get();
}

void TColumn::SetFont(TFont* AValue) {
  if (AValue == nullptr) return;
  FFont->Assign(AValue);
  // Set here explicitly, so the font counts as assigned whether or not Assign raised the change
  // handler.
  FAssignedValues.Include(cvFont);
  Changed(false);
}

void TColumn::RefreshDefaultFont() {
  if (FAssignedValues.Contains(cvFont)) {
    FIsFontScaled = false;
  } else {
    CopyFontQuietly(*FFont, DefaultFont());
    FIsFontScaled = true;
  }
  // After the column's font, because a title without a grid copies from it. The title still keeps
  // a font of its own.
  FTitle->RefreshDefaultFont();
}

TImeMode TColumn::DefaultImeMode() const {
  TKVclCustomDBGrid* grid = Grid();
  return grid != nullptr ? grid->ImeMode() : FImeMode;
}

TImeMode TColumn::ImeMode() const { return FAssignedValues.Contains(cvImeMode) ? FImeMode : DefaultImeMode(); }

void TColumn::SetImeMode(TImeMode AValue) {
  // A value equal to the default is not recorded while nothing is assigned, so the column goes on
  // following the grid. Once assigned, even the default value is stored as an own value.
  // SetImeName follows the same rule.
  if (FAssignedValues.Contains(cvImeMode) || AValue != DefaultImeMode()) {
    FImeMode = AValue;
    FAssignedValues.Include(cvImeMode);
  }
  Changed(false);
}

String TColumn::DefaultImeName() const {
  TKVclCustomDBGrid* grid = Grid();
  return grid != nullptr ? grid->ImeName() : FImeName;
}

String TColumn::ImeName() const { return FAssignedValues.Contains(cvImeName) ? FImeName : DefaultImeName(); }

void TColumn::SetImeName(const String& AValue) {
  if (FAssignedValues.Contains(cvImeName) || AValue != DefaultImeName()) {
    FImeName = AValue;
    FAssignedValues.Include(cvImeName);
  }
  Changed(false);
}

// A read-only grid makes the column read-only by default whatever the field says; otherwise the
// field decides, and a missing field means writable.
bool TColumn::DefaultReadOnly() const {
  TKVclCustomDBGrid* grid = Grid();
  if (grid != nullptr && grid->ReadOnly()) return true;
  TField* field = Field();
  return field != nullptr && field->ReadOnly();
}

bool TColumn::ReadOnly() const { return FAssignedValues.Contains(cvReadOnly) ? FReadonly : DefaultReadOnly(); }

void TColumn::SetReadOnly(bool AValue) {
  if (KeepsInField(*this)) {
    Field()->SetReadOnly(AValue);
  } else {
    if (FAssignedValues.Contains(cvReadOnly) && AValue == FReadonly) return;
    FReadonly = AValue;
    FAssignedValues.Include(cvReadOnly);
  }
  Changed(false);
}

// Without a grid the width is a fixed 64 pixels, and without a field it is the grid's default.
// With both, the field's display width in characters is converted to pixels by the grid.
int TColumn::DefaultWidth() const {
  TKVclCustomDBGrid* grid = Grid();
  if (grid == nullptr) return 64;
  TField* field = Field();
  if (field == nullptr) return grid->DefaultColWidth();
  return grid->TextWidthToColWidth(field->DisplayWidth(), String(), const_cast<TColumn*>(this));
}

// The value -1 stands for a column that is not showing; TDBGridColumns::Update passes it on to the
// grid as the column width. Use RealWidth for the width the column would have when shown.
int TColumn::Width() const {
  if (!Showing()) return -1;
  return RealWidth();
}

int TColumn::RealWidth() const { return FAssignedValues.Contains(cvWidth) ? FWidth : DefaultWidth(); }

void TColumn::SetWidth(int AValue) {
  TKVclCustomDBGrid* grid = Grid();
  if (!FStored && grid != nullptr) {
    if (grid->HandleAllocated() && Field() != nullptr && grid->FUpdateFields) {
      // The field's width in characters of the column's font.
      TControlCanvas canvas;
      canvas.SetControl(grid);
      canvas.Font().Assign(Font());
      const int overhang = 0;
      // At least 1, so the division below cannot divide by zero when the font measures nothing.
      const int digit = std::max(1, canvas.TextWidth(u"0") - overhang);
      // Four pixels are taken off and the rest becomes whole characters. With 7-pixel digits a
      // width of 74 gives (74 - 4) / 7 = 10; a width of 80 gives 76 / 7, also 10, as the remainder
      // is dropped.
      Field()->SetDisplayWidth((AValue - overhang - 4) / digit);
    }
    // Here the layout is derived from the data set, so no own width is recorded; the default
    // width, computed from the field, stays in force.
    if (grid->FLayoutFromDataset && !FAssignedValues.Contains(cvWidth)) return;
  }
  // The marker for a hidden column, -1, is never stored as a width. A width equal to the default
  // is not recorded either unless one is already assigned, so the column keeps following its
  // field.
  if (AValue != -1 && (FAssignedValues.Contains(cvWidth) || AValue != DefaultWidth())) {
    FWidth = AValue;
    FAssignedValues.Include(cvWidth);
  }
  Changed(false);
}

void TColumn::SetTitle(TColumnTitle* AValue) { FTitle->Assign(AValue); }

// Created on the first request, even from a const caller, so reading this property leaves an empty
// list behind. The column owns the list.
TStrings* TColumn::PickList() const {
  if (FPickList == nullptr) FPickList = std::make_unique<TPublishedStringList>();
  return FPickList.get();
}

void TColumn::SetPickList(TStrings* AValue) {
  if (AValue == nullptr) {
    FPickList.reset();
    return;
  }
  PickList()->Assign(*AValue);
}

void TColumn::SetPopupMenu(TPopupMenu* AValue) {
  FPopupMenu = AValue;
  TKVclCustomDBGrid* grid = Grid();
  // The menu is not owned; the grid asks to be notified when it is freed, since the column is not
  // a component that could receive that notice itself.
  if (AValue != nullptr && grid != nullptr) AValue->FreeNotification(grid);
}

void TColumn::SetButtonStyle(TColumnButtonStyle AValue) {
  if (AValue == FButtonStyle) return;
  FButtonStyle = AValue;
  Changed(false);
}

// A column is visible when its own flag and those of all its parent columns are set. This does not
// yet mean it is drawn; Showing also takes expansion into account.
bool TColumn::Visible() const {
  if (!FVisible) return false;
  TColumn* parent = ParentColumn();
  return parent == nullptr || parent->Visible();
}

void TColumn::SetVisible(bool AValue) {
  if (AValue == FVisible) return;
  FVisible = AValue;
  // Passing true asks for a full update rather than one column's, because hiding or showing a
  // column moves its neighbors and affects its children.
  Changed(true);
}

bool TColumn::Expandable() const { return IsObjectField(Field()); }

bool TColumn::Expanded() const { return FExpanded && Expandable(); }

void TColumn::SetExpanded(bool AValue) {
  if (AValue == FExpanded) return;
  TKVclCustomDBGrid* grid = Grid();
  if (grid == nullptr) {
    FExpanded = AValue;
    Changed(true);
    return;
  }
  // The selected column and whether it shows are noted before the flag changes, because the change
  // may hide it. Expanding hides the column itself in favor of its children; collapsing hides the
  // children.
  const int selected = grid->SelectedIndex();
  if (selected < 0) return;
  TColumn* current = selected < grid->Columns().Count() ? grid->Columns()[selected] : nullptr;
  const bool wasShowing = current != nullptr && current->Showing();
  FExpanded = AValue;
  Changed(true);
  // If the selected column has vanished, the selection moves on: forwards after expanding, towards
  // the children, and backwards after collapsing, towards the parent. The null case is covered, as
  // wasShowing is true just for a non-null current.
  if (wasShowing && !current->Showing()) grid->MoveCol(grid->Col(), AValue ? 1 : -1);
}

// An expanded column gives its place to its children, so exactly one level shows. With a visible
// parent P and child C, a collapsed P shows and C does not; once P is expanded, C shows and P does
// not. For deeper levels every ancestor must be expanded.
bool TColumn::Showing() const {
  if (!Visible() || Expanded()) return false;
  for (TColumn* parent = ParentColumn(); parent != nullptr; parent = parent->ParentColumn())
    if (!parent->Expanded()) return false;
  return true;
}

TColumn* TColumn::ParentColumn() const {
  TField* field = Field();
  if (field == nullptr || field->ParentField() == nullptr || Collection() == nullptr) return nullptr;
  // The search runs backwards because a parent column stands before its children, the order
  // RebuildColumns creates. A child placed before its parent finds none and counts as a top-level
  // column.
  for (int i = Index() - 1; i >= 0; --i) {
    auto* column = static_cast<TColumn*>(Collection()->Items(i));
    if (column->Field() == field->ParentField()) return column;
  }
  return nullptr;
}

int TColumn::Depth() const {
  int depth = 0;
  for (TColumn* parent = ParentColumn(); parent != nullptr; parent = parent->ParentColumn()) ++depth;
  return depth;
}

bool TColumn::UseRightToLeftReading() const {
  TKVclCustomDBGrid* grid = Grid();
  if (grid == nullptr || !grid->UseRightToLeftAlignment()) return false;
  TField* field = Field();
  return field == nullptr || field->Alignment() == taRightJustify;
}

// Resets the title, assigned values, fonts, pick list and button style. The field name,
// visibility, expansion, popup menu and DropDownRows are left alone, so Assign copies those
// separately.
void TColumn::RestoreDefaults() {
  const bool fontAssigned = FAssignedValues.Contains(cvFont);
  FTitle->RestoreDefaults();
  // The title's flags live in this same set, so they go too. It must happen before
  // RefreshDefaultFont, which would otherwise keep the assigned font.
  FAssignedValues = TColumnValues{};
  RefreshDefaultFont();
  FPickList.reset();
  FButtonStyle = cbsAuto;
  Changed(fontAssigned);
}

void TColumn::SetIndex(int AValue) {
  TKVclCustomDBGrid* grid = Grid();
  if (!FStored) {
    // The field is moved only when the layout lock is obtained, and EndLayout is owed just in that
    // case. Without the lock, or for an index out of range, the field order stays and control goes
    // straight to the base SetIndex.
    if (grid != nullptr && grid->DataLink()->Active() && Collection() != nullptr && AValue >= 0 &&
        AValue < Collection()->Count() && grid->AcquireLayoutLock()) {
      try {
        // The data set's field order follows: the field shown where the column goes, at this
        // column's depth, gives its place to this column's field.
        TColumn* target = static_cast<TColumn*>(Collection()->Items(AValue));
        const int depth = Depth();
        while (target != nullptr && target->Depth() > depth) target = target->ParentColumn();
        if (target != nullptr && target->Field() != nullptr && Field() != nullptr)
          Field()->SetIndex(target->Field()->Index());
      } catch (...) {
        grid->EndLayout();
        throw;
      }
      grid->EndLayout();
    }
    TCollectionItem::SetIndex(AValue);
    return;
  }
  if (grid != nullptr) grid->BeginLayout();
  try {
    int oldIndex = Index();
    // The run of children that follows the column moves with it.
    int last = oldIndex + 1;
    while (last < Collection()->Count() && static_cast<TColumn*>(Collection()->Items(last))->ParentColumn() == this)
      ++last;
    --last;
    if (oldIndex > AValue) {
      // Moving left, the children go first, last one first, and each move pushes this column one
      // place right, hence ++oldIndex. Moving P from 1 to 0 turns X P C1 C2 into C2 X P C1, then
      // C1 C2 X P, and the final move of P gives P C1 C2 X.
      while (last > oldIndex) {
        Collection()->Items(last)->SetIndex(AValue);
        ++oldIndex;
      }
      TCollectionItem::SetIndex(AValue);
    } else {
      TCollectionItem::SetIndex(AValue);
      // Moving right, this column goes first and the next child slides into oldIndex each time.
      // Moving P from 0 to 3 turns P C1 C2 X into C1 C2 X P, then C2 X P C1, then X P C1 C2.
      while (last > oldIndex) {
        Collection()->Items(oldIndex)->SetIndex(AValue);
        --last;
      }
    }
  } catch (...) {
    if (grid != nullptr) grid->EndLayout();
    throw;
  }
  if (grid != nullptr) grid->EndLayout();
}

// ---- TDBGridColumns ----

const TClassInfo& TDBGridColumns::StaticClassInfo() {
  static const TClassInfo info(u"TDBGridColumns", &TCollection::StaticClassInfo());
  return info;
}

TDBGridColumns::TDBGridColumns(TKVclCustomDBGrid* AGrid, TItemClass AColumnClass)
    : TCollection(AColumnClass), FGrid(AGrid), FColumnClass(std::move(AColumnClass)) {}

TPersistent* TDBGridColumns::GetOwner() const { return FGrid; }

// Adds a default column: unstored, so it belongs to its field and makes State answer csDefault
// when it stands first.
TColumn* TDBGridColumns::InternalAdd() {
  TColumn* column = Add();
  column->SetStored(false);
  return column;
}

// The first column speaks for the whole collection, so stored and default columns should not be
// mixed. An empty collection counts as default.
TDBGridColumnsState TDBGridColumns::State() const {
  return Count() > 0 && Items(0)->IsStored() ? csCustomized : csDefault;
}

// Going back to default just empties the collection here; going to customized builds stored
// columns from the data set's fields.
void TDBGridColumns::SetState(TDBGridColumnsState AValue) {
  if (AValue == State()) return;
  if (AValue == csDefault)
    Clear();
  else
    RebuildColumns();
}

void TDBGridColumns::RebuildColumns() {
  TDataSet* dataSet = FGrid != nullptr && FGrid->DataSource() != nullptr ? FGrid->DataSource()->DataSet() : nullptr;
  if (dataSet == nullptr) {
    Clear();
    return;
  }
  FGrid->BeginLayout();
  try {
    Clear();
    // Adds the parent column before it descends into the child fields, which gives the order
    // TColumn::ParentColumn relies on. Full names are used so that a child field can be found
    // again by name. The function refers to itself by reference, so it must stay alive for the
    // whole walk.
    std::function<void(TField*)> addFields = [&](TField* AField) {
      Add()->SetFieldName(AField->FullName());
      if (IsObjectField(AField))
        for (TField* child : static_cast<TObjectField*>(AField)->Fields()) addFields(child);
    };
    for (TField* field : dataSet->Fields()) addFields(field);
  } catch (...) {
    FGrid->EndLayout();
    throw;
  }
  FGrid->EndLayout();
}

void TDBGridColumns::StoreGeneratedColumns() {
  for (int i = 0; i < Count(); ++i)
    if (!Items(i)->IsStored()) Items(i)->SetStored(true);
}

void TDBGridColumns::RestoreDefaults() {
  BeginUpdate();
  try {
    for (int i = 0; i < Count(); ++i) Items(i)->RestoreDefaults();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// A null item means the change may concern every column and the whole layout is redone. Otherwise
// just the one grid column is repainted and resized. During loading both are skipped.
void TDBGridColumns::Update(TCollectionItem* AItem) {
  if (FGrid == nullptr || FGrid->ComponentState().Contains(csLoading)) return;
  if (AItem == nullptr) {
    FGrid->LayoutChanged();
    return;
  }
  const int raw = FGrid->DataToRawColumn(AItem->Index());
  // A column made before the grid's next layout pass has no grid column yet.
  if (raw < 0 || raw >= FGrid->ColCount()) return;
  FGrid->InvalidateCol(raw);
  FGrid->SetColWidths(raw, static_cast<TColumn*>(AItem)->Width());
}

void TDBGridColumns::LoadFromFile(const String& AFileName) {
  TFileStream stream(AFileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void TDBGridColumns::LoadFromStream(TStream& AStream) {
  // The stream is read into a temporary collection, made by the grid when there is one, and
  // assigned afterwards. If reading throws, the present columns are still as they were.
  std::unique_ptr<TDBGridColumns> columns =
      FGrid != nullptr ? FGrid->CreateColumns() : std::make_unique<TDBGridColumns>(nullptr, FColumnClass);
  TColumnsWrapper wrapper(nullptr);
  wrapper.SetColumns(columns.get());
  ReadComponentFromStream(AStream, &wrapper);
  Assign(columns.get());
}

void TDBGridColumns::SaveToFile(const String& AFileName) const {
  // An existing file of this name is replaced.
  TFileStream stream(AFileName, fmCreate);
  SaveToStream(stream);
}

void TDBGridColumns::SaveToStream(TStream& AStream) const {
  TColumnsWrapper wrapper(nullptr);
  // The wrapper takes a non-const pointer, hence the cast; the wrapper gives the collection a
  // component to be written under, as the stream routines handle components.
  wrapper.SetColumns(const_cast<TDBGridColumns*>(this));
  WriteComponentToStream(AStream, &wrapper);
}

// ---- TColumnsWrapper ----

const TClassInfo& TColumnsWrapper::StaticClassInfo() {
  // The property name is part of the saved form: columns are written and looked up under
  // "Columns", so renaming it would break reading what was saved before.
  static const TClassInfo info(u"TColumnsWrapper", &TComponent::StaticClassInfo(),
                               {Published(u"Columns", &TColumnsWrapper::Columns, &TColumnsWrapper::SetColumns)});
  return info;
}

}  // namespace kx
