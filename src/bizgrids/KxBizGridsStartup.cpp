#include "bizgrids/KxBizGridsStartup.h"

#include "bizgrids/uKxDBGridSelectionList.h"

namespace kx {

void InitializeKxBizGrids() { InitializeKxDBGridSelectionList(); }

void FinalizeKxBizGrids() { FinalizeKxDBGridSelectionList(); }

}  // namespace kx
