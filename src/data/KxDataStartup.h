// Start-up and shut-down of the datasets and dynamic-SQL layer: registers its persistent classes
// (72, 78, 60, 74, 70, 71, 89) and releases the program-point caches. The backend layer must be
// started first. It also creates the "DataSet" log that the framework datasets write to.
// While it runs, the containers of the final-SQL and full-text services hand them out by name,
// and the header-link factory of the rows datasets is registered.
#pragma once

namespace kx {

void InitializeKxData();
void FinalizeKxData();

}  // namespace kx
