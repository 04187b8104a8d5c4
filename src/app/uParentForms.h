// A parent form as an object: shows a dialog modally over its form through the framework's single
// modal path. The form is not owned and must outlive the object.
#pragma once

#include "app/iGUIServicesACe.h"
#include "core/KxInterfacedObjects.h"

namespace kx {

class TKxParentForm : public TKRLInterfacedObject, public IKxParentForm {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxParentForm)
 public:
  explicit TKxParentForm(TCustomForm* AParentForm) : fParentForm(AParentForm) {}
  String ClassName() const override { return u"TKxParentForm"; }

  std::int32_t ShowModalOnMe(TCustomForm* ADialog) override;
  TCustomForm* GetParentForm() override { return fParentForm; }

 private:
  TCustomForm* fParentForm;
};

}  // namespace kx
