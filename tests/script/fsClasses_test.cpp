/*
 * Exercises the bridge through which scripts reach native objects: registered classes with their
 * properties, methods and constructors, array elements, and late-bound automation calls. A typical
 * test adds a member with the recorder's call-backs, sets the member's parent value to an object's
 * address, and then reads Value or calls SetValue. The recorder logs what the bridge passed on and
 * returns the answer the test prepared. The fixture builds program, classes and recorder anew for
 * each test, while class factories and the core are global and have to be undone by the test that
 * sets them up.
 */
#include "script/fsClasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/KxCoreStartup.h"
#include "core/uKRLScripting.h"
#include "fakes/FakeAppServices.h"
#include "fakes/ExceptionText.h"
#include "fakes/FakeDispatch.h"
#include "platform/rtl/ClassFactory.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Dispatch.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/TypInfo.h"
#include "script/fsEvents.h"
#include "script/fsScript.h"
#include "script/fsTools.h"
#include "script/fs_idisp.h"

namespace kx {
namespace {

// A native class with published properties of the kinds the bridge reads and writes.
class TBridgeThing : public TObject {
  // The macro has to declare StaticClassInfo, which is defined below the class with the table of
  // published accessors.
  KX_PUBLISHED(TBridgeThing)
 public:
  int GetCount() const { return fCount; }
  void SetCount(int AValue) { fCount = AValue; }
  String GetCaption() const { return fCaption; }
  void SetCaption(String AValue) { fCaption = std::move(AValue); }
  char16_t GetLetter() const { return fLetter; }
  void SetLetter(char16_t AValue) { fLetter = AValue; }
  bool GetActive() const { return fActive; }
  void SetActive(bool AValue) { fActive = AValue; }
  double GetRate() const { return fRate; }
  void SetRate(double AValue) { fRate = AValue; }
  TBridgeThing* GetPartner() const { return fPartner; }
  void SetPartner(TBridgeThing* AValue) { fPartner = AValue; }

  // The tests rely on these starting values: the first published reads expect them, and the count
  // of 7 shows that a new instance was really constructed.
  int fCount = 7;
  String fCaption = u"first";
  char16_t fLetter = u'x';
  bool fActive = false;
  double fRate = 1.5;
  TBridgeThing* fPartner = nullptr;
};
// The static local is built on first use and keeps one address for the whole run. Class references
// are compared by that address, so there must be one info per class.
const TClassInfo& TBridgeThing::StaticClassInfo() {
  static const TClassInfo info(u"TBridgeThing", nullptr,
                               {Published(u"Count", &TBridgeThing::GetCount, &TBridgeThing::SetCount),
                                Published(u"Caption", &TBridgeThing::GetCaption, &TBridgeThing::SetCaption),
                                Published(u"Letter", &TBridgeThing::GetLetter, &TBridgeThing::SetLetter),
                                Published(u"Active", &TBridgeThing::GetActive, &TBridgeThing::SetActive),
                                Published(u"Rate", &TBridgeThing::GetRate, &TBridgeThing::SetRate),
                                Published(u"Partner", &TBridgeThing::GetPartner, &TBridgeThing::SetPartner)});
  return info;
}

// Adds no property of its own; it exists to give the tests a second level of ancestry.
class TBridgeChild : public TBridgeThing {
  KX_PUBLISHED(TBridgeChild)
};
const TClassInfo& TBridgeChild::StaticClassInfo() {
  // Asking for the ancestor's info here also builds it first, so the order in which the classes
  // are first used does not matter.
  static const TClassInfo info(u"TBridgeChild", &TBridgeThing::StaticClassInfo());
  return info;
}

// Turns an address into the number by which a script refers to an object; nullptr becomes 0. The
// number does not keep the object alive.
Variant ObjectValue(const TObject* AObject) {
  return Variant(static_cast<long long>(reinterpret_cast<std::intptr_t>(AObject)));
}

// Records the call-backs and answers what the test sets.
struct TCallRecorder {
  // Value is filled by Set alone; reads and calls store Null there. Instance is kept for comparing
  // addresses and must not be followed after the object is gone.
  struct TCall {
    TObject* Instance;
    TClass ClassType;
    String Name;
    Variant Value;
  };
  std::vector<TCall> Calls;
  // The answer stays in force until a test changes it; it is not used up by a call.
  Variant Answer = Variant(0);
  std::vector<Variant> Seen;  // OnCall: the argument array's elements at the call

  Variant Get(TObject* AInstance, TClass AClass, const String& AName) {
    Calls.push_back({AInstance, AClass, AName, Null()});
    return Answer;
  }
  void Set(TObject* AInstance, TClass AClass, const String& AName, const Variant& AValue) {
    Calls.push_back({AInstance, AClass, AName, AValue});
  }
  // The arguments arrive in a variant array. They are copied to Seen before element 1 is
  // overwritten, so Seen shows what the bridge passed and not the recorder's change.
  Variant Call(TObject* AInstance, TClass AClass, const String& AName, Variant& AParams) {
    Calls.push_back({AInstance, AClass, AName, Null()});
    // Seen describes the latest call alone, while Calls keeps growing.
    Seen.clear();
    for (int i = VarArrayLowBound(AParams, 1); i <= VarArrayHighBound(AParams, 1); ++i)
      Seen.push_back(VarArrayGet(AParams, {i}));
    // A var parameter at index 1 receives a new value.
    if (VarArrayHighBound(AParams, 1) >= 1) VarArrayPut(AParams, Variant(u"changed"), {1});
    return Answer;
  }
  Variant CallNew(TObject* AInstance, TClass AClass, const String& AName, TfsMethodHelper* ACaller) {
    Calls.push_back({AInstance, AClass, AName, Null()});
    Seen.clear();
    // The loop runs to Count inclusive on purpose: the slot after the last parameter carries the
    // value of an indexed write. With two parameters it reads 0, 1 and 2, so Seen gets three
    // entries.
    for (int i = 0; i <= ACaller->Count(); ++i) Seen.push_back(ACaller->GetVParam(i));
    if (ACaller->Count() >= 2) ACaller->SetVParam(1, Variant(u"new"));
    return Answer;
  }
  // The events are bound to this very recorder, so it must stay where it is for as long as a
  // member may call it.
  TfsGetValueEvent OnGet() { return TfsGetValueEvent::Of<&TCallRecorder::Get>(this); }
  TfsSetValueEvent OnSet() { return TfsSetValueEvent::Of<&TCallRecorder::Set>(this); }
  TfsCallMethodEvent OnCall() { return TfsCallMethodEvent::Of<&TCallRecorder::Call>(this); }
  TfsCallMethodNewEvent OnCallNew() { return TfsCallMethodNewEvent::Of<&TCallRecorder::CallNew>(this); }
};

class BridgeTest : public ::testing::Test {
 protected:
  BridgeTest() : program(nullptr) {
    // Members refer to types by name, and a name that is not registered gives fvtUnknown, so the
    // basic types have to come before any member.
    program.AddType(u"Integer", fvtInt, u"");
    program.AddType(u"String", fvtString, u"");
    program.AddType(u"Boolean", fvtBool, u"");
    program.AddType(u"Variant", fvtVariant, u"");
    program.AddType(u"Constructor", fvtConstructor, u"");
    // The ancestor is looked up by name during registration and an unknown one raises an
    // assertion, so TBridgeThing goes first.
    base = program.AddClass(&TBridgeThing::StaticClassInfo(), u"", u"", true);
    child = program.AddClass(&TBridgeChild::StaticClassInfo(), u"TBridgeThing", u"", true);
  }

  TfsScript program;
  TfsClassVariable* base;
  TfsClassVariable* child;
  TCallRecorder recorder;
};

TEST_F(BridgeTest, FindGoesThroughAncestorsAndTheOwnMemberWins) {
  base->AddProperty(u"Width", u"Integer", recorder.OnGet());
  base->AddProperty(u"Height", u"Integer", recorder.OnGet());
  child->AddProperty(u"HEIGHT", u"String", recorder.OnGet());
  // Width comes from the ancestor. Height exists in both classes, and the child's own HEIGHT must
  // win although it is spelled in another case.
  EXPECT_EQ(child->Find(u"width"), base->GetMembers(0));
  EXPECT_EQ(child->Find(u"height"), child->GetMembers(0));
  EXPECT_EQ(child->Find(u"Depth"), nullptr);
  // ASCII letters only fold: a name that differs in a non-ASCII letter is another name.
  base->AddProperty(u"Šírka", u"Integer", recorder.OnGet());
  EXPECT_NE(base->Find(u"Šírka"), nullptr);
  EXPECT_EQ(base->Find(u"šírka"), nullptr);
  // Valid indices end at MembersCount() - 1, so the count itself is refused.
  EXPECT_THROW(base->GetMembers(base->MembersCount()), Exception);
}

TEST_F(BridgeTest, FindEndsOnAnAncestryInACircle) {
  // A separate program is needed, because the fixture's has already registered both classes with a
  // proper ancestry.
  TfsScript circle(nullptr);
  // Each ancestor is unknown when its class registers: both stay registered all the same.
  EXPECT_THROW(circle.AddClass(&TBridgeThing::StaticClassInfo(), u"TBridgeChild", u"", true), EAssertionFailed);
  circle.AddClass(&TBridgeChild::StaticClassInfo(), u"TBridgeThing", u"", true);
  TfsClassVariable* thing = circle.FindClass(u"TBridgeThing");
  TfsClassVariable* child = circle.FindClass(u"TBridgeChild");
  ASSERT_NE(child, nullptr);
  child->AddProperty(u"Only", u"Integer", recorder.OnGet());
  // Thing names child as its ancestor and child names thing. The search has to find a member one
  // step away, and for an unknown name it has to stop instead of going round forever.
  EXPECT_EQ(thing->Find(u"Only"), child->GetMembers(0));
  EXPECT_EQ(thing->Find(u"Nowhere"), nullptr);
  EXPECT_EQ(child->Find(u"Nowhere"), nullptr);
}

TEST_F(BridgeTest, ReAddedPropertyReplacesWhileAMethodOfThatNameStaysBeside) {
  base->AddProperty(u"Value", u"Integer", recorder.OnGet());
  base->AddMethod(u"function VALUE: Integer", recorder.OnCall());
  base->AddProperty(u"value", u"String", recorder.OnGet());
  // The property starts at 0 and the method joins it at 1. Adding the property again removes the
  // old one, so the method moves to 0 and the new String property is appended at 1.
  ASSERT_EQ(base->MembersCount(), 2);
  EXPECT_EQ(base->GetMembers(0)->ClassName(), u"TfsMethodHelper");
  EXPECT_EQ(base->GetMembers(1)->ClassName(), u"TfsPropertyHelper");
  EXPECT_EQ(base->GetMembers(1)->Typ(), fvtString);
}

TEST_F(BridgeTest, PropertyCallBacksGetTheUpperCaseNameAndReadOnlyIgnoresWrites) {
  base->AddProperty(u"Width", u"Integer", recorder.OnGet(), recorder.OnSet());
  base->AddProperty(u"Fixed", u"Integer", recorder.OnGet());
  TBridgeThing thing;
  auto* width = base->Find(u"Width");
  width->SetParentValue(ObjectValue(&thing));
  recorder.Answer = Variant(42);
  EXPECT_EQ(width->Value(), Variant(42));
  width->SetValue(Variant(5));
  // One read and one write make two calls. The names arrive in upper case, so a call-back can
  // compare them without regard to the spelling in the script.
  ASSERT_EQ(recorder.Calls.size(), 2u);
  EXPECT_EQ(recorder.Calls[0].Instance, &thing);
  EXPECT_EQ(recorder.Calls[0].ClassType, &TBridgeThing::StaticClassInfo());
  EXPECT_EQ(recorder.Calls[0].Name, u"WIDTH");
  EXPECT_EQ(recorder.Calls[1].Value, Variant(5));

  auto* fixed = base->Find(u"Fixed");
  EXPECT_TRUE(fixed->IsReadOnly());
  // The write is dropped without an exception, and the count of calls stays at 2.
  fixed->SetValue(Variant(9));
  EXPECT_EQ(recorder.Calls.size(), 2u);
}

TEST_F(BridgeTest, BooleanPropertyReadsZeroAsFalseAndAnythingElseAsTrue) {
  base->AddProperty(u"Flag", u"Boolean", recorder.OnGet());
  auto* flag = base->Find(u"Flag");
  struct {
    Variant answer;
    bool expected;
  } cases[] = {{Variant(5), true}, {Variant(0), false}, {Variant(-1), true}, {Variant(false), false}};
  for (const auto& c : cases) {
    recorder.Answer = c.answer;
    const Variant value = flag->Value();
    // The answer is converted, not merely passed on: the integer 5 comes back as a Boolean variant
    // holding True.
    EXPECT_EQ(VarType(value), varBoolean);
    EXPECT_EQ(VarToBoolean(value), c.expected) << StringToUtf8(VarToStr(c.answer));
  }
}

TEST_F(BridgeTest, PublishedPropertiesReadAndWriteByKind) {
  TBridgeThing thing;
  for (StringView name : {u"Count", u"Caption", u"Letter", u"Active", u"Rate"}) {
    StringView typ = name == u"Count" ? u"Integer" : name == u"Active" ? u"Boolean" : u"Variant";
    // The setter is given so that the end of the test can show it unused: once the member is
    // marked published, reads and writes go to the native accessors and the recorder stays empty.
    base->AddProperty(name, typ, nullptr, recorder.OnSet());
    auto* helper = static_cast<TfsPropertyHelper*>(base->Find(name));
    helper->SetIsPublished(true);
    helper->SetParentValue(ObjectValue(&thing));
  }
  EXPECT_EQ(base->Find(u"Count")->Value(), Variant(7LL));
  EXPECT_EQ(VarType(base->Find(u"Caption")->Value()), varUString);
  EXPECT_EQ(base->Find(u"Caption")->Value(), Variant(u"first"));
  EXPECT_EQ(base->Find(u"Letter")->Value(), Variant(u"x"));
  EXPECT_EQ(base->Find(u"Active")->Value(), Variant(false));
  EXPECT_EQ(base->Find(u"Rate")->Value(), Variant(1.5));

  // Values are converted to the kind of the property: the text "12" becomes 12, the number 3
  // becomes "3", "Qwe" is cut to its first character and the integer 2 becomes 2.0.
  base->Find(u"Count")->SetValue(Variant(u"12"));
  base->Find(u"Caption")->SetValue(Variant(3));
  base->Find(u"Letter")->SetValue(Variant(u"Qwe"));
  base->Find(u"Active")->SetValue(Variant(true));
  base->Find(u"Rate")->SetValue(Variant(2));
  EXPECT_EQ(thing.fCount, 12);
  EXPECT_EQ(thing.fCaption, u"3");
  EXPECT_EQ(thing.fLetter, u'Q');
  EXPECT_TRUE(thing.fActive);
  EXPECT_EQ(thing.fRate, 2.0);
  // An empty text has no first character to write.
  EXPECT_THROW(base->Find(u"Letter")->SetValue(Variant(u"")), EfsBridgeError);
  EXPECT_EQ(thing.fLetter, u'Q');
  EXPECT_TRUE(recorder.Calls.empty());
}

// A script writes an object property as a number: only the address of a live object is taken.
TEST_F(BridgeTest, AnObjectPropertyTakesOnlyLiveObjects) {
  TBridgeThing thing;
  TBridgeThing partner;
  base->AddProperty(u"Partner", u"Variant", nullptr, recorder.OnSet());
  auto* helper = static_cast<TfsPropertyHelper*>(base->Find(u"Partner"));
  helper->SetIsPublished(true);
  helper->SetParentValue(ObjectValue(&thing));
  helper->SetValue(ObjectValue(&partner));
  EXPECT_EQ(thing.fPartner, &partner);
  // Its address is valid memory with no object in it, so a check for readable memory alone would
  // not be enough to refuse it.
  int notAnObject = 0;
  for (const Variant& value : {Variant(1LL), Variant(0x1000LL), ObjectValue(reinterpret_cast<const TObject*>(&notAnObject))}) {
    EXPECT_EQ(MessageOf<EPropertyConvertError>([&] { helper->SetValue(value); }), u"Invalid property value");
    // A refused value must leave the earlier partner in place.
    EXPECT_EQ(thing.fPartner, &partner);
  }
  // Zero is the one number accepted without a live object: it clears the reference.
  helper->SetValue(Variant(0LL));
  EXPECT_EQ(thing.fPartner, nullptr);
}

TEST_F(BridgeTest, EmptyPropertyTypeIsAnAssertionAndAnUnknownTypeIsRecorded) {
  try {
    base->AddProperty(u"Size", u"", recorder.OnGet());
    FAIL();
  } catch (const EAssertionFailed& e) {
    // The name of the property is part of the message, so the search looks for the sentence
    // anywhere in the text.
    EXPECT_NE(e.Message().find(u"Premenná \"Size\" nemá definovaný typ."), String::npos);
  }
  // An unregistered type does not stop the registration. The member is added as fvtUnknown, and
  // the program notes "class.member" together with the missing type name.
  base->AddProperty(u"Owner", u"TOwnerLater", recorder.OnGet());
  EXPECT_EQ(base->Find(u"Owner")->Typ(), fvtUnknown);
  const auto& unknown = program.UnRegisteredTypes();
  ASSERT_EQ(unknown->GetCount(), 1);
  EXPECT_EQ(unknown->GetString(0), u"TBridgeThing.Owner");
  EXPECT_EQ(unknown->GetDataValue(0), u"TOwnerLater");
}

TEST_F(BridgeTest, OnCallCopiesVarParametersBackAndNullsTheArray) {
  base->AddMethod(u"function Put(A: Integer; var B: String): Integer", recorder.OnCall());
  auto* put = static_cast<TfsMethodHelper*>(base->Find(u"Put"));
  EXPECT_EQ(put->Syntax(), u"function Put(A: Integer; var B: String): Integer");
  EXPECT_TRUE(put->IsReadOnly());
  TBridgeThing thing;
  put->SetParentValue(ObjectValue(&thing));
  // Arguments are placed in the parameter items first; reading Value is what makes the call.
  put->Params(0)->SetValue(Variant(1));
  put->Params(1)->SetValue(Variant(u"old"));
  recorder.Answer = Variant(99);
  EXPECT_EQ(put->Value(), Variant(99));
  ASSERT_EQ(recorder.Seen.size(), 2u);
  EXPECT_EQ(recorder.Seen[0], Variant(1));
  EXPECT_EQ(recorder.Seen[1], Variant(u"old"));
  EXPECT_EQ(recorder.Calls.back().Name, u"PUT");
  EXPECT_EQ(recorder.Calls.back().Instance, &thing);
  // The recorder overwrote array element 1. B is a var parameter, so the new value is copied back
  // from the array to its item.
  EXPECT_EQ(put->Params(1)->Value(), Variant(u"changed"));
  EXPECT_EQ(put->Params(0)->Value(), Variant(1));
  // Both elements are Null after the call, so the array holds on to no argument.
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(VarIsNull(VarArrayGet(put->VarArray(), {i})));
}

TEST_F(BridgeTest, OnCallNewReadsParamsAndTheWrittenValueOnePastTheLast) {
  base->AddIndexProperty(u"Cells", u"Integer,String", u"Variant", recorder.OnCallNew());
  auto* cells = static_cast<TfsMethodHelper*>(base->Find(u"Cells"));
  // The comma list of types is turned into a function declaration with generated names p0, p1 and
  // so on.
  EXPECT_EQ(cells->Syntax(), u"function Cells(p0: Integer; p1: String): Variant");
  EXPECT_TRUE(cells->IndexMethod());
  cells->Params(0)->SetValue(Variant(3));
  cells->Params(1)->SetValue(Variant(u"b"));
  // SetValue calls with the suffix .SET and puts the written value in slot 2, one past the two
  // indices. After the call that slot is Null again, so the following .GET must not see "written".
  cells->SetValue(Variant(u"written"));
  EXPECT_EQ(recorder.Calls.back().Name, u"CELLS.SET");
  ASSERT_EQ(recorder.Seen.size(), 3u);
  EXPECT_EQ(recorder.Seen[2], Variant(u"written"));
  EXPECT_TRUE(VarIsNull(cells->GetVParam(2)));
  cells->Value();
  EXPECT_EQ(recorder.Calls.back().Name, u"CELLS.GET");
  EXPECT_TRUE(VarIsNull(recorder.Seen[2]));
  // With no parent reference the last new type is the member's own type name.
  EXPECT_EQ(ScriptingContext().fLastNewType, u"Variant");
}

TEST_F(BridgeTest, IndexedWriteThroughOnCallPassesTheValueAfterTheIndices) {
  base->AddIndexProperty(u"Items", u"Integer", u"String", recorder.OnCall(), true);
  auto* items = static_cast<TfsMethodHelper*>(base->Find(u"Items"));
  // IsReadOnly answers True for this helper, and a write still reaches the call-back as ITEMS.SET.
  EXPECT_TRUE(items->IsReadOnly());
  items->Params(0)->SetValue(Variant(4));
  items->SetValue(Variant(u"v"));
  EXPECT_EQ(recorder.Calls.back().Name, u"ITEMS.SET");
  // With one index the array has two elements: the index 4, then the written value.
  ASSERT_EQ(recorder.Seen.size(), 2u);
  EXPECT_EQ(recorder.Seen[0], Variant(4));
  EXPECT_EQ(recorder.Seen[1], Variant(u"v"));
  // A plain method ignores writes.
  base->AddMethod(u"procedure Go", recorder.OnCall());
  const auto calls = recorder.Calls.size();
  // Go is no index property, so there is no .SET call for it and the number of calls stays as it
  // was.
  base->Find(u"Go")->SetValue(Variant(1));
  EXPECT_EQ(recorder.Calls.size(), calls);
}

TEST_F(BridgeTest, IndexPropertyDeclarationsFollowTheCommaText) {
  struct {
    const char16_t* params;
    const char16_t* syntax;
  } cases[] = {{u"Integer,String", u"function Items(p0: Integer; p1: String): Variant"},
               {u"", u"function Items(): Variant"},
               {u"Integer Integer", u"function Items(p0: Integer; p1: Integer): Variant"}};
  // A blank separates types just as a comma does, and an empty list still yields a pair of
  // parentheses. Each round adds Items again, and Find has to return the latest one.
  for (const auto& c : cases) {
    base->AddIndexProperty(u"Items", c.params, u"Variant", recorder.OnCall());
    EXPECT_EQ(static_cast<TfsMethodHelper*>(base->Find(u"Items"))->Syntax(), c.syntax);
  }
}

TEST_F(BridgeTest, DefaultPropertyBecomesTheClassDefault) {
  base->AddDefaultProperty(u"Items", u"Integer", u"String", recorder.OnCall());
  // The class refers to the same helper that the search by name finds, not to a second one.
  EXPECT_EQ(base->DefProperty(), base->Find(u"Items"));
  EXPECT_THROW(base->AddDefaultProperty(u"Other", u"Integer", u"", recorder.OnCall()), EAssertionFailed);
}

TEST_F(BridgeTest, ConstructorIsAFunctionOfTypeConstructor) {
  base->AddConstructor(u"constructor Create(AOwner: TComponent)", recorder.OnCall());
  auto* create = static_cast<TfsMethodHelper*>(base->Find(u"Create"));
  // The declaration is rewritten as a function whose result type is Constructor, a type the
  // fixture registers. TComponent is not registered, and the declaration is accepted all the same.
  EXPECT_EQ(create->Syntax(), u"function Create(AOwner: TComponent): Constructor");
  EXPECT_EQ(create->Typ(), fvtConstructor);
  base->AddClassMethod(u"function Make: Integer", recorder.OnCallNew());
  EXPECT_EQ(static_cast<TfsMethodHelper*>(base->Find(u"Make"))->Category(), u"class");
}

TEST_F(BridgeTest, MethodWithoutCallBackAnswersZeroAndCallStackTextNamesTheParent) {
  base->AddMethod(u"function Nothing: Integer", TfsCallMethodEvent());
  auto* nothing = base->Find(u"Nothing");
  // An empty event is not called; the result is then 0 and not Null.
  EXPECT_EQ(nothing->Value(), Variant(0));
  // Without a parent reference the prefix is the member's own type name, Integer; with one it is
  // the parent's name.
  EXPECT_EQ(nothing->CallStackText(u"3:4"), u"Integer.Nothing (3:4)");
  TfsVariable parent(u"Thing", fvtClass, u"TBridgeThing");
  nothing->SetParentRef(&parent);
  EXPECT_EQ(nothing->CallStackText(u"3:4"), u"Thing.Nothing (3:4)");
}

// The log lines name the class of an argument, so the class supplies a fixed name.
class TTracked : public TObject {
 public:
  String ClassName() const override { return u"TTracked"; }
};

TEST_F(BridgeTest, ARCValuesOfMethodCalls) {
  // The core has to be running before ARC variants are made. The inner block ends before
  // FinalizeKxCore, so the fake services and the local variables are gone by then.
  InitializeKxCore();
  {
    fakes::InstallFakeAppServices services;
    base->AddMethod(u"function Run(A: TTracked; B: Integer): Integer", recorder.OnCall());
    auto* run = static_cast<TfsMethodHelper*>(base->Find(u"Run"));
    TfsVariable parent(u"Thing", fvtClass, u"TBridgeThing");
    // The unit and position set on the parent are what the message about an invalid use quotes
    // further down.
    parent.SetSourceUnit(u"Main");
    parent.SetSourcePos(u"5:7");
    run->SetParentRef(&parent);

    // Releasing the arguments after a call logs each ARC argument with the count that remains.
    run->Params(0)->SetValue(VarARCFromObject(new TTracked));
    run->Params(1)->SetValue(Variant(3));
    // Drops what was logged while the argument was being wrapped, so that texts[0] is the first
    // line of the release itself.
    services.arcScripting.events.clear();
    run->ClearARCVariables(u"9:1");
    // Just the ARC argument is emptied; the plain number 3 keeps its value.
    EXPECT_TRUE(VarIsEmpty(run->Params(0)->Value()));
    EXPECT_EQ(run->Params(1)->Value(), Variant(3));
    std::vector<String> texts;
    for (const auto& e : services.arcScripting.events) texts.push_back(e.text);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0], u"clear method helper TBridgeThing.Run (called from 9:1)");
    EXPECT_NE(std::find(texts.begin(), texts.end(), u"  par A: TTracked, rc 1"), texts.end());

    // An instance used after its release names the expression it was used in.
    auto released = std::make_unique<TTracked>();
    Variant value = VarARCFromObject(released.get());
    run->SetParentValue(value);
    // The flag is set by hand while the unique_ptr still holds the object, so the test reaches the
    // refusal without touching freed memory.
    TARCDataVariantType::InfoOf(value.Data())->fInstanceIsReleased = true;
    try {
      run->Value();
      FAIL();
    } catch (const EVariantARCInvalidUse& e) {
      EXPECT_NE(e.Message().find(u"\r\nunit: Main, pos: 5:7, expression: Thing.Run (TBridgeThing)"), String::npos)
          << StringToUtf8(e.Message());
    }
    // The method belongs to the fixture and outlives this block. Its reference and the local one
    // have to go before the object is freed and the core shuts down.
    run->SetParentValue(Null());
    value = Null();
  }
  FinalizeKxCore();
}

TEST_F(BridgeTest, ClassValueIsTheCastOnceThenNullAndANewInstanceOnRequest) {
  // Parameter 0 of a class variable is the value being cast. Reading Value hands it out and clears
  // it, so a second read gives Null.
  base->Params(0)->SetValue(Variant(5));
  EXPECT_EQ(base->Value(), Variant(5));
  EXPECT_TRUE(VarIsNull(base->Value()));
  // The class is created through its factory, so this has to come before the read that asks for a
  // new instance.
  RegisterClassFactory<TBridgeThing>();
  base->SetDoNewInstance(true);
  const Variant made = base->Value();
  // Value returns a bare address that nobody frees, so the test takes ownership here.
  std::unique_ptr<TObject> instance(fsObjectOfValue(made));
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->ClassName(), u"TBridgeThing");
  EXPECT_EQ(static_cast<TBridgeThing*>(instance.get())->fCount, 7);
  // The registration is global and would otherwise remain for the tests that run later.
  UnregisterClassFactory(&TBridgeThing::StaticClassInfo());
  EXPECT_TRUE(VarIsNull(base->Value()));
}

TEST_F(BridgeTest, ArraysOfOneToThreeDimensions) {
  TfsVariable holder(u"A", fvtArray, u"TGrid");
  TfsArrayHelper one(u"A", 1, fvtVariant, u"Variant");
  // A dimension of -1 prepares three indices, with the third optional, so that one helper can
  // serve arrays whose number of dimensions is known only at run time.
  TfsArrayHelper three(u"A", -1, fvtVariant, u"Variant");
  EXPECT_EQ(three.Count(), 3);
  EXPECT_FALSE(three.Params(0)->IsOptional());
  EXPECT_TRUE(three.Params(2)->IsOptional());
  // The helpers hold no elements: they read and write the array stored in the parent variable,
  // which is why replacing the holder's value is enough to switch the shape.
  one.SetParentRef(&holder);
  three.SetParentRef(&holder);

  *holder.PValue() = VarArrayCreate({0, 3}, varVariant);
  // The bounds come in pairs of low and high, so {0, 3} is one dimension with the elements 0 to 3.
  one.Params(0)->SetValue(Variant(2));
  one.SetValue(Variant(u"two"));
  EXPECT_EQ(VarArrayGet(*holder.PValue(), {2}), Variant(u"two"));
  EXPECT_EQ(one.Value(), Variant(u"two"));

  *holder.PValue() = VarArrayCreate({0, 2, 0, 2}, varVariant);
  // The indices become 1, 2 and 3. The array is two-dimensional, so element [1, 2] is addressed
  // and the 3, which would be out of range, is left aside.
  for (int i = 0; i < 3; ++i) three.Params(i)->SetValue(Variant(i + 1));
  three.SetValue(Variant(12));  // the third index is not used
  EXPECT_EQ(VarArrayGet(*holder.PValue(), {1, 2}), Variant(12));
  EXPECT_EQ(three.Value(), Variant(12));

  *holder.PValue() = VarArrayCreate({0, 1, 0, 1, 0, 1}, varVariant);
  // With three dimensions all the indices count, and the element addressed is [1, 0, 1].
  three.Params(0)->SetValue(Variant(1));
  three.Params(1)->SetValue(Variant(0));
  three.Params(2)->SetValue(Variant(1));
  three.SetValue(Variant(u"c"));
  EXPECT_EQ(VarArrayGet(*holder.PValue(), {1, 0, 1}), Variant(u"c"));
  EXPECT_EQ(three.Value(), Variant(u"c"));

  *holder.PValue() = Variant(3);
  // The holder now contains a plain number: reading an element gives Null, and writing one leaves
  // the number untouched.
  EXPECT_TRUE(VarIsNull(three.Value()));
  three.SetValue(Variant(1));
  EXPECT_EQ(*holder.PValue(), Variant(3));

  // Four dimensions: no element can be named, so neither a Null read nor a lost write passes.
  *holder.PValue() = VarArrayCreate({0, 1, 0, 1, 0, 1, 0, 1}, varVariant);
  EXPECT_THROW(three.Value(), EVariantBadIndexError);
  EXPECT_THROW(three.SetValue(Variant(1)), EVariantBadIndexError);
}

TEST_F(BridgeTest, ArrayPropertyHasAHelperOfTheElementTypeAndAnUnknownArrayTypeFails) {
  // For an array type the second argument names the type of the elements.
  program.AddType(u"TNames", u"String", fvtArray);
  base->AddProperty(u"Names", u"TNames", recorder.OnGet());
  auto* names = base->Find(u"Names");
  // The property starts with a one-dimensional array as its value, and its RefItem is the helper
  // that reaches the elements, typed as String like them.
  EXPECT_EQ(VarArrayDimCount(*names->PValue()), 1);
  ASSERT_NE(names->RefItem(), nullptr);
  EXPECT_EQ(names->RefItem()->ClassName(), u"TfsArrayHelper");
  EXPECT_EQ(names->RefItem()->TypeName(), u"String");
  EXPECT_EQ(names->RefItem()->Typ(), fvtString);
  // A property of an array type nobody registered cannot reach its elements.
  auto* missing = new TfsVariable(u"TMissing", fvtArray, u"");
  program.Add(u"TMissing", missing);
  // Remove only detaches the variable, so the test has to delete it itself.
  program.Remove(missing);
  delete missing;
  EXPECT_THROW(TfsPropertyHelper(u"P", fvtArray, u"TNobody", &program), EfsBridgeError);
}

TEST_F(BridgeTest, ArrayFunctionResultGetsTheElementTypeAndAHelper) {
  program.AddType(u"TCodes", u"Integer", fvtArray);
  TfsProcVariable func(u"Codes", fvtArray, u"TCodes", &program, true);
  // RefItem is the variable for the function's result. Its type name is the element type Integer
  // and no longer TCodes, and its own RefItem gives access to the elements.
  TfsCustomVariable* result = func.RefItem();
  EXPECT_EQ(result->TypeName(), u"Integer");
  ASSERT_NE(result->RefItem(), nullptr);
  EXPECT_EQ(result->RefItem()->Typ(), fvtInt);
  // The result starts as an array whose highest index is 0.
  EXPECT_EQ(VarArrayHighBound(result->Value(), 1), 0);
}

// A native class that scripts do not know: it is matched as its nearest registered ancestor.
class TBridgeGrandChild : public TBridgeChild {
  KX_PUBLISHED(TBridgeGrandChild)
};
// Gives the chain its third level: grandchild, child, thing. The fixture registers just the last
// two.
const TClassInfo& TBridgeGrandChild::StaticClassInfo() {
  static const TClassInfo info(u"TBridgeGrandChild", &TBridgeChild::StaticClassInfo());
  return info;
}

TEST_F(BridgeTest, NativeClassMatchesThroughTheNearestRegisteredAncestor) {
  TBridgeGrandChild grandChild;
  // The search climbs from TBridgeGrandChild to TBridgeChild, the first registered class, and from
  // there to its ancestors, so both names match.
  EXPECT_TRUE(NativeClassMatches(&grandChild, u"TBridgeChild", &program));
  EXPECT_TRUE(NativeClassMatches(&grandChild, u"TBridgeThing", &program));
  EXPECT_TRUE(NativeClassMatches(&TBridgeChild::StaticClassInfo(), u"TBridgeChild", &program));
  // Matching goes upwards only: an ancestor does not count as its descendant.
  EXPECT_FALSE(NativeClassMatches(&TBridgeThing::StaticClassInfo(), u"TBridgeChild", &program));
}

TEST_F(BridgeTest, ANumberIsAnObjectOnlyWhileOneLivesThere) {
  base->AddProperty(u"Width", u"Integer", recorder.OnGet());
  auto* width = base->Find(u"Width");
  auto thing = std::make_unique<TBridgeThing>();
  // The number is taken while the object lives, so that the same number can be tried again after
  // the object is freed.
  const Variant value = ObjectValue(thing.get());
  width->SetParentValue(value);
  width->Value();
  EXPECT_EQ(recorder.Calls.back().Instance, thing.get());
  thing.reset();
  // The address of a freed object, or any other number, is refused instead of followed.
  for (const Variant& stale : {value, Variant(12345LL)}) {
    width->SetParentValue(stale);
    EXPECT_THROW(width->Value(), EVariantTypeCastError);
  }
  // Neither refused number got as far as the call-back; the one call is the read made while the
  // object lived.
  EXPECT_EQ(recorder.Calls.size(), 1u);
  // Zero is not a stale address but stands for no object: the call goes through with a null
  // instance.
  width->SetParentValue(Variant(0));
  width->Value();
  EXPECT_EQ(recorder.Calls.back().Instance, nullptr);
}

// ---- late-bound automation through a fake dispatch object ----

TEST(OLEHelperTest, CallsPassArgumentsReversedAndPutsNameTheValue) {
  Ref<fakes::TFakeDispatch> fake(new fakes::TFakeDispatch);
  fake->AddProperty(u"Open", Variant(u"answer"));
  {
    // The helper lives in an inner block so that its references are released before the count is
    // checked at the end.
    TfsOLEHelper helper(u"Open");
    helper.Add(new TfsParamItem(u"", fvtVariant, u"", false, false));
    helper.Add(new TfsParamItem(u"", fvtVariant, u"", false, false));
    helper.Params(0)->SetValue(Variant(1));
    helper.Params(1)->SetValue(Variant(2));
    helper.SetParentValue(VarFromDispatch(Ref<IKxDispatch>(fake.get())));
    helper.SetNeedResult(true);
    EXPECT_EQ(helper.Value(), Variant(u"answer"));
    EXPECT_EQ(fake->Names.back(), u"Open");
    // Flags is a sum of the automation call kinds: 1 for a method and 2 for a property read. When
    // a result is wanted both are sent, since the caller cannot tell a method from a property.
    EXPECT_EQ(fake->Calls.back().Flags, 3);
    ASSERT_EQ(fake->Calls.back().Args.size(), 2u);
    // Automation passes arguments last first, so the parameters 1 and 2 arrive as 2 and 1.
    EXPECT_EQ(fake->Calls.back().Args[0], Variant(2));
    EXPECT_EQ(fake->Calls.back().Args[1], Variant(1));
    helper.SetNeedResult(false);
    EXPECT_TRUE(VarIsNull(helper.Value()));
    EXPECT_EQ(fake->Calls.back().Flags, 1);
    EXPECT_FALSE(fake->Calls.back().WantsResult);

    helper.SetValue(Variant(u"x"));
    EXPECT_EQ(fake->Calls.back().Flags, 4);
    // A property write puts the new value in front of the two reversed arguments, which makes
    // three. The automation convention wants that value named DISPID_PROPERTYPUT.
    ASSERT_EQ(fake->Calls.back().Args.size(), 3u);
    EXPECT_EQ(fake->Calls.back().Args[0], Variant(u"x"));
    ASSERT_EQ(fake->Calls.back().Named.size(), 1u);
    EXPECT_EQ(fake->Calls.back().Named[0], DISPID_PROPERTYPUT);
    helper.SetValue(VarFromDispatch(Ref<IKxDispatch>(fake.get())));
    // A value that is itself an automation object is put by reference, kind 8, instead of by
    // value, kind 4.
    EXPECT_EQ(fake->Calls.back().Flags, 8);
    helper.SetValue(Variant(u"x"));  // no automation object stays behind in the fake's property

    TExcepInfo failure;
    failure.Source = u"Fake.App";
    failure.Description = u"It broke";
    fake->FailNext(failure);
    try {
      helper.Value();
      FAIL();
    } catch (const Exception& e) {
      // 80020009 is the code DISP_E_EXCEPTION. The message joins the member's name with the source
      // and description that the called object supplied.
      EXPECT_EQ(
          e.Message(),
          u"OLE error 80020009: Open: Exception occurred.\r\nSource        ::  Fake.App\r\nDescription ::  It broke");
    }
  }
  // The helper released its reference to the automation object (the fake's own record of the
  // calls holds one too).
  fake->Calls.clear();
  // The one reference left is the test's own variable.
  EXPECT_EQ(fake->RefCount(), 1);
}

}  // namespace
}  // namespace kx
