// Pins: what content shown inside a container form brings into the container while it is active
// (its main menu, merged into the container's main menu; controls docked into host controls of
// the container). Activating a pin attaches its thing, deactivating detaches it; a pin list
// switches the pins of one container together.
//
// When attaching or detaching raises, the pin keeps the state it had before and the error goes
// on to the caller: a pin that believed itself active after a failed merge would un-merge
// another content's menu when it is next deactivated. A failure while a pin is destroyed is
// written to the system log, as a destructor may not raise.
//
// A descendant that attaches something resets itself in its own destructor, as the classes
// here do: the base destructor can no longer reach the descendant's steps.
#pragma once

#include <vector>

#include "platform/rtl/Objects.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Menus.h"

namespace kx {

class TKxMainMenu;

// The message a control receives when the control pin is about to take it from its host.
inline constexpr std::uint32_t WM_KX_CONTROLUNDOCKING = 0x2B0F;

class TKxCustomContainerPin : public TObject {
 public:
  TKxCustomContainerPin() = default;
  TKxCustomContainerPin(const TKxCustomContainerPin&) = delete;
  TKxCustomContainerPin& operator=(const TKxCustomContainerPin&) = delete;
  ~TKxCustomContainerPin() override;
  String ClassName() const override { return u"TKxCustomContainerPin"; }

  bool Active() const { return fActive; }
  void SetActive(bool AValue);
  virtual void Reset();
  virtual bool ContainsObject(const TObject* AObject) const;
  virtual bool ContainsControl(const TControl* AControl) const;

 protected:
  // The attach (true) or detach (false) step.
  virtual void DoSetActive(bool AValue) = 0;
  // Reset from a destructor: errors are logged, never raised.
  void ResetQuietly() noexcept;

 private:
  bool fActive = false;
};

class TKxContainerPinList : public TKxCustomContainerPin {
 public:
  explicit TKxContainerPinList(bool AAutoDelete);
  ~TKxContainerPinList() override;
  String ClassName() const override { return u"TKxContainerPinList"; }

  int Add(TKxCustomContainerPin* APin);
  // Takes the pin out of the list without freeing it.
  void Release(TKxCustomContainerPin* APin);
  // Frees the pin at AIndex and removes its entry.
  void Delete(int AIndex);
  void DeleteAll();
  TKxCustomContainerPin* GetPin(int AIndex) const { return fPins.at(static_cast<std::size_t>(AIndex)); }
  int Count() const { return static_cast<int>(fPins.size()); }

  void Reset() override;
  bool ContainsObject(const TObject* AObject) const override;
  bool ContainsControl(const TControl* AControl) const override;

 protected:
  void DoSetActive(bool AValue) override;

 private:
  std::vector<TKxCustomContainerPin*> fPins;
  bool fAutoDelete;
  bool fDestroying = false;
};

class TKxCustomMenuContainerPin : public TKxCustomContainerPin {
 public:
  explicit TKxCustomMenuContainerPin(TKxMainMenu* AHostMenu) : fHostMenu(AHostMenu) {}
  String ClassName() const override { return u"TKxCustomMenuContainerPin"; }
  TKxMainMenu* HostMenu() const { return fHostMenu; }
  TMenu* Menu() const { return fMenu; }
  // Another menu detaches the present one first.
  void SetMenu(TMenu* AValue);
  void Reset() override;
  // The menu's root item or any item below it.
  bool ContainsObject(const TObject* AObject) const override;

 protected:
  TKxMainMenu* fHostMenu;
  TMenu* fMenu = nullptr;
};

class TKxMenuContainerPin : public TKxCustomMenuContainerPin {
 public:
  explicit TKxMenuContainerPin(TKxMainMenu* AHostMenu) : TKxCustomMenuContainerPin(AHostMenu) {}
  ~TKxMenuContainerPin() override;
  String ClassName() const override { return u"TKxMenuContainerPin"; }

 protected:
  void DoSetActive(bool AValue) override;
};

class TKxControlContainerPin : public TKxCustomContainerPin {
 public:
  explicit TKxControlContainerPin(TWinControl* AHostControl) : fHostControl(AHostControl) {}
  ~TKxControlContainerPin() override;
  String ClassName() const override { return u"TKxControlContainerPin"; }
  TWinControl* HostControl() const { return fHostControl; }
  TControl* Control() const { return fControl; }
  // Another control detaches the present one first; the new one's parent is remembered.
  void SetControl(TControl* AValue);
  void Reset() override;
  bool ContainsObject(const TObject* AObject) const override;
  bool ContainsControl(const TControl* AControl) const override;

 protected:
  void DoSetActive(bool AValue) override;

 private:
  TWinControl* fHostControl;
  TControl* fControl = nullptr;
  TWinControl* fParent = nullptr;
};

}  // namespace kx
