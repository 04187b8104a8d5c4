// The business data grid's delete command. A mass delete lends the grid's per-row consent to the
// data set for the run; afterwards the data set gets back the handler it had before, so that a
// form's own delete check survives the run.
#include "app/KxDialogs.h"
#include "bizgrids/uKxDBGrid.h"
#include "core/KxCollections.h"
#include "data/uDataDataSet.h"
#include "data/uKxCustomObjectDataSet.h"
#include "dialogs/fConfirm.h"
#include "hbd/uMixFunc.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Forms.h"

namespace kx {

namespace {

constexpr StringView SDeleteWaitCaption = u"Mazanie";
constexpr StringView SDeleteWaitText = u"Okamih, prosím";
constexpr StringView SDeleteResultCaption = u"Hromadné mazanie - výsledok";
constexpr StringView SDeleteResultText = u"Počet zmazaných záznamov: %0:s";
constexpr StringView SDeleteCurrent = u"Naozaj chcete vymazať aktuálny záznam?";
constexpr StringView SDeleteAnyway = u"Chcete záznam napriek tomu zmazať?";

String AppTitle() { return Application()->Title(); }

}  // namespace

// Works in two ways. With multi-select and at least one selected row, one question covers the
// whole run and each row is then deleted on its own, with failures collected for a result dialog.
// Otherwise only the current record is deleted, after its own question.
void TKxDBGrid::DoDelete() {
  if (ReadOnly() || !fKxOptions.Contains(ngoAllowDelete)) return;
  TDataSet* dataSet = DataLink()->DataSet();
  if (dataSet == nullptr) return;
  TCustomForm* parentForm = GetParentForm(this);
  if (MultiSelect() && SelectedRows().Count() > 0) {
    if (MessageBoxShow(AppTitle(), ConfirmDeleteRecordsText(SelectedRows().Count()), mdWarning, mdbYesNo, 2,
                       TMsgDlgParams(), parentForm, false, 0) != mrYes) {
      return;
    }
    // The loop walks its own list of bookmarks, so moving the cursor and deleting rows cannot
    // change what it iterates over.
    Ref<IKxBookmarkList> bookmarks = CFxSpecializedCollectionsFactory::NewBookmarkList();
    FillListFromSelectedRows(bookmarks, false);
    // Stays null for other kinds of data set; these run without the per-row question, and there is
    // no handler to put back.
    auto* data = dynamic_cast<TKxDataDataSet*>(dataSet);
    TKxDataDataSetValidateEvent oldValidateDelete;
    if (data != nullptr) {
      oldValidateDelete = data->OnValidateDelete;
      data->OnValidateDelete = TKxDataDataSetValidateEvent::Of<&TKxDBGrid::ValidateDeleteForSelected>(this);
    }
    try {
      fDeleteAutoConfirmation->Start(String(SDeleteWaitCaption), String(SDeleteWaitText));
      try {
        // Cleared for each run, since a cancel left from an earlier one would end this run at its
        // first failed row.
        fCancelDeleteSelected = false;
        int deleted = 0;
        const int rounds = bookmarks->GetCount();
        for (int i = 0; i < rounds; ++i) {
          fDeleteAutoConfirmation->Update();
          dataSet->GotoBookmark(bookmarks->GetItem(i));
          // Emptied first so that a row without a business object is not reported under the
          // previous row's name.
          fActualConfirmationObjectName.clear();
          if (auto* objects = dynamic_cast<TKxCustomObjectDataSet*>(dataSet)) {
            if (Ref<IKxBusinessObject> object = objects->GetCurrentObject()) {
              fActualConfirmationObjectName = object->GetDisplayName();
            }
          }
          // A failed row is logged and the loop goes on: with five rows where only the second
          // fails and nobody cancels, deleted ends at 4.
          try {
            dataSet->Delete();
            ++deleted;
          } catch (const Exception& e) {
            fDeleteAutoConfirmation->AddConvertedError(e, fActualConfirmationObjectName);
            if (fCancelDeleteSelected) break;
          }
        }
        // Also reached after a cancel, with the count of rows deleted up to then.
        fDeleteAutoConfirmation->ShowResultDialog(parentForm, String(SDeleteResultCaption),
                                                  Format(SDeleteResultText, {IntToStr(deleted)}));
      } catch (...) {
        fDeleteAutoConfirmation->Stop();
        throw;
      }
      fDeleteAutoConfirmation->Stop();
    } catch (...) {
      // The handler is restored on both the failing and the normal path, even when Start itself
      // throws.
      if (data != nullptr) data->OnValidateDelete = oldValidateDelete;
      throw;
    }
    if (data != nullptr) data->OnValidateDelete = oldValidateDelete;
    return;
  }
  const TDataSetState state = dataSet->State();
  // Bof and Eof together mean there are no rows, yet a record still being edited or inserted lets
  // the command continue.
  if (dataSet->Bof() && dataSet->Eof() && state != dsEdit && state != dsInsert && state != dsSetKey) return;
  if (MessageBoxShow(AppTitle(), String(SDeleteCurrent), mdWarning, mdbYesNo, 2, TMsgDlgParams(), parentForm, false,
                     0) != mrYes) {
    return;
  }
  Dialogs()->StartWaitWin(String(SDeleteWaitCaption), String(SDeleteWaitText), 0);
  try {
    dataSet->Delete();
  } catch (const EAbort&) {
    // A handler refused the delete and has told the user why.
  } catch (...) {
    Dialogs()->StopWaitWin(100);
    throw;
  }
  Dialogs()->StopWaitWin(100);
}

// Installed as OnValidateDelete during a mass delete; the caption relies on the loop having stored
// the current row's name beforehand.
void TKxDBGrid::ValidateDeleteForSelected(TKxDataDataSet* /*ADataSet*/, const String& AMsg, bool& APerform) {
  const String caption = AppTitle() + u" " + fActualConfirmationObjectName;
  const String description = AMsg + u"\r\n" + String(SDeleteAnyway);
  switch (fDeleteAutoConfirmation->ShowDialog(GetParentForm(this), caption, description, 2, TNotifyEvent())) {
    case mrYes:
      APerform = true;
      break;
    case mrNo:
      APerform = false;
      break;
    case mrCancel:
      APerform = false;
      // Read by the loop in DoDelete once this row's delete has failed; the remaining rows are
      // then left alone.
      fCancelDeleteSelected = true;
      break;
    // Other results leave APerform as the caller set it.
    default:
      break;
  }
}

}  // namespace kx
