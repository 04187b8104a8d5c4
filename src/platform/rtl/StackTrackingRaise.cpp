// The raise hook: with the link option --wrap=__cxa_throw, every throw of the program's own code
// comes here first, and the object goes on to the C++ runtime unchanged. Kept out of unity
// batches: linked in only where the wrapping asks for it, since it names __real___cxa_throw.
#include <typeinfo>

#include "platform/rtl/StackTracking.h"

extern "C" {
[[noreturn]] void __real___cxa_throw(void* AObject, std::type_info* AType, void (*ADestructor)(void*));

[[noreturn]] void __wrap___cxa_throw(void* AObject, std::type_info* AType, void (*ADestructor)(void*)) {
  kx::kx_stack_tracking::NotifyRaise(AObject, AType, __builtin_return_address(0));
  __real___cxa_throw(AObject, AType, ADestructor);
}
}
