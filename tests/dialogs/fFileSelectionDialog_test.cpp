/*
 * Runs the file selection dialog through KxSelectFile over real files in a temporary folder, and
 * checks what it lists, preselects, describes, stores and returns. The call is modal, so a test
 * first queues a step on fBackend and then calls KxSelectFile; the step works on the open dialog
 * and copies what it sees into the test's own variables, which are checked after the call.
 * FakeList and FakeGrid stand in for the business grid through the list factory. They share the
 * data set's cursor with the dialog, so moving it also changes the record that OK confirms.
 */
#include "dialogs/fFileSelectionDialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DialogsTestSupport.h"
#include "app/KxDialogs.h"
#include "controls/uKxButton.h"
#include "controls/uKxPanel.h"
#include "data/uKxMemoryData.h"
#include "persist/uKxParameters.h"
#include "platform/db/DB.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Input.h"
#include "platform/ui/ModalResults.h"
#include "platform/ui/PlainDialogs.h"
#include "platform/rtl/Format.h"

namespace kx::test::file_selection {
namespace {

namespace fs = std::filesystem;

// The business grid's stand-in: paints the titles and rows of its data source, so a rendered
// dialog shows what the list holds, and records what the dialog asks of it.
class FakeGrid : public TCustomControl {
 public:
  explicit FakeGrid(TComponent* AOwner) : TCustomControl(AOwner) { SetTabStop(true); }
  TDataSource* Source = nullptr;
  std::vector<int> Widths{120, 120};
  std::vector<bool> Visible{true, true};

 protected:
  void Paint() override {
    TCanvas& canvas = Canvas();
    canvas.Brush().SetColor(clWindow);
    canvas.FillRect(ClientRect());
    TDataSet* data = Source != nullptr ? Source->DataSet() : nullptr;
    if (data == nullptr || !data->Active()) return;
    int x = 2;
    for (int c = 0; c < data->Fields().Count() && c < 2; ++c) {
      // A hidden column takes no room, because x advances at the end of the loop body: with both
      // widths at 120 the titles stand at 2 and 122, and hiding the first puts the second at 2.
      if (!Visible[c]) continue;
      canvas.TextOut(x, 2, data->Fields()[c]->DisplayLabel());
      int y = 20;
      // Painting walks the dialog's own data set, whose cursor is the user's selection. Without
      // the bookmark a repaint would leave the cursor past the last row and lose the chosen file.
      TBookmark mark = data->Bookmark();
      for (data->First(); !data->Eof(); data->Next(), y += 17) canvas.TextOut(x, y, data->Fields()[c]->AsString());
      data->SetBookmark(mark);
      x += Widths[c];
    }
  }
  // The arrow keys are the grid's own, and move through the records, as the grid's do.
  void Dispatch(TMessage& AMessage) override {
    // The answer claims the arrow keys for this control; otherwise dialog navigation would take
    // them to move the focus, and KeyDown would not see them.
    if (AMessage.Msg == WM_GETDLGCODE) {
      AMessage.Result = DLGC_WANTARROWS;
      return;
    }
    TCustomControl::Dispatch(AMessage);
  }
  void KeyDown(std::uint16_t& AKey, TShiftState AShift) override {
    // The base class goes first and gets the key by reference, so the comparisons below see
    // whatever it leaves in AKey.
    TCustomControl::KeyDown(AKey, AShift);
    TDataSet* data = Source != nullptr ? Source->DataSet() : nullptr;
    if (data == nullptr || !data->Active()) return;
    if (AKey == VK_DOWN) data->Next();
    if (AKey == VK_UP) data->Prior();
  }
};

class FakeList : public TKxSelectionList {
 public:
  // The grid belongs to AOwner, as components do, so the list keeps a plain pointer and has no
  // destructor to delete it.
  FakeList(TComponent* AOwner, TWinControl* AParent) : grid(new FakeGrid(AOwner)) {
    grid->SetParent(AParent);
    grid->SetAlign(alClient);
  }
  void SetDataSource(TDataSource* ADataSource) override { grid->Source = ADataSource; }
  void SetReadOnly(bool AValue) override { readOnly = AValue; }
  void SetTitleButtons(bool AValue) override { titleButtons = AValue; }
  int ColumnCount() const override { return 2; }
  bool ColumnVisible(int AIndex) const override { return grid->Visible[AIndex]; }
  void SetColumnVisible(int AIndex, bool AValue) override { grid->Visible[AIndex] = AValue; }
  int ColumnWidth(int AIndex) const override { return grid->Widths[AIndex]; }
  void SetColumnWidth(int AIndex, int AValue) override { grid->Widths[AIndex] = AValue; }
  // Records the request and leaves the widths alone, so a test can tell a dialog that never asked
  // (empty) from one that did, and with which minimum.
  void FitLastColumn(int AMinWidth) override { fittedTo.push_back(AMinWidth); }

  FakeGrid* grid;
  bool readOnly = false;
  bool titleButtons = false;
  std::vector<int> fittedTo;
};

// What the modal step saw of the dialog.
struct Seen {
  std::vector<String> names;
  std::vector<String> descriptions;
  String current;
  // Starts opposite to what the test without a describing function expects, as do the two flags
  // below, so a step that did not run cannot pass for a correct dialog.
  bool descriptionVisible = true;
  bool readOnly = false;
  bool titleButtons = false;
  std::vector<int> fittedTo;
  TFormBorderStyle border = bsDialog;
};

class FileSelection : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    fInteractive = MakeRef<FakeInteractive>();
    SetApplicationContext(MakeRef<FakeContext>(fInteractive));
    SetSelectionListFactory([](TComponent* AOwner, TWinControl* AParent) -> std::unique_ptr<TKxSelectionList> {
      return std::make_unique<FakeList>(AOwner, AParent);
    });
    // mkdtemp replaces the six X characters in place, so it needs a writable string, and fRoot may
    // be taken from it only after the call.
    std::string pattern = (fs::temp_directory_path() / "kx-filesel-XXXXXX").string();
    ASSERT_NE(nullptr, mkdtemp(pattern.data()));
    fRoot = pattern;
  }
  void TearDown() override {
    fs::remove_all(fRoot);
    // The factory and the context were installed through free functions and are not undone by
    // destroying the fixture, so they are withdrawn here, before the base class tears down.
    SetSelectionListFactory(nullptr);
    SetApplicationContext(nullptr);
    DialogsTest::TearDown();
  }
  // Each file gets the single byte "x"; the tests that describe files by size count on that 1.
  void Files(std::initializer_list<const char*> ANames) {
    for (const char* name : ANames) std::ofstream(fRoot / name) << "x";
  }
  String Folder() const { return Utf8ToString(fRoot.string()); }

  // Runs the next dialog: records what it shows, then presses OK (or Cancel); with a file name
  // the record of that name is made current first.
  void Answer(Seen& ASeen, bool AOk, const String& AChoose = String(), const char* APng = nullptr) {
    // The step runs later, inside KxSelectFile, so ASeen, held by reference, must outlive that
    // call, while the name to choose is copied because the argument may be a temporary.
    fBackend.AddModalStep([&ASeen, AOk, AChoose, APng](TCustomForm& AForm) {
      auto& dialog = dynamic_cast<TKxFileSelectionDialog&>(AForm);
      auto& list = *static_cast<FakeList*>(dialog.List());
      TKxMemoryDataset& data = *dialog.dtMain;
      // Read before the walk below, which moves the cursor and would lose the preselected record.
      ASeen.current = data.IsEmpty() ? String() : dialog.dtMainFileName->AsString();
      for (data.First(); !data.Eof(); data.Next()) {
        ASeen.names.push_back(dialog.dtMainFileName->AsString());
        ASeen.descriptions.push_back(dialog.dtMainDescription->AsString());
      }
      data.First();
      // The walk ended past the last row, so the cursor must be put back before confirming. With
      // no name to choose it returns to the preselected record: if the dialog opened on c.xml, the
      // double click confirms c.xml and not the first row. An empty list skips the search, and a
      // name that is not found falls back to the first row.
      if (ASeen.current.empty() || !data.Locate(u"FileName", Variant(AChoose.empty() ? ASeen.current : AChoose), 0))
        data.First();
      ASeen.descriptionVisible = list.ColumnVisible(1);
      ASeen.readOnly = list.readOnly;
      ASeen.titleButtons = list.titleButtons;
      ASeen.fittedTo = list.fittedTo;
      ASeen.border = dialog.BorderStyle();
      if (APng != nullptr) {
        const char* keep = std::getenv("KX_RENDER_KEEP");
        const std::string file = (keep != nullptr ? fs::path(keep) : fs::path(::testing::TempDir())) / APng;
        RenderFormToPng(dialog, String(file.begin(), file.end()));
      }
      if (AOk)
        list.OnDblClick();  // a double click confirms as OK does
      else
        dialog.btnCancel->Click();
    });
  }

  Ref<FakeInteractive> fInteractive;
  fs::path fRoot;
};

// The file called "xml" separates the cases: it has no dot, so "*.xml" passes it by, while "*."
// takes it together with "noext". A semicolon joins masks, and their matches come out as one
// sorted list.
TEST_F(FileSelection, MasksMatchWithoutRegardToCaseAndANameWithoutExtensionMatchesADot) {
  Files({"a.xml", "B.XML", "c.Xml", "noext", "d.txt", "e.csv", "xml"});
  struct Case {
    String mask;
    std::vector<String> listed;
  } cases[] = {
      {u"*.XML", {u"a.xml", u"B.XML", u"c.Xml"}},
      {u"*.xml;*.TXT", {u"a.xml", u"B.XML", u"c.Xml", u"d.txt"}},
      {u"*.", {u"noext", u"xml"}},
      {u"?.csv", {u"e.csv"}},
  };
  for (const Case& c : cases) {
    Seen seen;
    // Cancelling is enough here: the step records the names before it presses the button, and the
    // result must then be empty for every mask.
    Answer(seen, false);
    EXPECT_EQ(u"", KxSelectFile(nullptr, u"Vyberte prosím súbor výpisu", Folder(), c.mask, nullptr, u"", nullptr));
    EXPECT_EQ(c.listed, seen.names) << StringToUtf8(c.mask);
  }
}

// The order ignores case, but the default name must match exactly: "C.xml" does not find c.xml, so
// the first row, A.xml, is current, just as for a name that is not there.
TEST_F(FileSelection, SortedWithoutCaseTheExactDefaultPreselectedAndTheResultAFullPath) {
  Files({"b.xml", "A.xml", "c.xml"});
  struct Case {
    const char* what;
    String defaultName;
    String current;
  } cases[] = {
      {"no default", u"", u"A.xml"},
      {"exact default", u"c.xml", u"c.xml"},
      {"default in another case", u"C.xml", u"A.xml"},
      {"default not listed", u"z.xml", u"A.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Seen seen;
    Answer(seen, true);
    // The two trailing spaces on the folder must be gone from the result, which joins folder and
    // name with one slash.
    const String chosen = KxSelectFile(nullptr, u"Výpis", Folder() + u"  ", u"*.XML", nullptr, c.defaultName, nullptr);
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ((std::vector<String>{u"A.xml", u"b.xml", u"c.xml"}), seen.names);
    EXPECT_EQ(c.current, seen.current);
    EXPECT_EQ(Folder() + u"/" + c.current, chosen) << "the folder trimmed and joined";
  }
}

TEST_F(FileSelection, TheDialogOpensWithTheFocusOnTheListSoTheArrowKeysMoveInIt) {
  Files({"a.xml", "b.xml", "c.xml"});
  TWinControl* focused = nullptr;
  TWinControl* grid = nullptr;
  String afterDown;
  fBackend.AddModalStep([&](TCustomForm& AForm) {
    auto& dialog = dynamic_cast<TKxFileSelectionDialog&>(AForm);
    grid = static_cast<FakeList*>(dialog.List())->grid;
    // The focus is taken before any key is sent, so it shows where the dialog itself put it.
    focused = Screen()->ActiveControl();
    // The key goes through FakeGrid::KeyDown, which moves the shared cursor from a.xml to b.xml;
    // Enter then confirms that record.
    TKeyInjector::KeyStroke(VK_DOWN);
    afterDown = dialog.dtMainFileName->AsString();
    TKeyInjector::KeyStroke(VK_RETURN);
  });
  const String chosen = KxSelectFile(nullptr, u"Výpis", Folder(), u"*.XML", nullptr, u"", nullptr);
  // The dialog has finished by now, so the two pointers are compared as addresses and must not be
  // followed.
  EXPECT_EQ(focused, grid);
  EXPECT_EQ(afterDown, u"b.xml");
  EXPECT_EQ(chosen, Folder() + u"/b.xml") << "Enter confirms the record the arrow chose";
}

// Two of the cases confirm rather than cancel, so their empty result comes from having no record
// to return.
TEST_F(FileSelection, CancelAnEmptyListOrAMissingFolderGiveNoFileButTheDialogOpens) {
  Files({"a.xml"});
  struct Case {
    const char* what;
    String folder;
    String mask;
    bool ok;
  } cases[] = {
      {"cancel", u"", u"*.XML", false},
      {"nothing matches", u"", u"*.PDF", true},
      {"missing folder", u"/missing", u"*.XML", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty result alone would not show that a dialog appeared, so the modal loops are counted
    // before and after; each case must add exactly one.
    const std::size_t loops = fBackend.ModalLoops().size();
    Seen seen;
    Answer(seen, c.ok);
    EXPECT_EQ(u"", KxSelectFile(nullptr, u"Výpis", Folder() + c.folder, c.mask, nullptr, u"", nullptr));
    EXPECT_EQ(loops + 1, fBackend.ModalLoops().size());
  }
}

TEST_F(FileSelection, TheDescriptionColumnShowsOnlyWithAFunctionWhichGetsTheFullName) {
  Files({"v1.xml", "v2.xml"});
  // The sizes 1 and 5000 differ so that a description built from another file's search record
  // would show up.
  fs::resize_file(fRoot / "v2.xml", 5000);
  Seen bare;
  Answer(bare, false);
  KxSelectFile(nullptr, u"Výpis", Folder(), u"*.XML", nullptr, u"", nullptr);
  EXPECT_FALSE(bare.descriptionVisible);
  EXPECT_EQ((std::vector<String>{u"", u""}), bare.descriptions);
  EXPECT_TRUE(bare.readOnly);
  EXPECT_TRUE(bare.titleButtons);
  EXPECT_EQ(std::vector<int>{100}, bare.fittedTo) << "the last column stretched without stored widths";
  EXPECT_EQ(bsDialog, bare.border);

  Seen described;
  std::vector<String> asked;
  // The step picks v2.xml although v1.xml is the current record, so the path returned must follow
  // the choice made in the dialog.
  Answer(described, true, u"v2.xml", "kx-dialogs-file-selection.png");
  const String chosen = KxSelectFile(
      nullptr, u"Vyberte prosím súbor výpisu", Folder(), u"*.XML",
      [&](const String& AFileName, const TSearchRec& AInfo) {
        asked.push_back(AFileName);
        return u"Z dňa: " + IntToStr(AInfo.Size);
      },
      u"", nullptr);
  EXPECT_TRUE(described.descriptionVisible);
  EXPECT_EQ((std::vector<String>{u"Z dňa: 1", u"Z dňa: 5000"}), described.descriptions);
  // Sorted because the order in which the dialog asks for descriptions is not part of what is
  // checked, only that it asks once for each full path.
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ((std::vector<String>{Folder() + u"/v1.xml", Folder() + u"/v2.xml"}), asked);
  EXPECT_EQ(Folder() + u"/v2.xml", chosen);
}

// The first call stores the layout in params and the second must restore it, so the same object
// has to live across both calls.
TEST_F(FileSelection, WithAParameterSetTheColumnWidthsAreKeptAndTheDialogIsSizeable) {
  Files({"a.xml"});
  TKxParameters params;
  Seen first;
  fBackend.AddModalStep([](TCustomForm& AForm) {
    auto& dialog = dynamic_cast<TKxFileSelectionDialog&>(AForm);
    // Both widths differ from the 120 that a new FakeGrid starts with. The second dialog gets a
    // grid of its own, so it can show 210 and 90 only by reading them from params.
    dialog.List()->SetColumnWidth(0, 210);
    dialog.List()->SetColumnWidth(1, 90);
    dialog.SetBounds(100, 120, 600, 400);
    dialog.btnCancel->Click();
  });
  KxSelectFile(nullptr, u"Výpis", Folder(), u"*.XML", nullptr, u"", &params);
  auto* stored = params.ParamByName(u"FileSelDialogForm");
  ASSERT_NE(nullptr, stored);
  // The type must be confirmed before the static_cast below, which checks nothing itself; a failed
  // assertion leaves the test first.
  ASSERT_EQ(dtList, stored->DataType());
  auto* placement = static_cast<TKxParameters*>(stored);
  std::vector<String> keys;
  for (int i = 0; i < placement->Count(); ++i) keys.push_back(placement->Params(i)->Name());
  EXPECT_EQ((std::vector<String>{u"Top", u"Left", u"Width", u"Height", u"State", u"PixelsPerInch", u"GridColumns"}),
            keys);
  // A semicolon follows every width, the last one too.
  EXPECT_EQ(u"210;90;", placement->ParamAsString(u"GridColumns", u""));
  EXPECT_EQ(600, placement->ParamAsInteger(u"Width", 0));

  Seen second;
  std::vector<int> widths;
  TRect bounds;
  fBackend.AddModalStep([&](TCustomForm& AForm) {
    auto& dialog = dynamic_cast<TKxFileSelectionDialog&>(AForm);
    widths = {dialog.List()->ColumnWidth(0), dialog.List()->ColumnWidth(1)};
    bounds = dialog.BoundsRect();
    second.fittedTo = static_cast<FakeList*>(dialog.List())->fittedTo;
    second.border = dialog.BorderStyle();
    dialog.btnCancel->Click();
  });
  KxSelectFile(nullptr, u"Výpis", Folder(), u"*.XML", nullptr, u"", &params);
  EXPECT_EQ((std::vector<int>{210, 90}), widths);
  // SetBounds took left, top, width and height, while Rect takes edges: 100 + 600 = 700 and 120 +
  // 400 = 520.
  EXPECT_EQ(Rect(100, 120, 700, 520), bounds);
  // Restored widths must not be followed by a stretch of the last column, which would overwrite
  // the stored 90.
  EXPECT_TRUE(second.fittedTo.empty());
  EXPECT_EQ(bsSizeable, second.border);
}

// A statement whose name is not UTF-8 text (Latin-2, from an old bank client) is listed as the
// platform's choosers list it, its stray bytes as \xNN, and described by its own bytes (its size
// and date, not those of a file that does not exist); OK on it is refused with the choosers' box
// naming it, the dialog left open, so Cancel still gives no file.
TEST_F(FileSelection, ANameThatIsNotTextIsListedAndRefusedAsTheChoosersDo) {
  // The escape ends at "p", which is no hex digit, so the name holds the single byte FD, not valid
  // UTF-8 here. Three bytes of content tell this file from a.xml with its one.
  std::ofstream(fRoot / "v\xfdpis.xml") << "abc";
  Files({"a.xml"});
  std::vector<String> names;
  std::vector<String> descriptions;
  std::size_t boxes = 0;
  // Starts as mrOk so that the mrNone expected at the end can come only from the dialog.
  TModalResult afterOk = mrOk;
  fBackend.AddModalStep([&](TCustomForm& AForm) {
    auto& dialog = dynamic_cast<TKxFileSelectionDialog&>(AForm);
    TKxMemoryDataset& data = *dialog.dtMain;
    for (data.First(); !data.Eof(); data.Next()) {
      names.push_back(dialog.dtMainFileName->AsString());
      descriptions.push_back(dialog.dtMainDescription->AsString());
    }
    // The doubled backslash makes the listed name hold a literal backslash, x, F and D. A failed
    // assertion leaves the lambda alone, so OK would then not be pressed.
    ASSERT_TRUE(data.Locate(u"FileName", Variant(String(u"v\\xFDpis.xml")), 0));
    dialog.btnOK->Click();
  });
  // This step meets the same kind of form again because the refused OK keeps the dialog open; the
  // cast to a reference would throw for any other form.
  fBackend.AddModalStep([&](TCustomForm& AForm) {
    auto& dialog = dynamic_cast<TKxFileSelectionDialog&>(AForm);
    boxes = fBackend.MessageBoxCalls().size();
    afterOk = dialog.ModalResult();
    dialog.btnCancel->Click();
  });
  const String chosen = KxSelectFile(
      nullptr, u"Vyberte prosím súbor výpisu", Folder(), u"*.XML",
      [](const String&, const TSearchRec& AInfo) {
        // Today's date, not 30.12.1899 (0): the file was read.
        return IntToStr(AInfo.Size) + (AInfo.Time > 40000 ? u" dated" : u" undated");
      },
      u"", nullptr);
  EXPECT_EQ((std::vector<String>{u"a.xml", u"v\\xFDpis.xml"}), names);
  EXPECT_EQ((std::vector<String>{u"1 dated", u"3 dated"}), descriptions);
  // Stops the test before back() is called on an empty list, which would be undefined.
  ASSERT_EQ(boxes, 1u);
  const auto& box = fBackend.MessageBoxCalls().back();
  EXPECT_EQ(box.Text, Format(PlainDialogTexts().NotTextFile, {Folder() + u"/v\\xFDpis.xml"}));
  EXPECT_EQ(box.Caption, u"Vyberte prosím súbor výpisu");
  EXPECT_EQ(afterOk, mrNone) << "the dialog stayed open";
  EXPECT_EQ(chosen, u"");
}

// List() is null here, so Answer, which follows that pointer, cannot be used. The step presses OK
// directly, and the preselected record must still come back as a full path.
TEST_F(FileSelection, WithoutAListFactoryTheDialogStillAnswers) {
  SetSelectionListFactory(nullptr);
  Files({"only.xml"});
  fBackend.AddModalStep([](TCustomForm& AForm) {
    auto& dialog = dynamic_cast<TKxFileSelectionDialog&>(AForm);
    EXPECT_EQ(nullptr, dialog.List());
    dialog.btnOK->Click();
  });
  EXPECT_EQ(Folder() + u"/only.xml", KxSelectFile(nullptr, u"Výpis", Folder(), u"*.XML", nullptr, u"", nullptr));
}

}  // namespace
}  // namespace kx::test::file_selection
