/*
 * Checks a label that can show a caption of its own or the text of a data set field. Most tests
 * bind it through a data source to a small data set with a row of zeros and a row of real values,
 * then move the cursor or change a state and read the caption. The others cover the look: link
 * style, vertical text, the colour taken from a parent panel, scaling and design-time naming. The
 * form owns the label and the panels, so it has to go before the fixture's data set and source.
 */
#include "controls/uKCLLabel.h"

#include <gtest/gtest.h>

#include "StyledControlsTest.h"
#include "controls/uDataSetLinks.h"
#include "controls/uHelperTComponent.h"
#include "controls/uHelperTControl.h"
#include "controls/uKCLPanel.h"
#include "fakes/ArrayDataSet.h"
#include "platform/ui/Forms.h"

namespace kx::test {
namespace {

// A data set whose protection hides the field "Secret".
class TLabelDataSet : public test::TArrayDataSet, public IKxDatasetDataProtection {
 public:
  // Answers for the protection interface first and leaves the other identifiers to the base class.
  HRESULT QueryInterface(const TGUID& AIID, void** AObj) override {
    if (FindInterface<TLabelDataSet, IKxDatasetDataProtection>(this, AIID, AObj)) return S_OK;
    return TArrayDataSet::QueryInterface(AIID, AObj);
  }
  // The constant count turns reference counting off: the data set is a member of the fixture, and
  // an interface reference must not free it.
  std::int32_t _AddRef() override { return -1; }
  std::int32_t _Release() override { return -1; }
  bool Accessible(const String& AFieldName, const String&) override { return AFieldName != u"Secret"; }
  bool AccessibleByField(TField* AField) override { return AField->FieldName() != u"Secret"; }
};

class KCLLabelTest : public StyledControlsTest {
 protected:
  void SetUp() override {
    StyledControlsTest::SetUp();
    data.FieldDefs().Add(u"ID", ftInteger);
    data.FieldDefs().Add(u"Secret", ftString, 20);
    data.FieldDefs().Add(u"Day", ftDate);
    data.FieldDefs().Add(u"Moment", ftDateTime);
    data.FieldDefs().Add(u"Clock", ftTime);
    data.Open();
    data.AppendRecord({1, String(u"hidden"), 0.0, 0.0, 0.0});
    // Dates count in days with the time as the fraction: 45000.0 has no time part, 45000.5 is noon
    // of that day and 0.25 is six in the morning.
    data.AppendRecord({2, String(u"hidden"), 45000.0, 45000.5, 0.25});
    // The tests start on the row with zeros and reach the second one with Next.
    data.First();
    source.SetDataSet(&data);
    form = std::make_unique<TForm>(nullptr);
    label = new TKCLLabel(form.get());
    label->SetParent(form.get());
  }
  void TearDown() override {
    // Frees the label while the data set and source it is linked to still exist; label dangles
    // from here on.
    form.reset();
    StyledControlsTest::TearDown();
  }
  // May be called again on the same label, which then only changes its field.
  void Bind(const String& AField) {
    label->SetDataSource(&source);
    label->SetDataField(AField);
  }
  TLabelDataSet data;
  TDataSource source{nullptr};
  std::unique_ptr<TForm> form;
  TKCLLabel* label = nullptr;
};

TEST_F(KCLLabelTest, ANewLabelSizesItselfAndShowsAccelerators) {
  EXPECT_TRUE(label->AutoSize());
  EXPECT_TRUE(label->ShowAccelChar());
  EXPECT_EQ(label->Style(), TKCLCustLabel::lsDefault);
  EXPECT_FALSE(label->StyleElements().Contains(seFont));
  EXPECT_TRUE(label->ControlStyle().Contains(csReplicatable));
  EXPECT_EQ(label->DataLink(), nullptr);  // no link until a data source or field is set
  EXPECT_FALSE(label->IsDataLinked());
}

TEST_F(KCLLabelTest, ABoundLabelShowsTheFieldTextMaskedOrEmptyForAZeroDate) {
  struct Case {
    const char* field;
    String first;   // the row with zeros
    bool useDisplayText;
  };
  const Case cases[] = {
      {"ID", u"1", false},
      {"Secret", u"*****", false},
      {"Day", u"", false},
      {"Moment", u"", false},
      {"Clock", u"", true},  // a zero time is a time: its display text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    const String field = Utf8ToString(c.field);
    Bind(field);
    // For the time field the expected text is taken from the field itself, so the column first is
    // not used in that row.
    const String expected = c.useDisplayText ? data.FieldByName(field)->DisplayText() : c.first;
    EXPECT_EQ(label->Caption(), expected);
    EXPECT_FALSE(label->ShowAccelChar());
    EXPECT_FALSE(label->IsCaptionStored());
    EXPECT_TRUE(label->IsDataLinked());
  }
  Bind(u"Day");
  // Only the cursor moves; the link has to bring the new row's text into the caption.
  data.Next();
  EXPECT_EQ(label->Caption(), data.FieldByName(u"Day")->DisplayText());
  Bind(u"Secret");
  EXPECT_EQ(label->Caption(), u"*****");
}

TEST_F(KCLLabelTest, WhileAGridPaintsACopyTheLabelShowsTheFieldText) {
  Bind(u"ID");
  // Caption and field now differ ("changed" against "1"), so the text returned tells which of them
  // was used.
  label->SetCaption(u"changed");
  EXPECT_EQ(label->GetLabelText(), u"changed");
  TControlState state = label->ControlState();
  // Sets by hand the state a control has while a grid paints a copy of it.
  state.Include(csPaintCopy);
  label->SetControlState(state);
  EXPECT_EQ(label->GetLabelText(), u"1");
  // A label that is not bound shows its caption either way.
  TKCLLabel plain(nullptr);
  plain.SetCaption(u"&Name");
  plain.SetControlState(state);
  EXPECT_EQ(plain.GetLabelText(), u"&Name");
}

TEST_F(KCLLabelTest, TheDataLinkAnswersThroughTheMessageAndTheInterface) {
  EXPECT_EQ(label->Perform(CM_GETDATALINK), 0);
  Bind(u"ID");
  // The message result is the address of the link object, carried as an integer.
  EXPECT_EQ(label->Perform(CM_GETDATALINK), reinterpret_cast<LRESULT>(label->DataLink()));
  Ref<IKxDataLinkControl> control;
  ASSERT_TRUE(Supports<IKxDataLinkControl>(static_cast<TObject*>(label), control));
  EXPECT_TRUE(control->GetDataLinkEnabled());
  control->SetDataLinkEnabled(false);
  EXPECT_FALSE(control->GetDataLinkEnabled());
  data.Next();
  EXPECT_EQ(label->Caption(), u"1");  // a switched-off link passes nothing on
  // Switching the link on catches up at once: the cursor already stands on the second row, so the
  // caption becomes 2 without another move.
  control->SetDataLinkEnabled(true);
  EXPECT_EQ(label->Caption(), u"2");
  // A freed data source leaves the label unbound.
  label->SetDataSource(nullptr);
  EXPECT_EQ(label->DataSource(), nullptr);
}

TEST_F(KCLLabelTest, AutoSizeIsRefusedInAGridWithAFixedDataSource) {
  Bind(u"ID");
  // A new label has AutoSize on, so it is switched off first; otherwise setting it to true would
  // change nothing.
  label->SetAutoSize(false);
  label->DataLink()->SetDataSourceFixed(true);
  try {
    label->SetAutoSize(true);
    FAIL() << "AutoSize must be refused";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"Operation not allowed in a DBCtrlGrid");
  }
  // The refused call must not have stored the new value.
  EXPECT_FALSE(label->AutoSize());
  label->SetAutoSize(false);  // switching it off is no change and no error
  // With the data source no longer fixed, the same call goes through.
  label->DataLink()->SetDataSourceFixed(false);
  label->SetAutoSize(true);
  EXPECT_TRUE(label->AutoSize());
}

TEST_F(KCLLabelTest, TheLinkStyleTakesTheLinkColourAgainWhenTheColoursChange) {
  label->SetStyle(TKCLCustLabel::lsLink);
  EXPECT_EQ(label->Cursor(), crHandPoint);
  EXPECT_TRUE(label->Font().Style().Contains(fsUnderline));
  EXPECT_EQ(label->Font().Color(), fManager->fColors[u"acl_LabelLink"]);
  // Changing the table does not reach the label by itself; the message below makes it read the
  // colour again.
  fManager->fColors[u"acl_LabelLink"] = 0x112233;
  label->Perform(WM_KX_STYLECOLORSCHANGED);
  EXPECT_EQ(label->Font().Color(), 0x112233);

  // Back to the default style: the value only; the look stays.
  label->SetStyle(TKCLCustLabel::lsDefault);
  fManager->fColors[u"acl_LabelLink"] = 0x445566;
  label->Perform(WM_KX_STYLECOLORSCHANGED);
  EXPECT_EQ(label->Font().Color(), 0x112233);
  EXPECT_EQ(label->Cursor(), crHandPoint);
}

TEST_F(KCLLabelTest, OnlyOneVerticalDirectionHoldsAndTheSizeTurnsWithTheText) {
  label->SetCaption(u"A rather long caption");
  const int width = label->Width();
  const int height = label->Height();
  // The sizes must differ, or the swap checked below could not be seen.
  ASSERT_GT(width, height);
  label->SetVerticalUp(true);
  // Orientation counts tenths of a degree, so 900 is a quarter turn and 2700 three quarters.
  EXPECT_EQ(label->Font().Orientation(), 900);
  EXPECT_EQ(label->Width(), height);
  EXPECT_EQ(label->Height(), width);
  // Setting one direction clears the other, without a call to switch it off.
  label->SetVerticalDown(true);
  EXPECT_TRUE(label->VerticalDown());
  EXPECT_FALSE(label->VerticalUp());
  EXPECT_EQ(label->Font().Orientation(), 2700);
  // With neither direction set the text lies flat and the width is the first one again.
  label->SetVerticalDown(false);
  EXPECT_EQ(label->Font().Orientation(), 0);
  EXPECT_EQ(label->Width(), width);
}

TEST_F(KCLLabelTest, ALabelOnATabSheetGreyPanelTakesThePanelsFontColour) {
  auto* panel = new TKCLPanel(form.get());
  panel->SetParent(form.get());
  panel->SetPanelColor(TKCLCustPanel::pcTabSheetGray);
  // Red is neither of the colours expected below, so it shows whether the panel's colour was taken
  // over.
  label->Font().SetColor(clRed);
  label->SetParent(panel);
  EXPECT_EQ(label->Font().Color(), clWindowText);
  UseCustomStyle();
  // The colour is taken when the parent changes, so the label leaves the panel and comes back to
  // pick up the new style.
  label->SetParent(form.get());
  label->SetParent(panel);
  EXPECT_EQ(label->Font().Color(), static_cast<TColor>(0x303030));  // the style's window text
  // Any other panel colour leaves the label's own.
  label->Font().SetColor(clRed);
  panel->SetPanelColor(TKCLCustPanel::pcDefault);
  // Loaded runs the colour choice again, now with a panel colour that must not touch the font.
  label->Loaded();
  EXPECT_EQ(label->Font().Color(), clRed);
}

// A container that places its children itself.
class TOverridingPanel : public TKCLPanel, public IKCLControlOverrideAlign {
 public:
  using TKCLPanel::TKCLPanel;
  HRESULT QueryInterface(const TGUID& AIID, void** AObj) override {
    if (FindInterface<TOverridingPanel, IKCLControlOverrideAlign>(this, AIID, AObj)) return S_OK;
    return TKCLPanel::QueryInterface(AIID, AObj);
  }
  std::int32_t _AddRef() override { return -1; }
  std::int32_t _Release() override { return -1; }
};

TEST_F(KCLLabelTest, ALabelBelowAnOverridingContainerIsNotScaled) {
  label->SetAutoSize(false);
  label->SetBounds(10, 10, 100, 20);
  // A scale of 2 to 1 doubles the width from 100 to 200.
  label->ChangeScale(2, 1);
  EXPECT_EQ(label->Width(), 200);
  // The overriding container is the grandparent, so looking at the direct parent alone would not
  // find it. If the label were scaled again, its width would be 400.
  auto* outer = new TOverridingPanel(form.get());
  outer->SetParent(form.get());
  auto* inner = new TKCLPanel(form.get());
  inner->SetParent(outer);
  label->SetParent(inner);
  label->ChangeScale(2, 1);
  EXPECT_EQ(label->Width(), 200);
}

TEST_F(KCLLabelTest, ADesignedLabelTakesItsNameAsCaption) {
  // The caption follows the name only in the designing state, so the state is set before the name.
  HackSetDesigning(label, true);
  label->SetName(u"lblName");
  EXPECT_EQ(label->Caption(), u"lblName");
  EXPECT_FALSE(label->IsCaptionStored());
  // A bound label shows its name while designed, until it has a field.
  label->SetDataSource(&source);
  EXPECT_EQ(label->FieldText(), u"lblName");
}

}  // namespace
}  // namespace kx::test
