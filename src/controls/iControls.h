// The interfaces by which the framework's containers answer the control helpers: a windowed
// container that passes on its tabbed path and the visibility of its page (panels, tab sheets,
// page controls), the tab sheet and page control pair that activates pages, the marker of a
// site form, and a hidden container that can show itself when one of its controls is revealed.
// Controls implement them beside their platform class; the references are not counted (the
// owner frees the control).
#pragma once

#include <cstdint>
#include <type_traits>

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Strings.h"

// Inside a control or component class that answers the listed interfaces without counting:
// its owner frees it, so a reference never does.
#define KX_UNCOUNTED_INTERFACES(...)                                                    \
 public:                                                                                \
  ::kx::HRESULT QueryInterface(const ::kx::TGUID& iid, void** obj) override {           \
    using Self = std::remove_pointer_t<decltype(this)>;                                 \
    if (::kx::FindInterface<Self, __VA_ARGS__>(this, iid, obj)) return ::kx::S_OK;      \
    *obj = nullptr;                                                                     \
    return ::kx::E_NOINTERFACE;                                                         \
  }                                                                                     \
  std::int32_t _AddRef() override { return -1; }                                        \
  std::int32_t _Release() override { return -1; }                                      \
                                                                                        \
 private:

namespace kx {

class TWinControl;

class IKxWinControl : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{862EFB89-FCB8-415C-AA17-52B744FC7C35}");
  virtual TWinControl* GetParent() = 0;
  virtual void SetParent(TWinControl* AParent) = 0;
  // The control that implements the interface.
  virtual TWinControl* GetControl() = 0;
  virtual String TabbedParentPath() = 0;
  virtual bool IsOnVisiblePage() = 0;
};

class IKCLPageControl;

class IKCLTabSheet : public IKxWinControl {
 public:
  KX_INTERFACE(IKxWinControl, "{09E563F5-C024-482B-96B3-FA47733459FD}");
  virtual Ref<IKCLPageControl> GetPageControl() = 0;
};

class IKCLPageControl : public IKxWinControl {
 public:
  KX_INTERFACE(IKxWinControl, "{F217E5FE-77CA-4D16-8DD8-4E2DAAF06533}");
  // Makes APage the active page when the page control lets it; whether it is active then.
  virtual bool KxSetActivePage(const Ref<IKCLTabSheet>& APage) = 0;
  virtual Ref<IKCLTabSheet> GetActivePage() = 0;
  virtual void SetActivePage(const Ref<IKCLTabSheet>& AValue) = 0;
};

// Carried by the owner of a site form's controls; it has no operations.
class IKxSiteFormMarker : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{04CFBAA0-357B-4136-9C54-8843FD67869E}");
};

// A container that is hidden until asked: RevealControl calls Reveal on a hidden control that
// carries it before climbing to its parent. What showing means (unfolding, making visible) is
// the container's own; the result of the call is not used.
class IKxRevealTarget : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{961F76E5-B64C-4950-88DD-3F83187BD1F1}");
  virtual void Reveal() = 0;
};

// A container that places its children itself: a label inside it is not scaled by a change of
// density. It has no operations.
class IKCLControlOverrideAlign : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{4A83DAC1-9F8A-464B-80DA-C5445B742494}");
};

}  // namespace kx
