// Statements: a compiled program is a tree of statement objects. The statement list runs its
// children in order and stops on the program's terminate, break, continue and exit flags; the
// kinds of statement derive from it. The flag that lets a run-time error be reported only once
// belongs to the calling thread.
#pragma once

#include "script/fsItems.h"

namespace kx {

class TfsStatement : public TfsItemList {
 public:
  TfsStatement(TfsScript* AProgram, StringView AUnitName, StringView ASourcePos);
  String ClassName() const override { return u"TfsStatement"; }

  // Clears the thread's error-reported flag, then runs the children in order: stops before one
  // when the program is terminated, after one when break, continue or exit was called.
  virtual void Execute();
  TfsStatement* GetItem(int AIndex) const { return static_cast<TfsStatement*>(Get(AIndex)); }

  TfsScript* Program() const { return FProgram; }
  const String& SourcePos() const { return FSourcePos; }
  const String& UnitName() const { return FUnitName; }

 protected:
  TfsScript* FProgram;
  String FSourcePos;
  String FUnitName;
};

// The calling thread's error-reported flag, false at thread start.
bool fsErrorReported();
void fsSetErrorReported(bool AValue);

}  // namespace kx
