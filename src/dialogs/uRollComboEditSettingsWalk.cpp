/*
 * Walks the windowed controls depth first from a starting control and hands each roll combo edit
 * it meets, with its backslash path, to a visitor. Saving and loading differ only in that visitor,
 * so both form the same entry names from the same starting path. A found edit ends its branch,
 * while other controls only add their name to the path.
 */
#include "dialogs/uRollComboEditSettingsWalk.h"

#include "controls/uHelperTControl.h"
#include "dialogs/iKxRollComboEditSettings.h"
#include "persist/uKxParameters.h"
#include "platform/ui/Controls.h"

namespace kx {

namespace {

// The path so far with one backslash behind it; the empty path gives "\".
String IncludeKeyBackslash(const String& APath) {
  String path = APath;
  if (path.empty() || path.back() != u'\\') path += u'\\';
  return path;
}

template <typename AtEdit>
void Walk(TWinControl* AControl, const String& APath, const AtEdit& AVisit) {
  if (AControl == nullptr) return;
  Ref<IKxRollComboEditSettings> edit;
  if (Supports<IKxRollComboEditSettings>(AControl, edit)) {
    // An edit's own children are its parts, never edits of the dialog.
    AVisit(*edit, IncludeKeyBackslash(APath) + AControl->GetName());
    return;
  }
  const String path = IncludeKeyBackslash(APath) + AControl->GetName();
  // Children that are not windowed are passed over, as the cast gives null for them.
  for (int i = 0; i < AControl->ControlCount(); ++i)
    if (auto* child = dynamic_cast<TWinControl*>(AControl->Controls(i))) Walk(child, path, AVisit);
}

}  // namespace

void SaveRollComboEdits(TKxParameter* AParam, TWinControl* AControl, const String& APath) {
  Walk(AControl, APath, [AParam](IKxRollComboEditSettings& AEdit, const String& AName) {
    // An edit at its defaults gets no entry, so a later load leaves that edit untouched.
    if (!AEdit.IsExtraPropertiesSet()) return;
    AParam->NewFromDataType(dtString, AName)->SetAsString(AEdit.GetPackedExtraProperties());
  });
}

void LoadRollComboEdits(TKxParameter* AParam, TWinControl* AControl, const String& APath) {
  Walk(AControl, APath, [AParam](IKxRollComboEditSettings& AEdit, const String& AName) {
    if (TKxParameter* entry = AParam->ParamByName(AName)) AEdit.SetPackedExtraProperties(entry->GetAsString());
  });
}

}  // namespace kx
