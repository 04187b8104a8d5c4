// The GUI services' interface and the dialog services it holds: a replaceable way of showing a
// dialog modally over a parent form. Forms are the visual layer's, opaque here.
#pragma once

#include <cstdint>

#include "core/KxAppServices.h"

namespace kx {

class TCustomForm;

class IKxParentForm : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{D6E19C0C-AD85-42A6-9AE5-5661742D403B}");
  // The modal result of showing ADialog over the parent form.
  virtual std::int32_t ShowModalOnMe(TCustomForm* ADialog) = 0;
  virtual TCustomForm* GetParentForm() = 0;
};

class IKxDialogServices : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{88EFF80D-25D2-4DEF-9095-94832ACBA94E}");
  virtual Ref<IKxParentForm> NewParentForm(TCustomForm* AParentForm) = 0;
};

class IKxGUIServicesACe : public IKxApplicationContextExtension {
 public:
  KX_INTERFACE(IKxApplicationContextExtension, "{929948D2-6BE0-48D2-B301-73F5E53B06DE}");
  virtual Ref<IKxDialogServices> GetDialogServices() = 0;
  virtual void SetDialogServices(const Ref<IKxDialogServices>& AValue) = 0;
  virtual bool AdjustControlsNeeded() = 0;
};

}  // namespace kx
