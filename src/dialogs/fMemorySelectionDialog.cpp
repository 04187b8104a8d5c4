/*
 * The constructor creates the data set as a component the form owns, then binds it to the
 * inherited data source dsMain.
 */
#include "dialogs/fMemorySelectionDialog.h"

#include "data/uKxMemoryData.h"
#include "platform/db/DB.h"

namespace kx {

TKxMemorySelectionDialog::TKxMemorySelectionDialog(TComponent* AOwner) : TKxCustomSelectionDialog(AOwner) {
  SetCaption(u"KxMemorySelectionDialog");
  dtMain = new TKxMemoryDataset(this);
  dsMain->SetDataSet(dtMain);
  if (List() != nullptr) List()->SetReadOnly(true);
}

}  // namespace kx
