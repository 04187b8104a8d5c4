// The grids' way to the host's find and sort-order dialogs.
#include "backend/uBackendContext.h"
#include "bizgrids/iGridFindDialog.h"
#include "bizgrids/iOrderByDialog.h"
#include "core/KxAppServices.h"

namespace kx {

namespace {

// Always the root context: the dialogs are registered once for the whole application.
template <typename T>
Ref<T> DialogService(const TGUID& AKey) {
  // Looked up on every call and not kept, so a dialog registered after an earlier failure is found
  // the next time.
  const Ref<IKxServiceContainer> services = As<IKxServiceContainer>(ApplicationContext());
  if (!services) throw EIntfCastError(SIntfCastError);
  const Ref<T> dialog = As<T>(services->GetService(AKey));
  // A missing service and one that does not answer T end in the same error.
  if (!dialog) throw EIntfCastError(SIntfCastError);
  return dialog;
}

// Whether the root context's container has a service under AKey that answers T; never raises.
template <typename T>
bool DialogServiceAnswers(const TGUID& AKey) {
  Ref<IKxServiceContainer> services;
  if (!Supports<IKxServiceContainer>(ApplicationContext(), services)) return false;
  try {
    Ref<T> dialog;
    // Only the outcome of the interface query counts; the reference is dropped on return. The
    // lookup stands inside the try because a container may raise for a key it does not know.
    return Supports<T>(services->GetService(AKey), dialog);
  } catch (const Exception&) {
    // A container that refuses an unknown key has no such service either.
    return false;
  }
}

}  // namespace

// Uses the same key and interface as the calls below, so True means their lookup would succeed at
// this moment.
bool CFxGridFindDialog::IsAvailable() { return DialogServiceAnswers<IKxGridFindDialog>(CLSID_KxGridFindDialog); }

bool CFxOrderByDialog::IsAvailable() { return DialogServiceAnswers<IKxOrderByDialog>(CLSID_KxOrderByDialog); }

void CFxGridFindDialog::ExecuteDBGridFindDialog(const Ref<IKxContext>& AContext, TObject* AGrid,
                                                const String& AAddFields) {
  // The temporary reference lives until the end of the statement and so keeps the dialog alive
  // while it runs.
  DialogService<IKxGridFindDialog>(CLSID_KxGridFindDialog)->ExecuteDBGridFindDialog(AContext, AGrid, AAddFields);
}

void CFxGridFindDialog::ExecuteMultiGridFindDialog(TObject* AGrid) {
  DialogService<IKxGridFindDialog>(CLSID_KxGridFindDialog)->ExecuteMultiGridFindDialog(AGrid);
}

// Two overloads share the name Execute, and the type of the first argument decides the service
// method: dynamic SQL goes to ExecuteDynSQL.
bool CFxOrderByDialog::Execute(const Ref<IKxDynamicSQL>& ADynSQL, TCustomForm* AParentForm,
                               TWinControl* AParentControl, TStrings* AReportOrderParams,
                               const String& ASortKeysSource) {
  return DialogService<IKxOrderByDialog>(CLSID_KxOrderByDialog)
      ->ExecuteDynSQL(ADynSQL, AParentForm, AParentControl, AReportOrderParams, ASortKeysSource);
}

// A dataset provider goes to ExecuteProvider, with the object space as an extra argument.
bool CFxOrderByDialog::Execute(const Ref<IKxDatasetProvider>& AProvider, const Ref<IKxObjectSpace>& AObjectSpace,
                               TCustomForm* AParentForm, TWinControl* AParentControl, TStrings* AReportOrderParams,
                               const String& ASortKeysSource) {
  return DialogService<IKxOrderByDialog>(CLSID_KxOrderByDialog)
      ->ExecuteProvider(AProvider, AObjectSpace, AParentForm, AParentControl, AReportOrderParams, ASortKeysSource);
}

// The sorted columns and the direction are passed by reference, so the dialog can read the present
// order and change it in the caller's variables.
bool CFxOrderByDialog::ExecuteMemoryDialog(const Ref<IKxContext>& AContext, String& ASortedColumns, bool& ADescending,
                                           TStringList* AllColumns, TWinControl* WParent) {
  return DialogService<IKxOrderByDialog>(CLSID_KxOrderByDialog)
      ->ExecuteMemoryDialog(AContext, ASortedColumns, ADescending, AllColumns, WParent);
}

}  // namespace kx
