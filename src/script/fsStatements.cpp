#include "script/fsStatements.h"

#include "script/fsScript.h"

namespace kx {

namespace fs_statements {
thread_local bool tErrorReported = false;
}  // namespace fs_statements

bool fsErrorReported() { return fs_statements::tErrorReported; }
void fsSetErrorReported(bool AValue) { fs_statements::tErrorReported = AValue; }

TfsStatement::TfsStatement(TfsScript* AProgram, StringView AUnitName, StringView ASourcePos)
    : FProgram(AProgram), FSourcePos(ASourcePos), FUnitName(AUnitName) {}

void TfsStatement::Execute() {
  fsSetErrorReported(false);
  for (int i = 0; i < Count(); ++i) {
    if (FProgram->Terminated()) break;
    GetItem(i)->Execute();
    if (FProgram->BreakCalled() || FProgram->ContinueCalled() || FProgram->ExitCalled()) break;
  }
}

}  // namespace kx
