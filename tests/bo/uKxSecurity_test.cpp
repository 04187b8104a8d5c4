/*
 * Checks how the right to perform an operation on a security point is decided. The operation's
 * position in the point's list becomes a bit, the security manager is asked about that bit, and a
 * script hook may then overturn the answer. Fakes stand in for the managers and the script engine
 * and log their calls, so the tests pin what was asked and in which order. The caption table and
 * the scripting switch are shared state, which the fixture resets around each test. Captions feed
 * the readable text handed to the hook.
 */
#include "bo/uKxSecurity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "backend/iTCPComm.h"
#include "bo/KxScripting.h"
#include "core/KxCoreStartup.h"
#include "core/iKRLBuffers.h"
#include "core/uKxError.h"
#include "fakes/ExceptionText.h"
#include "fakes/FakeBusinessLayer.h"
#include "platform/rtl/InterfaceList.h"

namespace kx {
namespace {

using S = std::vector<String>;

const TGUID Point = TGUID::FromLiteral("{3F2E1D0C-4B5A-4968-8776-A5B4C3D2E1F0}");
const TGUID OtherOperation = TGUID::FromLiteral("{00112233-4455-4667-8899-AABBCCDDEEFF}");
// This must stay below Point: within one source file such constants are initialized in order of
// definition, and this one packs Point.
const String PackedPoint = KRLGuid::Pack(Point);
const String BracedPoint = u"{3F2E1D0C-4B5A-4968-8776-A5B4C3D2E1F0}";

// Gives each test a business layer with one defined point and a freshly filled caption table. Some
// tests replace captions or finalize the table themselves, so FinalizeSecurityOperations may run a
// second time in TearDown.
class SecurityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeKxCore();
    InitializeSecurityOperations();
    point->name = u"Faktúry";
    point->groupName = u"Odbyt";
    // Positions 0 to 3: show, print, export, the list copy.
    point->operations = {OP_Show, OP_Print, OP_Export, OP_CopyListToClipboard};
    layer.central->definitions->points[PackedPoint] = point;
  }
  void TearDown() override {
    // Tests switch scripting on and leave it so; without this the hook would also run in later
    // tests.
    CFxScripting::Stop();
    FinalizeSecurityOperations();
    FinalizeKxCore();
  }

  Ref<IKxContext> Context() { return Ref<IKxContext>(static_cast<IKxContext*>(layer.context.get())); }
  // The calls of the business layer, without the definition manager's lookups.
  std::vector<String> Asked() const {
    std::vector<String> calls = layer.calls.Calls();
    std::erase_if(calls, [](const String& ACall) { return ACall.starts_with(u"GetPoint "); });
    return calls;
  }
  // Builds the log line expected for a rights query. For printing, at position 1, the mask is 2.
  String Check(std::int32_t AMask) const { return u"PointAccessCheck ADMIN " + PackedPoint + u" " + IntToStr(AMask); }
  // What the script engine is asked for when a system-event hook runs.
  String HookScript() const { return u"5 " + KRLGuid::Pack(SysEventHookScript); }

 public:
  // Public because the lambdas in the failure table reach these members through a SecurityTest
  // reference, and a derived test class may not touch protected members that way.
  fakes::TFakeBusinessLayer layer;
  Ref<fakes::TFakeSecurityPoint> point = MakeRef<fakes::TFakeSecurityPoint>();
};

TEST_F(SecurityTest, TheCaptionTableHoldsTheKnownOperations) {
  const struct {
    TGUID operation;
    StringView caption;
  } rows[] = {
      {TGUID::FromLiteral("{AB5BCECE-839D-492D-B3F8-F4FB32518A85}"), u"Zobraziť"},
      {TGUID::FromLiteral("{6AABC728-D35A-4DAE-81C7-AE03FB58E6C6}"), u"Použiť"},
      {TGUID::FromLiteral("{92579EC6-85DE-49F4-8F12-FFB99F2B230C}"), u"Vykonať/zrušiť uzávierku skladu"},
      {TGUID::FromLiteral("{AA07950C-BF96-4C39-8C0E-D7C2564B4692}"), u"Vystaviť"},
      {TGUID::FromLiteral("{25F710B8-6046-4D09-8D4F-0925F4C9E434}"), u"Spracovať"},
      {TGUID::FromLiteral("{2141A86D-8185-4330-8C49-FE0406B41996}"), u"Spustiť"},
      {TGUID::FromLiteral("{7492C553-8004-416E-A662-07F53A3D4AA5}"), u"Opraviť"},
      {TGUID::FromLiteral("{853C304B-9B54-43F6-8D3E-ECC993361843}"), u"Tlačiť"},
      {TGUID::FromLiteral("{A2169880-AB0C-49A7-9F2E-CE13450568DF}"), u"Exportovať"},
      {TGUID::FromLiteral("{20F299B4-5B47-4515-87E6-7A7F58B407A4}"), u"Vymazať"},
      {TGUID::FromLiteral("{FF29BFCA-B8FC-4ED1-BDC9-F1293E123EC5}"), u"Pridať"},
      {TGUID::FromLiteral("{C514B726-C989-444B-92BF-7F56C291AE8F}"), u"Kopírovať zoznam do schránky / exportovať zoznam"},
  };
  for (const auto& row : rows) EXPECT_EQ(OperationCaption(row.operation), row.caption) << StringToUtf8(row.operation.ToString());
  // Names are the packed GUIDs, in registration order.
  TStringList* table = SecurityOperationCaptions();
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->Count(), 12);
  EXPECT_EQ(table->Get(0), KRLGuid::Pack(OP_Show) + u"=Zobraziť");
  EXPECT_EQ(table->Get(11), KRLGuid::Pack(OP_CopyListToClipboard) + u"=Kopírovať zoznam do schránky / exportovať zoznam");

  EXPECT_EQ(OperationCaption(OtherOperation), u"Nedefinované");
  // A second registration replaces the caption.
  RegisterOperationCaption(OP_Print, u"Vytlačiť");
  EXPECT_EQ(OperationCaption(OP_Print), u"Vytlačiť");
  EXPECT_EQ(table->Count(), 12);

  // Without the table nothing is registered and nothing is known.
  FinalizeSecurityOperations();
  EXPECT_EQ(SecurityOperationCaptions(), nullptr);
  RegisterOperationCaption(OtherOperation, u"Niečo");
  EXPECT_EQ(OperationCaption(OtherOperation), u"Nedefinované");
  EXPECT_EQ(OperationCaption(OP_Show), u"Nedefinované");
}

TEST_F(SecurityTest, FixedAssetOperationsDependOnTheLocalization) {
  for (auto kind : {CFxLocalization::lkSlovak, CFxLocalization::lkCzech, CFxLocalization::lkSwitzer}) {
    // The kinds are registered one after another into the same table, and none of them may add to
    // the twelve captions.
    RegisterFixedAssetOperations(kind);
    EXPECT_EQ(SecurityOperationCaptions()->Count(), 12);
  }
  const String message =
      MessageOf<EAssertionFailed>([] { RegisterFixedAssetOperations(static_cast<CFxLocalization::TKind>(3)); });
  // Only the start is compared, because the message goes on with a source line number that moves
  // with edits.
  EXPECT_TRUE(message.starts_with(u"Unknown national localization SK (uKxSecurity, line ")) << StringToUtf8(message);
}

TEST_F(SecurityTest, GetSecurityPointConvertsTheManagersFailuresToError3105) {
  const Ref<IKxSecurityDefinitionManager> manager(layer.central->definitions.get());
  EXPECT_EQ(GetSecurityPoint(manager, Point).get(), static_cast<IKxSecurityPoint*>(point.get()));
  EXPECT_EQ(layer.calls.Calls(), (S{u"GetPoint " + PackedPoint}));

  // A point the manager does not know: the hidden error.
  try {
    GetSecurityPoint(manager, OtherOperation);
    // FAIL() leaves the test function, so the cases further down do not run once an expected error
    // is missing.
    FAIL() << "no error";
  } catch (const KxHiddenError& e) {
    EXPECT_EQ(e.ErrorCode(), 3105);
    EXPECT_EQ(e.Message(), u"SecurityPointNotFound");
    EXPECT_EQ(e.Severity(), esFatal);
  }
  // A failure of the manager: converted, keeping the original text.
  layer.central->definitions->getPointError = [] { throw Exception(u"definitions unreadable"); };
  try {
    GetSecurityPoint(manager, Point);
    FAIL() << "no error";
  } catch (const KxError& e) {
    // A handler for KxError also catches classes derived from it, so the class name is what proves
    // that the plain error was raised.
    EXPECT_EQ(e.ClassName(), u"KxError");
    EXPECT_EQ(e.ErrorCode(), 3105);
    EXPECT_EQ(e.Message(), u"SecurityPointNotFound");
    EXPECT_EQ(e.Severity(), esFatal);
    EXPECT_EQ(e.OriginalMessage(), u"definitions unreadable");
  }
  // A lost connection stays what it is.
  layer.central->definitions->getPointError = [] { throw ETCPDisconnected(u"connection lost"); };
  EXPECT_EQ(MessageOf<ETCPDisconnected>([&] { GetSecurityPoint(manager, Point); }), u"connection lost");
}

TEST_F(SecurityTest, TheRightsMaskHasTheBitOfTheOperationsPosition) {
  // 8 is bit 3, the position of the list copy in the fixture's point, so that is the one operation
  // allowed.
  layer.central->security->allowedMask = 8;
  struct TCase {
    TGUID operation;
    std::int32_t index;
    bool allowed;
  } const cases[] = {{OP_CopyListToClipboard, 3, true}, {OP_Show, 0, false}, {OP_Export, 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    layer.calls.Clear();
    EXPECT_EQ(GetOperationIndex(Context(), PackedPoint, c.operation), c.index);
    EXPECT_EQ(CanPerformOperation(Context(), PackedPoint, c.operation), c.allowed);
    EXPECT_EQ(Asked(), (S{Check(1 << c.index)}));
  }
  // Positions past 31 wrap round, as the security manager keeps 32 bits.
  std::vector<TGUID> many(34, OtherOperation);
  many[33] = OP_Add;
  point->operations = many;
  layer.calls.Clear();
  CanPerformOperation(Context(), PackedPoint, OP_Add);
  EXPECT_EQ(Asked(), (S{Check(2)}));
}

TEST_F(SecurityTest, ABracedAndAPackedPointCheckTheSamePointAsTheCallerNamedIt) {
  layer.central->security->allowedMask = 2;
  EXPECT_TRUE(CanPerformOperation(Context(), BracedPoint, OP_Print));
  EXPECT_TRUE(CanPerformOperation(Context(), Point, OP_Print));
  // The braced text is packed for the definition lookup but reaches the rights query as the caller
  // wrote it. The GUID overload passes the packed form. Each check looks the point up twice,
  // before and after the rights query, even while scripting is off.
  EXPECT_EQ(layer.calls.Calls(),
            (S{u"GetPoint " + PackedPoint, u"PointAccessCheck ADMIN " + BracedPoint + u" 2", u"GetPoint " + PackedPoint,
               u"GetPoint " + PackedPoint, u"PointAccessCheck ADMIN " + PackedPoint + u" 2", u"GetPoint " + PackedPoint}));
}

TEST_F(SecurityTest, WhatTheCheckAnswersWhenTheLookupOrTheRightsQueryFails) {
  // With scripting on, the hook receives the provisional result, which the loop compares with the
  // returned one.
  CFxScripting::SetOn();
  // One way for a check to go. Something not defined, be it the point or the operation within it,
  // is allowed without a rights query, while a failing lookup, an unreadable point text or a
  // failing rights query is refused. askedRights tells whether the security manager was reached at
  // all.
  struct TCase {
    const char* name;
    std::function<void(SecurityTest&)> arrange;
    String pointText;
    TGUID operation;
    bool allowed;
    bool askedRights;
  } const cases[] = {
      {"an operation the point does not list", [](SecurityTest&) {}, PackedPoint, OP_Add, true, false},
      {"a point that is not defined", [](SecurityTest& t) { t.layer.central->definitions->points.clear(); },
       PackedPoint, OP_Print, true, false},
      {"a definition manager that fails",
       [](SecurityTest& t) { t.layer.central->definitions->getPointError = [] { throw Exception(u"broken"); }; },
       PackedPoint, OP_Print, false, false},
      {"a definition manager that fails with a framework error",
       [](SecurityTest& t) {
         t.layer.central->definitions->getPointError = [] { throw KxError(1107, u"unreadable", esSerious); };
       },
       PackedPoint, OP_Print, false, false},
      {"a point text that is no GUID", [](SecurityTest&) {}, u"{not a guid}", OP_Print, false, false},
      {"a rights query that fails",
       [](SecurityTest& t) {
         t.layer.central->security->check = [](const String&, const String&, std::int32_t) -> bool {
           throw Exception(u"rights unreadable");
         };
       },
       PackedPoint, OP_Print, false, true},
      {"rights that are not granted", [](SecurityTest&) {}, PackedPoint, OP_Print, false, true},
      {"rights that are granted", [](SecurityTest& t) { t.layer.central->security->allowedMask = 2; }, PackedPoint,
       OP_Print, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The reset comes before arrange, since the previous row may have left a throwing lookup, a
    // cleared point list or a granted mask behind.
    layer.central->definitions->getPointError = nullptr;
    layer.central->definitions->points = {{PackedPoint, point}};
    layer.central->security->check = nullptr;
    layer.central->security->allowedMask = 0;
    layer.central->scripting->received.clear();
    layer.calls.Clear();
    c.arrange(*this);

    EXPECT_EQ(CanPerformOperation(Context(), c.pointText, c.operation), c.allowed);
    const auto calls = Asked();
    // Exactly one query counts as asked; a repeated one would make this false and fail the rows
    // that expect a query.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const String& ACall) {
                return ACall.starts_with(u"PointAccessCheck");
              }) == 1,
              c.askedRights);
    // The hook runs in every case, with the result so far.
    ASSERT_EQ(layer.central->scripting->received.size(), 1u);
    // Element 2 of the hook's arguments is the result so far.
    EXPECT_EQ(VarArrayGet(layer.central->scripting->received[0], {2}), Variant(c.allowed));
  }
}

TEST_F(SecurityTest, ALostConnectionAlwaysReachesTheCaller) {
  CFxScripting::SetOn();
  // Other exceptions at these two places turn into a refusal, but a disconnect must pass through,
  // or a caller would mistake a dead connection for missing rights. The exception also skips the
  // hook, as the empty list at the end shows.
  layer.central->definitions->getPointError = [] { throw ETCPDisconnected(u"lost while looking up"); };
  EXPECT_EQ(MessageOf<ETCPDisconnected>([&] { CanPerformOperation(Context(), PackedPoint, OP_Print); }),
            u"lost while looking up");
  layer.central->definitions->getPointError = nullptr;
  layer.central->security->check = [](const String&, const String&, std::int32_t) -> bool {
    throw ETCPDisconnected(u"lost while checking");
  };
  EXPECT_EQ(MessageOf<ETCPDisconnected>([&] { CanPerformOperation(Context(), PackedPoint, OP_Print); }),
            u"lost while checking");
  EXPECT_TRUE(layer.central->scripting->received.empty());
}

TEST_F(SecurityTest, TheHookSeesTheOperationTheResultAndTheTextAndHasTheLastWord) {
  CFxScripting::SetOn();
  layer.central->security->allowedMask = 2;
  auto& engine = *layer.central->scripting;
  // The fake script overwrites element 2, and the check reads its final answer from there: the
  // granted mask gives true, the script makes it false.
  engine.script = [](Variant& AParams) { VarArrayPut(AParams, Variant(false), {2}); };
  EXPECT_FALSE(CanPerformOperation(Context(), PackedPoint, OP_Print));

  ASSERT_EQ(engine.received.size(), 1u);
  const Variant& args = engine.received[0];
  EXPECT_EQ(VarArrayHighBound(args, 1), 3);
  // The context object first, then the packed operation, the result so far and the text.
  const auto* instance = static_cast<IInterface*>(static_cast<IKxContext*>(layer.context.get()));
  EXPECT_EQ(VarArrayGet(args, {0}), Variant(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(instance))));
  EXPECT_EQ(VarArrayGet(args, {1}), Variant(KRLGuid::Pack(OP_Print)));
  EXPECT_EQ(VarArrayGet(args, {2}), Variant(true));
  EXPECT_EQ(VarArrayGet(args, {3}), Variant(String(u"Odbyt->Faktúry->Tlačiť")));
  // The rights query comes first, then the question whether the script exists, and only then the
  // run.
  EXPECT_EQ(Asked(), (S{Check(2), u"IsAvailableScript " + HookScript(),
                        u"Run1 " + HookScript() + u" _CanBasePerformOperation_Hook"}));

  // A hook that allows a refused operation.
  engine.script = [](Variant& AParams) { VarArrayPut(AParams, Variant(true), {2}); };
  // The mask is emptied as well, so the true below can come from the script alone.
  layer.central->security->allowedMask = 0;
  EXPECT_TRUE(CanPerformOperation(Context(), PackedPoint, OP_Print));

  // No script: the result stands.
  engine.available = false;
  layer.calls.Clear();
  EXPECT_FALSE(CanPerformOperation(Context(), PackedPoint, OP_Print));
  // An unavailable script costs one question and no run.
  EXPECT_EQ(Asked(), (S{Check(2), u"IsAvailableScript " + HookScript()}));

  // Scripting off: the engine is not asked at all.
  engine.available = true;
  CFxScripting::Stop();
  layer.central->security->allowedMask = 2;
  layer.calls.Clear();
  EXPECT_TRUE(CanPerformOperation(Context(), PackedPoint, OP_Print));
  EXPECT_EQ(Asked(), (S{Check(2)}));
}

TEST_F(SecurityTest, CallSysEventHookHandsTheChangedArrayBackWithoutTheContext) {
  auto& engine = *layer.central->scripting;
  // The script sees the context at index 0, so its index 1 is the caller's element 0. Writing
  // "changed" there must replace "first" and leave the 7 alone.
  engine.script = [](Variant& AParams) { VarArrayPut(AParams, Variant(String(u"changed")), {1}); };
  Variant params = VarArrayOf({Variant(String(u"first")), Variant(7)});

  // Off: nothing happens.
  CallSysEventHook(Context(), u"_Some_Hook", params);
  EXPECT_EQ(VarArrayGet(params, {0}), Variant(String(u"first")));
  EXPECT_TRUE(engine.received.empty());

  CFxScripting::SetOn();
  CallSysEventHook(Context(), u"_Some_Hook", params);
  // The bounds are 0 to 1 again, so the context put in front for the script has been taken out.
  EXPECT_EQ(VarArrayLowBound(params, 1), 0);
  EXPECT_EQ(VarArrayHighBound(params, 1), 1);
  EXPECT_EQ(VarArrayGet(params, {0}), Variant(String(u"changed")));
  EXPECT_EQ(VarArrayGet(params, {1}), Variant(7));
  EXPECT_EQ(layer.calls.Calls().back(), u"Run1 " + HookScript() + u" _Some_Hook");

  EXPECT_THROW(CallSysEventHook(nullptr, u"_Some_Hook", params), EAssertionFailed);
}

TEST_F(SecurityTest, TheOperationTextJoinsGroupPointAndCaption) {
  EXPECT_EQ(GetSecurityOperationText(Context(), PackedPoint, OP_Export), u"Odbyt->Faktúry->Exportovať");
  EXPECT_EQ(GetSecurityOperationText(Context(), BracedPoint, OtherOperation), u"Odbyt->Faktúry->Nedefinované");
  // A point whose names cannot be read, an unknown point and an unreadable point text each give an
  // empty text rather than an exception. An unregistered operation is milder and merely gets the
  // "Nedefinované" caption.
  point->failNames = true;
  EXPECT_EQ(GetSecurityOperationText(Context(), PackedPoint, OP_Export), u"");
  point->failNames = false;
  layer.central->definitions->points.clear();
  EXPECT_EQ(GetSecurityOperationText(Context(), PackedPoint, OP_Export), u"");
  EXPECT_EQ(GetSecurityOperationText(Context(), u"{not a guid}", OP_Export), u"");
}

TEST_F(SecurityTest, TheEnumerationCallbackCollectsItemsIntoAnInterfaceList) {
  auto other = MakeRef<fakes::TFakeSecurityPoint>();
  layer.central->definitions->points[KRLGuid::Pack(OtherOperation)] = other;
  auto list = MakeRef<TInterfaceList>();
  // The callback receives its target as a bare interface and has to turn it back into the list
  // class, which is why the second half hands it an object of another class.
  const Ref<IInterface> data(static_cast<IInterface*>(list.get()));
  layer.central->definitions->EnumPoints(&TKxSecurityEnumFunc::SecurityEnumFunc, data);
  ASSERT_EQ(list->Count(), 2);
  // The search uses the IKxSecurityCommon view of the point, the type in which the callback
  // receives its items; -1 would mean not found.
  EXPECT_NE(list->IndexOf(Ref<IInterface>(static_cast<IKxSecurityCommon*>(point.get()))), -1);
  EXPECT_NE(list->IndexOf(Ref<IInterface>(static_cast<IKxSecurityCommon*>(other.get()))), -1);

  auto notAList = MakeRef<fakes::TFakeSecurityManager>();
  // The wrong target must end in a cast error and not be used as though it were a list.
  EXPECT_EQ(MessageOf<EInvalidCast>([&] {
              TKxSecurityEnumFunc::SecurityEnumFunc(Ref<IKxSecurityCommon>(point.get()),
                                                    Ref<IInterface>(static_cast<IKxSecurityManager*>(notAList.get())));
            }),
            u"Invalid class typecast");
}

}  // namespace
}  // namespace kx
