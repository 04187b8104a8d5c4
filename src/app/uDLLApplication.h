// The application object of a framework library loaded into somebody else's process: the host
// owns the real application, so starting and running do nothing and every other operation
// refuses. Operations that hand out windows, handles or event handlers are left out: nothing in a
// library asks for them.
#pragma once

#include "core/KxInterfacedObjects.h"
#include "platform/rtl/Exceptions.h"

namespace kx {

inline constexpr StringView SMethodNotImplementedInDLLApplication = u"Method not implemented in DLLApplication";

KX_EXCEPTION_CLASS(EDLLApplication, Exception);
// Spelled so: the library application's own refusal, apart from the run-time library's.
KX_EXCEPTION_CLASS(ENotImplmented, EDLLApplication);

class IKxApplication : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{6B1E8A51-2C0F-4C3B-9E55-6C2C1D7F4A10}");
  virtual String GetTitle() = 0;
  virtual void SetTitle(const String& AValue) = 0;
  virtual void Initialize() = 0;
  virtual bool GetMainFormOnTaskBar() = 0;
  virtual void SetMainFormOnTaskBar(bool AValue) = 0;
  virtual bool GetTerminated() = 0;
  virtual void ProcessMessages() = 0;
  virtual void Terminate() = 0;
  virtual void Run() = 0;
  virtual bool GetShowMainForm() = 0;
  virtual void SetShowMainForm(bool AValue) = 0;
  virtual String GetExeName() = 0;
};

class TKxDLLApplication : public TKRLInterfacedObject, public IKxApplication {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxApplication)
 public:
  String ClassName() const override { return u"TKxDLLApplication"; }
  String GetTitle() override;
  void SetTitle(const String& AValue) override;
  void Initialize() override {}
  bool GetMainFormOnTaskBar() override;
  void SetMainFormOnTaskBar(bool AValue) override;
  bool GetTerminated() override;
  void ProcessMessages() override;
  void Terminate() override;
  void Run() override {}
  bool GetShowMainForm() override;
  void SetShowMainForm(bool AValue) override;
  String GetExeName() override;
};

}  // namespace kx
