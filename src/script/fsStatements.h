// Statements: a compiled program is a tree of statement objects. The statement list runs its
// children in order and stops on the program's terminate, break, continue and exit flags; the
// kinds of statement derive from it. Before its work a statement takes its run-line step (call
// stack position, the run-line notice, a pending exception), and a run-time error is reported
// through the program's OnError once per thread, by the innermost statement that sees it, with
// that statement's unit and position.
#pragma once

#include <memory>

#include "script/fsDesignator.h"
#include "script/fsItems.h"

namespace kx {

class TfsSetExpression;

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
  // The call-stack position, the run-line notice and the pending exception (reported).
  void RunLine();
  // OnError of the program, unless this thread has reported an error already.
  void ReportError(StringView AErrorMessage);
  // Runs AWork; a platform exception is reported and raised again.
  template <class TWork>
  void Reported(TWork&& AWork) {
    try {
      AWork();
    } catch (const Exception& e) {
      ReportError(e.Message());
      throw;
    }
  }
  // The children as a list.
  void ExecuteList() { TfsStatement::Execute(); }
  // Whether a loop leaves after its body; clears the continue flag when it does not.
  bool LeaveLoop();

  TfsScript* FProgram;
  String FSourcePos;
  String FUnitName;
};

class TfsAssignmentStmt : public TfsStatement {
 public:
  using TfsStatement::TfsStatement;
  String ClassName() const override { return u"TfsAssignmentStmt"; }
  void Execute() override;
  // Picks the items read and written: the variable of a variable designator, the single item of
  // a one-operand expression.
  void Optimize();

  TfsDesignator* Designator() const { return FDesignator.get(); }
  void SetDesignator(TfsDesignator* AValue) { FDesignator.reset(AValue); }
  TfsCustomExpression* Expression() const { return FExpression.get(); }
  void SetExpression(TfsCustomExpression* AValue) { FExpression.reset(AValue); }

 protected:
  TfsCustomVariable* Target() const;
  TfsCustomVariable* Source() const;

  std::unique_ptr<TfsDesignator> FDesignator;
  std::unique_ptr<TfsCustomExpression> FExpression;
  TfsCustomVariable* FVar = nullptr;
  TfsCustomVariable* FExpr = nullptr;
};

#define KX_FS_COMPOUND_ASSIGNMENT(Name)                     \
  class Name : public TfsAssignmentStmt {                   \
   public:                                                  \
    using TfsAssignmentStmt::TfsAssignmentStmt;             \
    String ClassName() const override { return u"" #Name; } \
    void Execute() override;                                \
  }

KX_FS_COMPOUND_ASSIGNMENT(TfsAssignPlusStmt);
KX_FS_COMPOUND_ASSIGNMENT(TfsAssignMinusStmt);
KX_FS_COMPOUND_ASSIGNMENT(TfsAssignMulStmt);
KX_FS_COMPOUND_ASSIGNMENT(TfsAssignDivStmt);

#undef KX_FS_COMPOUND_ASSIGNMENT

class TfsCallStmt : public TfsStatement {
 public:
  using TfsStatement::TfsStatement;
  String ClassName() const override { return u"TfsCallStmt"; }
  void Execute() override;

  TfsDesignator* Designator() const { return FDesignator.get(); }
  void SetDesignator(TfsDesignator* AValue) { FDesignator.reset(AValue); }
  const String& Modificator() const { return FModificator; }
  void SetModificator(StringView AValue) { FModificator = String(AValue); }

 private:
  std::unique_ptr<TfsDesignator> FDesignator;
  String FModificator;
};

// The children are the then-branch.
class TfsIfStmt : public TfsStatement {
 public:
  TfsIfStmt(TfsScript* AProgram, StringView AUnitName, StringView ASourcePos);
  String ClassName() const override { return u"TfsIfStmt"; }
  void Execute() override;

  TfsCustomExpression* Condition() const { return FCondition.get(); }
  void SetCondition(TfsCustomExpression* AValue) { FCondition.reset(AValue); }
  TfsStatement* ElseStmt() const { return FElseStmt.get(); }

 private:
  std::unique_ptr<TfsCustomExpression> FCondition;
  std::unique_ptr<TfsStatement> FElseStmt;
};

// The children are the branch statements.
class TfsCaseSelector : public TfsStatement {
 public:
  using TfsStatement::TfsStatement;
  ~TfsCaseSelector() override;
  String ClassName() const override { return u"TfsCaseSelector"; }
  bool Check(const Variant& AValue);

  TfsSetExpression* SetExpression() const { return FSetExpression; }
  void SetSetExpression(TfsSetExpression* AValue);

 private:
  TfsSetExpression* FSetExpression = nullptr;
};

// The children are the selectors.
class TfsCaseStmt : public TfsStatement {
 public:
  TfsCaseStmt(TfsScript* AProgram, StringView AUnitName, StringView ASourcePos);
  String ClassName() const override { return u"TfsCaseStmt"; }
  void Execute() override;

  TfsCustomExpression* Condition() const { return FCondition.get(); }
  void SetCondition(TfsCustomExpression* AValue) { FCondition.reset(AValue); }
  TfsStatement* ElseStmt() const { return FElseStmt.get(); }

 private:
  std::unique_ptr<TfsCustomExpression> FCondition;
  std::unique_ptr<TfsStatement> FElseStmt;
};

// The children are the body.
class TfsRepeatStmt : public TfsStatement {
 public:
  using TfsStatement::TfsStatement;
  String ClassName() const override { return u"TfsRepeatStmt"; }
  void Execute() override;

  TfsCustomExpression* Condition() const { return FCondition.get(); }
  void SetCondition(TfsCustomExpression* AValue) { FCondition.reset(AValue); }
  bool InverseCondition() const { return FInverseCondition; }
  void SetInverseCondition(bool AValue) { FInverseCondition = AValue; }

 private:
  std::unique_ptr<TfsCustomExpression> FCondition;
  bool FInverseCondition = false;
};

class TfsWhileStmt : public TfsStatement {
 public:
  using TfsStatement::TfsStatement;
  String ClassName() const override { return u"TfsWhileStmt"; }
  void Execute() override;

  TfsCustomExpression* Condition() const { return FCondition.get(); }
  void SetCondition(TfsCustomExpression* AValue) { FCondition.reset(AValue); }

 private:
  std::unique_ptr<TfsCustomExpression> FCondition;
};

class TfsForStmt : public TfsStatement {
 public:
  using TfsStatement::TfsStatement;
  String ClassName() const override { return u"TfsForStmt"; }
  void Execute() override;

  TfsCustomExpression* BeginValue() const { return FBeginValue.get(); }
  void SetBeginValue(TfsCustomExpression* AValue) { FBeginValue.reset(AValue); }
  bool Down() const { return FDown; }
  void SetDown(bool AValue) { FDown = AValue; }
  TfsCustomExpression* EndValue() const { return FEndValue.get(); }
  void SetEndValue(TfsCustomExpression* AValue) { FEndValue.reset(AValue); }
  TfsCustomVariable* Variable() const { return FVariable; }
  void SetVariable(TfsCustomVariable* AValue) { FVariable = AValue; }

 private:
  std::unique_ptr<TfsCustomExpression> FBeginValue;
  bool FDown = false;
  std::unique_ptr<TfsCustomExpression> FEndValue;
  TfsCustomVariable* FVariable = nullptr;
};

class TfsVbForStmt : public TfsStatement {
 public:
  using TfsStatement::TfsStatement;
  String ClassName() const override { return u"TfsVbForStmt"; }
  void Execute() override;

  TfsCustomExpression* BeginValue() const { return FBeginValue.get(); }
  void SetBeginValue(TfsCustomExpression* AValue) { FBeginValue.reset(AValue); }
  TfsCustomExpression* EndValue() const { return FEndValue.get(); }
  void SetEndValue(TfsCustomExpression* AValue) { FEndValue.reset(AValue); }
  TfsCustomExpression* Step() const { return FStep.get(); }
  void SetStep(TfsCustomExpression* AValue) { FStep.reset(AValue); }
  TfsCustomVariable* Variable() const { return FVariable; }
  void SetVariable(TfsCustomVariable* AValue) { FVariable = AValue; }

 private:
  std::unique_ptr<TfsCustomExpression> FBeginValue;
  std::unique_ptr<TfsCustomExpression> FEndValue;
  std::unique_ptr<TfsCustomExpression> FStep;
  TfsCustomVariable* FVariable = nullptr;
};

class TfsCppForStmt : public TfsStatement {
 public:
  TfsCppForStmt(TfsScript* AProgram, StringView AUnitName, StringView ASourcePos);
  String ClassName() const override { return u"TfsCppForStmt"; }
  void Execute() override;

  TfsStatement* FirstStmt() const { return FFirstStmt.get(); }
  TfsCustomExpression* Expression() const { return FExpression.get(); }
  void SetExpression(TfsCustomExpression* AValue) { FExpression.reset(AValue); }
  TfsStatement* SecondStmt() const { return FSecondStmt.get(); }

 private:
  std::unique_ptr<TfsStatement> FFirstStmt;
  std::unique_ptr<TfsCustomExpression> FExpression;
  std::unique_ptr<TfsStatement> FSecondStmt;
};

// The children are the protected block; ExceptStmt the except or finally block.
class TfsTryStmt : public TfsStatement {
 public:
  TfsTryStmt(TfsScript* AProgram, StringView AUnitName, StringView ASourcePos);
  String ClassName() const override { return u"TfsTryStmt"; }
  void Execute() override;

  bool IsExcept() const { return FIsExcept; }
  void SetIsExcept(bool AValue) { FIsExcept = AValue; }
  TfsStatement* ExceptStmt() const { return FExceptStmt.get(); }

 private:
  bool FIsExcept = false;
  std::unique_ptr<TfsStatement> FExceptStmt;
};

class TfsBreakStmt : public TfsStatement {
 public:
  using TfsStatement::TfsStatement;
  String ClassName() const override { return u"TfsBreakStmt"; }
  void Execute() override;
};

class TfsContinueStmt : public TfsStatement {
 public:
  using TfsStatement::TfsStatement;
  String ClassName() const override { return u"TfsContinueStmt"; }
  void Execute() override;
};

class TfsExitStmt : public TfsStatement {
 public:
  using TfsStatement::TfsStatement;
  String ClassName() const override { return u"TfsExitStmt"; }
  void Execute() override;
};

// Runs its children, then puts the designator's object into the hidden with-variable for the
// statements that follow it.
class TfsWithStmt : public TfsStatement {
 public:
  using TfsStatement::TfsStatement;
  String ClassName() const override { return u"TfsWithStmt"; }
  void Execute() override;

  TfsDesignator* Designator() const { return FDesignator.get(); }
  void SetDesignator(TfsDesignator* AValue) { FDesignator.reset(AValue); }
  TfsCustomVariable* Variable() const { return FVariable; }
  void SetVariable(TfsCustomVariable* AValue) { FVariable = AValue; }

 private:
  std::unique_ptr<TfsDesignator> FDesignator;
  TfsCustomVariable* FVariable = nullptr;
};

// The calling thread's error-reported flag, false at thread start.
bool fsErrorReported();
void fsSetErrorReported(bool AValue);

}  // namespace kx
