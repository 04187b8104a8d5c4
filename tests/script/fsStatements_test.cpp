/*
 * Builds small statement trees from nodes rather than from source text, runs them, and checks the
 * values, traces and notifications they leave. The fixture supplies a script, two integer
 * variables and a recorder that receives the script's run-line and error events. Its helpers make
 * the common statements for that script, while tests that need a separate program create another
 * TfsScript and pass it to the nodes they build. A tree is executed only after it is complete, so
 * a variable set between building and running is seen with its new value. The recorder keeps its
 * entries when a script is executed again.
 */
#include "script/fsStatements.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/uKRLScripting.h"
#include "fsTestSupport.h"
#include "fsTreeSupport.h"
#include "platform/rtl/FormatSettings.h"

namespace kx {
namespace fs_statements_test {

using namespace fstree;
using fstest::TRecorder;
using fstest::TTestStatement;

class TfsStatementsTest : public ::testing::Test {
 protected:
  // The format settings live outside the fixture, so they are reset before each test. x and y
  // start at 0, and the expected totals below count from there.
  void SetUp() override {
    ResetFormatSettings();
    s.SetOnRunLine(rec.OnRunLine());
    s.SetOnError(rec.OnError());
    x = AddVariable(s, u"x", fvtInt, u"Integer", Variant(0));
    y = AddVariable(s, u"y", fvtInt, u"Integer", Variant(0));
  }

  // AExpr and the designator must belong to the same program as the statement, so a test with its
  // own script passes it as AProg; null selects the fixture's script. Optimize comes last because
  // it needs the designator and the expression in place.
  template <class TStmt = TfsAssignmentStmt>
  TStmt* Assign(TfsCustomVariable* AVar, TfsCustomExpression* AExpr, StringView APos = u"", TfsScript* AProg = nullptr) {
    TfsScript* prog = AProg != nullptr ? AProg : &s;
    auto* stmt = new TStmt(prog, u"", APos);
    stmt->SetDesignator(MakeDesignator(prog, {{AVar}}));
    stmt->SetExpression(AExpr);
    stmt->Optimize();
    return stmt;
  }
  // A literal 0 could also convert to a null expression pointer, but int is the exact match, so
  // Assign(x, 0) lands here and assigns the number.
  TfsAssignmentStmt* Assign(TfsCustomVariable* AVar, int AValue, StringView APos = u"") {
    return Assign(AVar, ConstExpression(&s, Variant(AValue)), APos);
  }
  TfsAssignPlusStmt* Increment(TfsCustomVariable* AVar, StringView APos = u"") {
    return Assign<TfsAssignPlusStmt>(AVar, ConstExpression(&s, Variant(1)), APos);
  }
  TfsExpression* Compare(TfsCustomVariable* AVar, const char16_t* AOp, int AValue) {
    return MakeExpression(&s, {MakeDesignator(&s, {{AVar}}), AOp, AValue});
  }
  // A test statement overrides Execute with nothing but its body, so it adds no entry to the
  // recorded run lines. It is bound to the fixture's script; other programs construct
  // TTestStatement directly.
  TTestStatement* Do(std::function<void()> ABody) { return new TTestStatement(&s, std::move(ABody)); }
  // Appends to the main statement without clearing it. To run the same tree again, call
  // s.Execute() rather than Run, which would add the statement a second time.
  void Run(TfsStatement* AStatement) {
    s.Statement()->Add(AStatement);
    s.Execute();
  }
  // Keeps only the position of each recorded call, in execution order and over all runs so far;
  // the unit name is dropped.
  std::vector<std::string> RunLines() const {
    std::vector<std::string> result;
    for (const auto& c : rec.runLines) result.push_back(StringToUtf8(c.b));
    return result;
  }

  TfsScript s{nullptr};
  TRecorder rec;
  TfsVariable* x = nullptr;
  TfsVariable* y = nullptr;
};

// Each compound form works on the result of the one before: 5, then 5 + 2 = 7, 7 - 1 = 6 and 6 * 3
// = 18. The divisor is an expression reading x, so it is evaluated only when the fifth statement
// runs and sees 18.
TEST_F(TfsStatementsTest, AssignmentsPlainAndCompound) {
  s.Statement()->Add(Assign(x, 5, u"1:1"));
  s.Statement()->Add(Assign<TfsAssignPlusStmt>(x, ConstExpression(&s, Variant(2)), u"2:1"));
  s.Statement()->Add(Assign<TfsAssignMinusStmt>(x, ConstExpression(&s, Variant(1)), u"3:1"));
  s.Statement()->Add(Assign<TfsAssignMulStmt>(x, ConstExpression(&s, Variant(3)), u"4:1"));
  s.Statement()->Add(Assign<TfsAssignDivStmt>(y, MakeExpression(&s, {MakeDesignator(&s, {{x}}), u"+", 0}), u"5:1"));
  // Set after the tree is built but before it runs, which gives the division its starting value.
  y->SetValue(Variant(36));
  s.Execute();
  EXPECT_EQ(x->GetValue(), Variant(18));
  EXPECT_EQ(y->GetValue(), Variant(2));  // 36 / 18 as a float, stored into an integer
  EXPECT_EQ(RunLines(), (std::vector<std::string>{"1:1", "2:1", "3:1", "4:1", "5:1"}));
}

TEST_F(TfsStatementsTest, CallsAndModificators) {
  auto* p = new TfsProcVariable(u"P", fvtInt, u"Integer", &s, true);
  s.Add(u"P", p);
  int calls = 0;
  // Starts as true so that the final check can only pass if the statement below has run and read
  // false: a call used as a statement discards the function's result.
  bool needResult = true;
  fstest::AddBody(p->Prog(), [&] { ++calls; });
  auto* call = new TfsCallStmt(&s, u"", u"1:1");
  call->SetDesignator(MakeDesignator(&s, {{p}}));
  s.Statement()->Add(call);
  s.Statement()->Add(Do([&] { needResult = call->Designator()->NeedResult(); }));
  // The modificators act on x as +1, +1, -1, +1, and the unknown "?" changes nothing, so x goes 1,
  // 2, 1, 2 and stays at 2.
  for (const char16_t* m : {u"+", u"+", u"-", u"+", u"?"}) {
    auto* modified = new TfsCallStmt(&s, u"", u"2:1");
    modified->SetDesignator(MakeDesignator(&s, {{x}}));
    modified->SetModificator(m);
    s.Statement()->Add(modified);
  }
  s.Execute();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(needResult);
  EXPECT_EQ(x->GetValue(), Variant(2));
}

TEST_F(TfsStatementsTest, IfAndCase) {
  auto* branch = new TfsIfStmt(&s, u"", u"1:1");
  branch->SetCondition(Compare(x, u"=", 0));
  branch->Add(Assign(y, 1, u"2:1"));
  branch->ElseStmt()->Add(Assign(y, 2, u"3:1"));
  Run(branch);
  EXPECT_EQ(y->GetValue(), Variant(1));
  // The same tree is run again with x = 5, so the condition fails and the else branch runs. The
  // expected positions therefore list both runs, each starting with the if statement itself.
  x->SetValue(Variant(5));
  s.Execute();
  EXPECT_EQ(y->GetValue(), Variant(2));
  EXPECT_EQ(RunLines(), (std::vector<std::string>{"1:1", "2:1", "1:1", "3:1"}));

  // The first matching selector only; none matching runs the else branch.
  for (const auto& [value, expected] : std::vector<std::pair<int, int>>{{2, 10}, {4, 20}, {9, 30}}) {
    SCOPED_TRACE(value);
    TfsScript program(nullptr);
    TfsVariable* v = AddVariable(program, u"v", fvtInt, u"Integer", Variant(value));
    TfsVariable* r = AddVariable(program, u"r", fvtInt, u"Integer", Variant(0));
    auto* stmt = new TfsCaseStmt(&program, u"", u"1:1");
    stmt->SetCondition(VarExpression(&program, v));
    // The selectors add to r instead of assigning, so running two of them would show in the sum:
    // for the value 2, which both contain, r would be 10 + 20 = 30 instead of 10.
    auto selector = [&](std::initializer_list<Variant> AElements, int AResult) {
      auto* sel = new TfsCaseSelector(&program, u"", u"");
      sel->SetSetExpression(MakeSet(&program, AElements));
      sel->Add(Assign<TfsAssignPlusStmt>(r, ConstExpression(&program, Variant(AResult)), u"", &program));
      stmt->Add(sel);
    };
    selector({1, 2}, 10);
    // The empty Variant between 2 and 5 marks a range, which is why 4 is accepted although it is
    // not listed.
    selector({2, {}, 5}, 20);
    stmt->ElseStmt()->Add(Assign<TfsAssignPlusStmt>(r, ConstExpression(&program, Variant(30)), u"", &program));
    program.Statement()->Add(stmt);
    program.Execute();
    EXPECT_EQ(r->GetValue(), Variant(expected));
  }
}

TEST_F(TfsStatementsTest, RepeatAndWhile) {
  auto* repeat = new TfsRepeatStmt(&s, u"", u"1:1");
  repeat->Add(Increment(x));
  // The condition ends the loop when it becomes true and is tested after the body, so x is raised
  // to 1, 2 and 3 before the test succeeds.
  repeat->SetCondition(Compare(x, u">=", 3));
  Run(repeat);
  EXPECT_EQ(x->GetValue(), Variant(3));

  // Inverted (a do-while): the body runs once when the condition is false at the first test.
  TfsScript program(nullptr);
  TfsVariable* n = AddVariable(program, u"n", fvtInt, u"Integer", Variant(0));
  auto* doWhile = new TfsRepeatStmt(&program, u"", u"1:1");
  doWhile->Add(Assign<TfsAssignPlusStmt>(n, ConstExpression(&program, Variant(1)), u"", &program));
  doWhile->SetCondition(ConstExpression(&program, Variant(false)));
  doWhile->SetInverseCondition(true);
  program.Statement()->Add(doWhile);
  program.Execute();
  EXPECT_EQ(n->GetValue(), Variant(1));

  // break inside an if inside a while leaves the while; continue tests the condition again.
  TfsScript loops(nullptr);
  TfsVariable* i = AddVariable(loops, u"i", fvtInt, u"Integer", Variant(0));
  std::vector<int> bodies;
  std::vector<int> after;
  auto* loop = new TfsWhileStmt(&loops, u"", u"1:1");
  loop->SetCondition(ConstExpression(&loops, Variant(true)));
  // The increment must come before the continue below; otherwise i would stay at 2 and the loop
  // would not end. The rounds give i = 1 (recorded), 2 (skipped by continue), 3 (recorded) and 4
  // (left by break).
  loop->Add(Assign<TfsAssignPlusStmt>(i, ConstExpression(&loops, Variant(1)), u"", &loops));
  auto* skip = new TfsIfStmt(&loops, u"", u"");
  skip->SetCondition(MakeExpression(&loops, {MakeDesignator(&loops, {{i}}), u"=", 2}));
  skip->Add(new TfsContinueStmt(&loops, u"", u""));
  loop->Add(skip);
  auto* leave = new TfsIfStmt(&loops, u"", u"");
  leave->SetCondition(MakeExpression(&loops, {MakeDesignator(&loops, {{i}}), u"=", 4}));
  leave->Add(new TfsBreakStmt(&loops, u"", u""));
  loop->Add(leave);
  loop->Add(new TTestStatement(&loops, [&] { bodies.push_back(VarToInteger(i->GetValue())); }));
  loops.Statement()->Add(loop);
  // Runs after the loop to show that the loop has consumed the break and continue flags. A flag
  // still set here would affect the statements that follow.
  loops.Statement()->Add(new TTestStatement(&loops, [&] {
    after.push_back(VarToInteger(i->GetValue()));
    EXPECT_FALSE(loops.BreakCalled());
    EXPECT_FALSE(loops.ContinueCalled());
  }));
  loops.Execute();
  EXPECT_EQ(bodies, (std::vector<int>{1, 3}));
  EXPECT_EQ(after, (std::vector<int>{4}));
}

TEST_F(TfsStatementsTest, PascalForReadsItsBoundsOnceAndStoresTheVariableDirectly) {
  const struct {
    const char* name;
    int from, to;
    bool down;
    std::vector<int> rounds;
  } cases[] = {
      {"1 to 3", 1, 3, false, {1, 2, 3}},
      {"1 to 0 runs nothing", 1, 0, false, {}},
      {"3 downto 1", 3, 1, true, {3, 2, 1}},
      {"1 downto 3 runs nothing", 1, 3, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TfsScript program(nullptr);
    // 77 is a value no loop here produces, so the check at the end can tell whether a loop without
    // rounds has touched its variable.
    TfsVariable* i = AddVariable(program, u"i", fvtInt, u"Integer", Variant(77));
    TfsVariable* last = AddVariable(program, u"last", fvtInt, u"Integer", Variant(c.to));
    i->SetIsReadOnly(true);  // writes through the item would be ignored
    std::vector<int> rounds;
    auto* loop = new TfsForStmt(&program, u"", u"1:1");
    loop->SetBeginValue(ConstExpression(&program, Variant(c.from)));
    loop->SetEndValue(VarExpression(&program, last));
    loop->SetDown(c.down);
    loop->SetVariable(i);
    loop->Add(new TTestStatement(&program, [&] {
      rounds.push_back(VarToInteger(i->GetValue()));
      last->SetValue(Variant(100));  // the bound was read before the first round
      *i->PValue() = Variant(-50);   // nor does the loop variable steer the loop
    }));
    program.Statement()->Add(loop);
    program.Execute();
    EXPECT_EQ(rounds, c.rounds);
    // Only the empty loops are checked for the variable's final value, since in the others the
    // body itself overwrites it with -50.
    if (c.rounds.empty()) {
      EXPECT_EQ(i->GetValue(), Variant(77));
    }
  }
}

TEST_F(TfsStatementsTest, BasicForStepsByItsStep) {
  const struct {
    const char* name;
    int from, to;
    // An empty optional means that SetStep is not called at all, which leaves the statement on its
    // default step of 1.
    std::optional<int> step;
    std::vector<int> rounds;
  } cases[] = {
      {"step -2 from 10 to 1", 10, 1, -2, {10, 8, 6, 4, 2}},
      {"default step", 1, 3, std::nullopt, {1, 2, 3}},
      {"step 5", 0, 12, 5, {0, 5, 10}},
      {"nothing to do", 5, 1, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TfsScript program(nullptr);
    // The variable is a Variant holding Null, so the loop has to store the begin value before the
    // first round can read a number.
    TfsVariable* i = AddVariable(program, u"i", fvtVariant, u"Variant", Null());
    std::vector<int> rounds;
    auto* loop = new TfsVbForStmt(&program, u"", u"1:1");
    loop->SetBeginValue(ConstExpression(&program, Variant(c.from)));
    loop->SetEndValue(ConstExpression(&program, Variant(c.to)));
    if (c.step) loop->SetStep(ConstExpression(&program, Variant(*c.step)));
    loop->SetVariable(i);
    loop->Add(new TTestStatement(&program, [&] { rounds.push_back(VarToInteger(i->GetValue())); }));
    program.Statement()->Add(loop);
    program.Execute();
    // The end value is inclusive but need not be hit: 10 step -2 stops after 2 because 0 lies
    // below 1, and 0 step 5 stops after 10 because 15 exceeds 12.
    EXPECT_EQ(rounds, c.rounds);
  }
}

TEST_F(TfsStatementsTest, CStyleFor) {
  auto* loop = new TfsCppForStmt(&s, u"", u"1:1");
  // The order is first statement, test, body, second statement, test again. Three rounds raise
  // both variables to 3, and the fourth test, 3 < 3, ends the loop before the body.
  loop->FirstStmt()->Add(Assign(x, 0));
  loop->SetExpression(Compare(x, u"<", 3));
  loop->SecondStmt()->Add(Increment(x));
  loop->Add(Increment(y));
  Run(loop);
  EXPECT_EQ(x->GetValue(), Variant(3));
  EXPECT_EQ(y->GetValue(), Variant(3));
}

TEST_F(TfsStatementsTest, AnErrorIsReportedOnceAtTheInnermostStatement) {
  auto* f = new TfsProcVariable(u"F", fvtInt, u"Integer", &s, true);
  s.Add(u"F", f);
  TfsVariable* local = AddVariable(*f->Prog(), u"l", fvtInt, u"Integer", Variant(0));
  // Built by hand because Assign gives its statements an empty unit name, and the report is
  // expected to carry "Unit1".
  auto* inner = new TfsAssignmentStmt(f->Prog(), u"Unit1", u"9:9");
  inner->SetDesignator(MakeDesignator(f->Prog(), {{local}}));
  inner->SetExpression(MakeExpression(f->Prog(), {1, u"div", 0}));
  inner->Optimize();
  f->Prog()->Statement()->Add(inner);
  auto* branch = new TfsIfStmt(&s, u"", u"1:1");
  branch->SetCondition(ConstExpression(&s, Variant(true)));
  // The error passes through three statements on its way out: the division in F at 9:9, the
  // assignment calling F at 2:1 and the if at 1:1. Only the first reports it, and the report
  // reaches the outer script's recorder although the failing statement belongs to F's program.
  branch->Add(Assign(x, MakeExpression(&s, {MakeDesignator(&s, {{f}})}), u"2:1"));
  s.Statement()->Add(branch);
  EXPECT_THROW(s.Execute(), EDivByZero);
  ASSERT_EQ(rec.errors.size(), 1u);
  EXPECT_EQ(rec.errors[0].a, u"Unit1");
  EXPECT_EQ(rec.errors[0].b, u"9:9");
  EXPECT_EQ(rec.errors[0].c, u"Division by zero");
}

TEST_F(TfsStatementsTest, TryExceptSetsTheExceptionVariablesAndLetsTheNextErrorBeReported) {
  auto* guarded = new TfsTryStmt(&s, u"", u"1:1");
  guarded->SetIsExcept(true);
  // Multiplying a non-numeric string fails inside the guarded part. The error is reported at 1:5
  // even though the except part then handles it.
  guarded->Add(Assign(x, MakeExpression(&s, {Variant(u"q"), u"*", 2}), u"1:5"));
  guarded->Add(Assign(y, 99));  // not reached
  std::vector<String> seen;
  guarded->ExceptStmt()->Add(Do([&] {
    seen.push_back(VarToStr(s.GetVariables(u"ExceptionClassName")));
    seen.push_back(VarToStr(s.GetVariables(u"ExceptionMessage")));
  }));
  s.Statement()->Add(guarded);
  // A second failure, outside the try. It must be reported too, so handling the first error has to
  // end the state that keeps one error from being reported twice.
  s.Statement()->Add(Assign(x, MakeExpression(&s, {1, u"mod", 0}), u"3:1"));
  EXPECT_THROW(s.Execute(), EDivByZero);
  EXPECT_EQ(seen, (std::vector<String>{u"EVariantTypeCastError",
                                       u"Could not convert variant of type (UnicodeString) into type (Double)"}));
  EXPECT_EQ(y->GetValue(), Variant(0));
  ASSERT_EQ(rec.errors.size(), 2u);
  EXPECT_EQ(rec.errors[0].b, u"1:5");
  EXPECT_EQ(rec.errors[1].b, u"3:1");
}

TEST_F(TfsStatementsTest, ExitLeavesThroughFinallyAndAnErrorStillRunsIt) {
  auto* p = new TfsProcVariable(u"P", fvtInt, u"Integer", &s, false);
  s.Add(u"P", p);
  TfsScript* local = p->Prog();
  std::vector<std::string> trace;
  // Without SetIsExcept(true) the statements in ExceptStmt act as a finally part.
  auto* guarded = new TfsTryStmt(local, u"", u"1:1");
  guarded->Add(new TTestStatement(local, [&] { trace.push_back("body"); }));
  guarded->Add(new TfsExitStmt(local, u"", u"2:1"));
  guarded->Add(new TTestStatement(local, [&] { trace.push_back("after exit"); }));
  guarded->ExceptStmt()->Add(new TTestStatement(local, [&] {
    trace.push_back("finally");
    // The exit flag is lifted while the finally part runs, so that its statements execute, and
    // takes effect again afterwards: "after try" is missing from the trace. It ends only P, so the
    // caller continues.
    EXPECT_FALSE(local->ExitCalled());
  }));
  local->Statement()->Add(guarded);
  local->Statement()->Add(new TTestStatement(local, [&] { trace.push_back("after try"); }));
  auto* call = new TfsCallStmt(&s, u"", u"5:1");
  call->SetDesignator(MakeDesignator(&s, {{p}}));
  s.Statement()->Add(call);
  s.Statement()->Add(Do([&] { trace.push_back("caller goes on"); }));
  s.Execute();
  EXPECT_EQ(trace, (std::vector<std::string>{"body", "finally", "caller goes on"}));

  TfsScript program(nullptr);
  bool finallyRan = false;
  auto* failing = new TfsTryStmt(&program, u"", u"1:1");
  failing->Add(new TTestStatement(&program, [] { throw EConvertError(u"x"); }));
  failing->ExceptStmt()->Add(new TTestStatement(&program, [&] { finallyRan = true; }));
  program.Statement()->Add(failing);
  // The finally part runs but does not swallow the exception, which still reaches the caller of
  // Execute.
  EXPECT_THROW(program.Execute(), EConvertError);
  EXPECT_TRUE(finallyRan);
}

TEST_F(TfsStatementsTest, TerminateStopsBeforeTheNextStatement) {
  auto* loop = new TfsWhileStmt(&s, u"", u"1:1");
  loop->SetCondition(ConstExpression(&s, Variant(true)));
  loop->Add(Increment(x));
  loop->Add(Do([&] {
    // In the third round Terminate takes effect before y is incremented, so y stays at 2 while x
    // is 3. It also ends the endless loop and skips the assignment of 100, and Execute returns
    // without an exception.
    if (x->GetValue() == Variant(3)) s.Terminate();
  }));
  loop->Add(Increment(y));
  s.Statement()->Add(loop);
  s.Statement()->Add(Assign(y, 100));
  s.Execute();
  EXPECT_EQ(x->GetValue(), Variant(3));
  EXPECT_EQ(y->GetValue(), Variant(2));
}

TEST_F(TfsStatementsTest, APendingExceptionIsRaisedAndReportedByTheNextStatement) {
  // Only stores the message. The following assignment raises it before doing its own work, so x
  // keeps 0 and the report carries that assignment's position, 4:2.
  s.Statement()->Add(Do([&] { s.SetCreateExceptionBeforeNextStatementExecute(u"stopped"); }));
  s.Statement()->Add(Assign(x, 5, u"4:2"));
  EXPECT_ANY_THROW(s.Execute());
  EXPECT_EQ(x->GetValue(), Variant(0));
  ASSERT_EQ(rec.errors.size(), 1u);
  EXPECT_EQ(rec.errors[0].b, u"4:2");
  EXPECT_EQ(rec.errors[0].c, u"stopped");
}

TEST_F(TfsStatementsTest, BoundsAndCaseValuesAreReportedByTheEnclosingStatement) {
  auto* branch = new TfsIfStmt(&s, u"", u"1:1");
  branch->SetCondition(ConstExpression(&s, Variant(true)));
  auto* loop = new TfsForStmt(&s, u"", u"2:1");
  loop->SetBeginValue(MakeExpression(&s, {1, u"div", 0}));
  loop->SetEndValue(ConstExpression(&s, Variant(3)));
  loop->SetVariable(x);
  branch->Add(loop);
  s.Statement()->Add(branch);
  EXPECT_THROW(s.Execute(), EDivByZero);
  EXPECT_EQ(RunLines(), (std::vector<std::string>{"1:1", "2:1"}));
  ASSERT_EQ(rec.errors.size(), 1u);
  EXPECT_EQ(rec.errors[0].b, u"1:1");

  // In a top-level list nothing reports them.
  TfsScript program(nullptr);
  TRecorder quiet;
  program.SetOnError(quiet.OnError());
  auto* selection = new TfsCaseStmt(&program, u"", u"1:1");
  selection->SetCondition(MakeExpression(&program, {1, u"div", 0}));
  program.Statement()->Add(selection);
  EXPECT_THROW(program.Execute(), EDivByZero);
  EXPECT_TRUE(quiet.errors.empty());
}

TEST_F(TfsStatementsTest, WithPutsTheObjectIntoItsVariable) {
  auto* with = new TfsWithStmt(&s, u"", u"1:1");
  // A plain integer takes the place of the object, which is enough to show that the designator's
  // value is stored in y. It is read when the statement runs, hence 12 rather than 0. The with
  // statement announces no line of its own.
  with->SetDesignator(MakeDesignator(&s, {{x}}));
  with->SetVariable(y);
  x->SetValue(Variant(12));
  Run(with);
  EXPECT_EQ(y->GetValue(), Variant(12));
  EXPECT_TRUE(rec.runLines.empty());
}

}  // namespace fs_statements_test
}  // namespace kx
