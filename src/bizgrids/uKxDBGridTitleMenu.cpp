// The business data grid's title menu and the copies of its column display items into other
// menus. The items are rebuilt for every popup; a layout item finds its layout again by the name
// and the global flag read back from its caption.
#include "bizgrids/uKxDBGridTitleMenu.h"

#include "bizgrids/iOrderByDialog.h"
#include "bo/uKRLDataSetSorter.h"
#include "data/uDynamicSQLDataSetCompact.h"
#include "data/uKxMemoryData.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Forms.h"

namespace kx {

namespace {

// Builds the title menu from the grid's columns manager, its sorter and the column under the
// mouse, and carries out the clicks. Show finds the column first, then RebuildMenus fills the
// items from it, then Popup lets the grid's event change them before they appear. The column found
// by Show stays in fCurrentCol, and the click handlers for hiding and sorting read it from there.
// Clicks on saved and volatile layouts find their target by the caption text, so the code that
// composes captions and the code that parses them must stay in step. The other handlers ask the
// manager, the grid or the sorter again at the moment of the click.
String TrimRightText(const String& AText) {
  std::size_t end = AText.size();
  while (end > 0 && AText[end - 1] <= u' ') --end;
  return AText.substr(0, end);
}

// Undoes menu accelerator marking so that a caption can be compared with a layout name. A doubled
// ampersand stands for one real character and a single one is dropped: "R&&D" gives "R&D" and
// "&Open" gives "Open". A lone ampersand at the very end is dropped too.
String WithoutAccelerators(const String& AText) {
  String result;
  for (std::size_t i = 0; i < AText.size(); ++i) {
    if (AText[i] == u'&') {
      if (i + 1 < AText.size() && AText[i + 1] == u'&') {
        result += u'&';
        ++i;
      }
      continue;
    }
    result += AText[i];
  }
  return result;
}

// The layout's name and global flag from a layout item's caption.
void ParseLayoutCaption(const String& ACaption, bool AWithSuffixes, String& AName, bool& AGlobal) {
  String text = WithoutAccelerators(ACaption);
  AGlobal = false;
  if (AWithSuffixes) {
    // The markers are taken off in the reverse of the order in which AddColumnsView appends them.
    // "Stock (globálna) (východiskové) .." is first cut to "Stock (globálna)", then to "Stock"
    // with AGlobal set. Each cut also takes the closing " .." with it.
    std::size_t at = text.find(SKxTitleMenuDefault);
    if (at != String::npos) text = TrimRightText(text.substr(0, at));
    at = text.find(SKxTitleMenuGlobal);
    if (at != String::npos) {
      text = TrimRightText(text.substr(0, at));
      AGlobal = true;
    }
  }
  const String end(SKxTitleMenuLayoutEnd);
  // Reached with the ending still in place when neither marker was cut. The size test comes first
  // because the subtraction is unsigned and would wrap for a text shorter than the ending.
  if (text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0) {
    text.erase(text.size() - end.size());
  }
  AName = text;
}

}  // namespace

const TClassInfo& TKxDBGrid::TKxTitleMenu::StaticClassInfo() {
  static const TClassInfo info(u"TKxTitleMenu", &TKxPopupMenu::StaticClassInfo());
  return info;
}

// The cast also gives null for a null owner, so creating the menu without a grid throws as well.
// After construction fGrid is never null, and the other methods use it without a test.
TKxDBGrid::TKxTitleMenu::TKxTitleMenu(TComponent* AOwner) : TKxPopupMenu(AOwner) {
  fGrid = dynamic_cast<TKxDBGrid*>(AOwner);
  if (fGrid == nullptr) throw EInvalidCast(u"Invalid class typecast");
}

// Asked of the grid's sorter manager on each call and not kept, so callers see the sorter of the
// moment. Each of them tests the result before using it.
Ref<IKRLDataSetSort> TKxDBGrid::TKxTitleMenu::GetSorter() { return fGrid->GetSorterManager().Sorter(); }

void TKxDBGrid::TKxTitleMenu::Show(int AX, int AY, bool AColIsFixed) {
  // Cleared first, so that a popup outside the title cells does not keep the column of an earlier
  // one. RebuildMenus then leaves out the hide and sort items.
  fCurrentCol = nullptr;
  const TPoint client = fGrid->ScreenToClient(TPoint{AX, AY});
  const TGridCoord cell = fGrid->MouseCoord(client.X, client.Y);
  // The mouse cell counts the indicator columns and the title rows. With one of each, cell (0, 0)
  // is the indicator and (3, 1) is a data row, and both are turned down, while (3, 0) is a title.
  if (cell.X >= fGrid->IndicatorOffset() && cell.Y >= 0 && cell.Y < fGrid->TitleOffset()) {
    const int index = fGrid->RawToDataColumn(cell.X);
    if (index >= 0 && index < fGrid->Columns().Count()) fCurrentCol = fGrid->Columns()[index];
  }
  RebuildMenus(AColIsFixed);
  Popup(AX, AY);
}

// The menu component owns the item, whichever parent item it hangs under. An empty AOnClick is
// allowed, as for separators and the submenu's own entry.
TMenuItem* TKxDBGrid::TKxTitleMenu::NewItem(TMenuItem* AParent, const String& ACaption, TNotifyEvent AOnClick) {
  auto* item = new TMenuItem(this);
  item->SetCaption(ACaption);
  item->OnClick = AOnClick;
  AParent->Add(item);
  return item;
}

void TKxDBGrid::TKxTitleMenu::AddSeparator(TMenuItem* AParent) { NewItem(AParent, u"-", TNotifyEvent()); }

// Compares by name and global flag, not by object identity. With AIgnoreGlobal the flag of ALayout
// is not looked at, but the active layout must itself be non-global: an active global "A" puts no
// check mark on a volatile "A".
bool TKxDBGrid::TKxTitleMenu::IsActive(const Ref<IKxGridManager>& AManager, const Ref<IKxGridLayout>& ALayout,
                                       bool AIgnoreGlobal) {
  const Ref<IKxGridLayout> active = AManager->GetActiveLayout();
  if (!active || !ALayout) return false;
  if (active->GetName() != ALayout->GetName()) return false;
  return AIgnoreGlobal ? !active->GetGlobal() : active->GetGlobal() == ALayout->GetGlobal();
}

// Adds nothing for a dummy manager or when there is no close layout, so it can be called without
// checking first. The caption gets no global or default marker, since CloseLayoutClick asks the
// manager for the layout and does not parse the text.
void TKxDBGrid::TKxTitleMenu::AddCloseLayoutItem(TMenuItem* AParent, const Ref<IKxGridManager>& AManager) {
  if (AManager->IsDummy()) return;
  const Ref<IKxGridLayout> layout = AManager->GetCloseLayout();
  if (!layout) return;
  TMenuItem* item = NewItem(AParent, layout->GetName() + String(SKxTitleMenuLayoutEnd),
                            TNotifyEvent::Of<&TKxTitleMenu::CloseLayoutClick>(this));
  item->SetGroupIndex(255);
  item->SetRadioItem(true);
  item->SetTag(255);
  item->SetChecked(IsActive(AManager, layout, false));
}

void TKxDBGrid::TKxTitleMenu::AddFactoryLayoutItem(TMenuItem* AParent, const Ref<IKxGridManager>& AManager) {
  if (AManager->IsDummy()) return;
  const Ref<IKxGridLayout> layout = AManager->GetFactoryLayout();
  if (!layout) return;
  TMenuItem* item = NewItem(AParent, layout->GetName() + String(SKxTitleMenuLayoutEnd),
                            TNotifyEvent::Of<&TKxTitleMenu::FactoryLayoutClick>(this));
  item->SetGroupIndex(255);
  item->SetTag(255);
  item->SetChecked(IsActive(AManager, layout, false));
}

// Fills the submenu in a fixed order: saved layouts, close, unsaved and factory layout, the
// editor, and last the volatile layouts behind a separator of their own. AddTitleMenuColumnItems
// later finds this submenu by its caption, so that caption must stay unique among the top items.
void TKxDBGrid::TKxTitleMenu::AddColumnsView(const Ref<IKxGridManager>& AManager) {
  TMenuItem* view = NewItem(Items(), String(SKxTitleMenuColumnsView), TNotifyEvent());
  if (const Ref<IKxGridLayouts> layouts = AManager->GetLayouts()) {
    for (int i = 0; i < layouts->GetCount(); ++i) {
      const Ref<IKxGridLayout> layout = layouts->GetItem(i);
      String caption = layout->GetName();
      // Global marker, then default marker, then the ending: ParseLayoutCaption relies on this
      // order. A new suffix added here needs its counterpart there, or LayoutClick will search for
      // a name that does not exist.
      if (layout->GetGlobal()) caption += u" " + String(SKxTitleMenuGlobal);
      if (layout->GetIsDefault()) caption += u" " + String(SKxTitleMenuDefault);
      caption += SKxTitleMenuLayoutEnd;
      TMenuItem* item = NewItem(view, caption, TNotifyEvent::Of<&TKxTitleMenu::LayoutClick>(this));
      item->SetTag(layout->GetGlobal() ? 1 : 0);
      item->SetChecked(IsActive(AManager, layout, false));
    }
  }
  if (AManager->GetCloseLayout()) AddCloseLayoutItem(view, AManager);
  if (const Ref<IKxGridLayout> unsaved = AManager->GetUnsavedColumnsLayout()) {
    TMenuItem* item = NewItem(view, unsaved->GetName() + String(SKxTitleMenuLayoutEnd),
                              TNotifyEvent::Of<&TKxTitleMenu::UnsavedLayoutClick>(this));
    item->SetGroupIndex(255);
    item->SetTag(255);
    // An unsaved layout with a count of zero is still listed, but greyed.
    item->SetEnabled(unsaved->GetCount() > 0);
    item->SetChecked(IsActive(AManager, unsaved, false));
  }
  AddFactoryLayoutItem(view, AManager);
  AddSeparator(view);
  NewItem(view, String(SKxTitleMenuColumnsEditor), TNotifyEvent::Of<&TKxTitleMenu::EditorClick>(this));
  const Ref<IKxGridLayouts> volatiles = AManager->GetVolatileLayouts();
  if (volatiles && volatiles->GetCount() > 0) {
    AddSeparator(view);
    for (int i = 0; i < volatiles->GetCount(); ++i) {
      const Ref<IKxGridLayout> layout = volatiles->GetItem(i);
      TMenuItem* item = NewItem(view, layout->GetName() + String(SKxTitleMenuLayoutEnd),
                                TNotifyEvent::Of<&TKxTitleMenu::VolatileLayoutClick>(this));
      item->SetGroupIndex(255);
      item->SetTag(255);
      item->SetChecked(IsActive(AManager, layout, true));
    }
  }
}

// Valid only while a column is known. The ascending and descending items that lead here are
// created only when fCurrentCol is set.
String TKxDBGrid::TKxTitleMenu::SortField() const {
  Assert(fCurrentCol != nullptr, u"uKxDBGrid", __LINE__);
  return TKxSorterManager::GetFieldFromColumn(fCurrentCol);
}

// Starts again from an empty menu each time, using the column that the last Show left in
// fCurrentCol. AColIsFixed suppresses the items that act on that column, while the layout items
// are added regardless of it.
void TKxDBGrid::TKxTitleMenu::RebuildMenus(bool AColIsFixed) {
  Items()->Clear();
  const Ref<IKxGridManager> manager = fGrid->GetColumnsMgr();
  const TDBGridOptions options = fGrid->Options();
  // Without column editing the close and factory layouts go straight into the top level. The
  // submenu is not made at all, and AddTitleMenuColumnItems then has nothing to copy.
  if (!manager->GetSupportsEdit() || options.Contains(dgDisableColumnEditing)) {
    AddCloseLayoutItem(Items(), manager);
    AddFactoryLayoutItem(Items(), manager);
  } else {
    if (!AColIsFixed && fCurrentCol != nullptr && !fCurrentCol->IsFixed()) {
      int shown = 0;
      for (int i = 0; i < fGrid->Columns().Count(); ++i) {
        TKxColumn* column = fGrid->Columns()[i];
        if (!column->IsFixed() && column->Visible() && column->Width() > 0) ++shown;
      }
      // Hiding is offered while at least two movable columns can be seen, so the menu cannot hide
      // the last one. One fixed and two visible columns count as 2 and give the item; after one is
      // hidden the count is 1 and the item is gone.
      if (shown > 1) NewItem(Items(), String(SKxTitleMenuHideColumn), TNotifyEvent::Of<&TKxTitleMenu::HideColumnClick>(this));
    }
    AddColumnsView(manager);
  }
  AddSeparator(Items());
  const Ref<IKRLDataSetSort> sorter = GetSorter();
  if (AColIsFixed || !sorter || fCurrentCol == nullptr || fCurrentCol->IsFixed()) return;
  const String field = TKxSorterManager::GetFieldFromColumn(fCurrentCol);
  if (field.empty() || options.Contains(dgDisableSorting)) return;
  // This test guards the two direction items alone. The dialog items below may still appear for a
  // column that cannot be sorted, because the dialog works on the whole data set.
  if (sorter->CanSortField(field)) {
    NewItem(Items(), String(SKxTitleMenuSortAscending), TNotifyEvent::Of<&TKxTitleMenu::SortAscendingClick>(this));
    NewItem(Items(), String(SKxTitleMenuSortDescending), TNotifyEvent::Of<&TKxTitleMenu::SortDescendingClick>(this));
  }
  // The sort order is the host's dialog: without it the item would only fail.
  if (!CFxOrderByDialog::IsAvailable()) return;
  TDataSet* dataSet = fGrid->GetDataSet();
  auto* compact = dynamic_cast<TKxDynSQLCompactDataSet*>(dataSet);
  // The kind of data set decides which dialog is offered. A compact data set without dynamic SQL
  // falls through to the second test, and a memory data set needs the grid's consent as well.
  if (compact != nullptr && compact->DynSQL()) {
    AddSeparator(Items());
    NewItem(Items(), String(SKxTitleMenuSetSorting), TNotifyEvent::Of<&TKxTitleMenu::DynSQLSortingClick>(this));
  } else if (dynamic_cast<TKxMemoryDataset*>(dataSet) != nullptr && fGrid->ShowMemorySortingMenu()) {
    AddSeparator(Items());
    NewItem(Items(), String(SKxTitleMenuSetSorting), TNotifyEvent::Of<&TKxTitleMenu::MemorySortingClick>(this));
  }
}

void TKxDBGrid::TKxTitleMenu::Popup(int X, int Y) {
  // Runs before the count is taken, so a handler that empties the menu prevents the popup and one
  // that adds items can bring it about. The handler must accept a null column.
  if (fGrid->AfterRebuildTitleMenu) fGrid->AfterRebuildTitleMenu(this, fCurrentCol);
  if (Items()->Count() > 0) TKCLCustPopupMenu::Popup(X, Y);
}

// ---- Clicks ----

void TKxDBGrid::TKxTitleMenu::HideColumnClick(void*) {
  if (fCurrentCol != nullptr) fCurrentCol->SetVisible(false);
}

void TKxDBGrid::TKxTitleMenu::EditorClick(void*) { fGrid->GetColumnsMgr()->EditDialog(); }

void TKxDBGrid::TKxTitleMenu::LayoutClick(void* Sender) {
  String name;
  bool global = false;
  ParseLayoutCaption(static_cast<TMenuItem*>(Sender)->Caption(), true, name, global);
  const Ref<IKxGridLayouts> layouts = fGrid->GetColumnsMgr()->GetLayouts();
  // Both name and flag are needed, because a global and a non-global layout may carry the same
  // name. A layout that has gone since the menu was built gives -1, and the click does nothing.
  const int index = layouts->IndexOf(name, global);
  if (index != -1) layouts->GetItem(index)->Use();
}

void TKxDBGrid::TKxTitleMenu::VolatileLayoutClick(void* Sender) {
  String name;
  bool global = false;
  // Volatile captions are made without markers, so none are looked for. A marker text inside such
  // a name is therefore kept as part of the name, and the lookup always uses a false global flag.
  ParseLayoutCaption(static_cast<TMenuItem*>(Sender)->Caption(), false, name, global);
  const Ref<IKxGridLayouts> layouts = fGrid->GetColumnsMgr()->GetVolatileLayouts();
  const int index = layouts->IndexOf(name, false);
  if (index != -1) layouts->GetItem(index)->Use();
}

void TKxDBGrid::TKxTitleMenu::CloseLayoutClick(void*) {
  if (const Ref<IKxGridLayout> layout = fGrid->GetColumnsMgr()->GetCloseLayout()) layout->Use();
}

void TKxDBGrid::TKxTitleMenu::UnsavedLayoutClick(void*) {
  if (const Ref<IKxGridLayout> layout = fGrid->GetColumnsMgr()->GetUnsavedColumnsLayout()) layout->Use();
}

void TKxDBGrid::TKxTitleMenu::FactoryLayoutClick(void*) {
  if (const Ref<IKxGridLayout> layout = fGrid->GetColumnsMgr()->GetFactoryLayout()) layout->Use();
}

// Wraps the single field and direction in a crate, the form in which the sorter takes its orders.
// The field is read before the sorter is asked for, so the assertion in SortField applies even
// when there is no sorter.
void TKxDBGrid::TKxTitleMenu::SortBy(TKRLDatasetSorting ADirection) {
  const Ref<TKRLFieldsSortCrate> crate = MakeRef<TKRLFieldsSortCrate>();
  crate->Add(SortField(), ADirection, String());
  if (const Ref<IKRLDataSetSort> sorter = GetSorter()) sorter->SortData(Ref<IKRLFieldsSortCrate>(crate.get()));
}

void TKxDBGrid::TKxTitleMenu::SortAscendingClick(void*) { SortBy(dssAscending); }

void TKxDBGrid::TKxTitleMenu::SortDescendingClick(void*) { SortBy(dssDescending); }

void TKxDBGrid::TKxTitleMenu::DynSQLSortingClick(void*) {
  auto* compact = dynamic_cast<TKxDynSQLCompactDataSet*>(fGrid->GetDataSet());
  if (compact == nullptr) return;
  const Ref<IKxDynamicSQL> dynSQL = compact->DynSQL();
  // The dialog edits the dynamic SQL itself. After it is accepted the new order is read back from
  // there into the crate, so the sorter receives what the SQL now holds. Cancelling leaves before
  // any sorting.
  if (!CFxOrderByDialog::Execute(dynSQL, GetParentForm(fGrid), fGrid->Parent(), nullptr, u"MAIN")) return;
  const Ref<TKRLFieldsSortCrate> crate = MakeRef<TKRLFieldsSortCrate>();
  dynSQL->FillSortCrate(Ref<IKRLFieldsSortCrate>(crate.get()));
  if (const Ref<IKRLDataSetSort> sorter = GetSorter()) sorter->SortData(Ref<IKRLFieldsSortCrate>(crate.get()));
}

void TKxDBGrid::TKxTitleMenu::MemorySortingClick(void*) {
  const Ref<IKRLDataSetSort> sorter = GetSorter();
  if (!sorter) return;
  TStringList columns;
  // With an image list and an image field both set, the first column is taken to be the picture
  // and is left out of the choices.
  const int first = (fGrid->Images() != nullptr && !fGrid->ImageFieldName().empty()) ? 1 : 0;
  for (int i = first; i < fGrid->Columns().Count(); ++i) {
    TKxColumn* column = fGrid->Columns()[i];
    // Name=value pairs: the dialog gets the field name on the left and the title the user knows on
    // the right.
    if (sorter->CanSortField(column->FieldName())) columns.Add(column->FieldName() + u"=" + column->Title()->Caption());
  }
  String sorting;
  bool descending = false;
  const int count = sorter->GetSortingItemsCount();
  for (int i = 0; i < count; ++i) {
    if (i > 0) sorting += u';';
    sorting += sorter->GetSortingItems(i)->GetName();
  }
  // One direction stands for the whole list, taken from the last item. Current sorting by A
  // ascending and B descending gives "A;B" with descending true, and accepting the dialog
  // unchanged sorts both descending.
  if (count > 0) descending = sorter->GetSortingItems(count - 1)->GetSortingType() == dssDescending;
  if (!CFxOrderByDialog::ExecuteMemoryDialog(fContext, sorting, descending, &columns, fGrid)) return;
  const Ref<TKRLFieldsSortCrate> crate = MakeRef<TKRLFieldsSortCrate>();
  std::size_t from = 0;
  // Runs up to and including the end position so that the last part is taken without a closing
  // semicolon. For "A; B" it takes 0 to 1 as "A", then 2 to 4 as " B", trimmed to "B", and stops
  // at 5. Empty parts are skipped, and an empty text gives an empty crate.
  while (from <= sorting.size()) {
    std::size_t to = sorting.find(u';', from);
    if (to == String::npos) to = sorting.size();
    const String part = Trim(sorting.substr(from, to - from));
    if (!part.empty()) crate->Add(part, descending ? dssDescending : dssAscending, String());
    from = to + 1;
  }
  sorter->SortData(Ref<IKRLFieldsSortCrate>(crate.get()));
}

// ---- The grid's side ----

TKxDBGrid::TKxTitleMenu& TKxDBGrid::TitleMenu() {
  // Created on first use and owned by the grid. The context is set before the menu is handed out,
  // since the memory sorting dialog needs it.
  if (fTitleMenu == nullptr) {
    fTitleMenu = new TKxTitleMenu(this);
    const Ref<IKxObjectSpace> space = GetObjectSpace();
    fTitleMenu->InitContext(CreateContextFromCache(Ref<IInterface>(static_cast<IInterface*>(space.get()))));
  }
  return *fTitleMenu;
}

// Fills the items without a popup and without the grid's event. The column is still that of the
// last Show, or none before the first.
void TKxDBGrid::RebuildTitleMenu() { TitleMenu().RebuildMenus(false); }

void TKxDBGrid::AddTitleMenuColumnItems(TMenuItem* AParentMenu) {
  if (AParentMenu == nullptr) return;
  AParentMenu->Clear();
  TKxTitleMenu& menu = TitleMenu();
  menu.RebuildMenus(false);
  TMenuItem* view = menu.Items()->Find(SKxTitleMenuColumnsView);
  if (view == nullptr) return;
  for (int i = 0; i < view->Count(); ++i) {
    TMenuItem* source = view->Items(i);
    // The copies belong to the target menu's owner, so the next rebuild of the title menu does not
    // take them along. Their handlers stay bound to the title menu, and the saved and volatile
    // ones find their layout through the copied caption, which must therefore be left unchanged.
    auto* item = new TMenuItem(AParentMenu->Owner());
    item->SetCaption(source->Caption());
    item->SetHint(source->Hint());
    item->OnClick = source->OnClick;
    item->SetChecked(source->Checked());
    AParentMenu->Add(item);
  }
}

}  // namespace kx
