/*
 * Builds a modal dialog around the record list that a replaceable, program-wide factory makes. The
 * factory is asked once, in the constructor, so it must be set before a dialog is created.
 */
#include "dialogs/fCustomSelectionDialog.h"

#include <utility>

#include "controls/uKxButton.h"
#include "controls/uKxPanel.h"
#include "platform/db/DB.h"

namespace kx {

namespace {

// Built on first use, so it can be set from another unit's static initialisation.
TKxSelectionListFactory& Factory() {
  static TKxSelectionListFactory factory;
  return factory;
}

}  // namespace

const TKxSelectionListFactory& SelectionListFactory() { return Factory(); }
void SetSelectionListFactory(TKxSelectionListFactory AFactory) { Factory() = std::move(AFactory); }

TKxCustomSelectionDialog::TKxCustomSelectionDialog(TComponent* AOwner) : TModalDialog(AOwner) {
  SetCaption(u"KxCustomSelectionDialog");
  SetWidth(440 + Width() - ClientWidth());
  SetHeight(255 + Height() - ClientHeight());
  dsMain = new TDataSource(this);
  if (Factory()) {
    fList = Factory()(this, pnClient);
    if (fList) {
      fList->SetDataSource(dsMain);
      fList->OnDblClick = [this] { ListDblClick(); };
    }
  }
}

TKxCustomSelectionDialog::~TKxCustomSelectionDialog() = default;

void TKxCustomSelectionDialog::ListDblClick() {
  // Going through the button keeps a disabled OK in force for double clicks too.
  if (btnOK->Enabled()) btnOK->Click();
}

}  // namespace kx
