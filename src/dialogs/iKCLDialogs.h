// The one path every modal form of the framework goes through: the interactive check, the two
// sentinel parents, border and position normalised, centred on the parent's monitor, a cover
// over the parent, the thread's wait window broken meanwhile, the form shown on the main thread,
// and every step logged.
//
// The callers' entry (KCLDialog::ShowModal of the application layer) reaches KCLModalPath through
// the visual dialogs this layer installs. The var-argument main-thread calls of the dialogs sit
// here beside the controls layer's CallOnMainThread<T>.
#pragma once

#include <cstdint>
#include <functional>

#include "controls/uCallOnMainThread.h"
#include "dialogs/iShowWindowsACe.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Strings.h"

namespace kx {

class TControl;
class TCustomForm;

class IKxCutomModalDialog : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{F2491324-A6BC-475F-A31D-F358CC98C6B3}");
  virtual void DialogLoadProperties() = 0;
};

// A form that must get no cover over its parent.
class IKxNoModalCover : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{556B4BED-1235-4ADC-B947-B59229DA17B1}");
};

inline constexpr StringView SKCLDialogsUnit = u"kx/kcl/iKCLDialogs";

struct KCLModalPath {
  KCLModalPath() = delete;
  // AParentForm: a form, nil or one of the sentinels of iShowWindowsACe.
  static std::int32_t ShowModal(TCustomForm* AForm, TCustomForm* AParentForm);
  static std::int32_t ShowModal(TCustomForm* AForm, TControl* AParentControl);
  // The first form met walking from the control up its parents (the control itself if a form).
  static TCustomForm* GetParentForm(TControl* AControl);
  static std::int32_t InternalShowModal(TCustomForm* AForm, TCustomForm* AParentForm);
};

// Forgets the cached profiler (the unit's finalisation).
void FinalizeKCLDialogs();

// The main-thread calls of functions with var arguments: the arguments are copied into the call
// and the values the function left in them copied back, on any thread.
bool CallOnMainThread(const std::function<bool(String&)>& AFunc, String& AValue);
bool CallOnMainThread(const std::function<bool(String&, std::int32_t&)>& AFunc, String& AText,
                      std::int32_t& AValue);

}  // namespace kx
