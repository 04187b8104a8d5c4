// The frame controller of a form: it creates the form's frames, passes the form's requests to
// them and to its child controllers (each tab sheet of the business page control may hold one),
// and is released with Dispose<T>::Now. The dialogs layer implements these; this layer holds and
// calls them.
#pragma once

#include <vector>

#include "controls/iControls.h"
#include "controls/iFrame.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Interfaces.h"

namespace kx {

class TDataSource;
// The data stamp of a frame; its own unit in the dialogs layer declares it.
class IKxFrameDataStamp;

KX_EXCEPTION_CLASS(EFrameController, Exception);

class IKxFrameController : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{0F4857C7-ED5B-4CC1-BFC8-F7EC471AC707}");
  virtual Ref<IKxFrameController> New() = 0;
  virtual Ref<IKxFrameController> New(const String& AName) = 0;
  virtual void Remove(const Ref<IKxFrameController>& AController) = 0;
  virtual void Remove(const Ref<IKxFrame>& AFrame) = 0;
  virtual void Add(const Ref<IKxFrame>& AFrame) = 0;
  virtual Ref<IKxFrame> Add(const String& AFrameName, const Ref<IKxWinControl>& ADock, const TGUID& ACLSID,
                            const std::vector<Ref<IInterface>>& AContexts, TDataSource* ADataSource,
                            const TGUID& ADataConversionCLSID, const Ref<IKxFrameDataStamp>& ADataStamp) = 0;
  virtual bool GetIsInteractive() = 0;
  virtual void SetIsInteractive(bool AValue) = 0;
  virtual void FormShow() = 0;
  // Nil when none of the controller's own frames has that name.
  virtual Ref<IKxFrame> FindFrame(const String& AFrameName) = 0;
  virtual Ref<IKxFrame> FrameByName(const String& AFrameName) = 0;
};

class IKxFrameControllerKeeper : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{B0FB6830-2272-4AAA-8A38-9AD5A240EF53}");
  virtual Ref<IKxFrameController> GetFrameController() = 0;
};

class IKxFrameControllerInjection : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{8F528660-B728-4681-BE6B-56F202783228}");
  virtual void SetFrameController(const Ref<IKxFrameController>& AValue) = 0;
};

}  // namespace kx
