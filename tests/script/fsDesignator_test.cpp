/*
 * Checks how a chain of script steps is evaluated and assigned: variables, string and array
 * elements, procedure calls, casts, constructors and members of objects. The tests register
 * helpers in the fixture's script s, turn a list of steps into a designator with MakeDesignator
 * and drive it through GetValue or SetValue. Procedure bodies are C++ lambdas attached with
 * AddBody, so a test can inspect parameters and the call stack while the call is still running.
 * The scripting context is shared beyond a single test, which is why TearDown requires its call
 * stack to be empty again, even after calls that threw.
 */
#include "script/fsDesignator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/uKRLScripting.h"
#include "fsTestSupport.h"
#include "fsTreeSupport.h"
#include "platform/rtl/ClassFactory.h"
#include "platform/rtl/FormatSettings.h"
#include "script/fsClasses.h"
#include "script/fsStatements.h"
#include "script/fsTools.h"

namespace kx {
namespace fs_designator_test {

using namespace fstree;
using fstest::AddBody;

class TDesignatorThing : public TObject {
  KX_PUBLISHED(TDesignatorThing)
};
// The function-local static yields one TClassInfo for the whole run, so its address can stand for
// the class in both AddClass and RegisterClassFactory.
const TClassInfo& TDesignatorThing::StaticClassInfo() {
  static const TClassInfo info(u"TDesignatorThing", nullptr);
  return info;
}

// An object travels through a Variant as its address in an integer. The conversion itself
// transfers no ownership, so the object must outlive the value.
Variant ObjectValue(const TObject* AObject) {
  return Variant(static_cast<long long>(reinterpret_cast<std::intptr_t>(AObject)));
}

// Records accessor calls in order and keeps the instance of the latest one. Get answers 1 whatever
// was set before, so a test can tell a real getter call from a value remembered after an
// assignment.
struct TPropertyLog {
  std::vector<std::string> Calls;
  TObject* Instance = nullptr;
  Variant Get(TObject* AInstance, TClass, const String& AName) {
    Calls.push_back("get " + StringToUtf8(AName));
    Instance = AInstance;
    return Variant(1);
  }
  void Set(TObject* AInstance, TClass, const String& AName, const Variant& AValue) {
    Calls.push_back("set " + StringToUtf8(AName) + "=" + StringToUtf8(VarToStr(AValue)));
    Instance = AInstance;
  }
};

class TfsDesignatorTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetFormatSettings(); }
  // An index of -1 means an empty call stack. A call that pushed its entry but did not pop it
  // while an exception passed through would show up here.
  void TearDown() override { EXPECT_EQ(ScriptingContext().fCallstackTop, -1); }

  // A procedure or function of s with parameters (name, var?) registered in its local program.
  TfsProcVariable* AddProc(StringView AName, bool AIsFunc, std::vector<std::pair<StringView, bool>> AParams) {
    auto* p = new TfsProcVariable(AName, fvtVariant, u"Variant", &s, AIsFunc);
    for (const auto& [name, isVar] : AParams) {
      auto* param = new TfsParamItem(name, fvtVariant, u"Variant", false, isVar);
      // The same parameter object goes in twice: into the procedure's list, where GetParam reaches
      // it by position, and into the local program, where it is found by name.
      p->Add(param);
      p->Prog()->Add(name, param);
    }
    s.Add(AName, p);
    return p;
  }

  // As a fixture member the script outlives the designators, which are locals of the test bodies
  // and are destroyed first.
  TfsScript s{nullptr};
};

TEST_F(TfsDesignatorTest, FinalizeFindsTheShape) {
  TfsVariable* x = AddVariable(s, u"x", fvtInt, u"Integer", Variant(1));
  TfsVariable* str = AddVariable(s, u"str", fvtString, u"String", Variant(u"abc"));
  TfsProcVariable* f = AddProc(u"F", true, {});
  std::unique_ptr<TfsDesignator> variable(MakeDesignator(&s, {{x}}));
  EXPECT_EQ(variable->Kind(), dkVariable);
  EXPECT_EQ(variable->ClassName(), u"TfsVariableDesignator");
  EXPECT_EQ(variable->RefItem(), x);
  EXPECT_EQ(variable->Typ(), fvtInt);
  // An indexed string takes two steps on the same variable: the first names str, the second
  // carries the index expression. Ref1 then points straight at that index, parameter 0 of step 1.
  std::unique_ptr<TfsDesignator> indexed(MakeDesignator(&s, {{str}, {str, {ConstExpression(&s, Variant(2))}}}));
  EXPECT_EQ(indexed->Kind(), dkStringArray);
  EXPECT_EQ(indexed->ClassName(), u"TfsStringDesignator");
  EXPECT_EQ(indexed->Ref1(), indexed->GetItem(1)->GetItem(0));
  std::unique_ptr<TfsDesignator> call(MakeDesignator(&s, {{f}}));
  EXPECT_EQ(call->Kind(), dkOther);
  // A call result has no place to write to, so the designator is read-only although its type is an
  // ordinary Variant.
  EXPECT_TRUE(call->IsReadOnly());
  EXPECT_EQ(call->Typ(), fvtVariant);
}

TEST_F(TfsDesignatorTest, StringPositions) {
  TfsVariable* str = AddVariable(s, u"str", fvtString, u"String", Variant(u"abc"));
  // Returns a raw pointer that the caller must put into a unique_ptr at once. Positions count from
  // 1, so at(1) on "abc" reads "a".
  auto at = [&](int i) { return MakeDesignator(&s, {{str}, {str, {ConstExpression(&s, Variant(i))}}}); };
  std::unique_ptr<TfsDesignator> first(at(1));
  EXPECT_EQ(first->GetValue(), Variant(u"a"));
  std::unique_ptr<TfsDesignator> second(at(2));
  // Only the first character of the assigned text is used: writing "xyz" at position 2 of "abc"
  // replaces "b" by "x" and gives "axc".
  second->SetValue(Variant(u"xyz"));
  EXPECT_EQ(str->GetValue(), Variant(u"axc"));
  // Outside the text, or nothing to write: the range error, the text unchanged.
  for (int i : {0, 4, -1}) {
    // The three indexes cover the position just before the text, the one just after its three
    // characters, and a negative one. Reading and writing must both refuse them.
    SCOPED_TRACE(i);
    std::unique_ptr<TfsDesignator> outside(at(i));
    EXPECT_THROW(outside->GetValue(), ERangeError);
    EXPECT_THROW(outside->SetValue(Variant(u"q")), ERangeError);
  }
  // Position 2 is valid here, so the error comes from the empty text alone, which has no character
  // to store.
  EXPECT_THROW(second->SetValue(Variant(u"")), ERangeError);
  EXPECT_EQ(str->GetValue(), Variant(u"axc"));
}

TEST_F(TfsDesignatorTest, ArgumentsAreEvaluatedBeforeTheCallAndVarParametersCopiedBack) {
  TfsVariable* a = AddVariable(s, u"a", fvtVariant, u"Variant", Variant(10));
  // Both arguments will be the same variable a. In receives its value 10, while Out is a var
  // parameter whose final value is written back to a after the body has run.
  TfsProcVariable* p = AddProc(u"P", false, {{u"In", false}, {u"Out", true}});
  std::vector<std::string> seen;
  AddBody(p->Prog(), [&] {
    // The call is on the thread's call stack while it runs.
    seen.push_back(StringToUtf8(p->GetParam(0)->GetValue() == Variant(10) ? u"in" : u"?"));
    seen.push_back(StringToUtf8(ScriptingContext().Callstack()));
    p->GetParam(1)->SetValue(Variant(42));
  });
  // The text 7:3 is the source position of the step. It reappears in the call stack line as "P
  // (7:3)".
  std::unique_ptr<TfsDesignator> call(MakeDesignator(
      &s, {{p, {VarExpression(&s, a), VarExpression(&s, a)}, u"7:3"}}));
  call->GetValue();
  // This check has to stop the test on failure, because the next lines index into seen.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], "in");
  EXPECT_NE(seen[1].find("P (7:3)"), std::string::npos);
  EXPECT_EQ(a->GetValue(), Variant(42));

  // p(a, a + 1): the write-back to an expression is ignored.
  a->SetValue(Variant(10));
  // Out is set to 42 again, but its argument is now the sum a + 1, which is no assignable place.
  // The call must finish without an error and leave a at 10.
  std::unique_ptr<TfsDesignator> notAssignable(MakeDesignator(
      &s, {{p, {VarExpression(&s, a), MakeExpression(&s, {MakeDesignator(&s, {{a}}), u"+", 1})}}}));
  notAssignable->GetValue();
  EXPECT_EQ(a->GetValue(), Variant(10));
}

TEST_F(TfsDesignatorTest, RecursionKeepsTheOuterLocals) {
  TfsProcVariable* f = AddProc(u"Fact", true, {{u"n", false}});
  TfsParamItem* n = f->GetParam(0);
  // All recursion levels share this one variable object, as they share n. Without saving and
  // restoring around the inner call, every level would find the innermost value 1 afterwards.
  auto* local = new TfsVariable(u"t", fvtInt, u"Integer");
  f->Prog()->Add(u"t", local);
  std::vector<int> after;
  AddBody(f->Prog(), [&] {
    const int value = VarToInteger(n->GetValue());
    local->SetValue(Variant(value));
    Variant result = Variant(1);
    if (value > 1) {
      // Each level builds its own designator for Fact(n - 1), with the argument evaluated in the
      // procedure's local program, where n lives.
      std::unique_ptr<TfsDesignator> inner(
          MakeDesignator(&s, {{f, {MakeExpression(f->Prog(), {MakeDesignator(f->Prog(), {{n}}), u"-", 1})}}}));
      result = Variant(value * VarToInteger(inner->GetValue()));
    }
    // Runs after the inner call has returned, so the values arrive innermost first: 1, 2, 3, 4.
    // Each equals the level's own n only if the locals were restored.
    after.push_back(VarToInteger(local->GetValue()));
    EXPECT_EQ(n->GetValue(), Variant(value));
    // The result is stored last because inner calls write to the same result variable. For 4 the
    // levels give 1, 2, 6 and finally 24.
    f->RefItem()->SetValue(result);
  });
  std::unique_ptr<TfsDesignator> call(MakeDesignator(&s, {{f, {ConstExpression(&s, Variant(4))}}}));
  EXPECT_EQ(call->GetValue(), Variant(24));
  EXPECT_EQ(after, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(TfsDesignatorTest, AnErrorGetsOneCallstackSectionNewestFirst) {
  TfsProcVariable* p1 = AddProc(u"P1", false, {});
  TfsProcVariable* p2 = AddProc(u"P2", false, {});
  TfsProcVariable* p3 = AddProc(u"P3", false, {});
  // P1 calls P2, which calls P3, which throws. The error thus passes through three running calls,
  // and each of them has the chance to add to the message.
  AddBody(p3->Prog(), [] { throw EConvertError(u"boom"); });
  AddBody(p2->Prog(), [&] { std::unique_ptr<TfsDesignator>(MakeDesignator(&s, {{p3, {}, u"3:1"}}))->GetValue(); });
  AddBody(p1->Prog(), [&] { std::unique_ptr<TfsDesignator>(MakeDesignator(&s, {{p2, {}, u"2:1"}}))->GetValue(); });
  std::unique_ptr<TfsDesignator> call(MakeDesignator(&s, {{p1, {}, u"1:1"}}));
  try {
    call->GetValue();
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    const String& m = e.Message();
    const String head = u"boom\r\n\r\nscripting callstack:\r\n";
    ASSERT_EQ(m.substr(0, head.size()), head);
    // The first and the last occurrence of the heading coincide, so it was added once, not once
    // per nested call.
    EXPECT_EQ(m.find(u"scripting callstack:"), m.rfind(u"scripting callstack:"));
    const auto l3 = m.find(u" P3 (3:1)"), l2 = m.find(u" P2 (2:1)"), l1 = m.find(u" P1 (1:1)");
    ASSERT_NE(l3, String::npos);
    ASSERT_NE(l2, String::npos);
    ASSERT_NE(l1, String::npos);
    EXPECT_LT(l3, l2);
    EXPECT_LT(l2, l1);
    // Three lines, each opened by CR LF.
    int lines = 0;
    // The search starts behind the heading, so the heading's own line breaks are not counted.
    // Adding 2 steps over the CR LF pair just found.
    for (auto i = m.find(u"\r\n", head.size()); i != String::npos; i = m.find(u"\r\n", i + 2)) ++lines;
    EXPECT_EQ(lines, 3);
  }
}

TEST_F(TfsDesignatorTest, ACallstackTextThatFailsBecomesAnExceptionLine) {
  // Its call stack text throws while another error is already being reported. The first error must
  // survive with its type and message, and the second may only appear as a line in the section.
  class TBadText : public TfsProcVariable {
   public:
    using TfsProcVariable::TfsProcVariable;
    String CallStackText(StringView) const override { throw EConvertError(u"no text"); }
  };
  auto* bad = new TBadText(u"Bad", fvtVariant, u"Variant", &s, false);
  s.Add(u"Bad", bad);
  AddBody(bad->Prog(), [] { throw EConvertError(u"inner"); });
  std::unique_ptr<TfsDesignator> call(MakeDesignator(&s, {{bad}}));
  try {
    call->GetValue();
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"inner\r\n\r\nscripting callstack:\r\n\r\nException: no text");
  }
}

TEST_F(TfsDesignatorTest, MacrosReceiveTheSourceText) {
  TfsVariable* a = AddVariable(s, u"a", fvtVariant, u"Variant", Variant(1));
  TfsProcVariable* m = AddProc(u"M", true, {{u"Text", false}});
  // For a macro the parameter receives the source text of the argument instead of its value. With
  // a = 1 an ordinary call would return 2, whereas here the body passes back "a + 1".
  m->SetIsMacro(true);
  AddBody(m->Prog(), [&] { m->RefItem()->SetValue(m->GetParam(0)->GetValue()); });
  TfsExpression* argument = MakeExpression(&s, {MakeDesignator(&s, {{a}}), u"+", 1});
  // The expression is built by hand rather than parsed, so its source text has to be set
  // explicitly.
  argument->SetSource(u"a + 1");
  std::unique_ptr<TfsDesignator> call(MakeDesignator(&s, {{m, {argument}}}));
  EXPECT_EQ(call->GetValue(), Variant(u"a + 1"));
}

TEST_F(TfsDesignatorTest, ACastOfAnObjectToAnIncompatibleScriptClassFails) {
  TObject object;
  TfsVariable* o = AddVariable(s, u"o", fvtClass, u"TObject",
                               Variant(static_cast<long long>(reinterpret_cast<std::intptr_t>(&object))));
  // The class is registered without native class information and known only by its type name. Used
  // as a step with one argument, it acts as a cast of that argument.
  auto* cls = new TfsClassVariable(nullptr, u"");
  cls->SetTypeName(u"TStringList");
  s.Add(u"TStringList", cls);
  std::unique_ptr<TfsDesignator> cast(MakeDesignator(&s, {{cls, {VarExpression(&s, o)}}}));
  try {
    cast->GetValue();
    FAIL() << "no error";
  } catch (const Exception& e) {
    const String text = u"Invalid scripting classes type cast TObject to TStringList.";
    // Compares only the beginning of the message, since the call stack section follows it.
    EXPECT_EQ(e.Message().substr(0, text.size()), text);
    EXPECT_NE(e.Message().find(u"scripting callstack:"), String::npos);
  }
}

TEST_F(TfsDesignatorTest, ObjectValuesAndReleasedReferences) {
  TObject object;
  EXPECT_TRUE(TfsDesignatorCalc::IsObjectValue(Variant(static_cast<long long>(reinterpret_cast<std::intptr_t>(&object)))));
  // A zero address has the same integer type as a real object value but is no object. The plain
  // number 5 and null are refused as well.
  EXPECT_FALSE(TfsDesignatorCalc::IsObjectValue(Variant(0LL)));
  EXPECT_FALSE(TfsDesignatorCalc::IsObjectValue(Variant(5)));
  EXPECT_FALSE(TfsDesignatorCalc::IsObjectValue(Null()));
  Variant plain(5);
  // Releasing a value that holds no reference must leave it untouched.
  TfsDesignatorCalc::ReleaseReferenceValue(plain);
  EXPECT_EQ(plain, Variant(5));
}

TEST_F(TfsDesignatorTest, AStepThatIsADesignatorIsReadAsItsValue) {
  TfsVariable* x = AddVariable(s, u"x", fvtInt, u"Integer", Variant(3));
  auto* inner = MakeDesignator(&s, {{x}});
  // The inner designator is registered in s like any other helper and can then serve as a step of
  // the outer one.
  s.Add(u"inner", inner);
  std::unique_ptr<TfsDesignator> outer(MakeDesignator(&s, {{inner}}));
  EXPECT_EQ(outer->GetValue(), Variant(3));
  EXPECT_EQ(ScriptingContext().fCallstackTop, -1);
}

TEST_F(TfsDesignatorTest, AssigningToAMemberOfACallResultCallsOnceAndWritesOnlyTheMember) {
  s.AddType(u"Integer", fvtInt, u"");
  s.AddType(u"Variant", fvtVariant, u"");
  TfsClassVariable* cls = s.AddClass(&TDesignatorThing::StaticClassInfo(), u"", u"", true);
  TPropertyLog log;
  cls->AddProperty(u"Tag", u"Integer", TfsGetValueEvent::Of<&TPropertyLog::Get>(&log),
                   TfsSetValueEvent::Of<&TPropertyLog::Set>(&log));
  // The member helper found here is used directly as the second step of the chain below.
  TfsCustomHelper* tag = cls->Find(u"Tag");
  ASSERT_NE(tag, nullptr);
  TDesignatorThing thing;
  auto* f = new TfsProcVariable(u"F", fvtClass, u"TDesignatorThing", &s, true);
  s.Add(u"F", f);
  int calls = 0;
  AddBody(f->Prog(), [&] {
    ++calls;
    f->RefItem()->SetValue(ObjectValue(&thing));
  });
  // The chain stands for F().Tag: the call gives the object, and the property step is applied to
  // it.
  std::unique_ptr<TfsDesignator> target(MakeDesignator(&s, {{f, {}, u"1:1"}, {tag, {}, u"1:4"}}));
  EXPECT_EQ(target->Kind(), dkOther);
  EXPECT_EQ(target->Typ(), fvtInt);
  target->SetValue(Variant(5));
  // The assignment has to run F once to learn which object to write to. A second run could hand
  // out a different object.
  EXPECT_EQ(calls, 1);
  // There is no get before the set, so the old value is not read. The accessor receives the name
  // in upper case although it was registered as Tag.
  EXPECT_EQ(log.Calls, (std::vector<std::string>{"set TAG=5"}));
  EXPECT_EQ(log.Instance, &thing);
  // Evaluating the chain leaves the member linked to the step before it and to the script that
  // uses it.
  EXPECT_EQ(tag->ParentRef(), f);
  EXPECT_EQ(tag->Prog(), &s);

  // Yields the getter's fixed 1, not the 5 just assigned, and runs F a second time: nothing is
  // cached between uses.
  EXPECT_EQ(target->GetValue(), Variant(1));
  EXPECT_EQ(calls, 2);
}

TEST_F(TfsDesignatorTest, AClassStepMakesAnInstanceOnlyBeforeAConstructor) {
  s.AddType(u"Variant", fvtVariant, u"");
  s.AddType(u"Constructor", fvtConstructor, u"");
  TfsClassVariable* cls = s.AddClass(&TDesignatorThing::StaticClassInfo(), u"", u"", true);
  // Notes the instance each constructor call receives, null included, and returns it as the value
  // of the construction.
  struct TCtorLog {
    std::vector<TObject*> Instances;
    Variant Call(TObject* AInstance, TClass, const String&, Variant&) {
      Instances.push_back(AInstance);
      return fsObjectValue(AInstance);
    }
  } ctorLog;
  cls->AddConstructor(u"constructor Create", TfsCallMethodEvent::Of<&TCtorLog::Call>(&ctorLog));
  TfsCustomHelper* create = cls->Find(u"Create");
  ASSERT_NE(create, nullptr);
  ASSERT_EQ(create->Typ(), fvtConstructor);
  TDesignatorThing made;
  int madeCount = 0;
  // The factory hands out a local object and counts its uses, so the test sees exactly when an
  // instance is requested.
  RegisterClassFactory(&TDesignatorThing::StaticClassInfo(), [&] {
    ++madeCount;
    return static_cast<TObject*>(&made);
  });
  std::unique_ptr<TfsDesignator> construct(MakeDesignator(&s, {{cls}, {create}}));
  EXPECT_EQ(construct->Typ(), fvtClass);
  EXPECT_EQ(construct->TypeName(), u"TDesignatorThing");
  construct->GetValue();
  EXPECT_EQ(madeCount, 1);
  EXPECT_EQ(ctorLog.Instances, (std::vector<TObject*>{&made}));

  // The class alone is no construction, and a class that wants no instance gets none.
  cls->SetDoNewInstance(true);
  // Even with the new-instance flag set, a class step with no constructor after it gives null and
  // does not reach the factory.
  std::unique_ptr<TfsDesignator> alone(MakeDesignator(&s, {{cls}}));
  EXPECT_TRUE(VarIsNull(alone->GetValue()));
  cls->SetNewInstanceBeforeConstructor(false);
  // The constructor still runs, but with a null instance, and madeCount stays at 1.
  construct->GetValue();
  EXPECT_EQ(madeCount, 1);
  EXPECT_EQ(ctorLog.Instances.back(), nullptr);
  // The factory captures locals by reference while its registration outlasts the test, so it must
  // be removed before they go out of scope.
  UnregisterClassFactory(&TDesignatorThing::StaticClassInfo());
}

TEST_F(TfsDesignatorTest, ArraysIndexedThroughTheirHelper) {
  TfsVariable* a = AddVariable(s, u"a", fvtArray, u"TInts", VarArrayOf({Variant(10), Variant(20), Variant(30)}));
  std::unique_ptr<TfsArrayHelper> helper(new TfsArrayHelper(u"a", 1, fvtInt, u"Integer"));
  // The helper is attached as a raw pointer and supplies the element type and the number of
  // dimensions for indexing a.
  a->SetRefItem(helper.get());
  std::unique_ptr<TfsDesignator> element(MakeDesignator(&s, {{a}, {a, {ConstExpression(&s, Variant(1))}}}));
  EXPECT_EQ(element->Kind(), dkArray);
  EXPECT_EQ(element->ClassName(), u"TfsArrayDesignator");
  // Array indexes start at 0, unlike string positions: index 1 of 10, 20, 30 is 20.
  EXPECT_EQ(element->GetValue(), Variant(20));
  element->SetValue(Variant(99));
  EXPECT_EQ(VarArrayGet(a->GetValue(), {1}), Variant(99));

  // In a chain the helper indexes the value the step before gave.
  auto* f = new TfsProcVariable(u"F", fvtArray, u"TInts", &s, true);
  s.Add(u"F", f);
  AddBody(f->Prog(), [&] { f->RefItem()->SetValue(VarArrayOf({Variant(5), Variant(6), Variant(7)})); });
  TfsArrayHelper elementOf(u"F", 1, fvtInt, u"Integer");
  // The array comes from a call here, so there is no variable to index. Index 2 of the returned 5,
  // 6, 7 is 7, and the kind is dkOther because of the call.
  std::unique_ptr<TfsDesignator> chain(MakeDesignator(&s, {{f}, {&elementOf, {ConstExpression(&s, Variant(2))}}}));
  EXPECT_EQ(chain->Kind(), dkOther);
  EXPECT_EQ(chain->GetValue(), Variant(7));
}

TEST_F(TfsDesignatorTest, SetConstructor) {
  // The empty entry marks a range between its neighbours, so the set holds 1 and 3 to 5. That is
  // why 4 is a member and 2 is not.
  std::unique_ptr<TfsSetExpression> set(MakeSet(&s, {1, 3, {}, 5}));
  EXPECT_TRUE(set->Check(Variant(4)));
  EXPECT_TRUE(set->Check(Variant(1)));
  EXPECT_FALSE(set->Check(Variant(2)));
  EXPECT_FALSE(set->Check(Variant(6)));
  const std::vector<Variant> value = Elements(set->GetValue());
  // The value keeps the written form 1, 3, null, 5 and does not expand the range.
  ASSERT_EQ(value.size(), 4u);
  EXPECT_EQ(value[0], Variant(1));
  EXPECT_TRUE(VarIsNull(value[2]));
  std::unique_ptr<TfsSetExpression> empty(MakeSet(&s, {}));
  EXPECT_FALSE(empty->Check(Variant(1)));
  // A high bound of -1 with a low bound of 0 describes an array without elements.
  EXPECT_EQ(VarArrayHighBound(empty->GetValue(), 1), -1);
}

}  // namespace fs_designator_test
}  // namespace kx
