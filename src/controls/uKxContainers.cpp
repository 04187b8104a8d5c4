/*
 * Attaches menus and controls to a container and takes them back again. SetActive is the single
 * entry: it keeps the active flag and calls the DoSetActive of the concrete pin, while a list
 * passes the switch on to its pins. Reset deactivates first and then lets go of the menu, control
 * or pins, so detaching still finds what it has to detach.
 */
#include "controls/uKxContainers.h"

#include <algorithm>

#include "controls/uHelperTWinControl.h"
#include "controls/uKxMainMenu.h"
#include "core/KxAppServices.h"
#include "platform/rtl/Exceptions.h"

namespace kx {

// TKxCustomContainerPin

TKxCustomContainerPin::~TKxCustomContainerPin() = default;

void TKxCustomContainerPin::SetActive(bool AValue) {
  if (fActive == AValue) return;
  fActive = AValue;
  try {
    DoSetActive(AValue);
  } catch (...) {
    // The early return above guarantees that the old state was the opposite of AValue, so negating
    // it restores the flag.
    fActive = !AValue;
    throw;
  }
}

void TKxCustomContainerPin::Reset() { SetActive(false); }

bool TKxCustomContainerPin::ContainsObject(const TObject*) const { return false; }

bool TKxCustomContainerPin::ContainsControl(const TControl*) const { return false; }

// Called from a descendant's destructor, the virtual Reset resolves to that class's version, so
// its members are still alive while it detaches.
void TKxCustomContainerPin::ResetQuietly() noexcept {
  try {
    Reset();
  } catch (const Exception& E) {
    CFxLog::Log(SystemLog(), llException, ClassName() + u".Reset: " + E.ClassName() + u": " + E.Message());
  } catch (...) {
    CFxLog::Log(SystemLog(), llException, ClassName() + u".Reset failed");
  }
}

// TKxContainerPinList

TKxContainerPinList::TKxContainerPinList(bool AAutoDelete) : fAutoDelete(AAutoDelete) {}

TKxContainerPinList::~TKxContainerPinList() {
  ResetQuietly();
  fPins.clear();
  fDestroying = true;
}

int TKxContainerPinList::Add(TKxCustomContainerPin* APin) {
  fPins.push_back(APin);
  return Count() - 1;
}

// Every entry equal to APin goes, and the pin keeps its active state.
void TKxContainerPinList::Release(TKxCustomContainerPin* APin) { std::erase(fPins, APin); }

void TKxContainerPinList::Delete(int AIndex) {
  TKxCustomContainerPin* pin = GetPin(AIndex);
  // The entry goes before the pin is freed, so the list holds no dangling pointer while the pin's
  // destructor runs. A bad index, negative ones included, has already raised in GetPin with the
  // list unchanged.
  fPins.erase(fPins.begin() + AIndex);
  delete pin;
}

void TKxContainerPinList::DeleteAll() {
  while (!fPins.empty()) Delete(Count() - 1);
}

void TKxContainerPinList::DoSetActive(bool AValue) {
  // Looping over a copy lets a pin release itself from the list while it is being switched.
  for (TKxCustomContainerPin* pin : std::vector<TKxCustomContainerPin*>(fPins)) pin->SetActive(AValue);
}

void TKxContainerPinList::Reset() {
  TKxCustomContainerPin::Reset();
  if (fDestroying) return;
  if (fAutoDelete) {
    DeleteAll();
  } else {
    // Deactivation alone would leave each pin holding its menu or control; its own Reset drops
    // that too.
    for (TKxCustomContainerPin* pin : std::vector<TKxCustomContainerPin*>(fPins)) pin->Reset();
  }
}

bool TKxContainerPinList::ContainsObject(const TObject* AObject) const {
  return std::any_of(fPins.begin(), fPins.end(), [&](const TKxCustomContainerPin* pin) { return pin->ContainsObject(AObject); });
}

bool TKxContainerPinList::ContainsControl(const TControl* AControl) const {
  return std::any_of(fPins.begin(), fPins.end(),
                     [&](const TKxCustomContainerPin* pin) { return pin->ContainsControl(AControl); });
}

// Menu pins

namespace {
bool IsItemOrBelow(const TMenuItem* AItem, const TObject* AObject) {
  if (AItem == AObject) return true;
  for (int i = 0; i < AItem->Count(); ++i)
    if (IsItemOrBelow(AItem->Items(i), AObject)) return true;
  return false;
}

bool IsControlOrBelow(const TControl* AControl, const TObject* AObject) {
  if (AControl == AObject) return true;
  if (const auto* parent = dynamic_cast<const TWinControl*>(AControl))
    for (int i = 0; i < parent->ControlCount(); ++i)
      if (IsControlOrBelow(parent->Controls(i), AObject)) return true;
  return false;
}

// Children first: a control hears that it leaves its host after everything inside it did.
void SendUndocking(TControl* AControl) {
  auto* parent = dynamic_cast<TWinControl*>(AControl);
  if (parent != nullptr)
    for (int i = 0; i < parent->ControlCount(); ++i) SendUndocking(parent->Controls(i));
  AControl->Perform(WM_KX_CONTROLUNDOCKING, 0, 0);
  // The handle goes only after the control and everything inside it have had the message.
  if (parent != nullptr) DestroyHandleRecreating(parent);
}
}  // namespace

void TKxCustomMenuContainerPin::SetMenu(TMenu* AValue) {
  if (fMenu == AValue) return;
  // Must precede the assignment, because detaching works only while fMenu still names the old
  // menu. The new menu is not merged until the pin is activated again.
  SetActive(false);
  fMenu = AValue;
}

void TKxCustomMenuContainerPin::Reset() {
  TKxCustomContainerPin::Reset();
  SetMenu(nullptr);
}

bool TKxCustomMenuContainerPin::ContainsObject(const TObject* AObject) const {
  return fMenu != nullptr && IsItemOrBelow(fMenu->Items(), AObject);
}

TKxMenuContainerPin::~TKxMenuContainerPin() { ResetQuietly(); }

void TKxMenuContainerPin::DoSetActive(bool AValue) {
  if (fMenu == nullptr) return;
  if (AValue)
    fHostMenu->Merge(fMenu);
  else
    fHostMenu->UnMerge();
}

// Control pins

TKxControlContainerPin::~TKxControlContainerPin() { ResetQuietly(); }

void TKxControlContainerPin::SetControl(TControl* AValue) {
  if (fControl == AValue) return;
  SetActive(false);
  fParent = nullptr;
  fControl = AValue;
  // The parent is read here, before activation moves the control to the host, so that deactivation
  // can put it back.
  if (AValue != nullptr) fParent = AValue->Parent();
}

void TKxControlContainerPin::DoSetActive(bool AValue) {
  if (fControl == nullptr) return;
  if (AValue) {
    fControl->SetParent(fHostControl);
    return;
  }
  fControl->SetParent(fParent);
  // The control is already back under fParent, so the walk covers it together with its siblings
  // and fParent itself.
  if (fParent != nullptr) SendUndocking(fParent);
}

void TKxControlContainerPin::Reset() {
  TKxCustomContainerPin::Reset();
  SetControl(nullptr);
}

bool TKxControlContainerPin::ContainsObject(const TObject* AObject) const {
  return fControl != nullptr && IsControlOrBelow(fControl, AObject);
}

bool TKxControlContainerPin::ContainsControl(const TControl* AControl) const { return ContainsObject(AControl); }

}  // namespace kx
