// The driver's dialogs as a desktop user sees them at 192 pixels per inch: a density change and
// back gives the dialog that opened at that density, pixel for pixel; the page tabs show the
// keyboard's focus. The pictures go to KX_RENDER_KEEP (else the test's temporary folder).
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BizGridsTestSupport.h"
#include "bizgrids/KxBizGridsStartup.h"
#include "controls/StyledControlsTest.h"
#include "controls/uImageListACe.h"
#include "controls/uKxPageControl.h"
#include "dialogs/KxDialogsStartup.h"
#include "bizgrids/uKxDBGrid.h"
#include "controls/uKCLImage.h"
#include "dialogs/fFileSelectionDialog.h"
#include "dialogs/fOrvano.h"
#include "dialogs/uKCLMessageBoxForm.h"
#include "hbd/uOrvano.h"
#include "persist/KxPersistStartup.h"
#include "persist/uKxParameters.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/ui/Input.h"
#include "platform/ui/Messages.h"
#include "platform/ui/ModalResults.h"
#include "platform/ui/OffscreenBackend.h"

namespace kx::test {
namespace {

namespace fs = std::filesystem;

fs::path PictureFolder() {
  const char* keep = std::getenv("KX_RENDER_KEEP");
  return keep != nullptr ? fs::path(keep) : fs::path(::testing::TempDir());
}

// The form's picture, frame included, kept under the name.
TSurfaceRef Picture(TCustomForm& AForm, const std::string& AName) {
  const std::string file = (PictureFolder() / ("kx-polish-" + AName + ".png")).string();
  RenderFormToPng(AForm, Utf8ToString(file));
  return TSurfaceRef(cairo_image_surface_create_from_png(file.c_str()));
}

// The share of the pixels of two pictures of one size that differ; 1 when the sizes differ.
double DifferentShare(const TSurfaceRef& A, const TSurfaceRef& B) {
  const int width = cairo_image_surface_get_width(A.get());
  const int height = cairo_image_surface_get_height(A.get());
  if (width != cairo_image_surface_get_width(B.get()) || height != cairo_image_surface_get_height(B.get()) ||
      width == 0)
    return 1;
  long different = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if ((A.RawPixel(x, y) & 0xFFFFFFu) != (B.RawPixel(x, y) & 0xFFFFFFu)) ++different;
  return static_cast<double>(different) / (static_cast<double>(width) * height);
}

// The pixels of a control's client rectangle in a picture of its form.
std::vector<std::uint32_t> Region(const TSurfaceRef& APicture, TCustomForm& AForm, const TControl& AControl,
                                  const TRect& AArea) {
  const TRect edges = AForm.NonClientEdges();
  const TPoint at = AForm.ScreenToClient(AControl.ClientToScreen(Point(AArea.Left, AArea.Top)));
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < AArea.Height(); ++y)
    for (int x = 0; x < AArea.Width(); ++x)
      pixels.push_back(APicture.RawPixel(edges.Left + at.X + x, edges.Top + at.Y + y) & 0xFFFFFFu);
  return pixels;
}

int Differing(const std::vector<std::uint32_t>& A, const std::vector<std::uint32_t>& B) {
  int count = 0;
  for (std::size_t i = 0; i < A.size() && i < B.size(); ++i)
    if (A[i] != B[i]) ++count;
  return count;
}

// Each control's bounds and font height by its place in the tree.
void Collect(TWinControl& AParent, const std::string& APath, std::map<std::string, std::pair<TRect, int>>& AInto) {
  for (int i = 0; i < AParent.ControlCount(); ++i) {
    TControl* control = AParent.Controls(i);
    if (!control->Visible()) continue;
    const std::string path = APath + "/" + std::to_string(i) + " " + StringToUtf8(control->ClassName()) + " " +
                             StringToUtf8(control->GetName());
    AInto[path] = {control->BoundsRect(), control->Font().Height()};
    if (auto* windowed = dynamic_cast<TWinControl*>(control)) Collect(*windowed, path, AInto);
  }
}

template <class T>
T* FirstOwned(TComponent& AOwner) {
  for (int i = 0; i < AOwner.ComponentCount(); ++i)
    if (auto* found = dynamic_cast<T*>(AOwner.Components(i))) return found;
  return nullptr;
}

class DialogPolish : public BizDialogsTest {
 protected:
  void SetUp() override {
    fBackend.SetMonitors({TMonitorInfo{Rect(0, 0, 3840, 2160), Rect(0, 0, 3840, 2120), true, 192}});
    BizGridTest::SetUp();
    InitializeKxPersist();
    StartDialogs();
  }
  void TearDown() override {
    StopDialogs();
    FinalizeKxPersist();
    BizGridTest::TearDown();
  }
  void SetDensity(int APPI) {
    fBackend.ChangeMonitors({TMonitorInfo{Rect(0, 0, 3840, 2160), Rect(0, 0, 3840, 2120), true, APPI}});
  }
  // The properties dialog opened with the step; cancelled after it.
  void EditProperties(const std::function<void(TKxOrvanoPropertiesDialog&)>& AStep) {
    bool shown = false;
    fBackend.AddModalStep([&](TCustomForm& AForm) {
      shown = true;
      AStep(dynamic_cast<TKxOrvanoPropertiesDialog&>(AForm));
      AForm.SetModalResult(mrCancel);
    });
    const TBytes bytes = TKxParameters().SaveToBytes();
    fDriver.InitDriverProperties(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    fDriver.EditProperties();
    EXPECT_TRUE(shown) << "the dialog was not shown";
  }

  TKxOrvanoHBDriver fDriver;
};

// 192 -> 144 -> 192 while the dialog is open, twice: the dialog as it opened at 192, every
// control's box and font, and its picture.
TEST_F(DialogPolish, ADensityChangeAndBackGivesTheDialogAsItOpened) {
  std::map<std::string, std::pair<TRect, int>> opened;
  TSurfaceRef fresh;
  EditProperties([&](TKxOrvanoPropertiesDialog& ADialog) {
    Collect(ADialog, "", opened);
    fresh = Picture(ADialog, "properties-192");
  });
  EditProperties([&](TKxOrvanoPropertiesDialog& ADialog) {
    for (int trip = 1; trip <= 2; ++trip) {
      SCOPED_TRACE(trip);
      SetDensity(144);
      EXPECT_EQ(ADialog.PixelsPerInch(), 144);
      Picture(ADialog, "properties-144-" + std::to_string(trip));
      SetDensity(192);
      EXPECT_EQ(ADialog.PixelsPerInch(), 192);
      std::map<std::string, std::pair<TRect, int>> back;
      Collect(ADialog, "", back);
      for (const auto& [path, was] : opened) {
        SCOPED_TRACE(path);
        const auto found = back.find(path);
        ASSERT_NE(found, back.end());
        const TRect now = found->second.first;
        EXPECT_NEAR(now.Left, was.first.Left, 1);
        EXPECT_NEAR(now.Top, was.first.Top, 1);
        EXPECT_NEAR(now.Right, was.first.Right, 1);
        EXPECT_NEAR(now.Bottom, was.first.Bottom, 1);
        EXPECT_EQ(found->second.second, was.second) << "font height";
      }
      const TSurfaceRef picture = Picture(ADialog, "properties-back-" + std::to_string(trip));
      EXPECT_EQ(DifferentShare(picture, fresh), 0.0);
    }
  });
}

// The statement list at 192 with its selection at the last record, or in the last whole row
// before the end: a change of the monitor's density to 96 or 144 while it shows keeps its rows
// filled, the rows' heights the ones at 192 scaled, the selection current and in view; back at
// 192 it shows the same records with the selection in the same row, the same picture. Made
// taller at the last record, it still shows records in every row.
TEST_F(DialogPolish, TheStatementListAtItsLastRecordKeepsItsRowsThroughADensityChangeAndBack) {
  const fs::path folder = fs::path(::testing::TempDir()) / "kx-polish-statements";
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (int i = 1; i <= 40; ++i)
    std::ofstream(folder / ((i < 10 ? "vypis-0" : "vypis-") + std::to_string(i) + ".xml")) << "x";
  bool shown = false;
  fBackend.AddModalStep([&](TCustomForm& AForm) {
    shown = true;
    TKxDBGrid* grid = FirstOwned<TKxDBGrid>(AForm);
    ASSERT_NE(grid, nullptr);
    TDataLink* link = grid->DataLink();
    TDataSet* data = link->DataSet();
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->RecordCount(), 40);
    // The records the list shows, top to bottom.
    const auto records = [&] {
      std::vector<std::string> names;
      const int active = link->ActiveRecord();
      for (int row = 0; row < link->RecordCount(); ++row) {
        link->SetActiveRecord(row);
        names.push_back(StringToUtf8(data->FieldByName(u"FileName")->DisplayText()));
      }
      link->SetActiveRecord(active);
      return names;
    };
    const auto current = [&] { return StringToUtf8(data->FieldByName(u"FileName")->DisplayText()); };
    const int rowHeight = grid->DefaultRowHeight();
    const int titleHeight = grid->GetRowHeights(0);
    const TRect client = Rect(0, 0, grid->ClientWidth(), grid->ClientHeight());
    struct Place {
      const char* Name;
      // From the list's first record, as a user goes there.
      std::function<void()> Go;
      bool AtTheEnd;
    };
    const Place places[] = {
        {"the last record", [&] { TKeyInjector::KeyStroke(VK_END, {ssCtrl}); }, true},
        // Down to the last whole row, then on by three: the list scrolled, the selection at its
        // bottom, records after it.
        {"the last whole row",
         [&] {
           for (int i = 0; i < grid->VisibleRowCount() - 1 + 3; ++i) TKeyInjector::KeyStroke(VK_DOWN);
         },
         false},
    };
    int clicked = 0;
    for (const Place& place : places) {
      SCOPED_TRACE(place.Name);
      // A click on the list, each on another row (two on one would be a double click), then Home.
      const TRect cell = grid->CellRect(1, 1 + clicked++);
      TMouseInjector::Click(grid->ClientToScreen(Point(cell.Left + 3, cell.Top + 3)));
      TKeyInjector::KeyStroke(VK_HOME);
      ASSERT_EQ(link->ActiveRecord(), 0) << "not at the first record";
      const std::string firstRecord = current();
      ASSERT_EQ(firstRecord, records().front());
      place.Go();
      ASSERT_EQ(data->Eof(), place.AtTheEnd);
      const std::string selected = current();
      const int selectedRow = link->ActiveRecord();
      const std::vector<std::string> before = records();
      ASSERT_GE(before.size(), 3u);
      if (!place.AtTheEnd) {
        ASSERT_EQ(selectedRow, grid->VisibleRowCount() - 1) << "not in the last whole row";
        ASSERT_NE(before.front(), firstRecord) << "the list did not scroll";
      }
      const auto filled = [&](const std::string& AWhen) {
        SCOPED_TRACE(AWhen);
        const std::vector<std::string> now = records();
        EXPECT_EQ(static_cast<int>(now.size()), std::min(40, grid->VisibleRowCount())) << "rows left blank";
        ASSERT_FALSE(now.empty());
        if (place.AtTheEnd) EXPECT_EQ(now.back(), before.back());
        EXPECT_EQ(current(), selected) << "the selection moved";
        EXPECT_LT(link->ActiveRecord(), grid->VisibleRowCount()) << "the selection out of view";
        EXPECT_EQ(grid->Row(), link->ActiveRecord() + grid->FixedRows());
      };
      filled("at 192");
      const std::vector<std::uint32_t> fresh =
          Region(Picture(AForm, std::string("statements-") + (place.AtTheEnd ? "end" : "row") + "-192"), AForm, *grid,
                 client);
      for (int ppi : {96, 144}) {
        SCOPED_TRACE(ppi);
        for (int trip = 1; trip <= 2; ++trip) {
          SCOPED_TRACE(trip);
          SetDensity(ppi);
          ASSERT_EQ(AForm.PixelsPerInch(), ppi);
          filled("at the new density");
          // The picture at 192 scaled: the rows as high as there by the ratio, as many in view.
          EXPECT_EQ(grid->DefaultRowHeight(), std::lround(rowHeight * ppi / 192.0));
          EXPECT_EQ(grid->GetRowHeights(0), std::lround(titleHeight * ppi / 192.0));
          if (!place.AtTheEnd) EXPECT_EQ(records(), before) << "not the records shown at 192";
          SetDensity(192);
          EXPECT_EQ(records(), before);
          EXPECT_EQ(link->ActiveRecord(), selectedRow);
          const std::vector<std::uint32_t> back = Region(
              Picture(AForm, std::string("statements-") + (place.AtTheEnd ? "end" : "row") + "-back-" + std::to_string(ppi)),
              AForm, *grid, client);
          EXPECT_EQ(Differing(back, fresh), 0) << "the list back at 192 is not as it was";
        }
      }
    }
    // Taller at the last record: more rows, all of them records.
    TKeyInjector::KeyStroke(VK_END, {ssCtrl});
    const std::vector<std::string> before = records();
    const String last = data->FieldByName(u"FileName")->DisplayText();
    const auto filledToTheLast = [&](const std::string& AWhen) {
      SCOPED_TRACE(AWhen);
      const std::vector<std::string> now = records();
      EXPECT_EQ(static_cast<int>(now.size()), std::min(40, grid->VisibleRowCount())) << "rows left blank";
      ASSERT_FALSE(now.empty());
      EXPECT_EQ(now.back(), StringToUtf8(last));
      EXPECT_EQ(current(), StringToUtf8(last)) << "the last record current";
      EXPECT_EQ(grid->Row(), link->ActiveRecord() + grid->FixedRows());
    };
    AForm.SetBounds(AForm.Left(), AForm.Top(), AForm.Width(), AForm.Height() + 4 * grid->DefaultRowHeight());
    ASSERT_GT(grid->VisibleRowCount(), static_cast<int>(before.size()));
    filledToTheLast("made taller");
    // Up then Down leaves it so.
    TKeyInjector::KeyStroke(VK_UP);
    TKeyInjector::KeyStroke(VK_DOWN);
    filledToTheLast("after Up and Down");
    AForm.SetModalResult(mrCancel);
  });
  TKxParameters params;
  TKxFileSelectionDialog::Execute(nullptr, u"Výber výpisu", Utf8ToString(folder.string()) + u"/", u"*.xml", nullptr,
                                  String(), &params);
  EXPECT_TRUE(shown);
  fs::remove_all(folder);
}

// A box opened at 192 when the monitor's density changes to 96 or 144 shows its icon as a box
// opened there does: as large, at the same place in the box, the same pixels (whole, not the
// 192 drawing clipped).
TEST_F(DialogPolish, ABoxsIconAfterALiveDensityChangeIsAsInABoxOpenedThere) {
  for (int ppi : {96, 144}) {
    SCOPED_TRACE(ppi);
    SetDensity(ppi);
    TRect freshBox;
    std::vector<std::uint32_t> fresh;
    fBackend.AddModalStep([&](TCustomForm& AForm) {
      ASSERT_EQ(AForm.PixelsPerInch(), ppi);
      TKCLImage* icon = dynamic_cast<TKCLMessageBoxForm&>(AForm).IconImage();
      freshBox = icon->BoundsRect();
      fresh = Region(Picture(AForm, "box-fresh-" + std::to_string(ppi)), AForm, *icon, icon->ClientRect());
      AForm.SetModalResult(mrOk);
    });
    KCLMessageBoxForm::Show(u"Upozornenie", u"Presuňte súbory.", mdWarning, mdbOk, 0, {}, false, nullptr, 0);
    SetDensity(192);
    bool changed = false;
    fBackend.AddModalStep([&](TCustomForm& AForm) {
      ASSERT_EQ(AForm.PixelsPerInch(), 192);
      SetDensity(ppi);
      ASSERT_EQ(AForm.PixelsPerInch(), ppi);
      changed = true;
      TKCLImage* icon = dynamic_cast<TKCLMessageBoxForm&>(AForm).IconImage();
      EXPECT_EQ(icon->BoundsRect(), freshBox);
      EXPECT_EQ(icon->Picture().Width(), freshBox.Width());
      const std::vector<std::uint32_t> now =
          Region(Picture(AForm, "box-changed-" + std::to_string(ppi)), AForm, *icon, icon->ClientRect());
      EXPECT_EQ(Differing(now, fresh), 0) << "the icon is not as in a box opened at " << ppi;
      AForm.SetModalResult(mrOk);
    });
    KCLMessageBoxForm::Show(u"Upozornenie", u"Presuňte súbory.", mdWarning, mdbOk, 0, {}, false, nullptr, 0);
    EXPECT_TRUE(changed);
    SetDensity(192);
  }
}

// The dialog opens with the keyboard on its page tabs: the selected tab shows a focus rectangle,
// which goes when Tab moves on and comes back with Shift+Tab; with the cues hidden by the
// program the focused tabs look as unfocused ones until a key moves the focus.
TEST_F(DialogPolish, TheFocusedPageTabsShowTheFocusUnlessTheCuesAreHidden) {
  EditProperties([&](TKxOrvanoPropertiesDialog& ADialog) {
    TKxPageControl* pages = ADialog.pgcMain;
    ASSERT_TRUE(pages->Focused()) << "the dialog opens with the keyboard on its tabs";
    const TRect row = Rect(0, 0, pages->ClientWidth(), pages->DisplayRect().Top - 2);
    const TRect selected = pages->TabRect(pages->TabIndex());
    const auto tabRow = [&](const std::string& AName) { return Region(Picture(ADialog, AName), ADialog, *pages, row); };
    const std::vector<std::uint32_t> focused = tabRow("tabs-focused");
    TKeyInjector::KeyStroke(VK_TAB);
    ASSERT_FALSE(pages->Focused());
    const std::vector<std::uint32_t> away = tabRow("tabs-away");
    // A dotted frame inside the selected tab: about half the pixels of its outline.
    const int differing = Differing(focused, away);
    EXPECT_GE(differing, selected.Width() - 8) << "no focus rectangle on the selected tab";
    EXPECT_LE(differing, 2 * (selected.Width() + selected.Height()));
    for (int y = 0; y < row.Height(); ++y)
      for (int x = 0; x < row.Width(); ++x)
        if (focused[static_cast<std::size_t>(y * row.Width() + x)] != away[static_cast<std::size_t>(y * row.Width() + x)]) {
          EXPECT_TRUE(selected.Contains(Point(x, y))) << x << "," << y << " outside the selected tab";
        }
    TKeyInjector::KeyStroke(VK_TAB, {ssShift});
    ASSERT_TRUE(pages->Focused());
    EXPECT_EQ(Differing(tabRow("tabs-back"), focused), 0);

    // A program hides the cues: the focused tabs show nothing, nor after Left changes the page.
    ADialog.Perform(WM_CHANGEUISTATE, static_cast<WPARAM>(UIS_SET | (UISF_HIDEFOCUS << 16)));
    EXPECT_EQ(ADialog.Perform(WM_QUERYUISTATE) & UISF_HIDEFOCUS, UISF_HIDEFOCUS);
    EXPECT_EQ(pages->Perform(WM_QUERYUISTATE) & UISF_HIDEFOCUS, UISF_HIDEFOCUS);
    ASSERT_TRUE(pages->Focused());
    EXPECT_EQ(Differing(tabRow("tabs-hidden"), away), 0);
    TKeyInjector::KeyStroke(VK_LEFT);
    TKeyInjector::KeyStroke(VK_RIGHT);
    ASSERT_TRUE(pages->Focused());
    EXPECT_EQ(Differing(tabRow("tabs-hidden-paged"), away), 0);
    // Tab there and back shows them again.
    TKeyInjector::KeyStroke(VK_TAB);
    TKeyInjector::KeyStroke(VK_TAB, {ssShift});
    ASSERT_TRUE(pages->Focused());
    EXPECT_EQ(ADialog.Perform(WM_QUERYUISTATE) & UISF_HIDEFOCUS, 0);
    EXPECT_EQ(Differing(tabRow("tabs-shown-again"), focused), 0);
  });
}

}  // namespace
}  // namespace kx::test
