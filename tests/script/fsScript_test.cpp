/*
 * Exercises a script object in three roles: a symbol table chained to a parent, a runner of
 * statements, and the front end that compiles and evaluates text. Most tests pair a registration
 * script with a program script whose parent it is, then check which of the two answers a lookup or
 * takes a write. Bodies are C++ lambdas placed in the statement list, so control passes from
 * Execute or CallFunction into the test and back. Runs share one global scripting context, whose
 * frame stack must be back at its old top afterwards. Compile tests replace the parser by an
 * installed hook that builds the function named in the text.
 */
#include "script/fsScript.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/KxCoreStartup.h"
#include "core/uKRLScripting.h"
#include "fakes/FakeAppServices.h"
#include "fsTestSupport.h"
#include "platform/rtl/Exceptions.h"
#include "script/fsClasses.h"
#include "script/fsStatements.h"
#include "script/fsTools.h"

namespace kx {
namespace {

using fstest::AddBody;
using fstest::TRecorder;
using fstest::TTestStatement;

// The name goes in twice: as the variable's own name and as the table key that lookups use. The
// script holds the variable from here on, so the returned pointer is for comparing and must not be
// deleted.
TfsVariable* AddVar(TfsScript& AScript, StringView AName, const Variant& AValue) {
  auto* v = new TfsVariable(AName, fvtVariant, u"Variant");
  v->SetValue(AValue);
  AScript.Add(AName, v);
  return v;
}

TEST(TfsScriptTest, CreationDefaults) {
  TfsScript s(nullptr);
  EXPECT_EQ(s.ClassName(), u"TfsScript");
  EXPECT_EQ(s.SyntaxType(), u"PascalScript");
  EXPECT_EQ(s.IncludePath().Count(), 1);
  EXPECT_EQ(s.IncludePath()[0], u"");
  EXPECT_EQ(s.Count(), 0);
  EXPECT_FALSE(s.EvaluteRiseError());
  EXPECT_FALSE(s.UseClassLateBinding());
  ASSERT_NE(s.Statement(), nullptr);
  EXPECT_EQ(s.Statement()->Program(), &s);
  EXPECT_EQ(s.Statement()->Count(), 0);
  EXPECT_TRUE(s.RegisteredClasses()->GetSorted());
  EXPECT_EQ(s.RegisteredClasses()->GetDuplicates(), dupAccept);
}

TEST(TfsScriptTest, LookupsGoThroughParentsAndFindTheNewestEqualName) {
  TfsScript registration(nullptr);
  TfsScript program(nullptr);
  program.SetParent(&registration);
  TfsVariable* parentX = AddVar(registration, u"X", Variant(1));
  TfsVariable* onlyInParent = AddVar(registration, u"Shared", Variant(2));
  // The entry was added as "X" and is found as "x": name lookup ignores case, while FindLocal on
  // the next line stops before the parent.
  EXPECT_EQ(program.Find(u"x"), parentX);
  EXPECT_EQ(program.FindLocal(u"x"), nullptr);
  TfsVariable* localX = AddVar(program, u"X", Variant(3));
  EXPECT_EQ(program.Find(u"X"), localX);
  EXPECT_EQ(registration.Find(u"X"), parentX);
  EXPECT_EQ(program.Find(u"SHARED"), onlyInParent);
  // An equal name does not replace the older entry. Both stay in the table, which is why Count is
  // 2 below, and the newer one hides the older.
  TfsVariable* newerX = AddVar(program, u"x", Variant(4));
  EXPECT_EQ(program.FindLocal(u"X"), newerX);
  EXPECT_EQ(program.Count(), 2);
  EXPECT_EQ(program.Find(u"Missing"), nullptr);

  // Registration modules are in the table but are no items.
  program.Add(u"Module", new TfsRTTIModule(&program));
  EXPECT_EQ(program.FindLocal(u"Module"), nullptr);
  auto* cls = new TfsClassVariable(nullptr, u"");
  registration.Add(u"TThing", cls);
  EXPECT_EQ(program.FindClass(u"tthing"), cls);
  // X exists as a variable, but FindClass answers only with class entries, so the name alone is
  // not enough.
  EXPECT_EQ(program.FindClass(u"X"), nullptr);

  // The enumerator walks the table, whatever the class of an entry.
  int entries = 0;
  auto it = program.GetEnumerator();
  while (it->MoveNext()) {
    ASSERT_NE(it->GetCurrent(), nullptr);
    ++entries;
  }
  // Two variables named X and the module make three. TThing went into the registration script, and
  // the walk does not climb to the parent.
  EXPECT_EQ(entries, 3);
}

TEST(TfsScriptTest, AddTagsItemsAndRemoveKeepsThem) {
  TfsScript s(nullptr);
  TObject owner;
  // The tag is stamped on items as they are added, so it has to be set before Add. An item added
  // earlier would keep its former tag.
  s.SetAddedBy(&owner);
  TfsVariable* v = AddVar(s, u"V", Variant(1));
  EXPECT_EQ(v->AddedBy(), &owner);
  auto* cls = new TfsClassVariable(nullptr, u"");
  s.Add(u"TThing", cls);
  s.RegisteredClasses()->AddData(u"TNative", cls);
  // Remove must drop the class from the table and from the list of registered classes, or the
  // second would keep a pointer to the object deleted below.
  s.Remove(cls);
  EXPECT_EQ(s.FindLocal(u"TThing"), nullptr);
  EXPECT_EQ(s.RegisteredClasses()->GetCount(), 0);
  delete cls;  // Remove does not free
}

TEST(TfsScriptTest, AliasClassesFallThroughToTheParentUnlessTheLocalOneHasMembers) {
  TfsScript registration(nullptr);
  TfsScript program(nullptr);
  program.SetParent(&registration);
  auto* parentAlias = new TfsClassVariable(nullptr, u"");
  parentAlias->AddProperty(u"Caption", u"String", TfsGetValueEvent());
  registration.Add(u"TParentAlias", parentAlias);
  registration.RegisteredClasses()->AddData(u"TButton", parentAlias);
  auto* empty = new TfsClassVariable(nullptr, u"");
  program.Add(u"TEmpty", empty);
  program.RegisteredClasses()->AddData(u"TButton", empty);
  program.RegisteredClasses()->AddData(u"TLabel", empty);

  EXPECT_EQ(program.FindAliasClassLocal(u"TButton"), empty);
  // The local class has no members yet, so the parent's class for the same native name wins over
  // it.
  EXPECT_EQ(program.FindAliasClass(u"TButton"), parentAlias);
  EXPECT_EQ(program.FindAliasClass(u"TLabel"), nullptr);  // the parent has none, the empty local is not taken
  EXPECT_EQ(registration.FindAliasClass(u"TLabel"), nullptr);
  TfsScript alone(nullptr);
  auto* lonely = new TfsClassVariable(nullptr, u"");
  alone.Add(u"TLonely", lonely);
  alone.RegisteredClasses()->AddData(u"TLabel", lonely);
  EXPECT_EQ(alone.FindAliasClass(u"TLabel"), lonely);  // no parent: the local answer, empty or not
  // One member is enough to turn the answer round: the same lookup that gave the parent's class
  // now stops at the local one.
  empty->AddProperty(u"Text", u"String", TfsGetValueEvent());
  EXPECT_EQ(program.FindAliasClass(u"TButton"), empty);

  int a = 0, b = 0;
  // Only the addresses matter here. Two distinct pointers are stored and compared, so no real
  // event class has to be built, and none may be dereferenced.
  registration.EventClasses()->AddData(u"TNotifyEvent", reinterpret_cast<TfsEventClass*>(&a));
  EXPECT_EQ(program.FindEventClass(u"TNotifyEvent"), reinterpret_cast<TfsEventClass*>(&a));
  program.EventClasses()->AddData(u"TNotifyEvent", reinterpret_cast<TfsEventClass*>(&b));
  EXPECT_EQ(program.FindEventClass(u"TNotifyEvent"), reinterpret_cast<TfsEventClass*>(&b));
  EXPECT_EQ(program.FindEventClass(u"TKeyEvent"), nullptr);
}

// The scripting context outlives a single test, so the fixture notes its nesting limit and frame
// top before each run. The limit is put back afterwards because a test lowers it; the top is the
// value that Execute must return to.
class TfsScriptRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    limit = ScriptingContext().fScriptingStackCount;
    top = ScriptingContext().fFrameStackTop;
  }
  void TearDown() override { ScriptingContext().fScriptingStackCount = limit; }

  fakes::InstallFakeAppServices services;
  std::int32_t limit = 0;
  std::int32_t top = 0;
};

TEST_F(TfsScriptRunTest, ExecutePushesItsFrameAndClearsItsFlagsOnEveryWayOut) {
  TfsScript s(nullptr);
  s.SetScriptID(u"Invoices");
  AddBody(&s, [&] {
    EXPECT_TRUE(s.IsRunning());
    EXPECT_TRUE(s.MainProg());
    const auto& context = ScriptingContext();
    // The top is the index of the current frame, not a count, so one push moves it by one. The
    // assertion stops the body before a wrong index is used on the next line.
    ASSERT_EQ(context.fFrameStackTop, top + 1);
    const auto& frame = context.fFrameStack[static_cast<std::size_t>(context.fFrameStackTop)];
    EXPECT_EQ(frame.Source, u"Invoices");
    EXPECT_EQ(frame.Pos, u"");
    EXPECT_EQ(frame.Func, u"TfsScript.Execute");
    // Set from inside the run to show that Execute clears the flag itself when it ends normally.
    s.SetExitCalled(true);
  });
  s.Execute();
  EXPECT_FALSE(s.IsRunning());
  EXPECT_FALSE(s.ExitCalled());
  EXPECT_TRUE(s.MainProg());
  EXPECT_EQ(ScriptingContext().fFrameStackTop, top);
  ASSERT_EQ(services.arcScripting.events.size(), 1u);
  EXPECT_EQ(services.arcScripting.events[0].text, u"clear script execute");

  // Without this the first body would run again ahead of the throwing one and set the exit flag,
  // and the second would not be reached.
  s.Statement()->Clear();
  // The second way out is an exception. The terminated flag, the running flag and the pushed frame
  // must all be undone although the body never returns.
  AddBody(&s, [&] {
    s.SetTerminated(true);
    throw EConvertError(u"boom");
  });
  EXPECT_THROW(s.Execute(), EConvertError);
  EXPECT_FALSE(s.IsRunning());
  EXPECT_FALSE(s.Terminated());
  EXPECT_EQ(ScriptingContext().fFrameStackTop, top);
}

TEST_F(TfsScriptRunTest, NestingLimitAllowsLimitPlusOneFrames) {
  // The count below assumes an empty stack, whose top is -1. Frames left by someone else would use
  // up part of the limit.
  ASSERT_EQ(top, -1);
  const std::int32_t n = 3;
  ScriptingContext().fScriptingStackCount = n;
  TfsScript s(nullptr);
  auto* p = new TfsProcVariable(u"Deeper", fvtInt, u"Integer", &s, false);
  s.Add(u"Deeper", p);
  int bodies = 0;
  // The procedure calls itself without end, so only the nesting limit stops it. Counting before
  // the call makes bodies equal to the number of frames that were accepted.
  AddBody(p->Prog(), [&] {
    ++bodies;
    p->GetValue();
  });
  AddBody(&s, [&] {
    ++bodies;
    p->GetValue();
  });
  try {
    s.Execute();
    FAIL() << "no overflow";
  } catch (const EScriptingStackOverflow& e) {
    EXPECT_EQ(e.Message(), u"Scripting callstack overflow(max 3)");
  }
  // With a limit of 3 the script's own frame and three of the procedure fit, at indexes 0 to 3, so
  // four bodies run. The next push raises the overflow.
  EXPECT_EQ(bodies, n + 1);
  EXPECT_EQ(ScriptingContext().fFrameStackTop, -1);
  EXPECT_FALSE(s.IsRunning());
  // The overflow unwinds through every nested call, and each has to reset its state on the way, or
  // the procedure would still count as executing.
  EXPECT_FALSE(p->Executing());
}

TEST_F(TfsScriptRunTest, TerminateStopsTheProgramAndItsProceduresBeforeTheirNextStatement) {
  TfsScript s(nullptr);
  auto* p = new TfsProcVariable(u"P", fvtInt, u"Integer", &s, false);
  s.Add(u"P", p);
  // Inner is declared in the program of P, two levels below the script, so Terminate has to
  // descend through nested procedures and not just the direct ones.
  auto* inner = new TfsProcVariable(u"Inner", fvtInt, u"Integer", p->Prog(), false);
  p->Prog()->Add(u"Inner", inner);
  std::vector<int> ran;
  AddBody(&s, [&] {
    ran.push_back(1);
    s.Terminate();
    EXPECT_TRUE(p->Prog()->Terminated());
    EXPECT_TRUE(p->Prog()->ExitCalled());
    EXPECT_TRUE(inner->Prog()->Terminated());
  });
  // Terminate does not break off the statement that calls it. The flags are looked at before the
  // next statement, so this one must not run.
  AddBody(&s, [&] { ran.push_back(2); });
  s.Execute();
  EXPECT_EQ(ran, std::vector<int>{1});
  EXPECT_FALSE(s.Terminated());
}

TEST(TfsStatementTest, ListStopsOnLoopAndExitFlagsAndClearsTheErrorFlag) {
  TfsScript s(nullptr);
  // The three setters share a signature, so a pointer to member lets one loop body check break,
  // continue and exit alike.
  for (auto flag : {&TfsScript::SetBreakCalled, &TfsScript::SetContinueCalled, &TfsScript::SetExitCalled}) {
    TfsStatement list(&s, u"", u"");
    std::vector<int> ran;
    list.Add(new TTestStatement(&s, [&] {
      ran.push_back(1);
      (s.*flag)(true);
    }));
    list.Add(new TTestStatement(&s, [&] { ran.push_back(2); }));
    // Raised beforehand so that the check after Execute proves the list clears it. The flag is set
    // through a free function and belongs to no script.
    fsSetErrorReported(true);
    list.Execute();
    EXPECT_EQ(ran, std::vector<int>{1});
    EXPECT_FALSE(fsErrorReported());
    (s.*flag)(false);
  }
}

TEST_F(TfsScriptRunTest, CallFunctionPassesParamsAndAnswersNullForNoProcedure) {
  TfsScript registration(nullptr);
  TfsScript s(nullptr);
  s.SetParent(&registration);
  s.SetScriptID(u"Orders");
  AddVar(s, u"NotAProc", Variant(1));
  // The procedure lives in the registration script, so calls through the other script find it only
  // when they ask for the parents to be searched.
  auto* add = new TfsProcVariable(u"Add", fvtInt, u"Integer", &registration, true);
  auto* a = new TfsParamItem(u"a", fvtInt, u"Integer", false, false);
  // The last argument makes b a by-reference parameter. That is what lets CallFunction1 copy its
  // final value back to the caller's array.
  auto* b = new TfsParamItem(u"b", fvtInt, u"Integer", false, true);
  add->Add(a);
  add->Add(b);
  // Each parameter is entered twice: in the procedure, which fills it from the arguments by
  // position, and in its program, where code in the body finds it by name.
  add->Prog()->Add(u"a", a);
  add->Prog()->Add(u"b", b);
  AddBody(add->Prog(), [&] {
    add->RefItem()->SetValue(Variant(VarToInteger(a->GetValue()) + VarToInteger(b->GetValue())));
    // Written after the sum is stored, so it cannot alter the result. It shows up only where the
    // by-reference value is copied back.
    b->SetValue(Variant(100));
  });
  registration.Add(u"Add", add);

  EXPECT_TRUE(VarIsNull(s.CallFunction(u"Nothing", Null())));
  EXPECT_TRUE(VarIsNull(s.CallFunction(u"NotAProc", Null())));
  EXPECT_TRUE(VarIsNull(s.CallFunction(u"Add", VarArrayOf({Variant(1), Variant(2)}), false)));  // not local
  EXPECT_TRUE(VarIsNull(s.CallFunction2(nullptr, Null())));

  fsSetErrorReported(true);
  EXPECT_TRUE(s.CallFunction(u"add", VarArrayOf({Variant(1), Variant(2)}), true) == Variant(3));
  EXPECT_FALSE(fsErrorReported());
  // The unit recorded is that of the calling script, although the procedure was registered in the
  // parent.
  EXPECT_EQ(add->SourceUnit(), u"Orders");
  // A value that is not an array passes nothing: the parameters keep what they hold.
  a->SetValue(Variant(10));
  b->SetValue(Variant(5));
  // The single value 7 is ignored, so the result comes from the 10 and 5 set directly: 15.
  EXPECT_TRUE(s.CallFunction(u"Add", Variant(7), true) == Variant(15));

  // The sum 4 + 5 gives 9. Afterwards slot 0 still holds 4, since a is passed by value, and slot 1
  // holds the 100 written by the body.
  Variant params = VarArrayOf({Variant(4), Variant(5)});
  EXPECT_TRUE(s.CallFunction1(u"Add", params, true) == Variant(9));
  EXPECT_TRUE(VarArrayGet(params, {0}) == Variant(4));
  EXPECT_TRUE(VarArrayGet(params, {1}) == Variant(100));  // copied back
  // CallFunction2 takes the procedure itself, so no lookup takes place and it does not matter
  // which script holds it.
  EXPECT_TRUE(s.CallFunction2(add, VarArrayOf({Variant(2), Variant(2)})) == Variant(4));
}

TEST_F(TfsScriptRunTest, ReentrantCallFunctionKeepsTheOuterLocals) {
  TfsScript s(nullptr);
  auto* p = new TfsProcVariable(u"Walk", fvtInt, u"Integer", &s, false);
  auto* level = new TfsParamItem(u"Level", fvtInt, u"Integer", false, false);
  p->Add(level);
  p->Prog()->Add(u"Level", level);
  auto* local = new TfsVariable(u"Local", fvtInt, u"Integer");
  p->Prog()->Add(u"Local", local);
  s.Add(u"Walk", p);
  std::vector<int> seenAfterInner;
  // All activations share the same variable objects, so an inner call overwrites the level and the
  // local of the outer one. CallFunction has to save them before the call and restore them after
  // it.
  AddBody(p->Prog(), [&] {
    const int depth = VarToInteger(level->GetValue());
    local->SetValue(Variant(depth * 10));
    if (depth < 2) {
      s.CallFunction(u"Walk", VarArrayOf({Variant(depth + 1)}));
      seenAfterInner.push_back(VarToInteger(level->GetValue()));
      seenAfterInner.push_back(VarToInteger(local->GetValue()));
    }
  });
  s.CallFunction(u"Walk", VarArrayOf({Variant(0)}));
  // Level 2 sets the local to 20 and returns without recording. Level 1 then reads back 1 and 10,
  // and level 0 reads 0 and 0. Without the restore the values of deeper levels would show here.
  EXPECT_EQ(seenAfterInner, (std::vector<int>{1, 10, 0, 0}));
}

TEST(TfsScriptVariablesTest, ReadAndWriteByName) {
  TfsScript registration(nullptr);
  TfsScript s(nullptr);
  s.SetParent(&registration);
  TfsVariable* shared = AddVar(registration, u"Shared", Variant(1));
  EXPECT_TRUE(VarIsNull(s.GetVariables(u"Nobody")));
  EXPECT_TRUE(s.GetVariables(u"shared") == Variant(1));
  // The name is found in the parent, so the write goes there and no local variable is made that
  // would hide it.
  s.SetVariables(u"Shared", Variant(2));
  EXPECT_TRUE(shared->GetValue() == Variant(2));
  // An unknown name creates a variable of type Variant in the script that was asked, leaving the
  // parent untouched.
  s.SetVariables(u"Fresh", Variant(5));
  TfsCustomVariable* fresh = s.FindLocal(u"Fresh");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->ClassName(), u"TfsVariable");
  EXPECT_EQ(fresh->TypeName(), u"Variant");
  EXPECT_TRUE(fresh->GetValue() == Variant(5));
  EXPECT_EQ(registration.FindLocal(u"Fresh"), nullptr);
}

TEST(TfsScriptLinesTest, ExecutableLinesPerUnit) {
  TfsScript s(nullptr);
  EXPECT_FALSE(s.IsExecutableLine(1));
  s.AddCodeLine(u"", u"12:5");
  s.AddCodeLine(u"", u"12:9");
  s.AddCodeLine(u"", u"3:1");
  s.AddCodeLine(u"Tools", u"7:2");
  EXPECT_TRUE(s.IsExecutableLine(12));
  EXPECT_TRUE(s.IsExecutableLine(3, u""));
  EXPECT_FALSE(s.IsExecutableLine(5));
  // Lines are kept per unit: 12 belongs to the unit with the empty name, which is also the one
  // used when no unit is given. An unknown unit has no lines and answers false.
  EXPECT_FALSE(s.IsExecutableLine(12, u"Tools"));
  EXPECT_TRUE(s.IsExecutableLine(7, u"Tools"));
  EXPECT_FALSE(s.IsExecutableLine(7, u"Never"));
  s.Clear();
  EXPECT_FALSE(s.IsExecutableLine(12));
}

TEST(TfsScriptCallStackTest, LinesBelongToTheFirstScriptWithAHandler) {
  TfsScript top(nullptr);
  TfsScript middle(nullptr);
  TfsScript bottom(nullptr);
  middle.SetParent(&top);
  bottom.SetParent(&middle);
  // No handler anywhere: nothing is kept.
  bottom.PushCallStack(u"Lost", u"1:1");
  EXPECT_EQ(bottom.GetCallStackText(), u"");

  TRecorder recorder;
  middle.SetOnCallStackChange(recorder.OnCallStack());
  // The nearest script with a handler, here the middle one, keeps the lines for those below it.
  // Reading the text from the bottom script climbs the same way.
  bottom.PushCallStack(u"Calc Lib", u"4:2");
  top.PushCallStack(u"Ignored", u"1:1");  // above the handler
  // Changes the position on the last line in place, from 4:2 to 5:7, and sends a notice of its
  // own.
  bottom.UpdateCallStackPosition(u"5:7");
  bottom.PushCallStack(u"Inner", u"9:1");
  EXPECT_EQ(middle.GetCallStackText(), u"Calc Lib\t5:7\r\nInner\t9:1\r\n");
  EXPECT_EQ(bottom.GetCallStackText(), middle.GetCallStackText());
  EXPECT_EQ(top.GetCallStackText(), u"");
  bottom.PopCallStack();
  // The four notices are push, update, push and pop. The push on the top script is not among them,
  // because the search for a handler goes up and finds none there.
  ASSERT_EQ(recorder.callStacks.size(), 4u);
  // The sender is the script on which the call was made, not the one that holds the handler and
  // the lines.
  EXPECT_EQ(recorder.callStacks[0].sender, &bottom);
  EXPECT_EQ(recorder.callStacks[0].a, u"Calc Lib\t4:2\r\n");
  EXPECT_EQ(recorder.callStacks[1].a, u"Calc Lib\t5:7\r\n");
  EXPECT_EQ(recorder.callStacks[3].a, u"Calc Lib\t5:7\r\n");

  // Only a line with a tab takes a new position.
  middle.PopCallStack();
  recorder.callStacks.clear();
  // An empty name and position still leave a line with a lone tab, which is enough for the update
  // to fill in 2:2.
  middle.PushCallStack(u"", u"");
  middle.UpdateCallStackPosition(u"2:2");
  EXPECT_EQ(middle.GetCallStackText(), u"\t2:2\r\n");
  EXPECT_EQ(recorder.callStacks.size(), 2u);
}

TEST(TfsScriptCallStackTest, AnEmptyStackTakesNoPositionAndPopsNothing) {
  TfsScript s(nullptr);
  TRecorder recorder;
  s.SetOnCallStackChange(recorder.OnCallStack());
  s.UpdateCallStackPosition(u"1:1");  // empty stack
  EXPECT_TRUE(recorder.callStacks.empty());
  s.PushCallStack(u"A", u"1:1");
  s.PopCallStack();
  s.PopCallStack();  // empty: only the notice
  // Push, pop and the pop on the empty stack each notify. The update on the empty stack did not,
  // so there are three.
  EXPECT_EQ(recorder.callStacks.size(), 3u);
}

TEST(TfsScriptNotificationTest, RunLineErrorAndPendingException) {
  TfsScript parent(nullptr);
  TfsScript child(nullptr);
  child.SetParent(&parent);
  TRecorder recorder;
  child.DoRunLine(u"U", u"1:1");  // nobody listens
  parent.SetOnRunLine(recorder.OnRunLine());
  parent.SetOnError(recorder.OnError());
  child.DoRunLine(u"U", u"2:3");
  child.DoError(u"", u"4:1", u"Division by zero");
  ASSERT_EQ(recorder.runLines.size(), 1u);
  // The handler is found on the parent, but the event still names the child as its sender.
  EXPECT_EQ(recorder.runLines[0].sender, &child);
  EXPECT_EQ(recorder.runLines[0].b, u"2:3");
  ASSERT_EQ(recorder.errors.size(), 1u);
  EXPECT_EQ(recorder.errors[0].c, u"Division by zero");

  child.RaisePendingException();  // nothing pending
  child.SetCreateExceptionBeforeNextStatementExecute(u"Stopped by the debugger");
  // The pending message is stored per program, so asking the parent must neither throw nor use up
  // the child's message.
  parent.RaisePendingException();  // another program's flag
  try {
    child.RaisePendingException();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.ClassName(), u"Exception");
    EXPECT_EQ(e.Message(), u"Stopped by the debugger");
  }
  child.RaisePendingException();  // raised once
}

// Counts its own destruction, which shows whether an item was freed or merely taken out of the
// table. The counter must outlive the script, so the tests declare it before the script.
struct TFreeCounter : TfsVariable {
  TFreeCounter(StringView AName, int* AFreed) : TfsVariable(AName, fvtInt, u"Integer"), freed(AFreed) {}
  ~TFreeCounter() override { ++*freed; }
  int* freed;
};

TEST(TfsScriptCleanUpTest, ClearKeepsRegistrationItemsAndClearRTTIRemovesThem) {
  int freed = 0;
  TfsScript s(nullptr);
  // Items added under this tag count as registration and survive Clear. Setting the tag to null
  // further down makes the later items part of the program.
  s.SetAddedBy(fsRegistrationTag());
  s.Add(u"Registered", new TFreeCounter(u"Registered", &freed));
  s.Add(u"Module", new TfsRTTIModule(&s));
  auto* registeredClass = new TfsClassVariable(nullptr, u"");
  s.Add(u"TReg", registeredClass);
  s.RegisteredClasses()->AddData(u"TRegNative", registeredClass);
  s.SetAddedBy(nullptr);
  s.Add(u"Compiled", new TFreeCounter(u"Compiled", &freed));
  auto* programClass = new TfsClassVariable(nullptr, u"");
  s.Add(u"TProg", programClass);
  s.RegisteredClasses()->AddData(u"TProgNative", programClass);
  s.Statement()->Add(new TTestStatement(&s, [] {}));
  s.AddCodeLine(u"", u"1:1");
  s.SetErrorMsg(u"msg");
  s.SetErrorPos(u"1:2");
  s.SetErrorUnit(u"U");

  s.Clear();
  // Only Compiled is freed. Registered, the module and TReg stay, which gives the Count of 3.
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(s.FindLocal(u"Compiled"), nullptr);
  EXPECT_NE(s.FindLocal(u"Registered"), nullptr);
  EXPECT_EQ(s.Count(), 3);
  EXPECT_EQ(s.FindAliasClassLocal(u"TProgNative"), nullptr);
  EXPECT_EQ(s.FindAliasClassLocal(u"TRegNative"), registeredClass);
  EXPECT_EQ(s.Statement()->Count(), 0);
  EXPECT_FALSE(s.IsExecutableLine(1));
  EXPECT_EQ(s.ErrorMsg(), u"");
  EXPECT_EQ(s.ErrorPos(), u"");
  EXPECT_EQ(s.ErrorUnit(), u"");

  s.Add(u"Compiled", new TFreeCounter(u"Compiled", &freed));
  // The reverse of Clear: the three registration items go, the second Compiled stays. The counter
  // rises to 2 because Registered is freed now.
  s.ClearRTTI();
  EXPECT_EQ(freed, 2);
  EXPECT_EQ(s.Count(), 1);
  EXPECT_NE(s.FindLocal(u"Compiled"), nullptr);
  EXPECT_EQ(s.RegisteredClasses()->GetCount(), 0);
}

TEST(TfsScriptCleanUpTest, RemoveItemsByOwner) {
  int freed = 0;
  TObject first, second;
  TfsScript s(nullptr);
  s.SetAddedBy(&first);
  s.Add(u"A", new TFreeCounter(u"A", &freed));
  s.Add(u"B", new TFreeCounter(u"B", &freed));
  s.SetAddedBy(&second);
  s.Add(u"C", new TFreeCounter(u"C", &freed));
  s.Statement()->Add(new TTestStatement(&s, [] {}));
  // Frees A and B, which carry the first tag, but leaves the statements alone. ClearItems below
  // frees by tag too and also empties the statement list.
  s.RemoveItems(&first);
  EXPECT_EQ(freed, 2);
  EXPECT_EQ(s.Count(), 1);
  EXPECT_EQ(s.Statement()->Count(), 1);
  s.ClearItems(&second);
  EXPECT_EQ(freed, 3);
  EXPECT_EQ(s.Statement()->Count(), 0);
}

class TFakeScriptingACe : public TKRLInterfacedObject, public IKxKestrelScriptingACe {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxKestrelScriptingACe)
 public:
  String ClassName() const override { return u"TFakeScriptingACe"; }
  void Lock() override {}
  void Unlock() override {}
  // The three options do not all answer the same, so the test can tell one getter from another.
  bool GetHideDeprecated() override { return true; }
  bool GetHideMalfunction() override { return false; }
  bool GetHideExperimental() override { return true; }
};

TEST(TfsScriptContextTest, ContextAndScriptingOptionsComeFromTheNearestScriptThatHasThem) {
  Ref<fakes::TFakeApplicationContext> context(new fakes::TFakeApplicationContext);
  Ref<TFakeScriptingACe> options(new TFakeScriptingACe);
  TfsScript registration(nullptr);
  TfsScript program(nullptr);
  program.SetParent(&registration);
  // With no context anywhere on the chain the answer is an empty reference, not an error. A
  // context that lacks the extension throws instead, as checked further down.
  EXPECT_FALSE(program.GetAppContext());
  EXPECT_FALSE(program.GetScriptingACe());

  registration.ConnectToAppContext(Ref<IKxApplicationContext>(static_cast<IKxApplicationContext*>(context.get())));
  EXPECT_EQ(program.GetAppContext().get(), static_cast<IKxApplicationContext*>(context.get()));
  EXPECT_THROW(program.GetScriptingACe(), Exception);  // the context lacks the extension

  context->RegisterExtension(IKxKestrelScriptingACe::IID,
                             Ref<IInterface>(static_cast<IKxKestrelScriptingACe*>(options.get())));
  Ref<IKxKestrelScriptingACe> found = program.GetScriptingACe();
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->GetHideDeprecated());
  EXPECT_FALSE(found->GetHideMalfunction());
  // Cached: a disconnected context no longer matters.
  registration.ConnectToAppContext(nullptr);
  EXPECT_EQ(program.GetScriptingACe().get(), found.get());
  EXPECT_EQ(IKxKestrelScriptingACe::IID.ToString(), u"{661979DB-C38D-4348-A617-59DD28D3327B}");
}

class TTrackedObject : public TObject {
 public:
  String ClassName() const override { return u"TTrackedObject"; }
};

TEST(TfsScriptARCTest, ClearLocalARCVariablesReleasesObjectsAndResetsArrays) {
  InitializeKxCore();
  {
    fakes::InstallFakeAppServices services;
    TfsScript s(nullptr);
    auto* var = new TfsVariable(u"Obj", fvtVariant, u"TTrackedObject");
    // The variant takes a counted reference to the new object. It is the only one, which is why
    // the report below shows "rc 1".
    var->SetValue(VarARCFromObject(new TTrackedObject));
    s.Add(u"Obj", var);
    auto* param = new TfsParamItem(u"ByValue", fvtVariant, u"TTrackedObject", false, false);
    param->SetValue(VarARCFromObject(new TTrackedObject));
    s.Add(u"ByValue", param);
    auto* varParam = new TfsParamItem(u"ByRef", fvtArray, u"TList", false, true);
    varParam->SetValue(Variant(1));
    s.Add(u"ByRef", varParam);
    auto* arr = new TfsParamItem(u"Arr", fvtArray, u"TList", false, false);
    arr->SetValue(Variant(2));
    s.Add(u"Arr", arr);
    // Discards what the setup reported, so that the texts collected below come from
    // ClearLocalARCVariables alone.
    services.arcScripting.events.clear();
    s.ClearLocalARCVariables();
    EXPECT_TRUE(VarIsEmpty(var->GetValue()));
    EXPECT_TRUE(VarIsEmpty(param->GetValue()));
    // A by-reference parameter is passed over: it keeps its value and gives no line in the report,
    // unlike the by-value array.
    EXPECT_TRUE(varParam->GetValue() == Variant(1));
    EXPECT_TRUE(VarIsEmpty(arr->GetValue()));  // its initial value
    std::vector<String> texts;
    for (const auto& e : services.arcScripting.events) {
      if (e.text.starts_with(u"  ")) texts.push_back(e.text);
    }
    // The comparison includes the order: the array first, then the parameter, then the variable.
    EXPECT_EQ(texts, (std::vector<String>{u"  par(array) Arr: TList", u"  par ByValue: TTrackedObject, rc 1",
                                          u"  var Obj: TTrackedObject, rc 1"}));
  }
  FinalizeKxCore();
}

// ---- compiling and the expression operations ----

// Stands in for the IL parser: records the texts and builds the function the text names.
struct TFakeCompiler {
  std::vector<String> texts;
  std::vector<String> languages;
  // These fields hold what was visible during the compile. Evaluate and Modify put the handlers
  // back before they return, so a test could not see the detached state afterwards.
  TfsRunLineEvent runLineSeen;
  TfsErrorEvent errorSeen;
  TfsScript* parentSeen = nullptr;
  TfsGetVariableValueEvent hookSeen;

  bool Compile(TfsScript& AScript, const String& AGrammar, const String& AText, TStream* /*AILCode*/) {
    texts.push_back(AText);
    languages.push_back(AGrammar);
    // One compiler serves several calls in a test, so the handlers seen by the previous call must
    // not linger.
    runLineSeen = nullptr;
    errorSeen = nullptr;
    // Climbs from the compiled script to the root and keeps the first handler of each kind, so a
    // handler left on any ancestor is noticed.
    for (TfsScript* s = &AScript; s != nullptr; s = s->Parent()) {
      if (!runLineSeen) runLineSeen = s->OnRunLine();
      if (!errorSeen) errorSeen = s->OnError();
    }
    parentSeen = AScript.Parent();
    hookSeen = AScript.OnGetVarValue();
    // Markers in the text choose the outcome. BAD fails the compile with a fixed message and
    // position, and RAISE makes the built function throw when it runs.
    if (AText.find(u"BAD") != String::npos) {
      AScript.SetErrorMsg(u"Expression expected");
      AScript.SetErrorPos(u"1:40");
      return false;
    }
    const bool evaluate = AText.find(u"fsEvaluateFUNC") != String::npos;
    const bool modify = AText.find(u"__modify__") != String::npos;
    // A text that names neither function still compiles but adds nothing, so the caller finds no
    // function to run.
    if (!evaluate && !modify) return true;
    auto* f = new TfsProcVariable(evaluate ? u"fsEvaluateFUNC" : u"__modify__", fvtVariant, u"Variant", &AScript, true);
    AScript.Add(f->Name(), f);
    const bool raises = AText.find(u"RAISE") != String::npos;
    TfsScript* prog = f->Prog();
    // The body runs after Compile has returned, so it captures copies. A reference to a local of
    // this method would dangle by then.
    AddBody(prog, [prog, f, raises, modify] {
      if (raises) throw EConvertError(u"run-time error");
      // The text is not parsed: 7 is assigned whatever it says, so tests of Modify have to use 7.
      // The write climbs the parents until it finds Total.
      if (modify) prog->SetVariables(u"Total", Variant(7));
      // The result is the value of Total as seen from the function's own program, not the value of
      // the expression. "a + 1" therefore also gives 3.
      f->RefItem()->SetValue(prog->GetVariables(u"Total"));
    });
    return true;
  }
};

class TfsScriptCompileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeScriptTools();
    TfsScriptCompiler hooks;
    // The hook captures the fixture, so TearDown has to uninstall it before the fixture is
    // destroyed.
    hooks.Compile = [this](TfsScript& s, const String& g, const String& t, TStream* il) {
      return compiler.Compile(s, g, t, il);
    };
    SetScriptCompiler(hooks);
    program.SetParent(&registration);
    program.SetOnRunLine(recorder.OnRunLine());
    program.SetOnError(recorder.OnError());
    // Total sits in the parent, so an evaluated function reaches it only through the chain of
    // scripts.
    AddVar(registration, u"Total", Variant(3));
  }
  void TearDown() override {
    SetScriptCompiler({});
    FinalizeScriptTools();
  }

  TFakeCompiler compiler;
  TRecorder recorder;
  // Members are destroyed in reverse order, so the program goes before the parent it points to.
  // The recorder, declared earlier, outlives both scripts.
  TfsScript registration{nullptr};
  TfsScript program{nullptr};
};

TEST_F(TfsScriptCompileTest, LanguageNotFoundLeavesEverythingAsItWas) {
  program.SetSyntaxType(u"Klingon");
  TMemoryStream stream;
  // All six entry points must fail with the same message before the compiler is called, and must
  // leave the event handlers as they were.
  for (auto op : std::vector<std::function<void()>>{[&] { program.Compile(); },
                                                    [&] { program.GetILCode(stream); },
                                                    [&] { program.SetILCode(stream); },
                                                    [&] { program.Run(); },
                                                    [&] { program.Evaluate(u"Total"); },
                                                    [&] { program.Modify(u"Total", u"7"); }}) {
    try {
      op();
      FAIL() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), u"Language 'Klingon' not found");
    }
    EXPECT_TRUE(program.OnRunLine() == recorder.OnRunLine());
    EXPECT_TRUE(program.OnError() == recorder.OnError());
  }
  EXPECT_TRUE(compiler.texts.empty());
  EXPECT_FALSE(program.IsRunning());
}

TEST_F(TfsScriptCompileTest, CompileAndRunWithARegisteredLanguage) {
  RegisterLanguage(u"PascalScript", u"<pascal/>");
  program.Lines().Add(u"begin");
  program.Lines().Add(u"end.");
  bool executed = false;
  // The fake compiler adds no statements for this text, so Run executes the body placed here
  // beforehand.
  AddBody(&program, [&] { executed = true; });
  program.SetErrorPos(u"old");
  EXPECT_TRUE(program.Run());
  EXPECT_TRUE(executed);
  // Each line ends in a line break, the last one included.
  EXPECT_EQ(compiler.texts.back(), u"begin\r\nend.\r\n");
  EXPECT_EQ(compiler.languages.back(), u"<pascal/>");
  EXPECT_EQ(program.ErrorPos(), u"");

  executed = false;
  // The compile now fails, so Run answers false and does not execute the body that is still in the
  // statement list.
  program.Lines().Add(u"BAD");
  EXPECT_FALSE(program.Run());
  EXPECT_FALSE(executed);
  EXPECT_EQ(program.ErrorMsg(), u"Expression expected");
  EXPECT_EQ(program.ErrorPos(), u"1:40");

  // No compiler installed: a clear error instead of an empty program.
  SetScriptCompiler({});
  EXPECT_THROW(program.Compile(), ENotSupportedException);
}

TEST_F(TfsScriptCompileTest, EvaluateTemplatesByLanguage) {
  // Each entry pairs a language with the exact text Evaluate must build around "a + 1". The second
  // entry shows that the language name is matched without regard to case, and the last has no
  // wrapping of its own and yields an empty text.
  const struct {
    const char16_t* language;
    const char16_t* text;
  } cases[] = {
      {u"PascalScript", u"function fsEvaluateFUNC: Variant; begin Result := a + 1 end; begin end.\r\n"},
      {u"pascalscript", u"function fsEvaluateFUNC: Variant; begin Result := a + 1 end; begin end.\r\n"},
      {u"C++Script", u"Variant fsEvaluateFUNC() { return a + 1; } {}\r\n"},
      {u"BasicScript", u"function fsEvaluateFUNC\r\nreturn a + 1\r\nend function\r\n"},
      {u"JScript", u"function fsEvaluateFUNC() { return (a + 1); }\r\n"},
      {u"Prolog", u""},
  };
  for (const auto& c : cases) {
    RegisterLanguage(c.language, u"<g/>");
    program.SetSyntaxType(c.language);
    const Variant value = program.Evaluate(u"a + 1");
    EXPECT_EQ(compiler.texts.back(), c.text) << StringToUtf8(c.language);
    if (c.text[0] != 0) {
      EXPECT_TRUE(value == Variant(3)) << StringToUtf8(c.language);
      EXPECT_FALSE(program.EvaluteRiseError());
    } else {
      // The language compiles but holds no function of the expression: Null, reported as failed.
      EXPECT_TRUE(VarIsNull(value));
      EXPECT_TRUE(program.EvaluteRiseError());
    }
  }
}

TEST_F(TfsScriptCompileTest, EvaluateDetachesRunLineUsesTheRunningRoutineAndReportsCompileErrors) {
  RegisterLanguage(u"PascalScript", u"<g/>");
  // The hook's result plays no part. It only has to be recognisable, so that the test can see it
  // was passed on to the script being compiled.
  program.SetOnGetVarValue(TfsGetVariableValueEvent(
      [](void*, const String&, TfsVarType, const Variant&) -> Variant { return Null(); }, &program));
  EXPECT_TRUE(program.Evaluate(u"Total") == Variant(3));
  EXPECT_FALSE(compiler.runLineSeen);  // detached on the chain while compiling
  EXPECT_TRUE(compiler.errorSeen);     // Evaluate leaves OnError in place
  EXPECT_EQ(compiler.parentSeen, &program);
  EXPECT_TRUE(compiler.hookSeen == program.OnGetVarValue());
  EXPECT_TRUE(program.OnRunLine() == recorder.OnRunLine());

  const Variant error = program.Evaluate(u"1 + BAD");
  // A compile error comes back as an ordinary value holding the message. Only EvaluteRiseError
  // tells it from a real result, and the next good call resets that flag.
  EXPECT_TRUE(error == Variant(u"Expression expected"));
  EXPECT_TRUE(program.EvaluteRiseError());
  program.Evaluate(u"Total");
  EXPECT_FALSE(program.EvaluteRiseError());

  // A run-time error passes out; the handler is back all the same.
  EXPECT_THROW(program.Evaluate(u"RAISE"), EConvertError);
  EXPECT_TRUE(program.OnRunLine() == recorder.OnRunLine());

  // While a routine runs, the expression sees the routine's locals.
  TfsScript routineLocals(nullptr);
  routineLocals.SetParent(&program);
  AddVar(routineLocals, u"Total", Variant(40));
  // Marks these locals as the routine now running. The expression is compiled below them, so Total
  // is 40 here and not the 3 of the registration script.
  program.SetProgRunning(&routineLocals);
  EXPECT_TRUE(program.Evaluate(u"Total") == Variant(40));
  EXPECT_EQ(compiler.parentSeen, &routineLocals);
  // The locals are destroyed at the end of this test, before the program in the fixture, which
  // must not be left pointing to them.
  program.SetProgRunning(nullptr);
}

TEST_F(TfsScriptCompileTest, ModifyAssignsThroughPascalAndDetachesBothHandlers) {
  RegisterLanguage(u"PascalScript", u"<g/>");
  EXPECT_TRUE(program.Modify(u"Total", u"7") == Variant(7));
  EXPECT_EQ(compiler.texts.back(),
            u"function __modify__: Variant; begin Total := 7; Result := Total; end; begin end.\r\n");
  EXPECT_FALSE(compiler.runLineSeen);
  EXPECT_FALSE(compiler.errorSeen);
  // The assignment reached the variable in the registration script, so the change lasts after the
  // temporary function is done.
  EXPECT_TRUE(registration.FindLocal(u"Total")->GetValue() == Variant(7));
  EXPECT_TRUE(program.OnRunLine() == recorder.OnRunLine());
  EXPECT_TRUE(program.OnError() == recorder.OnError());

  EXPECT_TRUE(program.Modify(u"BAD", u"1") == Variant(u"Expression expected"));
  // Unlike Evaluate, Modify does not raise this flag on a compile error. The returned message is
  // the only sign.
  EXPECT_FALSE(program.EvaluteRiseError());
  EXPECT_THROW(program.Modify(u"RAISE", u"1"), EConvertError);
  EXPECT_TRUE(program.OnError() == recorder.OnError());

  // Another registered language compiles an empty text, which holds no "__modify__".
  RegisterLanguage(u"JScript", u"<js/>");
  program.SetSyntaxType(u"JScript");
  // With nothing to call the result is Null and no assignment takes place.
  EXPECT_TRUE(VarIsNull(program.Modify(u"Total", u"8")));
  EXPECT_EQ(compiler.texts.back(), u"");
}

}  // namespace
}  // namespace kx
