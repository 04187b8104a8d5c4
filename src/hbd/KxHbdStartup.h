// Start-up and shutdown of the driver library's units that keep tables: the banks' codes first,
// then the country rules that read them. The module runs these before it makes its driver;
// tests run them through a fixture.
#pragma once

namespace kx {

void InitializeKxHbd();
void FinalizeKxHbd();

}  // namespace kx
