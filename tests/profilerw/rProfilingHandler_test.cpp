/*
 * Drives the profiler's frame with recorded calls and checks that its lists, thread tree, detail
 * forms and exports stay in step. The tests replay enter and exit records into a methods list,
 * hand it to the frame with SetMethodsList, then act through the frame's own methods or the
 * controls' events. The selected statistics are the state they share: filter, sort, thread choice
 * and double click change the rows or the selection, and the selection decides the caller and
 * children lists and the detail form.
 */
#include "profilerw/rProfilingHandler.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "ProfilerWindowTest.h"
#include "controls/uKCLPanel.h"
#include "controls/uKCLTreeView.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/Messages.h"
#include "platform/ui/SystemServices.h"
#include "profilerw/fProfilingHandler.h"

namespace kx::test {
namespace {

class ProfilingHandlerFrame : public ProfilerWindowTest {
 protected:
  void SetUp() override {
    ProfilerWindowTest::SetUp();
    InitializeKxProfilerWindows();
    frame = new TKxProfilingHandlerFrame(nullptr);
    frame->Initialize();
  }
  void TearDown() override {
    // The frame goes before FinalizeKxProfilerWindows, the reverse of SetUp, so it never outlives
    // the windows layer it was made under.
    delete frame;
    FinalizeKxProfilerWindows();
    ProfilerWindowTest::TearDown();
  }
  // Statistics of nested calls: enter and exit records in the given order.
  Ref<IKxMethodsList> Recorded(const std::vector<std::tuple<char, const char16_t*, const char16_t*, const char16_t*,
                                                             std::int64_t, std::uint32_t>>& ASteps) {
    // One object serves two interfaces: the records go in through IKxProfilerOutputExport, and the
    // same object is returned as the IKxMethodsList. The fixture's made list keeps its own
    // reference beside the returned one.
    made.push_back(CFxProfilerOutputStatistic::New(handler));
    const Ref<IKxProfilerOutputExport> replay = As<IKxProfilerOutputExport>(made.back());
    for (const auto& [kind, area, cls, method, counter, thread] : ASteps) {
      const auto data = MakeRef<TKxProfilerMathodCallData>(area, cls, method, thread);
      // 'E' enters a method; any other kind counts as an exit. Records must nest within their
      // thread, as a call's time is the exit counter less the enter counter.
      if (kind == 'E')
        replay->EnterProc(data, counter, nullptr);
      else
        replay->ExitProc(data, counter, nullptr, 0);
    }
    replay->Finish();
    return As<IKxMethodsList>(made.back());
  }
  // TForm.Show calls TGrid.Paint and TData.Save; TData.Load runs twice alone; thread 2 runs an
  // action of its own.
  Ref<IKxMethodsList> Sample() {
    // Times with children: Show 20 - 0 = 20, Run 46 - 40 = 6, Paint 4 - 1 = 3, Save 7 - 5 = 2,
    // Load 1 + 1 = 2. The row orders expected in the tests rest on these numbers, so a changed
    // counter can move rows and break tests that look unrelated.
    return Recorded({{'E', u"BO", u"TForm", u"Show", 0, 1},
                     {'E', u"CPNT", u"TGrid", u"Paint", 1, 1},
                     {'X', u"CPNT", u"TGrid", u"Paint", 4, 1},
                     {'E', u"BO", u"TData", u"Save", 5, 1},
                     {'X', u"BO", u"TData", u"Save", 7, 1},
                     {'X', u"BO", u"TForm", u"Show", 20, 1},
                     {'E', u"BO", u"TData", u"Load", 30, 1},
                     {'X', u"BO", u"TData", u"Load", 31, 1},
                     {'E', u"BO", u"TData", u"Load", 32, 1},
                     {'X', u"BO", u"TData", u"Load", 33, 1},
                     {'E', u"PA", u"TData", u"Run?O1", 40, 2},
                     {'X', u"PA", u"TData", u"Run?O1", 46, 2}});
  }
  std::vector<std::string> Rows(TKxProfilerList AList = plMethods) const {
    std::vector<std::string> rows;
    for (int r = 0; r < frame->RowCount(AList); ++r) rows.push_back(Text(frame->RowStatistics(AList, r)->GetMethodText()));
    return rows;
  }
  std::string Selected(TKxProfilerList AList = plMethods) const {
    const Ref<IKxMethodStatistics> s = frame->SelectedStatistics(AList);
    return s ? Text(s->GetMethodText()) : "";
  }
  // Selects by text because row numbers shift with sort, filter and thread. FAIL leaves only this
  // helper: the calling test is marked as failed but goes on with the old selection.
  void SelectText(const char* AText) {
    for (int r = 0; r < frame->RowCount(plMethods); ++r)
      if (Text(frame->RowStatistics(plMethods, r)->GetMethodText()) == AText) return frame->SelectRow(plMethods, r);
    FAIL() << AText;
  }

  TKxProfilingHandlerFrame* frame = nullptr;
};

TEST_F(ProfilingHandlerFrame, ANewListShowsAllThreadsLongestFirstWithTheFirstRowSelected) {
  frame->SetMethodsList(Sample());
  ASSERT_EQ(frame->ThreadNodeCount(), 3);
  EXPECT_EQ(frame->ThreadNodeText(0), u"All thread");
  EXPECT_EQ(frame->ThreadNodeText(1), u"Thread_1");
  EXPECT_EQ(frame->ThreadNodeText(2), u"Thread_2");
  EXPECT_EQ(frame->SelectedThreadNode(), 0);
  // Save and Load tie at 2, and Save is expected first. The part of "Run?O1" from the question
  // mark on does not show in the method text.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"BO.TForm.Show", "PA.TData.Run", "CPNT.TGrid.Paint", "BO.TData.Save",
                                              "BO.TData.Load"}));
  EXPECT_EQ(frame->SelectedRow(plMethods), 0);
  ASSERT_NE(frame->SelectedFrameForm(), nullptr);
  EXPECT_EQ(frame->SelectedFrameForm()->ClassName(), u"TKxProfilerBOAreaForm");

  frame->SetMethodsList(nullptr);
  EXPECT_EQ(frame->ThreadNodeCount(), 0);
  EXPECT_EQ(frame->RowCount(plMethods), 0);
  EXPECT_EQ(frame->SelectedFrameForm(), nullptr);
}

TEST_F(ProfilingHandlerFrame, FilterSortAndThreadKeepTheSelectedStatistics) {
  frame->SetMethodsList(Sample());
  SelectText("BO.TData.Save");

  // The pattern is a regular expression matched without regard to case, so "save" finds "Save";
  // the dot is in brackets to stand for itself.
  frame->SetFilterText(u"[.]save$");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"BO.TData.Save"}));
  EXPECT_EQ(Selected(), "BO.TData.Save");
  frame->SetFilterText(u"");
  EXPECT_EQ(frame->RowCount(plMethods), 5);
  EXPECT_EQ(Selected(), "BO.TData.Save");

  // "method" (column 0): once one way, then the other; the selection follows its statistics.
  frame->ColumnClick(plMethods, 0);
  const std::vector<std::string> once = Rows();
  EXPECT_EQ(Selected(), "BO.TData.Save");
  frame->ColumnClick(plMethods, 0);
  const std::vector<std::string> twice = Rows();
  // Exact reversal can be asked for because the five method texts all differ. With equal texts the
  // order inside a tie could spoil the comparison.
  EXPECT_EQ(std::vector<std::string>(twice.rbegin(), twice.rend()), once);
  EXPECT_EQ(Selected(), "BO.TData.Save");
  EXPECT_EQ(frame->FocusedList(), plMethods);

  // The argument is a node's place in the tree, not a thread id: node 0 is all threads, and node 2
  // happens to be Thread_2 in this sample.
  frame->SelectThreadNode(2);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"PA.TData.Run"}));
  EXPECT_EQ(frame->SelectedRow(plMethods), 0);
  frame->SelectThreadNode(0);
  EXPECT_EQ(frame->RowCount(plMethods), 5);

  // A filter hiding the selected statistics selects the first row that is left.
  SelectText("BO.TData.Save");
  frame->SetFilterText(u"^CPNT");
  EXPECT_EQ(Selected(), "CPNT.TGrid.Paint");
  // Neither the group nor the bracket is closed, so the expression is malformed and the error
  // reaches the caller as an Exception.
  EXPECT_THROW(frame->SetFilterText(u"(["), Exception);
}

TEST_F(ProfilingHandlerFrame, CallersAndChildrenFollowTheSelectionAndADoubleClickJumpsBack) {
  frame->SetMethodsList(Sample());
  EXPECT_FALSE(frame->pnCallers->Visible());
  EXPECT_FALSE(frame->pnChildrenCalls->Visible());
  frame->SetShowChildrenCalls(true);
  frame->SetShowCallers(true);
  SelectText("BO.TForm.Show");
  // The children come longest first too, Paint with 3 before Save with 2. Show is entered with
  // nothing open on its thread, so it has no callers.
  EXPECT_EQ(Rows(plChildren), (std::vector<std::string>{"CPNT.TGrid.Paint", "BO.TData.Save"}));
  EXPECT_EQ(frame->RowCount(plCallers), 0);

  SelectText("BO.TData.Save");
  EXPECT_EQ(Rows(plCallers), (std::vector<std::string>{"BO.TForm.Show"}));
  frame->SelectRow(plCallers, 0);
  frame->DoubleClick(plCallers);
  EXPECT_EQ(Selected(), "BO.TForm.Show");
  EXPECT_EQ(frame->FocusedList(), plMethods);

  // A caller hidden by the filter leaves the first row selected.
  SelectText("BO.TData.Save");
  // The filter keeps Save and Load and hides Show, yet Show is still listed as the caller of Save.
  // The jump therefore finds no row for its target and falls back to row 0.
  frame->SetFilterText(u"Save|Load");
  frame->SelectRow(plCallers, 0);
  frame->DoubleClick(plCallers);
  EXPECT_EQ(frame->SelectedRow(plMethods), 0);

  frame->SetShowCallers(false);
  EXPECT_FALSE(frame->pnCallers->Visible());
}

TEST_F(ProfilingHandlerFrame, OneDetailFormAnAreaShownForTheSelectedArea) {
  frame->SetMethodsList(Sample());
  SelectText("BO.TData.Save");
  TKxProfilerAreaForm* bo = frame->SelectedFrameForm();
  ASSERT_NE(bo, nullptr);
  EXPECT_EQ(bo->DockTo(), frame->pnMethodDetail);
  EXPECT_EQ(frame->MethodDetailFocusControl(), nullptr);
  SelectText("PA.TData.Run");
  TKxProfilerAreaForm* pa = frame->SelectedFrameForm();
  ASSERT_NE(pa, nullptr);
  EXPECT_NE(pa, bo);
  EXPECT_FALSE(bo->pnFrame->Visible());
  EXPECT_TRUE(pa->pnFrame->Visible());
  EXPECT_EQ(frame->MethodDetailFocusControl(), pa->GetFocusControl());
  SelectText("BO.TForm.Show");
  // The pointer is compared, not just the class: coming back to an area must bring up the form
  // made earlier, and only the visibility of the panels changes.
  EXPECT_EQ(frame->SelectedFrameForm(), bo);
  EXPECT_TRUE(bo->pnFrame->Visible());
  EXPECT_FALSE(pa->pnFrame->Visible());

  // This second frame lives on the stack, so it is destroyed at the end of the test body, before
  // TearDown finalizes the profiler windows.
  TKxProfilingHandlerFrame coarse(nullptr);
  coarse.Initialize();
  // Hidden before the list arrives: setting a list selects its first row, which would otherwise
  // create a detail form at once.
  coarse.HideMethodDetail();
  coarse.SetMethodsList(Sample());
  EXPECT_EQ(coarse.SelectedFrameForm(), nullptr);
  EXPECT_FALSE(coarse.pnMethodDetail->Visible());
}

TEST_F(ProfilingHandlerFrame, TakingOverAnotherViewsThreadSortAndWidths) {
  frame->SetMethodsList(Sample());
  frame->SelectThreadNode(1);
  frame->ColumnClick(plMethods, 0);
  // A different column and width for each list, so that a mix-up between lists or columns would
  // show in the checks on the other frame.
  frame->SetColumnWidth(plCallers, 0, 111);
  frame->SetColumnWidth(plMethods, 7, 222);
  frame->SetColumnWidth(plChildren, 3, 33);

  TKxProfilingHandlerFrame other(nullptr);
  other.Initialize();
  other.SetMethodsList(Sample());
  other.UpdateSettings(frame);
  EXPECT_EQ(other.SelectedThreadNode(), 1);
  EXPECT_EQ(other.MethodsList()->GetSortSettings().SortField, sfMethod);
  EXPECT_EQ(other.MethodsList()->GetSortSettings().SortOrder, frame->MethodsList()->GetSortSettings().SortOrder);
  EXPECT_EQ(other.ColumnWidth(plCallers, 0), 111);
  EXPECT_EQ(other.ColumnWidth(plMethods, 7), 222);
  EXPECT_EQ(other.ColumnWidth(plChildren, 3), 33);
  // Column 0 was widened only in the callers list, so column 0 of the methods list must still have
  // its 300.
  EXPECT_EQ(other.ColumnWidth(plMethods, 0), 300);
}

// What the list views and the thread tree show, and what a click on them does.
TEST_F(ProfilingHandlerFrame, TheControlsShowTheViewAndPassTheUsersChoices) {
  TListView& methods = *frame->lvMethodStatistics;
  ASSERT_EQ(methods.Columns().size(), std::size(ProfilerListColumns));
  EXPECT_EQ(methods.Columns()[1].Caption, u"w/children");
  EXPECT_EQ(methods.Columns()[1].Alignment, taRightJustify);
  // A column's Tag carries the sort field it stands for, here the thread for column 7.
  EXPECT_EQ(methods.Columns()[7].Tag, sfThread);
  frame->SetMethodsList(Sample());
  EXPECT_EQ(methods.Count(), 5);
  EXPECT_EQ(methods.Item(0)->Caption(), u"BO.TForm.Show");
  // The caption holds column 0 and the subitems hold the rest, so the last subitem is the ThreadId
  // column: Show ran on thread 1.
  EXPECT_EQ(methods.Item(0)->SubItems().back(), u"1");
  EXPECT_EQ(methods.ItemIndex(), 0);
  EXPECT_EQ(frame->tvThreads->Items().Count(), 3);
  EXPECT_EQ(frame->tvThreads->Selected()->Text(), u"All thread");

  // The row's colours are its area's.
  TCanvas canvas;
  // Item 2 is CPNT.TGrid.Paint, third by time after Show with 20 and Run with 6. The handler is
  // called directly, with a canvas of the test's own to read the colours from.
  methods.OnCustomDrawItem(&methods, *methods.Item(2), canvas);
  EXPECT_EQ(canvas.Brush().Color(), controller->FindArea(u"CPNT")->GetColor());
  EXPECT_EQ(canvas.Font().Color(), controller->FindArea(u"CPNT")->GetFontColor());

  methods.SetItemIndex(3);
  EXPECT_EQ(Selected(), "BO.TData.Save");
  frame->tvThreads->SetSelected(frame->tvThreads->Items().Item(2));
  EXPECT_EQ(methods.Count(), 1);
  EXPECT_EQ(frame->SelectedThreadNode(), 2);
  frame->tvThreads->SetSelected(frame->tvThreads->Items().Item(0));
  EXPECT_EQ(methods.Count(), 5);

  // A click on the "method" header sorts by the method text, keeping the selected row.
  SelectText("BO.TData.Save");
  // The point x 20, y 2 lies in the header, inside the first column. The message takes the
  // control's own way to the sort instead of calling ColumnClick.
  methods.Perform(WM_LBUTTONDOWN, 0, MakeLParam(20, 2));
  EXPECT_EQ(frame->MethodsList()->GetSortSettings().SortField, sfMethod);
  EXPECT_EQ(methods.Item(methods.ItemIndex())->Caption(), u"BO.TData.Save");

  std::uint16_t key = 'C';
  Clipboard().SetAsText(u"");
  methods.OnKeyDown(&methods, key, TShiftState{ssCtrl});
  EXPECT_EQ(Clipboard().AsText(), frame->ListText(plMethods));
}

TEST_F(ProfilingHandlerFrame, TheListAsTextOnTheClipboardAndInAFile) {
  frame->SetMethodsList(Recorded({{'E', u"BO", u"T\"Q\"", u"Load", 0, 7}, {'X', u"BO", u"T\"Q\"", u"Load", 2, 7}}));
  const Ref<IKxMethodStatistics> s = frame->RowStatistics(plMethods, 0);
  // Quotes inside a method text are doubled, so T"Q" becomes T""Q"" within the quoted cell. Each
  // cell, the last one included, is followed by a tab, and each line ends with CR LF. The times
  // are taken from the statistics, so the test does not depend on how they are formatted.
  const String expected = u"\"method\"\t\"w/children\"\t\"wo/children\"\t\"calls\"\t\"min\"\t\"max\"\t\"avg\"\t\"ThreadId\"\t\r\n"
                          u"\"BO.T\"\"Q\"\".Load\"\t" +
                          s->GetSpendTimeText() + u"\t" + s->GetSpendTimeWithoutChildrenText() + u"\t1\t" +
                          s->GetMinCallText() + u"\t" + s->GetMaxCallText() + u"\t" + s->GetAvgCallText() + u"\t7\t\r\n";
  EXPECT_EQ(frame->ListText(plMethods), expected);

  Clipboard().SetAsText(u"before");
  // Only Ctrl+C copies; with Shift held as well the clipboard must keep its text.
  frame->ListKeyDown(plMethods, 'C', {ssCtrl, ssShift});
  EXPECT_EQ(Clipboard().AsText(), u"before");
  frame->ListKeyDown(plMethods, 'C', {ssCtrl});
  EXPECT_EQ(Clipboard().AsText(), expected);

  const std::string path = (std::filesystem::path(::testing::TempDir()) / "kx-profiler-list.csv").string();
  frame->KCLSaveDialog1->FileName = u"stale.csv";
  // The answer has to be queued before SaveToFile, which asks the test backend for a file name
  // instead of opening a real dialog.
  fBackend.AddFileDialogAnswer({String(path.begin(), path.end())});
  frame->SaveToFile(plMethods);
  ASSERT_EQ(fBackend.FileDialogCalls().size(), 1u);
  EXPECT_EQ(fBackend.FileDialogCalls()[0].Request.FileName, u"");
  EXPECT_EQ(fBackend.FileDialogCalls()[0].Request.Filter, u"Text as comma-separated values(csv)|*.csv");
  // Binary mode keeps the CR LF pairs and the encoded bytes as they were written, so the
  // comparison covers the whole file byte for byte.
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(bytes, ProfilerExportFileBytes(expected));
  EXPECT_EQ(Screen()->Cursor(), crDefault);
}

}  // namespace
}  // namespace kx::test
