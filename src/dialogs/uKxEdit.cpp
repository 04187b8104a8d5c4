/*
 * Holds the character check the business edits share, and registers the plain edit's style hook
 * and component class under a use count: after two initialisations, only the second finalisation
 * removes them.
 */
#include "dialogs/uKxEdit.h"

#include "data/uDataDataSet.h"
#include "platform/db/DB.h"
#include "platform/ui/Filer.h"
#include "platform/ui/StyleHooks.h"

namespace kx {

namespace {
int gKxEditInitCount = 0;
}  // namespace

const TClassInfo& TKxEdit::StaticClassInfo() {
  static const TClassInfo info(u"TKxEdit", &TKCLEdit::StaticClassInfo());
  return info;
}

// The check can only refuse through a data set: an unbound edit, a link without a data set and a
// data set lacking IKxValidationCharObject all let the character pass. The link is touched only
// after IsDBAware has confirmed the binding.
bool FieldAcceptsChar(TKCLCustEdit& AEdit, char16_t AKey) {
  if (!AEdit.IsDBAware()) return true;
  TDataSet* dataSet = AEdit.DataLink()->DataSet();
  Ref<IKxValidationCharObject> validation;
  if (dataSet == nullptr || !Supports<IKxValidationCharObject>(static_cast<IInterface*>(dataSet), validation))
    return true;
  return validation->IsValidChar(AEdit.DataLink()->FieldName(), AKey);
}

bool TKxEdit::IsValidChar(char16_t AKey) { return TKCLEdit::IsValidChar(AKey) && FieldAcceptsChar(*this, AKey); }

void InitializeKxEdit() {
  if (gKxEditInitCount++ != 0) return;
  TStyleEngine::RegisterStyleHook(u"TKxEdit", TKCLCustEditStyleHook::Class());
  RegisterComponentClass(u"TKxEdit", [](TComponent* AOwner) -> TComponent* { return new TKxEdit(AOwner); });
}

void FinalizeKxEdit() {
  if (gKxEditInitCount == 0 || --gKxEditInitCount != 0) return;
  UnRegisterComponentClass(u"TKxEdit");
  TStyleEngine::UnRegisterStyleHook(u"TKxEdit", TKCLCustEditStyleHook::Class());
}

}  // namespace kx
