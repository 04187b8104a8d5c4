/*
 * Checks the detail forms that show the statistics of one method, each area having a form of its
 * own. A test gets the form from the area's helper, passes it the statistics of a single replayed
 * call and compares the grid or the editor text; the form finds what to show in the class and
 * method texts of that call. The form factory and the SQL lookup are global, so the fixture
 * installs both before a test and clears both after it.
 */
#include "profilerw/rProfilerAreaForms.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "ProfilerWindowTest.h"
#include "controls/uKCLLabel.h"
#include "controls/uKCLPanel.h"
#include "controls/uKxCheckBox.h"
#include "controls/uKxPanel.h"
#include "controls/uKxSynEdit.h"
#include "core/iKRLBuffers.h"
#include "grids/uKxStringGrid.h"
#include "platform/ui/OffscreenBackend.h"

namespace kx::test {
namespace {

// The class id in its text form, which the tests pass as the class name of a call; the lookup
// unpacks it again to compare.
const String kOrders = KRLGuid::Pack(TGUID{0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}});

// A repository of one persistent class (kOrders) with its commands and two actions of each kind.
class TFakeSQLLookup : public TInterfacedObject, public IKxProfilerSQLLookup {
  KX_IMPLEMENTS(TInterfacedObject, IKxProfilerSQLLookup)
 public:
  bool PersistClassSQL(const TGUID& AId, TKxProfilerPersistSQL& ASQL) override {
    // False means an unknown class and leaves ASQL untouched.
    if (AId != KRLGuid::Unpack(kOrders)) return false;
    ASQL = {u"SELECT *", u"SELECT ID", u"INSERT", u"UPDATE", u"DELETE"};
    return true;
  }
  bool PersistActionSQL(const TGUID& AId, bool AObjectAction, std::int32_t AIndex, String& ASQL) override {
    if (AId != KRLGuid::Unpack(kOrders)) return false;
    const auto found = fActions.find({AObjectAction, AIndex});
    // An unknown class gives false, but an unknown action of a known class raises. The tests
    // depend on the difference: the first shows the parameters alone, the second lets the
    // exception out.
    if (found == fActions.end()) throw Exception(u"unknown action");
    ASQL = found->second;
    return true;
  }
  // The key is the object action flag and the index. The second entry holds only a placeholder
  // between blanks, which the form is expected to leave out, showing just the parameters.
  std::map<std::pair<bool, std::int32_t>, String> fActions{
      {{true, 1}, u"UPDATE ORDERS SET X = 1"}, {{true, 2}, u"  {sql}  "}, {{false, 1}, u"DELETE FROM ORDERS"}};
};

class ProfilerAreaForms : public ProfilerWindowTest {
 protected:
  void SetUp() override {
    ProfilerWindowTest::SetUp();
    InstallProfilerAreaForms();
    SetProfilerSQLLookup(MakeRef<TFakeSQLLookup>());
  }
  void TearDown() override {
    SetProfilerSQLLookup(nullptr);
    SetProfilerAreaFormFactory(nullptr);
    ProfilerWindowTest::TearDown();
  }
  // The detail form of an area, as the statistics view makes it.
  template <typename TForm_ = TKxProfilerAreaForm>
  TForm_* FormOf(const char16_t* AArea, TComponent* AOwner) {
    const Ref<IKxProfilerAreaFrame> frame = As<IKxProfilerAreaFrame>(controller->FindArea(AArea));
    TForm* form = frame->CreateForm(AOwner);
    // Gives null when no form was made or when it is of another class, so callers check the result
    // before using a specific form.
    return dynamic_cast<TForm_*>(form);
  }
  // Owns the forms made in a test. As a member it outlives TearDown and any panel local to a test.
  TForm host{nullptr};
};

TEST_F(ProfilerAreaForms, EveryAreaCodeHasItsOwnDetailForm) {
  struct {
    const char16_t* Area;
    const char16_t* FormClass;
    bool ShowsLabel;
    bool HasFocusControl;
  } const cases[] = {
      {u"BO", u"TKxProfilerBOAreaForm", true, false},
      {u"PA", u"TKxProfilerPSAAreaForm", false, true},
      {u"TCP", u"TKxProfilerTCPAreaForm", false, true},
      {u"SRV", u"TKxProfilerAppServerAreaForm", false, true},
      {u"UF", u"TTKxProfilerUFWrapperForm", true, false},
      {u"BND", u"TKxProfilerCMDAreaForm", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Text(c.Area));
    TKxProfilerAreaForm* form = FormOf(c.Area, &host);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->ClassName(), c.FormClass);
    EXPECT_EQ(form->Owner(), &host);
    EXPECT_EQ(form->ProfilerArea().get(), As<IKxProfilerAreaFrame>(controller->FindArea(c.Area)).get());
    EXPECT_EQ(form->lblDescription->Visible(), c.ShowsLabel);
    EXPECT_EQ(form->lblDescription->Caption(), u"No detail avaliable.");
    EXPECT_EQ(form->GetFocusControl() != nullptr, c.HasFocusControl);
  }
  // All 28 registered helpers name a form class, each a different one.
  std::set<String> classes;
  const auto* ace = dynamic_cast<TKxProfilerACe*>(controller.get());
  ASSERT_NE(ace, nullptr);
  for (const Ref<IKxProfilerArea>& area : const_cast<TKxProfilerACe*>(ace)->AreaHelpers()) {
    auto* frame = dynamic_cast<TKxProfilerAreaFrame*>(area.get());
    ASSERT_NE(frame, nullptr) << Text(area->GetArea());
    classes.insert(frame->GetFormClass());
  }
  EXPECT_EQ(classes.size(), 28u);
  // This is the base class; its name here would mean a helper without a form of its own.
  EXPECT_EQ(classes.count(u"TKxProfilerAreaForm"), 0u);
}

TEST_F(ProfilerAreaForms, WithoutTheWindowLayerNoFormIsMade) {
  // The helper is still found without the factory, but answers null instead of raising.
  SetProfilerAreaFormFactory(nullptr);
  EXPECT_EQ(As<IKxProfilerAreaFrame>(controller->FindArea(u"PA"))->CreateForm(&host), nullptr);
}

TEST_F(ProfilerAreaForms, DockingMovesThePanelAndActivationShowsIt) {
  TKxProfilerAreaForm* form = FormOf(u"BO", &host);
  TKCLPanel target(nullptr);
  target.SetParent(&host);
  // Creates the window handle on purpose: only then does its absence after docking show that
  // docking released it.
  form->HandleNeeded();
  form->SetDockTo(&target);
  EXPECT_EQ(form->DockTo(), &target);
  EXPECT_EQ(form->pnFrame->Parent(), &target);
  EXPECT_FALSE(form->HandleAllocated());
  form->DeactivateFrameForm();
  EXPECT_FALSE(form->pnFrame->Visible());
  form->ActivateFrameForm();
  EXPECT_TRUE(form->pnFrame->Visible());
  // Statistics are required; nil is an assertion failure, not a way to clear the form.
  EXPECT_THROW(form->UpdateData(nullptr), EAssertionFailed);
  // Docks the panel back into its own form, because target is a local that is destroyed when the
  // test ends.
  form->SetDockTo(form);
}

// The TCP command's data as rows of 24 bytes: the offset, the bytes in hexadecimal, the characters.
TEST_F(ProfilerAreaForms, TcpDataAsAHexadecimalDump) {
  auto* form = FormOf<TKxProfilerTCPAreaForm>(u"TCP", &host);
  ASSERT_NE(form, nullptr);
  TKxStringGrid& grid = *form->grdData;
  EXPECT_EQ(grid.ColCount(), 26);

  // The data follows the third question mark: 00414200 is the four bytes 00, 41, 42 and 00. They
  // fill columns 1 to 4 of the 24 byte columns, and in the last column the zero bytes appear as
  // dots.
  form->UpdateData(One(u"TCP", u"Owner", u"Owner?Object?3?00414200"));
  EXPECT_TRUE(form->pnBottom->Visible());
  ASSERT_EQ(grid.RowCount(), 1);
  EXPECT_EQ(grid.GetCells(0, 0), u"00000000:");
  EXPECT_EQ(grid.GetCells(1, 0), u"00");
  EXPECT_EQ(grid.GetCells(2, 0), u"41");
  EXPECT_EQ(grid.GetCells(3, 0), u"42");
  EXPECT_EQ(grid.GetCells(4, 0), u"00");
  for (int col = 5; col <= 24; ++col) EXPECT_EQ(grid.GetCells(col, 0), u"") << col;
  EXPECT_EQ(grid.GetCells(25, 0), u".AB.");

  // Sizes around the row limit: 24 bytes fill one row exactly, the 25th opens a second at offset
  // 24 (18 hexadecimal), the 49th a third at offset 48 (30 hexadecimal).
  struct {
    int Bytes;
    int Rows;
    const char16_t* LastOffset;
    const char16_t* LastChars;
  } const sizes[] = {{24, 1, u"00000000:", u"AAAAAAAAAAAAAAAAAAAAAAAA"}, {25, 2, u"00000018:", u"A"},
                     {49, 3, u"00000030:", u"A"}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(s.Bytes);
    String hex;
    for (int i = 0; i < s.Bytes; ++i) hex += u"41";
    // The joined text is a temporary that lives until the end of this statement, so its pointer
    // stays valid for the replay inside One.
    form->UpdateData(One(u"TCP", u"Owner", (u"Owner?Object?1?" + hex).c_str()));
    ASSERT_EQ(grid.RowCount(), s.Rows);
    EXPECT_EQ(grid.GetCells(0, s.Rows - 1), s.LastOffset);
    EXPECT_EQ(grid.GetCells(25, s.Rows - 1), s.LastChars);
  }
  // A row shorter than the one before shows no bytes of that earlier row.
  form->UpdateData(One(u"TCP", u"Owner", u"Owner?Object?1?4142"));
  EXPECT_EQ(grid.GetCells(3, 0), u"");

  // An empty data part and a text without any question marks both hide the data panel.
  for (const char16_t* method : {u"Owner?Object?3?", u"no data here"}) {
    SCOPED_TRACE(Text(method));
    form->UpdateData(One(u"TCP", u"Owner", method));
    EXPECT_FALSE(form->pnBottom->Visible());
  }
}

TEST_F(ProfilerAreaForms, ParametersAreSplitAtTheRecordSeparator) {
  const String dashes(80, u'-');
  // Each part is split at its first equals sign, so X=a=b has the value a=b. Quotes and semicolons
  // stay as they are. A separator at the end yields one more part with empty name and value, shown
  // as a lone colon.
  struct {
    const char16_t* Data;
    String Expected;
  } const cases[] = {
      {u"A=1\x1e" u"B=two", u"A:\r\n1\r\n" + dashes + u"\r\nB:\r\ntwo"},
      {u"ID=\"x;y\"", u"ID:\r\n\"x;y\""},
      {u"X=a=b", u"X:\r\na=b"},
      {u"A=1\x1e", u"A:\r\n1\r\n" + dashes + u"\r\n:\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Text(c.Data));
    EXPECT_EQ(ProfilerFormatParameters(c.Data), c.Expected);
  }
}

TEST_F(ProfilerAreaForms, PersistActionShowsItsSqlAndParameters) {
  auto* form = FormOf<TKxProfilerPSAAreaForm>(u"PA", &host);
  ASSERT_NE(form, nullptr);
  const String dashes(80, u'-');
  // After the question mark, O or C selects the object or class action, the digit its index, and
  // the rest is parameters. Run?O1A=1 thus finds the entry {true, 1} and lists A with the value 1
  // below its SQL.
  struct {
    String Class;
    const char16_t* Method;
    String Expected;
  } const cases[] = {
      {kOrders, u"Run?O1", u"UPDATE ORDERS SET X = 1"},
      {kOrders, u"Run?O1A=1", u"UPDATE ORDERS SET X = 1\r\nA:\r\n1"},
      {kOrders, u"Run?O2A=1\x1e" u"B=2", u"A:\r\n1\r\n" + dashes + u"\r\nB:\r\n2"},
      {kOrders, u"Run?C1", u"DELETE FROM ORDERS"},
      {u"TUnknown", u"Run?O1A=1", u"A:\r\n1"},
      {kOrders, u"Run without action", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Text(c.Method));
    form->UpdateData(One(u"PA", c.Class.c_str(), c.Method));
    EXPECT_EQ(form->synText->GetText(), c.Expected);
  }
  // Index 9 has no entry, and the lookup's exception passes through UpdateData instead of leaving
  // an empty text.
  EXPECT_THROW(form->UpdateData(One(u"PA", kOrders.c_str(), u"Run?O9")), Exception);

  EXPECT_EQ(form->synText->ScrollBars(), TSynScrollStyle::ssBoth);
  // Wrapped lines need no horizontal scroll bar, so it goes with wrapping and returns without it.
  form->cbxWordWrap->SetChecked(true);
  EXPECT_TRUE(form->synText->WordWrap());
  EXPECT_EQ(form->synText->ScrollBars(), TSynScrollStyle::ssVertical);
  form->cbxWordWrap->SetChecked(false);
  EXPECT_FALSE(form->synText->WordWrap());
  EXPECT_EQ(form->synText->ScrollBars(), TSynScrollStyle::ssBoth);
}

TEST_F(ProfilerAreaForms, ApplicationServerShowsTheSqlOfTheCalledOperation) {
  auto* form = FormOf<TKxProfilerAppServerAreaForm>(u"SRV", &host);
  ASSERT_NE(form, nullptr);
  // Operation names match whatever their case, as load and INSERT show. Several names can share
  // one command, and Execute or an unknown class gives an empty text, not an error.
  struct {
    String Class;
    const char16_t* Method;
    const char16_t* Expected;
  } const cases[] = {
      {kOrders, u"load", u"SELECT *"},      {kOrders, u"Test", u"SELECT *"},
      {kOrders, u"ObjectCount", u"SELECT ID"}, {kOrders, u"INSERT", u"INSERT"},
      {kOrders, u"Save", u"UPDATE"},        {kOrders, u"Delete", u"DELETE"},
      {kOrders, u"Action?C1", u"DELETE FROM ORDERS"}, {kOrders, u"Execute", u""},
      {u"TUnknown", u"Load", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Text(c.Method));
    form->UpdateData(One(u"SRV", c.Class.c_str(), c.Method));
    EXPECT_EQ(form->synText->GetText(), c.Expected);
  }
}

// The detail forms as the profiler window shows them below its lists.
TEST_F(ProfilerAreaForms, DetailFormsRenderToPng) {
  host.SetBounds(0, 0, 640, 420);
  host.SetCaption(u"Detail forms");
  TKCLPanel top(nullptr), bottom(nullptr);
  top.SetParent(&host);
  top.SetAlign(alTop);
  top.SetHeight(200);
  bottom.SetParent(&host);
  bottom.SetAlign(alClient);
  auto* tcp = FormOf<TKxProfilerTCPAreaForm>(u"TCP", &host);
  tcp->SetDockTo(&top);
  String hex;
  // Appends the 40 bytes 30 to 57 hexadecimal to the four given below; 44 bytes make one full row
  // of 24 and one of 20.
  for (int i = 0; i < 40; ++i) hex += IntToHex(static_cast<std::uint64_t>(0x30 + i), 2);
  tcp->UpdateData(One(u"TCP", u"Owner", (u"Owner?Object?3?00414200" + hex).c_str()));
  auto* pa = FormOf<TKxProfilerPSAAreaForm>(u"PA", &host);
  pa->SetDockTo(&bottom);
  pa->UpdateData(One(u"PA", kOrders.c_str(), u"Run?O1ID=42\x1eNAME=Nov\u00e1k"));
  host.Show();
  const String file = PngPath("kx-profiler-detail-forms.png");
  RenderFormToPng(host, file);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(StringToUtf8(file))));
  // Both forms take their panels back, and the local panels then leave the host, before the locals
  // are destroyed and while host and forms still exist.
  tcp->SetDockTo(tcp);
  pa->SetDockTo(pa);
  top.SetParent(nullptr);
  bottom.SetParent(nullptr);
}

}  // namespace
}  // namespace kx::test
