// The record counter panel: its texts for counts, positions, filtering and paging, the selected
// part, and its look.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bizgrids/uKxInfoGridPanel.h"
#include "controls/ControlsTestSupport.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Forms.h"
#include "platform/ui/OffscreenBackend.h"

namespace kx::test::info_panel {
namespace {

std::string Text(const String& AText) { return StringToUtf8(AText); }

// The form given as owner keeps the panel alive, so fPanel is a borrowed pointer with no delete of
// its own. SummaryTexts points it at a local panel for a while, just to reuse Summary().
class KxInfoGridPanel : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    fForm = std::make_unique<TForm>(nullptr);
    fForm->SetBounds(0, 0, 420, 120);
    fPanel = new TKxInfoGridPanel(fForm.get());
    fPanel->SetParent(fForm.get());
    fPanel->SetTop(10);
    fPanel->SetLeft(10);
  }
  // The form goes before the base teardown, so its controls are destroyed while whatever
  // ControlsTest set up is still there.
  void TearDown() override {
    fForm.reset();
    ControlsTest::TearDown();
  }
  // The summary as the user reads it: caption, position, divider, total.
  std::string Summary() const {
    // The bars make blank labels count as well: " Žiadne záznamy|||" says that the text sits in
    // the first label and the other three are empty.
    return Text(fPanel->LabelSummaryDesc().Caption() + u"|" + fPanel->ActualLabel().Caption() + u"|" +
                fPanel->LabelSummaryDividerDesc().Caption() + u"|" + fPanel->AllLabel().Caption());
  }
  std::unique_ptr<TForm> fForm;
  TKxInfoGridPanel* fPanel = nullptr;
};

TEST_F(KxInfoGridPanel, NewPanel) {
  EXPECT_EQ(25, fPanel->Height());
  // An untouched panel reads 0 of 0. The text for no records appears only after the setters have
  // run, as the first case of SummaryTexts expects.
  EXPECT_EQ(" Celkom: |0 |z |0 ", Summary());
  EXPECT_EQ(0, fPanel->SelectedCount());
  EXPECT_FALSE(fPanel->SelectedPanel().Visible());
  EXPECT_FALSE(fPanel->RecordCountButton().Visible());
  EXPECT_EQ(u"btnRecordCount", fPanel->RecordCountButton().GetName());
  EXPECT_EQ(u"Počet záznamov", fPanel->RecordCountButton().Caption());
  EXPECT_TRUE(fPanel->ActualLabel().Font().Style().Contains(fsBold));
  EXPECT_FALSE(fPanel->LabelSummaryDesc().Font().Style().Contains(fsBold));
}

TEST_F(KxInfoGridPanel, SummaryTexts) {
  const struct {
    const char* name;
    int all;
    int actual;
    bool filtered;
    const char* summary;
  } cases[] = {
      {"no records", 0, 0, false, " Žiadne záznamy|||"},
      {"position of total", 340, 12, false, " Záznam: |12 |z |340 "},
      {"position without total", 0, 5, false, " Žiadne záznamy|||"},
      {"filtered", 340, 0, true, "|???||340 "},
  };
  for (const auto& c : cases) {
    // A panel without owner or parent is built for each case, so no count or filter state carries
    // over from the case before.
    TKxInfoGridPanel panel(nullptr);
    panel.SetFiltered(c.filtered);
    panel.SetAllCount(c.all);
    panel.SetActual(c.actual);
    fPanel = &panel;
    EXPECT_EQ(c.summary, Summary()) << c.name;
    // A total of zero also resets the position: the case with 0 records and position 5 reads back
    // 0, not 5.
    EXPECT_EQ(c.all == 0 ? 0 : c.actual, panel.Actual()) << c.name;
    if (c.filtered) EXPECT_EQ(u"Spôsob filtrovania zoznamu neumožňuje zobraziť\r\npočet záznamov a aktuálnu pozíciu.", panel.Hint());
  }
  // The last local panel is already destroyed here, so the borrowed pointer must not stay behind.
  // The panel from SetUp still belongs to the form.
  fPanel = nullptr;
}

TEST_F(KxInfoGridPanel, PagingShowsTheCountButton) {
  // The callback is in place before the first count arrives, because SetAllCount has to find out
  // that the data set is paged.
  fPanel->OnIsPagingDataSet = [] { return true; };
  int asked = 0;
  fPanel->OnRecordCount = [&asked] {
    ++asked;
    return 250;
  };
  fPanel->OnRecordPosition = [] { return 7; };
  fPanel->SetAllCount(100);
  // While paging, numbers handed in are not kept: 100 and later 9 both read back as 0. The figures
  // come from the callbacks instead.
  EXPECT_EQ(0, fPanel->AllCount());
  EXPECT_FALSE(fPanel->SummaryPanel().Visible());
  EXPECT_TRUE(fPanel->RecordCountButton().Visible());
  fPanel->SetActual(9);
  EXPECT_EQ(0, fPanel->Actual());

  // The click fetches both values, 250 from OnRecordCount and 7 from OnRecordPosition, and the
  // caption is built from them.
  fPanel->RecordCountButton().Click();
  EXPECT_EQ("Záznam: 7 z 250", Text(fPanel->RecordCountButton().Caption()));
  EXPECT_EQ(fPanel->RecordCountButton().Width(), fPanel->Width());
  fPanel->OnRecordCount = [] { return 0; };
  // This asks the callback again without a click. A count of 0 wins over the position callback,
  // which would still answer 7.
  fPanel->UpdateRecordCount();
  EXPECT_EQ("Žiadne záznamy", Text(fPanel->RecordCountButton().Caption()));
  fPanel->InitRecordCountButtonCaption();
  EXPECT_EQ("Počet záznamov", Text(fPanel->RecordCountButton().Caption()));
}

TEST_F(KxInfoGridPanel, SelectedPart) {
  fPanel->SetMultiSelect(true);
  fPanel->SetAllCount(40);
  fPanel->SetActual(3);
  // Multi-select alone adds no width. This is the baseline for the later checks, where the
  // selected part comes and goes.
  const int summaryOnly = fPanel->Width();
  EXPECT_EQ(fPanel->SummaryPanel().Width(), summaryOnly);

  fPanel->SetSelectedCount(3);
  EXPECT_TRUE(fPanel->SelectedPanel().Visible());
  EXPECT_EQ("3 ", Text(fPanel->SelectedLabel().Caption()));
  EXPECT_EQ(" Označené: ", Text(fPanel->LabelSelectedDesc().Caption()));
  // The 5 is the gap between the parts: a summary of 150 and a selected part of 90 would make the
  // panel 245 wide.
  EXPECT_EQ(summaryOnly + 5 + fPanel->SelectedPanel().Width(), fPanel->Width());
  EXPECT_GT(fPanel->SelectedPanel().Left(), fPanel->SummaryPanel().Left());

  // The same count again changes nothing.
  fPanel->SelectedLabel().SetCaption(u"x");
  fPanel->SetSelectedCount(3);
  // The hand-written "x" would have been replaced by "3 " if the setter had refreshed the label.
  EXPECT_EQ("x", Text(fPanel->SelectedLabel().Caption()));

  fPanel->SetSelectedCount(0);
  EXPECT_FALSE(fPanel->SelectedPanel().Visible());
  EXPECT_EQ(summaryOnly, fPanel->Width());

  fPanel->SetSelectedCount(5);
  fPanel->SetMultiSelect(false);
  EXPECT_FALSE(fPanel->SelectedPanel().Visible());
  EXPECT_FALSE(fPanel->SpacePanel().Visible());
  EXPECT_EQ(summaryOnly, fPanel->Width());
}

TEST_F(KxInfoGridPanel, LabelsLineUpInTheirPart) {
  fPanel->SetAllCount(340);
  fPanel->SetActual(12);
  const TKxLabel& caption = fPanel->LabelSummaryDesc();
  EXPECT_EQ(5, caption.Left());
  EXPECT_EQ(caption.Left() + caption.Width() + 2, fPanel->ActualLabel().Left());
  EXPECT_EQ(fPanel->ActualLabel().Left() + fPanel->ActualLabel().Width() + 2,
            fPanel->LabelSummaryDividerDesc().Left());
  EXPECT_EQ(fPanel->AllLabel().Left() + fPanel->AllLabel().Width() + 2, fPanel->SummaryPanel().Width());
  // The division drops the remainder, so a label 14 high in the 25 high panel sits at 5.
  EXPECT_EQ((25 - caption.Height()) / 2, caption.Top());
}

TEST_F(KxInfoGridPanel, Rendered) {
  fPanel->SetMultiSelect(true);
  fPanel->SetAllCount(340);
  fPanel->SetActual(12);
  fPanel->SetSelectedCount(3);
  auto* paging = new TKxInfoGridPanel(fForm.get());
  paging->SetParent(fForm.get());
  // The paging panel starts at 50, below the first one that ends at 35, so both show in one
  // picture.
  paging->SetBounds(10, 50, 269, 25);
  paging->OnIsPagingDataSet = [] { return true; };
  paging->SetAllCount(100);
  fForm->Show();
  const char* keep = std::getenv("KX_RENDER_KEEP_BIZGRID");
  const std::filesystem::path folder =
      keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir());
  RenderFormToPng(*fForm, Utf8ToString((folder / "kx-infogridpanel.png").string()));
  EXPECT_TRUE(std::filesystem::exists(folder / "kx-infogridpanel.png"));
}

}  // namespace
}  // namespace kx::test::info_panel
