#include "script/KxScriptStartup.h"

#include "script/fsScript.h"
#include "script/fsTools.h"

namespace kx {

void InitializeKxScript() { InitializeScriptTools(); }

void FinalizeKxScript() {
  FinalizeScriptTools();
  // A compiler installed by an upper unit goes with the engine.
  SetScriptCompiler({});
}

}  // namespace kx
