// The contract of a frame form, the content a frame creates through the class-object factory
// on its first activation. Frame forms themselves come from outside the framework.
#pragma once

#include "controls/iControls.h"
#include "dialogs/iFrameContextContainer.h"
#include "platform/rtl/Interfaces.h"

namespace kx {

class TDataSource;

class IKxFrameForm : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{52ACC2D8-969A-4B50-BDA8-516A92486A83}");
  virtual void ParentVisible(bool AVisible) = 0;
  // The form places itself into the dock control.
  virtual void Dock(const Ref<IKxWinControl>& AParent) = 0;
  // Called once, after Dock and SetDataSource.
  virtual void AfterDocked() = 0;
  virtual TDataSource* GetDataSource() = 0;
  virtual void SetDataSource(TDataSource* AValue) = 0;
  // On every activation of the frame, before the pending settings are loaded.
  virtual void ActivateDataSource() = 0;
  virtual void SetFrameContext(const Ref<IKxFrameContextContainer>& AValue) = 0;
};

}  // namespace kx
