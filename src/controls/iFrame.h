// A frame: a named part of a form into which a frame form is placed when it is first activated.
// The frame controller, the frames and the frame forms answer IKxFrame; page controls activate,
// deactivate and ask their frames through it. The dialogs layer implements it; this layer only
// calls it.
#pragma once

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Strings.h"

namespace kx {

class TKxParameters;
class TDataSource;

KX_EXCEPTION_CLASS(EFrame, Exception);
KX_EXCEPTION_CLASS(ENewAndDock, Exception);

class IKxFrame : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{9C1CC18F-8938-4EEC-A9B4-373757B91FF4}");
  virtual void Activate() = 0;
  virtual void Deactivate() = 0;
  virtual bool GetActivated() = 0;
  virtual void Refresh() = 0;
  virtual String GetName() = 0;
  virtual void SetName(const String& AValue) = 0;
  virtual void LoadProperties(TKxParameters* ACrate) = 0;
  virtual void SaveProperties(TKxParameters* ACrate) = 0;
  virtual void ResetToDefault() = 0;
  virtual bool GetReadOnly() = 0;
  virtual void SetReadOnly(bool AReadOnly) = 0;
  virtual void FocusControl(TDataSource* ADataSource, const String& AFieldName, bool& AFocused) = 0;
  virtual bool CanLeave() = 0;
  virtual void Resync() = 0;
  virtual void SetFirstFocus() = 0;
};

}  // namespace kx
