// A small shared library for the tests of library loading and registration: it registers
// successfully and fails to unregister.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) std::int32_t DllRegisterServer() { return 0; }
extern "C" __attribute__((visibility("default"))) std::int32_t DllUnregisterServer() { return 1; }
