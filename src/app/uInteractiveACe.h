// The interactive-mode service. Its flags are single Boolean stores, so it takes no lock.
#pragma once

#include <atomic>

#include "app/iInteractiveACe.h"
#include "app/uAppContext.h"
#include "platform/rtl/Exceptions.h"

namespace kx {

// The %s takes the caller's AWindowInfo and is used only when no form supplies a message.
inline constexpr StringView SCannotShowWindow = u"Okno %s nie je možné modálne zobraziť";

KX_EXCEPTION_CLASS(ECannotShowWindow, Exception);

class TKxInteractiveACe : public TKxApplicationContextExtension, public IKxInteractiveACe {
  KX_IMPLEMENTS(TKxApplicationContextExtension, IKxInteractiveACe)
 public:
  String ClassName() const override { return u"TKxInteractiveACe"; }
  void Lock() override { TKxApplicationContextExtension::Lock(); }
  void Unlock() override { TKxApplicationContextExtension::Unlock(); }

  bool GetIsInteractive() override { return fIsInteractive; }
  // Within this class only DoInitialize stores true again, so after this call CheckCanShowWindow
  // keeps throwing.
  void SetToNonInteractive() override { fIsInteractive = false; }
  bool GetSuppressMessages() override { return fSuppressMessages; }
  void SetSuppressMessages(bool AValue) override { fSuppressMessages = AValue; }
  void CheckCanShowWindow(StringView AWindowInfo, IKxCannotShowFormErrorMessage* AForm) override;

 protected:
  void DoInitialize() override;

 private:
  // False until DoInitialize has run, so a check made before that throws as well. Atomic because
  // the getters and setters touch it without calling Lock.
  std::atomic<bool> fIsInteractive{false};
  // Stored for others to ask about; CheckCanShowWindow does not look at it.
  std::atomic<bool> fSuppressMessages{false};
};

}  // namespace kx
