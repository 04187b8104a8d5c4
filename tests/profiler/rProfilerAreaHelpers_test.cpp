/*
 * Checks the area helpers, which turn the area, class and method texts of a profiled call into
 * names for display. One test registers the helpers at a service and compares them by position,
 * one feeds method texts straight to the decoders, and the fixture tests ask single helpers for
 * captions. For the captions a fake descriptor lookup is installed before each test and taken out
 * afterwards; its maps decide which identifiers have a name. A call object carries the texts into
 * a helper, and the expected caption shows whether a descriptor name or the raw text was used.
 */
#include "profiler/rProfilerAreaHelpers.h"

#include <gtest/gtest.h>

#include <map>

#include "core/iKRLBuffers.h"
#include "profiler/iProfilerAreas.h"
#include "profiler/uProfilerACe.h"
#include "profiler/uProfilerDescriptors.h"

namespace kx {
namespace {

// Descriptors by packed id: class names, persistent-class names and their actions.
class TFakeDescriptors : public TInterfacedObject, public IKxProfilerDescriptorLookup {
  KX_IMPLEMENTS(TInterfacedObject, IKxProfilerDescriptorLookup)
 public:
  bool ClassDescriptorName(const TGUID& AId, String& AName) override { return Find(classes, AId, AName); }
  bool PersistClassDescriptorName(const TGUID& AId, String& AName) override { return Find(persist, AId, AName); }
  // Answers true as soon as the persistent class is known, even if it has no such action; AName is
  // then empty. A caller therefore has to treat "class unknown" and "action without a name" as two
  // cases.
  bool PersistActionName(const TGUID& AId, bool AObjectAction, std::int32_t AIndex, String& AName) override {
    String ignored;
    if (!Find(persist, AId, ignored)) return false;
    // The flag is part of the key, so object action 3 and class action 3 are different entries.
    const auto found = actions.find({AObjectAction, AIndex});
    AName = found == actions.end() ? String() : found->second;
    return true;
  }

  std::map<String, String> classes;
  std::map<String, String> persist;
  std::map<std::pair<bool, int>, String> actions;

 private:
  // The maps are keyed by the packed text of an identifier, so the identifier is packed again
  // before the search. On a miss AName keeps its former value; a hit may still deliver an empty
  // name.
  static bool Find(const std::map<String, String>& AMap, const TGUID& AId, String& AName) {
    const auto found = AMap.find(KRLGuid::Pack(AId));
    if (found == AMap.end()) return false;
    AName = found->second;
    return true;
  }
};

Ref<IKxProfilerMathodCallData> Call(const String& AArea, const String& AClass, const String& AMethod) {
  return MakeRef<TKxProfilerMathodCallData>(AArea, AClass, AMethod, 1);
}

// Sets up three identifiers that tell the lookup paths apart. "known" has a different name in each
// map (Faktúra, Faktúry), so a caption reveals which map was asked; "persistOnly" is missing among
// the classes; "emptyName" is found there, but with an empty name.
class ProfilerAreas : public ::testing::Test {
 protected:
  void SetUp() override {
    known = KRLGuid::Pack(StringToGUID(u"{11111111-2222-3333-4444-555555555555}"));
    persistOnly = KRLGuid::Pack(StringToGUID(u"{66666666-2222-3333-4444-555555555555}"));
    emptyName = KRLGuid::Pack(StringToGUID(u"{77777777-2222-3333-4444-555555555555}"));
    descriptors = MakeRef<TFakeDescriptors>();
    descriptors->classes = {{known, u"Faktúra"}, {emptyName, u""}};
    descriptors->persist = {{known, u"Faktúry"}, {persistOnly, u"Sklady"}, {emptyName, u"Pohyby"}};
    // Object action 3 and class action 1 are the two that have names; the method texts below reach
    // them with "?O3" and "?C1".
    descriptors->actions = {{{true, 3}, u"Zaúčtovať"}, {{false, 1}, u"Prepočítať"}};
    SetProfilerDescriptorLookup(descriptors);
  }
  // The lookup is set outside the fixture object and would otherwise stay installed for tests that
  // run later.
  void TearDown() override { SetProfilerDescriptorLookup(nullptr); }

  String known, persistOnly, emptyName;
  Ref<TFakeDescriptors> descriptors;
};

// One expected helper: its code, full name, colour parts and runtime class name.
struct TAreaRow {
  const char16_t* code;
  const char16_t* name;
  int r, g, b;
  const char16_t* cls;
};

// Row i is compared with helper i, so a helper that is added, removed or moved in the registration
// needs the same change in this table.
TEST(ProfilerAreaTable, TwentyEightHelpersRegisteredInOrder) {
  const std::vector<TAreaRow> rows = {
      {u"BO", u"BusinessObject", 152, 255, 126, u"TKxProfilerAreaBO"},
      {u"PA", u"PersistAction", 255, 255, 255, u"TKxProfilerAreaPSA"},
      {u"SCR", u"Skripting", 216, 216, 255, u"TKxProfilerAreaSCR"},
      {u"TCP", u"TCP/IP", 255, 200, 200, u"TKxProfilerAreaTCP"},
      {u"ROL", u"Rolls", 255, 255, 140, u"TKxProfilerAreaRoll"},
      {u"PCH", u"PersistChannel", 255, 255, 193, u"TKxProfilerAreaPersistChannel"},
      {u"SRV", u"ApplicationServer", 255, 193, 125, u"TKxProfilerAreaAppServer"},
      {u"ALA", u"ActionListAction", 240, 240, 240, u"TKxProfilerAreaActionListAction"},
      {u"SITE", u"Site", 148, 201, 201, u"TKxProfilerAreaSiteForm"},
      {u"SG", u"ShowGrid", 211, 186, 149, u"TKxProfilerAreaShowGrid"},
      {u"UF", u"UserForm", 227, 220, 232, u"TKxProfilerAreaUserForm"},
      {u"E", u"Exception", 218, 213, 174, u"TKxProfilerAreaException"},
      {u"RC", u"RestoreConnection", 255, 255, 215, u"TKxProfilerAreaRestoreConnection"},
      {u"UC", u"UpdateConnection", 197, 255, 183, u"TKxProfilerAreaUpdateConnection"},
      {u"FR", u"Frame", 121, 255, 242, u"TKxProfilerAreaFR"},
      {u"SH", u"Shell", 255, 150, 150, u"TKxProfilerAreaShell"},
      {u"CRP", u"CRPlanning", 149, 240, 255, u"TKxProfilerAreaCRP"},
      {u"SCM", u"SCM", 125, 221, 255, u"TKxProfilerAreaSCM"},
      {u"UI", u"UserInteraction", 194, 176, 205, u"TKxProfilerAreaUserInteraction"},
      {u"AST", u"AutoServerTask", 215, 215, 215, u"TKxProfilerAreaAutoServerTask"},
      {u"SM", u"ServiceManager", 126, 255, 171, u"TKxProfilerAreaServiceManager"},
      {u"CPNT", u"Component", 211, 186, 149, u"TKxProfilerAreaCPNT"},
      {u"DT", u"DataSet", 211, 186, 149, u"TKxProfilerAreaDataSet"},
      {u"DP", u"DataProtection", 211, 186, 149, u"TKxProfilerAreaDataProtection"},
      {u"DSQL", u"Dynamic SQL", 191, 169, 136, u"TKxProfilerAreaDynamicSQL"},
      {u"CH", u"Cache", 137, 166, 192, u"TKxProfilerAreaCache"},
      {u"WA", u"WebAPI", 194, 176, 205, u"TKxProfilerAreaWebAPI"},
      {u"BND", u"Backend", 255, 214, 198, u"TKxProfilerAreaCMD"},
  };
  Ref<IKxApplicationContext> context = MakeRef<TKxApplicationContext>(nullptr);
  // The service is registered under its interface identifier and then fetched back from the
  // context, so the helpers are registered through the interface the context hands out. The
  // temporary reference lasts until the end of the statement, which keeps the object alive during
  // Register.
  As<IKxApplicationContextInternals>(context)->Register(
      IKxProfilerACe::IID, Ref<IInterface>(static_cast<IKxProfilerACe*>(MakeRef<TKxProfilerACe>().get())));
  const Ref<IKxProfilerACe> aCe = As<IKxProfilerACe>(context);
  RegisterProfilerAreas(aCe);
  // The list of helpers is read from the concrete class, hence the cast down from the controller
  // interface.
  auto* service = static_cast<TKxProfilerACe*>(As<IKxProfilerACeController>(aCe).get());
  const std::vector<Ref<IKxProfilerArea>> helpers = service->AreaHelpers();
  // A fatal check, because the loop indexes both lists with the same i.
  ASSERT_EQ(helpers.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(helpers[i]->GetArea(), rows[i].code) << i;
    EXPECT_EQ(helpers[i]->GetFullAreaName(), rows[i].name) << i;
    EXPECT_EQ(helpers[i]->GetColor(), ProfilerRgb(rows[i].r, rows[i].g, rows[i].b)) << i;
    EXPECT_EQ(helpers[i]->GetFontColor(), clWindowText) << i;
    // The cast result is used without a null check, so each registered helper has to derive from
    // TKxProfilerArea.
    EXPECT_EQ(dynamic_cast<TKxProfilerArea*>(helpers[i].get())->ClassName(), rows[i].cls) << i;
  }
  // Every code once: a second registration is refused at the first helper.
  EXPECT_THROW(RegisterProfilerAreas(aCe), EAssertionFailed);
  try {
    RegisterProfilerAreas(nullptr);
    ADD_FAILURE();
  } catch (const EAssertionFailed& e) {
    // Just the first 55 characters are compared, up to the letter after the comma, so the rest of
    // the position text may change.
    EXPECT_EQ(e.Message().substr(0, 55), u"Assertion failure (base/lib/profilerw/iProfilerAreas, l");
  }
  As<IKxDisposable>(context)->Dispose();
}

TEST(ProfilerAreaTable, EmptyCodeIsRefused) {
  try {
    MakeRef<TKxProfilerAreaFrame>(u"", u"Nothing", 0, u"T");
    ADD_FAILURE();
  } catch (const EAssertionFailed& e) {
    // Here the message starts with a text of its own, whose 20 characters are compared without
    // what follows.
    EXPECT_EQ(e.Message().substr(0, 20), u"Area is not defined.");
  }
}

// Calls the decoders without a helper around them. The three differ in what they accept: the first
// needs an action suffix, the second also takes a bare name, and the third needs all its
// separators.
TEST(ProfilerDecoders, MethodTextsDecodeIntoTheirParts) {
  auto psa = MakeRef<TKxProfilerAreaPSA::TKxMethodDecoder>();
  // The text splits into name "Load", kind "O" for an object action, index 12, and the remainder
  // as data. The digits end at the "i", so data may follow the index without a separator.
  ASSERT_TRUE(psa->Decode(u"Load?O12id=5\x1E" u"x=1"));
  EXPECT_EQ(psa->GetName(), u"Load");
  EXPECT_TRUE(psa->IsObjectAction());
  EXPECT_EQ(psa->GetActionIndex(), 12);
  EXPECT_EQ(psa->GetData(), u"id=5\x1E" u"x=1");
  ASSERT_TRUE(psa->Decode(u"a?b\r\nc?C7"));  // "(?s)": the name spans lines, the last "?" splits
  EXPECT_EQ(psa->GetName(), u"a?b\r\nc");
  EXPECT_FALSE(psa->IsObjectAction());
  EXPECT_FALSE(psa->Decode(u"Load"));

  auto srv = MakeRef<TKxProfilerAreaAppServer::TKxMethodDecoder>();
  // A bare name decodes here, and -1 stands for the absent action index.
  ASSERT_TRUE(srv->Decode(u"Execute"));
  EXPECT_EQ(srv->GetName(), u"Execute");
  EXPECT_EQ(srv->GetActionIndex(), -1);
  ASSERT_TRUE(srv->Decode(u"Action?O3"));
  EXPECT_EQ(srv->GetName(), u"Action");
  EXPECT_EQ(srv->GetActionIndex(), 3);

  auto tcp = MakeRef<TKxProfilerAreaTCP::TKxMethodDecoder>();
  // The first two parts are joined with a dot to form the name, the third is the command number
  // and the rest is data.
  ASSERT_TRUE(tcp->Decode(u"owner?object?3?00414200"));
  EXPECT_EQ(tcp->GetName(), u"owner.object");
  EXPECT_EQ(tcp->GetCommand(), 3);
  EXPECT_EQ(tcp->GetCommandName(), u"CallMethod");
  EXPECT_EQ(tcp->GetData(), u"00414200");
  // Without the third "?" decoding fails, even though just the data is absent; an empty data part
  // after that separator is accepted, as a caption test below shows with "owner?object?9?".
  EXPECT_FALSE(tcp->Decode(u"owner?object?3"));
  const std::vector<std::pair<int, const char16_t*>> commands = {
      {1, u"CreateObject"}, {2, u"DropObject"}, {3, u"CallMethod"}, {4, u"CastObject"}, {5, u"Ping"},
      {6, u"Result"},       {7, u"Check"},      {0, u"Unknown"},    {9, u"Unknown"},    {-1, u"Unknown"}};
  for (const auto& [number, name] : commands) EXPECT_EQ(ProfilerTCPCommandName(number), name) << number;
  // 99999999999 is above 2147483647, the largest 32-bit signed value, and gives -1 just like a
  // text that is no number. Other negative numbers come through unchanged.
  EXPECT_EQ(ProfilerNumberOrMinusOne(u"99999999999"), -1);
  EXPECT_EQ(ProfilerNumberOrMinusOne(u"x1"), -1);
  EXPECT_EQ(ProfilerNumberOrMinusOne(u"-7"), -7);
}

// Covers where each helper looks for a class name. BO, ROL, DT and SCR show the class descriptor's
// name, PA the persistent class's name. TCP tries the class first and goes on to the persistent
// class when the first is missing ("Sklady") or has an empty name ("Pohyby"). ROL does not go on,
// so persistOnly stays in its packed form.
TEST_F(ProfilerAreas, ClassCaptionsFromDescriptorsOrTheRawText) {
  const Ref<IKxProfilerArea> bo = MakeRef<TKxProfilerAreaBO>();
  const Ref<IKxProfilerArea> rol = MakeRef<TKxProfilerAreaRoll>();
  const Ref<IKxProfilerArea> dt = MakeRef<TKxProfilerAreaDataSet>();
  const Ref<IKxProfilerArea> tcp = MakeRef<TKxProfilerAreaTCP>();
  const Ref<IKxProfilerArea> scr = MakeRef<TKxProfilerAreaSCR>();
  const Ref<IKxProfilerArea> pa = MakeRef<TKxProfilerAreaPSA>();
  struct TCase {
    Ref<IKxProfilerArea> area;
    String cls;
    String caption;
  };
  const std::vector<TCase> cases = {
      {bo, known, u"Faktúra"},      {bo, u"TFoo", u"TFoo"},         {rol, known, u"Faktúra"},
      {rol, persistOnly, persistOnly}, {dt, known, u"Faktúra"},     {dt, u"not packed", u"not packed"},
      {tcp, known, u"Faktúra"},     {tcp, persistOnly, u"Sklady"},  {tcp, emptyName, u"Pohyby"},
      {tcp, u"TRaw", u"TRaw"},      {scr, known, u"Faktúra"},       {scr, u"Lib", u"Lib"},
      {pa, known, u"Faktúry"},      {pa, u"TRaw", u"TRaw"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(c.area->GetClassCaption(Call(c.area->GetArea(), c.cls, u"M")), c.caption)
        << StringToUtf8(c.area->GetArea()) << " " << StringToUtf8(c.cls);
  // A repository that opens something for the empty identifier: a class text that is no packed
  // identifier still shows itself, never that nameless entry.
  const String none = KRLGuid::Pack(TGUID{});
  descriptors->classes[none] = u"";
  descriptors->persist[none] = u"";
  for (const Ref<IKxProfilerArea>& area : {bo, pa, tcp})
    EXPECT_EQ(area->GetClassCaption(Call(area->GetArea(), u"TData", u"Load")), u"TData") << StringToUtf8(area->GetArea());
  SetProfilerDescriptorLookup(nullptr);  // no repository: every caption is the raw text
  // The identifier that gave "Faktúra" above now comes back in its packed form.
  EXPECT_EQ(bo->GetClassCaption(Call(u"BO", known, u"M")), known);
}

// For a known class, PA writes "action(method)" when the action has a name and the method alone
// otherwise. SRV keeps the brackets even then, so "Save", which names no action, becomes "(Save)".
// The methods "execute" and "ReadNext" are exceptions in SRV: they stay plain and the class gets
// the prefix "PA.". With an unknown class both helpers show the raw class and the bare method
// name.
TEST_F(ProfilerAreas, PersistenceActionAndServerCaptions) {
  const Ref<IKxProfilerArea> pa = MakeRef<TKxProfilerAreaPSA>();
  const Ref<IKxProfilerArea> srv = MakeRef<TKxProfilerAreaAppServer>();
  struct TCase {
    Ref<IKxProfilerArea> area;
    String cls, method, classCaption, methodCaption;
  };
  const std::vector<TCase> cases = {
      {pa, known, u"Post?O3data", u"Faktúry", u"Zaúčtovať(Post)"},
      {pa, known, u"Post?O4", u"Faktúry", u"Post"},  // no action name: the name alone
      {pa, u"TRaw", u"Post?O3", u"TRaw", u"Post"},
      {pa, known, u"NoAction", u"Faktúry", u"NoAction"},
      {pa, known, u"?O3", u"Faktúry", u"Zaúčtovať()"},
      {srv, known, u"execute", u"PA.Faktúry", u"execute"},
      {srv, known, u"ReadNext?C1", u"PA.Faktúry", u"ReadNext"},
      {srv, known, u"Calc?C1", u"Faktúry", u"Prepočítať(Calc)"},
      {srv, known, u"Save", u"Faktúry", u"(Save)"},
      {srv, u"TRaw", u"Save", u"TRaw", u"Save"},
      {srv, u"TRaw", u"Execute", u"TRaw", u"Execute"},
  };
  for (const TCase& c : cases) {
    // Both captions come from the same call object, since the SRV class caption depends on the
    // method text too.
    const auto data = Call(c.area->GetArea(), c.cls, c.method);
    EXPECT_EQ(c.area->GetClassCaption(data), c.classCaption) << StringToUtf8(c.method);
    EXPECT_EQ(c.area->GetMethodCaption(data), c.methodCaption) << StringToUtf8(c.method);
  }
}

TEST_F(ProfilerAreas, TcpAndScriptMethodCaptions) {
  const Ref<IKxProfilerArea> tcp = MakeRef<TKxProfilerAreaTCP>();
  // The command number becomes its name and the data is left out of the caption.
  EXPECT_EQ(tcp->GetMethodCaption(Call(u"TCP", u"C", u"owner?object?3?00414200")), u"owner.object.CallMethod");
  EXPECT_EQ(tcp->GetMethodCaption(Call(u"TCP", u"C", u"owner?object?9?")), u"owner.object.Unknown");
  // A text that cannot be decoded is shown as it is, without an error; the script helper below
  // raises instead.
  EXPECT_EQ(tcp->GetMethodCaption(Call(u"TCP", u"C", u"owner?object")), u"owner?object");

  const Ref<IKxProfilerArea> scr = MakeRef<TKxProfilerAreaSCR>();
  const std::vector<std::pair<const char16_t*, const char16_t*>> cases = {
      {u"owner?name?-1", u"owner.name"},
      {u"owner?name?0", u"owner.name.lib"},
      {u"owner?name?1", u"owner.name.businessObject"},
      {u"owner?name?2", u"owner.name.site"},
      {u"owner?name?3", u"owner.name.roll"},
      {u"owner?name?4", u"owner.name.documentImportManager"},
      {u"owner?name?5", u"owner.name.service"},
      {u"owner?name?7", u"owner.name.unknown"},
      {u"owner?" u"?-1", u"owner."},
  };
  for (const auto& [text, caption] : cases) EXPECT_EQ(scr->GetMethodCaption(Call(u"SCR", u"C", text)), caption);
  try {
    scr->GetMethodCaption(Call(u"SCR", u"C", u"no match"));
    ADD_FAILURE();
  } catch (const EAssertionFailed& e) {
    // The text has no "?" and so cannot match. The message quotes both the text and the pattern,
    // so a change to the pattern has to be repeated here; the comparison stops before the position
    // that follows.
    const String expected = u"RegEx: no match doesnt match (\\S+)\\?(\\S*)\\?(-?\\d+) (base/lib/profilerw/rProfilerSCRWrapper, ";
    EXPECT_EQ(e.Message().substr(0, expected.size()), expected);
  }
}

}  // namespace
}  // namespace kx
