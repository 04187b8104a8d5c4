// Start-up of the datasets and dynamic-SQL layer: registers its persistent classes. The backend
// layer must be started first.
#pragma once

namespace kx {

void InitializeKxData();

}  // namespace kx
