// The base of the selection dialogs: a list of a data set's records with a navigator bar beneath,
// over the standard OK / Cancel bar; a double click on a record confirms it.
//
// The list is the business grid with its navigator, which the business-grid layer above this one
// supplies through the selection-list factory below. Without a factory the dialog shows no list
// and behaves the same otherwise. The factory's list carries the grid's own design (titles,
// indicator, resizable columns, row selection, the navigator's buttons); the dialog sets only
// what the interface names.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "dialogs/fModalDialog.h"

namespace kx {

class TDataSource;
class TWinControl;

class TKxSelectionList {
 public:
  virtual ~TKxSelectionList() = default;
  // Shows the records of ADataSource (nil: none).
  virtual void SetDataSource(TDataSource* ADataSource) = 0;
  virtual void SetReadOnly(bool AValue) = 0;
  // Whether a click on a column title sorts by it.
  virtual void SetTitleButtons(bool AValue) = 0;
  virtual int ColumnCount() const = 0;
  virtual bool ColumnVisible(int AIndex) const = 0;
  virtual void SetColumnVisible(int AIndex, bool AValue) = 0;
  virtual int ColumnWidth(int AIndex) const = 0;
  virtual void SetColumnWidth(int AIndex, int AValue) = 0;
  // Stretches the last visible column over the grid's free width, to at least AMinWidth.
  virtual void FitLastColumn(int AMinWidth) = 0;
  // Called when a record is double-clicked.
  std::function<void()> OnDblClick;
};

// Makes the list inside AParent (the dialog's client panel), its controls owned by AOwner; the
// dialog owns the returned object, which it frees before its controls.
using TKxSelectionListFactory = std::function<std::unique_ptr<TKxSelectionList>(TComponent* AOwner, TWinControl* AParent)>;
const TKxSelectionListFactory& SelectionListFactory();
void SetSelectionListFactory(TKxSelectionListFactory AFactory);

class TKxCustomSelectionDialog : public TModalDialog {
 public:
  explicit TKxCustomSelectionDialog(TComponent* AOwner);
  ~TKxCustomSelectionDialog() override;
  String ClassName() const override { return u"TKxCustomSelectionDialog"; }

  // The list, nil without a factory.
  TKxSelectionList* List() const { return fList.get(); }

  TDataSource* dsMain = nullptr;

 private:
  void ListDblClick();

  std::unique_ptr<TKxSelectionList> fList;
};

}  // namespace kx
