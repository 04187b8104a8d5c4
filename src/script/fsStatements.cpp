/*
 * Runs a compiled script by walking its statement tree: a statement does its own work and passes
 * nested lists to the base TfsStatement::Execute. Control leaves nested code through flags on the
 * shared TfsScript, not through C++ exceptions: break, continue and exit set a flag, the enclosing
 * lists stop after the current child, and the loop clears break or continue while exit stays set.
 * Run-time errors do travel as exceptions, through the Reported wrappers, and a thread-local flag
 * keeps outer wrappers from reporting an error again while it unwinds.
 */
#include "script/fsStatements.h"

#include <cstdint>

#include "platform/rtl/VariantOps.h"
#include "script/fsExpression.h"
#include "script/fsScript.h"

namespace kx {

namespace fs_statements {
// Belongs to the thread, not to one program, so scripts nested on a thread share it. The start of
// any statement list clears it, which lets a later error be reported afresh.
thread_local bool tErrorReported = false;
}  // namespace fs_statements

bool fsErrorReported() { return fs_statements::tErrorReported; }
void fsSetErrorReported(bool AValue) { fs_statements::tErrorReported = AValue; }

// ---- TfsStatement ----

TfsStatement::TfsStatement(TfsScript* AProgram, StringView AUnitName, StringView ASourcePos)
    : FProgram(AProgram), FSourcePos(ASourcePos), FUnitName(AUnitName) {}

// The flags are tested after the child and left set, so they work outwards: a break inside an if
// inside a while ends the if's list, then the while's body list, and only then does the loop see
// it in LeaveLoop.
void TfsStatement::Execute() {
  fsSetErrorReported(false);
  for (int i = 0; i < Count(); ++i) {
    if (FProgram->Terminated()) break;
    GetItem(i)->Execute();
    if (FProgram->BreakCalled() || FProgram->ContinueCalled() || FProgram->ExitCalled()) break;
  }
}

// Has its own Reported because the counting for loops call it outside theirs; where the two nest,
// the thread flag prevents a second report. Callers with work left test Terminated() afterwards,
// so a program stopped during this step does not begin it.
void TfsStatement::RunLine() {
  FProgram->UpdateCallStackPosition(FSourcePos);
  FProgram->DoRunLine(FUnitName, FSourcePos);
  Reported([this] { FProgram->RaisePendingException(); });
}

void TfsStatement::ReportError(StringView AErrorMessage) {
  if (fsErrorReported()) return;
  fsSetErrorReported(true);
  FProgram->DoError(FUnitName, FSourcePos, AErrorMessage);
}

// Continue must be cleared here, or the next round's list would stop after its first child. Break
// stays set for the loop to clear after its end, and exit stays set to stop the lists outside.
bool TfsStatement::LeaveLoop() {
  if (FProgram->BreakCalled() || FProgram->ExitCalled()) return true;
  FProgram->SetContinueCalled(false);
  return false;
}

// ---- assignments ----

void TfsAssignmentStmt::Optimize() {
  // FVar and FExpr do not own what they point to and may point into the trees held by FDesignator
  // and FExpression, so run this after both are set and again after either is replaced.
  auto* variable = dynamic_cast<TfsVariableDesignator*>(FDesignator.get());
  FVar = variable != nullptr ? variable->RefItem() : FDesignator.get();
  auto* expression = dynamic_cast<TfsExpression*>(FExpression.get());
  TfsCustomVariable* single = expression != nullptr ? expression->SingleItem() : nullptr;
  FExpr = single != nullptr ? single : FExpression.get();
}

// Without Optimize the shortcut pointers are null and the full designator and expression are used,
// so the statement works either way.
TfsCustomVariable* TfsAssignmentStmt::Target() const { return FVar != nullptr ? FVar : FDesignator.get(); }
TfsCustomVariable* TfsAssignmentStmt::Source() const { return FExpr != nullptr ? FExpr : FExpression.get(); }

void TfsAssignmentStmt::Execute() {
  Reported([this] {
    RunLine();
    if (FProgram->Terminated()) return;
    Target()->SetValue(Source()->GetValue());
  });
}

namespace fs_statements {

// The target is read before the source, so a source with side effects still combines with the old
// value: with x = 5, adding a function that sets x to 100 and returns 1 stores 6.
template <class TCombine>
void Compound(TfsCustomVariable* ATarget, TfsCustomVariable* ASource, TCombine ACombine) {
  const Variant current = ATarget->GetValue();
  ATarget->SetValue(ACombine(current, ASource->GetValue()));
}

}  // namespace fs_statements

void TfsAssignPlusStmt::Execute() {
  Reported([this] {
    RunLine();
    if (!FProgram->Terminated()) fs_statements::Compound(Target(), Source(), VarAdd);
  });
}

void TfsAssignMinusStmt::Execute() {
  Reported([this] {
    RunLine();
    if (!FProgram->Terminated()) fs_statements::Compound(Target(), Source(), VarSub);
  });
}

void TfsAssignMulStmt::Execute() {
  Reported([this] {
    RunLine();
    if (!FProgram->Terminated()) fs_statements::Compound(Target(), Source(), VarMul);
  });
}

void TfsAssignDivStmt::Execute() {
  Reported([this] {
    RunLine();
    if (!FProgram->Terminated()) fs_statements::Compound(Target(), Source(), VarFDiv);
  });
}

// ---- call ----

void TfsCallStmt::Execute() {
  Reported([this] {
    RunLine();
    if (FProgram->Terminated()) return;
    // SetNeedResult must come before GetValue, which performs the call. With "+" or "-" the
    // designator is read and then written, so 4 becomes 5 or 3.
    if (FModificator.empty()) {
      FDesignator->SetNeedResult(false);
      FDesignator->GetValue();
    } else if (FModificator == u"+") {
      FDesignator->SetValue(VarAdd(FDesignator->GetValue(), Variant(1)));
    } else if (FModificator == u"-") {
      FDesignator->SetValue(VarSub(FDesignator->GetValue(), Variant(1)));
    }
  });
}

// ---- if and case ----

TfsIfStmt::TfsIfStmt(TfsScript* AProgram, StringView AUnitName, StringView ASourcePos)
    : TfsStatement(AProgram, AUnitName, ASourcePos),
      FElseStmt(std::make_unique<TfsStatement>(AProgram, AUnitName, ASourcePos)) {}

// The else branch is a plain TfsStatement, so it runs as a bare list with no run-line step of its
// own.
void TfsIfStmt::Execute() {
  Reported([this] {
    RunLine();
    if (FProgram->Terminated()) return;
    if (VarToBoolean(FCondition->GetValue())) {
      ExecuteList();
    } else {
      FElseStmt->Execute();
    }
  });
}

// The header only forward-declares TfsSetExpression, so the delete stands here, where the type is
// complete.
TfsCaseSelector::~TfsCaseSelector() { delete FSetExpression; }

// Takes ownership. The old expression is deleted first, so AValue must not be the one already
// held.
void TfsCaseSelector::SetSetExpression(TfsSetExpression* AValue) {
  delete FSetExpression;
  FSetExpression = AValue;
}

bool TfsCaseSelector::Check(const Variant& AValue) { return FSetExpression->Check(AValue); }

TfsCaseStmt::TfsCaseStmt(TfsScript* AProgram, StringView AUnitName, StringView ASourcePos)
    : TfsStatement(AProgram, AUnitName, ASourcePos),
      FElseStmt(std::make_unique<TfsStatement>(AProgram, AUnitName, ASourcePos)) {}

// The condition is read once, and every selector tried tests that same value.
void TfsCaseStmt::Execute() {
  const Variant value = FCondition->GetValue();
  Reported([&] {
    RunLine();
    if (FProgram->Terminated()) return;
    for (int i = 0; i < Count(); ++i) {
      auto* selector = static_cast<TfsCaseSelector*>(GetItem(i));
      if (selector->Check(value)) {
        // The first match wins and nothing falls through: with selectors 1..5 and 3..9, the value
        // 3 runs only the first.
        selector->TfsStatement::Execute();
        return;
      }
    }
    FElseStmt->Execute();
  });
}

// ---- loops ----

void TfsRepeatStmt::Execute() {
  Reported([this] {
    RunLine();
    if (FProgram->Terminated()) return;
    for (;;) {
      ExecuteList();
      if (LeaveLoop()) break;
      // With FInverseCondition false the loop ends once the condition is true (repeat-until); with
      // it true, once the condition is false (do-while). Either way the body runs at least once.
      if (VarToBoolean(FCondition->GetValue()) != FInverseCondition) break;
    }
    FProgram->SetBreakCalled(false);
  });
}

void TfsWhileStmt::Execute() {
  Reported([this] {
    RunLine();
    if (FProgram->Terminated()) return;
    while (VarToBoolean(FCondition->GetValue())) {
      ExecuteList();
      if (LeaveLoop()) break;
    }
    FProgram->SetBreakCalled(false);
  });
}

void TfsForStmt::Execute() {
  std::int64_t first = 0;
  std::int64_t last = 0;
  try {
    first = VarToInteger(FBeginValue->GetValue());
    last = VarToInteger(FEndValue->GetValue());
  } catch (...) {
    // The bounds are read ahead of the run-line step. If that fails, the step is still taken, so
    // the call stack shows this line when the exception moves on.
    RunLine();
    throw;
  }
  RunLine();
  if (FProgram->Terminated()) return;
  Reported([&] {
    // The bounds were read once: the body cannot change the number of rounds.
    const std::int64_t step = FDown ? -1 : 1;
    // The 64-bit counter can step past the int range: with last = 2147483647 it reaches 2147483648
    // and the loop ends, where an int would overflow. The variable is rewritten from it each
    // round, so assignments in the body do not change the count.
    for (std::int64_t i = first; FDown ? i >= last : i <= last; i += step) {
      *FVariable->PValue() = Variant(static_cast<int>(i));
      ExecuteList();
      if (LeaveLoop()) break;
    }
    FProgram->SetBreakCalled(false);
  });
}

void TfsVbForStmt::Execute() {
  const Variant first = FBeginValue->GetValue();
  const Variant last = FEndValue->GetValue();
  const Variant step = FStep != nullptr ? FStep->GetValue() : Variant(1);
  // The sign of the step picks the comparison. Everything stays a Variant, so 1 to 2 by 0.5 gives
  // 1, 1.5 and 2.
  const bool down = VarCompareOp(step, Variant(0), opCmpLT);
  RunLine();
  if (FProgram->Terminated()) return;
  Reported([&] {
    Variant counter = first;
    while (VarCompareOp(counter, last, down ? opCmpGE : opCmpLE)) {
      *FVariable->PValue() = counter;
      ExecuteList();
      if (LeaveLoop()) break;
      counter = VarAdd(counter, step);
    }
    FProgram->SetBreakCalled(false);
  });
}

TfsCppForStmt::TfsCppForStmt(TfsScript* AProgram, StringView AUnitName, StringView ASourcePos)
    : TfsStatement(AProgram, AUnitName, ASourcePos),
      FFirstStmt(std::make_unique<TfsStatement>(AProgram, AUnitName, ASourcePos)),
      FSecondStmt(std::make_unique<TfsStatement>(AProgram, AUnitName, ASourcePos)) {}

void TfsCppForStmt::Execute() {
  Reported([this] {
    RunLine();
    if (FProgram->Terminated()) return;
    FFirstStmt->Execute();
    if (FProgram->Terminated()) return;
    while (VarToBoolean(FExpression->GetValue())) {
      ExecuteList();
      // LeaveLoop has to come before the second statement: after a continue it clears the flag, so
      // that list runs in full. A break or exit skips it.
      if (LeaveLoop()) break;
      FSecondStmt->Execute();
    }
    FProgram->SetBreakCalled(false);
  });
}

// ---- try ----

TfsTryStmt::TfsTryStmt(TfsScript* AProgram, StringView AUnitName, StringView ASourcePos)
    : TfsStatement(AProgram, AUnitName, ASourcePos),
      FExceptStmt(std::make_unique<TfsStatement>(AProgram, AUnitName, ASourcePos)) {}

void TfsTryStmt::Execute() {
  Reported([this] {
    RunLine();
    if (FProgram->Terminated()) return;
    if (FIsExcept) {
      try {
        ExecuteList();
      } catch (const Exception& e) {
        // The inner statement has already reported this error; clearing the flag lets a new error
        // raised while handling it be reported too.
        fsSetErrorReported(false);
        FProgram->SetVariables(u"ExceptionClassName", Variant(e.ClassName()));
        FProgram->SetVariables(u"ExceptionMessage", Variant(e.Message()));
        FExceptStmt->Execute();
      }
      return;
    }
    // The finally block runs also during an exit, which stays in force after it.
    auto runFinally = [this] {
      // With the exit flag still set, the finally list would stop after its first child, so the
      // flag is lowered for the block and then put back.
      const bool exitCalled = FProgram->ExitCalled();
      FProgram->SetExitCalled(false);
      FExceptStmt->Execute();
      FProgram->SetExitCalled(exitCalled);
    };
    try {
      ExecuteList();
    } catch (...) {
      runFinally();
      throw;
    }
    runFinally();
  });
}

// ---- jumps and with ----

void TfsBreakStmt::Execute() { FProgram->SetBreakCalled(true); }

void TfsContinueStmt::Execute() { FProgram->SetContinueCalled(true); }

// Unlike break and continue, exit takes a run-line step. No loop clears its flag, so it unwinds
// through all enclosing lists.
void TfsExitStmt::Execute() {
  Reported([this] {
    RunLine();
    FProgram->SetExitCalled(true);
  });
}

void TfsWithStmt::Execute() {
  ExecuteList();
  FVariable->SetValue(FDesignator->GetValue());
}

}  // namespace kx
