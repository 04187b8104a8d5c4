// The GUI services: the current dialog services (none until the project sets them) and whether
// controls need adjusting for the user-interface language.
#pragma once

#include <mutex>

#include "app/iGUIServicesACe.h"
#include "app/uAppContext.h"

namespace kx {

class TKxGUIServicesACe : public TKxApplicationContextExtension, public IKxGUIServicesACe {
  KX_IMPLEMENTS(TKxApplicationContextExtension, IKxGUIServicesACe)
 public:
  String ClassName() const override { return u"TKxGUIServicesACe"; }
  void Lock() override { TKxApplicationContextExtension::Lock(); }
  void Unlock() override { TKxApplicationContextExtension::Unlock(); }

  Ref<IKxDialogServices> GetDialogServices() override;
  void SetDialogServices(const Ref<IKxDialogServices>& AValue) override;
  // True for the user-interface languages "en" and "de".
  bool AdjustControlsNeeded() override;
  static bool AdjustControlsNeededFor(StringView ALanguage);

 private:
  // Set by one thread while the visual layer may read it from another: guarded so the reference
  // count is never torn.
  std::mutex fDialogServicesLock;
  Ref<IKxDialogServices> fDialogServices;
};

}  // namespace kx
