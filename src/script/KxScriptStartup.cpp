#include "script/KxScriptStartup.h"

#include "platform/ui/Filer.h"
#include "script/fsILParser.h"
#include "script/fsScript.h"
#include "script/fsTools.h"
#include "script/qrexpr.h"

namespace kx {

void InitializeKxScript() {
  InitializeScriptTools();
  InitializeQRExpr();
  // A stored form may hold a script program: the component reader makes it by its class name.
  RegisterComponentClass(u"TfsScript", [](TComponent* AOwner) -> TComponent* { return new TfsScript(AOwner); });
  InstallILCompiler();
}

void FinalizeKxScript() {
  UnRegisterComponentClass(u"TfsScript");
  FinalizeScriptTools();
  // A compiler installed by an upper unit goes with the engine.
  SetScriptCompiler({});
}

}  // namespace kx
