/*
 * Checks how script variables convert, keep and hand out values, and what a call to a script
 * procedure leaves behind. Variable tests write through SetValue and read through GetValue, where
 * a type code, a hook or a named item may change the answer. For a procedure variable GetValue
 * runs the body, so those tests plant a C++ lambda as the body and look at the state from inside
 * it and again afterwards. They work on the shared ScriptingContext, whose frame stack and limit
 * must come back to their starting values, or later calls would start from a different depth.
 */
#include "script/fsItems.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/uKRLScripting.h"
#include "fakes/FakeAppServices.h"
#include "fsTestSupport.h"
#include "platform/rtl/Exceptions.h"
#include "script/fsClasses.h"
#include "script/fsScript.h"

namespace kx {
namespace {

using fstest::AddBody;
using fstest::TRecorder;

TEST(TfsVariableTest, WritesConvertByTypeCode) {
  struct Case {
    TfsVarType typ;
    Variant in;
    TVarType storedType;
    Variant stored;
  };
  // The declared type code picks the conversion. Under fvtInt 2.7 is rounded to 3, not cut to 2,
  // and 5000000000, which does not fit 32 bits, is kept as varInt64 instead of overflowing. The
  // fvtChar row stays the number 65, and the last three type codes store the input with its own
  // variant type.
  const Case cases[] = {
      {fvtInt, Variant(2.7), varInteger, Variant(3)},
      {fvtInt, Variant(5000000000LL), varInt64, Variant(5000000000LL)},
      {fvtInt, Variant(u"12"), varInteger, Variant(12)},
      {fvtBool, Variant(1), varBoolean, Variant(true)},
      {fvtFloat, Variant(2), varDouble, Variant(2.0)},
      {fvtString, Variant(12), varUString, Variant(u"12")},
      {fvtInt64, Variant(7), varInt64, Variant(7LL)},
      {fvtChar, Variant(65), varInteger, Variant(65)},
      {fvtVariant, Variant(u"x"), varUString, Variant(u"x")},
      {fvtClass, Variant(3.5), varDouble, Variant(3.5)},
      {fvtUnknown, Variant(true), varBoolean, Variant(true)},
  };
  for (const Case& c : cases) {
    TfsVariable v(u"v", c.typ, u"T");
    v.SetValue(c.in);
    // The variant type is checked apart from the value, so the right amount in the wrong variant
    // type still fails.
    EXPECT_EQ(VarType(v.GetValue()), c.storedType) << static_cast<int>(c.typ);
    EXPECT_TRUE(v.GetValue() == c.stored) << static_cast<int>(c.typ);
  }
}

TEST(TfsVariableTest, RefusedConversionKeepsTheOldValue) {
  TfsVariable v(u"v", fvtInt, u"Integer");
  v.SetValue(Variant(4));
  // The conversion raises before anything is stored, which is why the 4 survives.
  EXPECT_THROW(v.SetValue(Variant(u"abc")), EVariantError);
  EXPECT_TRUE(v.GetValue() == Variant(4));
}

TEST(TfsVariableTest, ReadOnlyVariableIgnoresWritesButAStringVariableDoesNot) {
  TfsVariable v(u"v", fvtInt, u"Integer");
  v.SetValue(Variant(1));
  v.SetIsReadOnly(true);
  // A write to a read-only variable is dropped without an exception, so script code gets no sign
  // that it had no effect.
  v.SetValue(Variant(2));
  EXPECT_TRUE(v.GetValue() == Variant(1));

  TfsStringVariable s(u"s", fvtString, u"String");
  s.SetIsReadOnly(true);
  // TfsStringVariable has its own write path: it does not look at the read-only flag, but it still
  // converts, here 42 to the text "42".
  s.SetValue(Variant(42));
  EXPECT_TRUE(s.GetValue() == Variant(u"42"));
}

// Keeps the arguments of the last read, so a test can see what the variable passed to its hook,
// and returns whatever the test put in answer.
struct THook {
  Variant answer;
  String name;
  TfsVarType typ = fvtUnknown;
  Variant old;
  Variant Read(const String& AName, TfsVarType ATyp, const Variant& AOld) {
    name = AName;
    typ = ATyp;
    old = AOld;
    return answer;
  }
};

TEST(TfsVariableTest, ReadHookAnsweringNullGivesTheStoredValue) {
  THook hook;
  // Both classes run through the same steps because each must honour the hook, whichever way it
  // stores its text.
  for (bool isString : {false, true}) {
    std::unique_ptr<TfsVariable> v(isString ? new TfsStringVariable(u"Amount", fvtString, u"String")
                                            : new TfsVariable(u"Amount", fvtString, u"String"));
    v->SetValue(Variant(u"stored"));
    v->SetOnGetVarValue(TfsGetVariableValueEvent::Of<&THook::Read>(&hook));
    // Null from the hook means "no answer" and falls back to the stored value, so a hook cannot
    // make a variable read as Null while it holds something.
    hook.answer = Null();
    EXPECT_TRUE(v->GetValue() == Variant(u"stored"));
    EXPECT_EQ(hook.name, u"Amount");
    EXPECT_EQ(hook.typ, fvtString);
    EXPECT_TRUE(hook.old == Variant(u"stored"));
    hook.answer = Variant(u"hooked");
    EXPECT_TRUE(v->GetValue() == Variant(u"hooked"));
  }
}

// The type name given to the constructor shows up just for fvtClass and fvtEnum. The other codes
// have fixed names, and fvtConstructor and fvtUnknown both come out as Variant.
TEST(TfsCustomVariableTest, FullTypeNames) {
  const struct {
    TfsVarType typ;
    const char16_t* name;
  } cases[] = {{fvtInt, u"Integer"},   {fvtBool, u"Boolean"},     {fvtFloat, u"Extended"},     {fvtChar, u"Char"},
               {fvtString, u"String"}, {fvtClass, u"TMyClass"},   {fvtArray, u"Array"},        {fvtVariant, u"Variant"},
               {fvtEnum, u"TMyClass"}, {fvtConstructor, u"Variant"}, {fvtInt64, u"Int64"}, {fvtUnknown, u"Variant"}};
  for (const auto& c : cases) {
    TfsCustomVariable v(u"v", c.typ, u"TMyClass");
    EXPECT_EQ(v.GetFullTypeName(), c.name) << static_cast<int>(c.typ);
  }
}

TEST(TfsCustomVariableTest, CreationParametersAndAttributes) {
  TfsCustomVariable f(u"Sum", fvtInt, u"Integer");
  EXPECT_TRUE(VarIsNull(f.GetValue()));
  EXPECT_TRUE(f.NeedResult());
  EXPECT_EQ(f.UppercaseName(), u"SUM");
  f.Add(new TfsParamItem(u"a", fvtInt, u"Integer", false, false));
  // The two flags make b both optional and a var parameter, so the required count stays at 1
  // although there are two parameters.
  f.Add(new TfsParamItem(u"b", fvtInt, u"Integer", true, true));
  EXPECT_EQ(f.GetNumberOfRequiredParams(), 1);
  EXPECT_EQ(f.GetParam(1)->Name(), u"b");
  EXPECT_TRUE(f.GetParam(1)->IsVarParam());
  EXPECT_TRUE(VarIsNull(f.GetParam(1)->DefValue()));

  EXPECT_EQ(f.AttributeCount(), 0);
  // Valid indexes run from 0 to AttributeCount() - 1, so with no attributes even 0 raises.
  EXPECT_THROW(f.GetAttribute(0), EArgumentOutOfRangeException);
  auto* a = new TDeprecatedSA(u"old", u"1.0", u"");
  auto* b = new TExperimentalSA(u"new", u"2.0", u"");
  f.AddAttributes({a, b});
  EXPECT_EQ(f.AttributeCount(), 2);
  EXPECT_EQ(f.GetAttribute(1), b);
  EXPECT_THROW(f.GetAttribute(2), EArgumentOutOfRangeException);
  EXPECT_THROW(f.GetAttribute(-1), EArgumentOutOfRangeException);
}

// The variable's value is the name of another item, and a read looks that item up. The lookup
// starts in the given program, goes on to its parent, where Text lives, and ignores case, as
// "text" shows.
TEST(TfsPointerVariableTest, ReadsTheValuePointerOfTheNamedItem) {
  TfsScript parent(nullptr);
  TfsScript prog(nullptr);
  prog.SetParent(&parent);
  auto* text = new TfsStringVariable(u"Text", fvtString, u"String");
  text->SetValue(Variant(u"abc"));
  parent.Add(u"Text", text);
  auto* proc = new TfsProcVariable(u"Proc", fvtInt, u"Integer", &prog, false);
  prog.Add(u"Proc", proc);
  auto* number = new TfsVariable(u"Number", fvtInt, u"Integer");
  prog.Add(u"Number", number);

  TfsPointerVariable p(u"p", fvtVariant, u"Variant");
  p.SetValue(Variant(u"Proc"));
  EXPECT_TRUE(VarIsNull(p.GetValue()));  // no program
  p.SetProg(&prog);
  // A procedure has no data address to give, so its value pointer is its own name.
  EXPECT_TRUE(p.GetValue() == Variant(u"Proc"));
  p.SetValue(Variant(u"text"));
  EXPECT_EQ(VarToInt64(p.GetValue()), VarToInt64(text->GetValuePointer()));
  p.SetValue(Variant(u"Number"));
  EXPECT_EQ(VarToInt64(p.GetValue()), VarToInt64(number->GetValuePointer()));
  // The pointer is the address of the stored Variant plus 8 bytes, not the address of the Variant
  // itself. A change to the layout of Variant has to keep the two in step.
  EXPECT_EQ(VarToInt64(number->GetValuePointer()),
            static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(number->PValue()) + 8));
  // A name that nobody registered reads as Null and does not raise.
  p.SetValue(Variant(u"Nothing"));
  EXPECT_TRUE(VarIsNull(p.GetValue()));
}

class TfsProcVariableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main.SetMainProg(true);
    main.SetOnCallStackChange(recorder.OnCallStack());
    // The limit is saved because one test lowers it, and the starting depth is saved so that tests
    // compare against it instead of assuming 0.
    limit = ScriptingContext().fScriptingStackCount;
    top = ScriptingContext().fFrameStackTop;
  }
  void TearDown() override { ScriptingContext().fScriptingStackCount = limit; }

  // Members are destroyed in reverse order, so the script goes first, while the recorder and the
  // services it may call still exist.
  fakes::InstallFakeAppServices services;
  TRecorder recorder;
  TfsScript main{nullptr};
  std::int32_t limit = 0;
  std::int32_t top = 0;
};

TEST_F(TfsProcVariableTest, CallRunsTheBodyWithFramesFlagsAndProgRunningAndRestoresThem) {
  auto* f = new TfsProcVariable(u"Twice", fvtInt, u"Integer", &main, true);
  f->SetSourceUnit(u"Lib");
  f->SetSourcePos(u"3:5");
  main.Add(u"Twice", f);
  TfsScript* local = f->Prog();
  EXPECT_EQ(local->Parent(), &main);
  EXPECT_TRUE(f->IsReadOnly());
  // The function's return value is the local variable Result in its own program; the body below
  // answers by writing to it.
  ASSERT_EQ(f->RefItem(), local->FindLocal(u"Result"));
  // Plants a leftover flag from an earlier call. The body must find it cleared, or the new call
  // would look as if it had already been left.
  local->SetExitCalled(true);
  AddBody(local, [&] {
    EXPECT_TRUE(f->Executing());
    EXPECT_EQ(main.ProgRunning(), local);
    EXPECT_TRUE(local->IsRunning());
    EXPECT_FALSE(local->ExitCalled());
    const auto& context = ScriptingContext();
    EXPECT_EQ(context.fFrameStackTop, top + 1);
    const auto& frame = context.fFrameStack[static_cast<std::size_t>(context.fFrameStackTop)];
    EXPECT_EQ(frame.Source, u"Lib");
    EXPECT_EQ(frame.Pos, u"3:5");
    EXPECT_EQ(frame.Func, u"Twice");
    EXPECT_EQ(main.GetCallStackText(), u"Twice Lib\t3:5\r\n");
    f->RefItem()->SetValue(Variant(21 * 2));
    // Ends the body with the flag raised, to show that the call resets it and the next call can
    // run.
    local->SetTerminated(true);
  });
  EXPECT_TRUE(f->GetValue() == Variant(42));
  EXPECT_FALSE(f->Executing());
  EXPECT_EQ(main.ProgRunning(), nullptr);
  EXPECT_FALSE(local->IsRunning());
  EXPECT_FALSE(local->Terminated());
  EXPECT_EQ(ScriptingContext().fFrameStackTop, top);
  EXPECT_EQ(main.GetCallStackText(), u"");
  // One notification for the push and one for the pop, sent by the procedure's own program and not
  // by the main one.
  ASSERT_EQ(recorder.callStacks.size(), 2u);
  EXPECT_EQ(recorder.callStacks[0].sender, local);
  EXPECT_EQ(f->CallStackText(u"7:1"), u"Twice (7:1)");
  EXPECT_TRUE(f->GetValuePointer() == Variant(u"Twice"));
}

TEST_F(TfsProcVariableTest, EveryWayOutPopsFrameAndCallStack) {
  auto* p = new TfsProcVariable(u"Fails", fvtInt, u"Integer", &main, false);
  main.Add(u"Fails", p);
  AddBody(p->Prog(), [] { throw EConvertError(u"bad"); });
  EXPECT_THROW(p->GetValue(), EConvertError);
  EXPECT_EQ(ScriptingContext().fFrameStackTop, top);
  EXPECT_EQ(main.GetCallStackText(), u"");
  EXPECT_FALSE(p->Executing());
  EXPECT_EQ(main.ProgRunning(), nullptr);

  // The frame push itself overflows: the call stack entry goes again, the frame stack is untouched.
  ScriptingContext().fScriptingStackCount = top;
  // Forgets the records of the first failure, so the count of 2 below belongs to the overflowing
  // call alone: its entry pushed, then removed.
  recorder.callStacks.clear();
  try {
    p->GetValue();
    FAIL() << "no overflow";
  } catch (const EScriptingStackOverflow& e) {
    EXPECT_EQ(e.Message(), u"Scripting callstack overflow(max " + IntToStr(top) + u")");
  }
  EXPECT_EQ(ScriptingContext().fFrameStackTop, top);
  EXPECT_EQ(recorder.callStacks.size(), 2u);
  EXPECT_EQ(main.GetCallStackText(), u"");
  EXPECT_FALSE(p->Executing());
  EXPECT_FALSE(p->Prog()->IsRunning());
  EXPECT_EQ(main.ProgRunning(), nullptr);
  // A procedure answers Null.
  ScriptingContext().fScriptingStackCount = limit;
  // Removes the throwing body. The limit had to be raised again first, or this call would overflow
  // as well.
  p->Prog()->Statement()->Clear();
  EXPECT_TRUE(VarIsNull(p->GetValue()));
}

TEST_F(TfsProcVariableTest, RecursiveCallRestoresExecutingToTrue) {
  auto* p = new TfsProcVariable(u"Rec", fvtInt, u"Integer", &main, false);
  main.Add(u"Rec", p);
  int depth = 0;
  std::vector<bool> afterInner;
  AddBody(p->Prog(), [&] {
    // The body runs three times. Runs 1 and 2 call inward and then record the flag, which gives
    // two entries; run 3 ends the recursion.
    if (++depth < 3) {
      p->GetValue();
      // The inner call must put back the value it found, not plain false, because the outer run is
      // still going on.
      afterInner.push_back(p->Executing());
    }
  });
  p->GetValue();
  EXPECT_EQ(afterInner, (std::vector<bool>{true, true}));
  EXPECT_FALSE(p->Executing());
}

TEST_F(TfsProcVariableTest, ResultIsResetOnEveryCallAndArrayResultsAreNeverShared) {
  auto* f = new TfsProcVariable(u"F", fvtInt, u"Integer", &main, true);
  main.Add(u"F", f);
  // A stale 5 in Result must not leak into the next call, which starts from the Integer default 0.
  f->RefItem()->SetValue(Variant(5));
  EXPECT_TRUE(f->GetValue() == Variant(0));  // the body never assigns Result

  auto* a = new TfsProcVariable(u"A", fvtArray, u"TArr", &main, true);
  main.Add(u"A", a);
  Variant first = a->GetValue();
  ASSERT_TRUE(VarIsArray(first));
  EXPECT_EQ(VarArrayLowBound(first, 1), 0);
  EXPECT_EQ(VarArrayHighBound(first, 1), 0);
  // Writes into the array still held by Result after the first call. The second call must start
  // from a new array with an empty element, and the copy already handed out as first must not see
  // the 9.
  VarArrayPut(*a->RefItem()->PValue(), Variant(9), {0});
  Variant second = a->GetValue();
  EXPECT_TRUE(VarIsEmpty(VarArrayGet(second, {0})));
  EXPECT_TRUE(VarArrayGet(first, {0}) != Variant(9));
}

TEST_F(TfsProcVariableTest, ClearARCVariablesLogsAndResetsArrays) {
  auto* p = new TfsProcVariable(u"P", fvtInt, u"Integer", &main, false);
  p->SetSourceUnit(u"U");
  p->SetSourcePos(u"1:1");
  main.Add(u"P", p);
  auto* arr = new TfsVariable(u"Arr", fvtArray, u"TArr");
  arr->SetInitValue(Variant(u"init"));
  arr->SetValue(Variant(u"changed"));
  p->Prog()->Add(u"Arr", arr);
  // Array variables go back to their initial value. The log gets a heading that names the unit,
  // the procedure and the caller's position, then a line for the array that was reset.
  p->ClearARCVariables(u"9:9");
  EXPECT_TRUE(arr->GetValue() == Variant(u"init"));
  ASSERT_EQ(services.arcScripting.events.size(), 2u);
  EXPECT_EQ(services.arcScripting.events[0].text, u"clear procedure U.P (1:1, called from 9:9)");
  EXPECT_EQ(services.arcScripting.events[1].text, u"  var(array) Arr: TArr");
}

class TWidget : public TObject {
 public:
  String ClassName() const override { return u"TWidget"; }
};

TEST(TfsCustomVariableAliasTest, AliasNameOfAnObjectValue) {
  TfsScript script(nullptr);
  auto* alias = new TfsClassVariable(nullptr, u"TObject");
  alias->SetTypeName(u"TScriptWidget");
  alias->AddProperty(u"Caption", u"String", TfsGetValueEvent());
  script.Add(u"TScriptWidget", alias);
  // Maps the native class name to the script class, so a TWidget object is reported under its
  // script name TScriptWidget.
  script.RegisteredClasses()->AddData(u"TWidget", alias);

  TWidget widget;
  TfsCustomVariable v(u"w", fvtClass, u"TObject");
  EXPECT_EQ(v.GetAliasName(&script), u"TObject");  // Null value
  // An object travels in a Variant as its address in an integer. The declared type decides whether
  // it is read that way: the fvtInt variable below holds 1 and is never treated as an object.
  v.SetValue(Variant(static_cast<long long>(reinterpret_cast<std::intptr_t>(&widget))));
  EXPECT_EQ(v.GetAliasName(&script), u"TScriptWidget");
  TfsCustomVariable n(u"n", fvtInt, u"Integer");
  n.SetValue(Variant(1));
  EXPECT_EQ(n.GetAliasName(&script), u"Integer");
}

}  // namespace
}  // namespace kx
