// The popup menu of the business data grid's title row: hiding the clicked column, choosing a
// column layout of the grid's columns manager or its column editor, and sorting the data set by
// the column, in either direction or through the sort-order dialog.
#pragma once

#include "bizgrids/uKxDBGrid.h"
#include "bo/iKxCore.h"
#include "dialogs/uKxPopupMenu.h"

namespace kx {

inline constexpr StringView SKxTitleMenuHideColumn = u"Skryť tento stĺpec";
inline constexpr StringView SKxTitleMenuColumnsView = u"Zobrazenie stĺpcov";
inline constexpr StringView SKxTitleMenuColumnsEditor = u"Editor stĺpcov";
inline constexpr StringView SKxTitleMenuSortAscending = u"Triediť vzostupne";
inline constexpr StringView SKxTitleMenuSortDescending = u"Triediť zostupne";
inline constexpr StringView SKxTitleMenuSetSorting = u"Nastaviť triedenie";
inline constexpr StringView SKxTitleMenuGlobal = u"(globálna)";
inline constexpr StringView SKxTitleMenuDefault = u"(východiskové)";
inline constexpr StringView SKxTitleMenuLayoutEnd = u" ..";

class TKxDBGrid::TKxTitleMenu : public TKxPopupMenu {
  KX_PUBLISHED(TKxTitleMenu)
 public:
  // AOwner must be a business data grid (else the invalid-cast error).
  explicit TKxTitleMenu(TComponent* AOwner);

  void InitContext(const Ref<IKxContext>& AContext) { fContext = AContext; }
  // The column under the screen point, the items for it, then the popup there.
  void Show(int AX, int AY, bool AColIsFixed);
  void RebuildMenus(bool AColIsFixed);
  // The grid's AfterRebuildTitleMenu first; pops up only with at least one item.
  void Popup(int X, int Y) override;
  // The grid data set's sort interface; nil without one.
  Ref<IKRLDataSetSort> GetSorter();

  TKxColumn* CurrentCol() const { return fCurrentCol; }
  const Ref<IKxContext>& Context() const { return fContext; }

 private:
  TMenuItem* NewItem(TMenuItem* AParent, const String& ACaption, TNotifyEvent AOnClick);
  void AddSeparator(TMenuItem* AParent);
  void AddColumnsView(const Ref<IKxGridManager>& AManager);
  void AddCloseLayoutItem(TMenuItem* AParent, const Ref<IKxGridManager>& AManager);
  void AddFactoryLayoutItem(TMenuItem* AParent, const Ref<IKxGridManager>& AManager);
  bool IsActive(const Ref<IKxGridManager>& AManager, const Ref<IKxGridLayout>& ALayout, bool AIgnoreGlobal);
  String SortField() const;
  void SortBy(TKRLDatasetSorting ADirection);

  void HideColumnClick(void* Sender);
  void EditorClick(void* Sender);
  void LayoutClick(void* Sender);
  void VolatileLayoutClick(void* Sender);
  void CloseLayoutClick(void* Sender);
  void UnsavedLayoutClick(void* Sender);
  void FactoryLayoutClick(void* Sender);
  void SortAscendingClick(void* Sender);
  void SortDescendingClick(void* Sender);
  void DynSQLSortingClick(void* Sender);
  void MemorySortingClick(void* Sender);

  TKxDBGrid* fGrid;
  TKxColumn* fCurrentCol = nullptr;
  Ref<IKxContext> fContext;
};

}  // namespace kx
