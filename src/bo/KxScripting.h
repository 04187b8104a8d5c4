// The module-wide scripting switch: whether the scripts that the host supplies may run. It is off
// when the module starts; the business layer's hooks (the security check's system-event hook)
// ask it before they reach the script engine. The scripting layer switches it.
#pragma once

namespace kx {

class CFxScripting {
 public:
  CFxScripting() = delete;

  static bool IsEnabled();
  static void SetOn();
  static void Stop();
};

}  // namespace kx
