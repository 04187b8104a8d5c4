// Whether the process may show windows: interactive until something switches it off, and then a
// modal window is refused with the text its form gives, or a text naming the window.
#pragma once

#include "core/KxAppServices.h"

namespace kx {

// What a form offers to say when it may not be shown.
class IKxCannotShowFormErrorMessage : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{28ADDD9D-3280-4337-A18B-14E67C308570}");
  virtual String GetErrorMessage() = 0;
};

class IKxInteractiveACe : public IKxApplicationContextExtension {
 public:
  KX_INTERFACE(IKxApplicationContextExtension, "{3B3C9C24-0E23-44ED-8466-3024DF24011F}");
  virtual bool GetIsInteractive() = 0;
  // There is no way back.
  virtual void SetToNonInteractive() = 0;
  virtual bool GetSuppressMessages() = 0;
  virtual void SetSuppressMessages(bool AValue) = 0;
  // Raises ECannotShowWindow when the process is not interactive.
  virtual void CheckCanShowWindow(StringView AWindowInfo, IKxCannotShowFormErrorMessage* AForm) = 0;
};

}  // namespace kx
