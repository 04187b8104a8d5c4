/*
 * Checks the file and folder dialogs, and the edits that open them, against a backend that records
 * each request and takes its answers from a queue. A test queues an answer, makes the call, then
 * compares the recorded request and the returned name; with no answer queued, the dialog counts as
 * cancelled. Before a dialog opens, the application context is asked whether the program is
 * interactive, and the fixture lets tests switch that off. The directory edit tests build on the
 * same fixture and add an edit that can be bound to a small data set.
 */
#include "dialogs/uKCLFileDialogs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DialogsTestSupport.h"
#include "app/iProfilerACe.h"
#include "controls/uKCLImageList.h"
#include "core/iKRLFileUtils.h"
#include "data/uDataDataSet.h"
#include "dialogs/iKCLFileDialogs.h"
#include "dialogs/iShowWindowsACe.h"
#include "dialogs/uKCLDirectoryEdit.h"
#include "dialogs/uKxDirectoryEdit.h"
#include "dialogs/uKxEdit.h"
#include "fakes/ArrayDataSet.h"
#include "platform/gfx/Graphics.h"
#include "platform/gfx/Themes.h"
#include "platform/ui/Filer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

namespace kx::test::file_dialogs {
namespace {

// The texts stand in the order of the enumeration, because the loop turns each index into a kind.
// A new kind needs its text at the matching position here.
TEST(FileDialogFilter, EveryKindHasItsText) {
  const std::vector<StringView> texts = {
      u"Spustiteľné súbory (exe, cmd, bat)|*.exe;*.cmd;*.bat",
      u"TOLLAN report data files (trd)|*.trd",
      u"Tollan Window Definition (twd)|*.twd",
      u"Rich Text Format (rtf)|*.rtf|Textový súbor (txt)|*.txt",
      u"Excel 5 (xls)|*.xls",
      u"Tollan Export Format (tef)|*.tef|Textový súbor (txt)|*.txt",
      u"Pakovaný formát (kxr)|*.kxr|Streamovaný formát (str)|*.str|XML formát (xml)|*.xml",
      u"Tollan Report Format (trf)|*.trf|Textový súbor (txt)|*.txt",
      u"Súbor zálohy KXB (kxb)|*.kxb",
      u"Tollan Export Format (tef)|*.tef",
      u"Portable Data Format (pdf)|*.pdf|Portable Data Format s el. podpisom (pdf)|*.pdf|Excel 2007 (xlsx)|*.xlsx|"
      u"Excel 5 (xls)|*.xls|Excel 95 z grafické předlohy (xls)|*.xls|Textový súbor s oddeľovačmi (csv)|*.csv|"
      u"Textový súbor (txt)|*.txt|Rich Text Format (rtf)|*.rtf|Hypertext Markup Language (htm)|*.htm",
      u"XML formát (xml)|*.xml",
      u"Súbory CFG (cfg)|*.cfg",
      u"Súbory CFG (cfg)|*.cfg|Textový súbor (txt)|*.txt",
      u"Súbory DBF (dbf)|*.dbf",
      u"Súbory ODS (ods)|*.ods|Súbory SXC (sxc)|*.sxc|Všetky súbory (*.*)|*.*",
      u"Definičný súbor zálohy (kxd)|*.kxd",
      u"Súbor záplaty (kxp)|*.kxp",
      u"Súbory initdáta (kxa)|*.kxa",
      u"Súbor zálohy TBF (tbf)|*.tbf",
      u"Databáza FB (fdb)|*.fdb",
      u"DB Operácie (dbo)|*.dbo|Všetky súbory (*.*)|*.*",
      u"Demodáta (dem)|*.dem|Všetky súbory (*.*)|*.*",
      u"DB Export (dbe)|*.dbe|Všetky súbory (*.*)|*.*",
      u"Test (tst)|*.tst|Všetky súbory (*.*)|*.*",
      u"Excel 95 z grafické předlohy (xls)|*.xls",
      u"Portable Data Format (pdf)|*.pdf",
      u"Portable Data Format s el. podpisom (pdf)|*.pdf",
      u"TRS - Tollan Restriction (definície obmedzení) (trs)|*.trs",
      u"Všetky súbory (*.*)|*.*",
      u"Excel 2007 (xlsx)|*.xlsx",
      u"Excel 97-2003 a Excel 2007 s makrami (xls, xlsm)|*.xls;*.xlsm",
      u"Textový súbor s oddeľovačmi (csv)|*.csv",
  };
  // Stops the test when the table and the enumeration differ in length, before the loop can ask
  // for a kind that does not exist.
  ASSERT_EQ(texts.size(), static_cast<std::size_t>(kKCLFileDialogFilterKindCount));
  for (std::size_t kind = 0; kind < texts.size(); ++kind) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(FileDialogFilter(static_cast<TKCLFileDialogFilterKind>(kind)), texts[kind]);
  }
  try {
    // The count is the first value past the last kind, so it must raise instead of reading beyond
    // the table.
    FileDialogFilter(static_cast<TKCLFileDialogFilterKind>(kKCLFileDialogFilterKindCount));
    ADD_FAILURE() << "a kind outside the table passed";
  } catch (const Exception& e) {
    // Only these two parts of the message are fixed; the wording around them may change.
    EXPECT_NE(e.Message().find(u"kx/kcl/iKCLFileDialogs"), String::npos);
    EXPECT_NE(e.Message().find(u"266"), String::npos);
  }
}

// Looks for the cover that is laid over the form while a dialog is open. It is recognised by its
// exact name, and only among the direct children of AParent.
bool HasCover(TWinControl* AParent) {
  for (int i = 0; i < AParent->ControlCount(); ++i)
    if (AParent->Controls(i)->GetName() == u"_blurer") return true;
  return false;
}

// Provides an interactive application context and a visible form that acts as the parent of the
// dialogs.
class FileDialogsTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    fInteractive = MakeRef<FakeInteractive>();
    // The context shares fInteractive with the fixture, so a test can change the answer after the
    // context has been installed.
    SetApplicationContext(MakeRef<FakeContext>(fInteractive));
    fParent = std::make_unique<TForm>(nullptr);
    fParent->SetBounds(50, 50, 500, 300);
    fParent->Show();
  }
  void TearDown() override {
    // The form goes first, while the context and the backend it was created under are still in
    // place.
    fParent.reset();
    SetApplicationContext(nullptr);
    DialogsTest::TearDown();
  }
  Ref<FakeInteractive> fInteractive;
  std::unique_ptr<TForm> fParent;
};

// Follows one successful save through both directions: what the backend was asked for, and what
// came back to the caller.
TEST_F(FileDialogsTest, SaveDialogOffersTheFilterAndReturnsTheChoice) {
  String fileName = u"report";
  int filterIndex = 3;
  // Must be queued before the call, because the dialog takes its answer while it is executing.
  fBackend.AddFileDialogAnswer({u"/tmp/out/report.xlsx"});
  EXPECT_TRUE(TKCLSaveDialog::ExecuteSimpleDialog(fdfSaveReportToFile, u"/tmp/out", u"xlsx", u"Uložiť", filterIndex,
                                                  fileName, fParent.get()));
  EXPECT_EQ(fileName, u"/tmp/out/report.xlsx");
  // The queued answer names a file but no filter, so the index keeps the value it was passed with.
  EXPECT_EQ(filterIndex, 3);
  ASSERT_EQ(fBackend.FileDialogCalls().size(), 1u);
  const TFileDialogRequest& request = fBackend.FileDialogCalls()[0].Request;
  EXPECT_EQ(request.Kind, TFileDialogKind::Save);
  EXPECT_EQ(request.Filter, FileDialogFilter(fdfSaveReportToFile));
  EXPECT_EQ(request.FilterIndex, 3);
  EXPECT_EQ(request.InitialDir, u"/tmp/out");
  EXPECT_EQ(request.DefaultExt, u"xlsx");
  EXPECT_EQ(request.Title, u"Uložiť");
  EXPECT_EQ(request.FileName, u"report");
  EXPECT_EQ(request.Owner, fParent->Handle());
  // One dialog asks the interactive check twice, both times under the name of the dialog class.
  EXPECT_EQ(fInteractive->Checks, (std::vector<String>{u"TKCLSaveDialog", u"TKCLSaveDialog"}));
  EXPECT_FALSE(HasCover(fParent.get())) << "the cover is taken off after the dialog";
}

// The dialog is profiled as a user interaction, closed also when the interactive check raises.
TEST_F(FileDialogsTest, ExecuteIsProfiledAsAUserInteraction) {
  auto profiler = MakeRef<fakes::TRecordingProfiler>(u"UserInteraction");
  // Replaces the context from SetUp with one that also offers a profiler but still uses the same
  // interactive flag.
  SetApplicationContext(MakeRef<ProfiledContext>(
      fInteractive, MakeRef<fakes::TFakeProfilerService>(Ref<IKxProfiler>(profiler.get()), "UserInteraction")));
  TKCLSaveDialog dialog(nullptr);
  // No answer is queued, so the dialog opens and is cancelled. It still counts as a full profiled
  // call.
  EXPECT_FALSE(dialog.Execute(fParent.get()));
  EXPECT_EQ(dialog.ModalParentForm(), fParent.get());
  fInteractive->Interactive = false;
  EXPECT_THROW(dialog.Execute(), Exception);
  // The second pair belongs to the call that raised, so the profiled section is closed on the way
  // out of an exception too.
  EXPECT_EQ(profiler->calls, (std::vector<std::string>{"Enter KCLSaveDialog.Execute", "Exit KCLSaveDialog.Execute",
                                                       "Enter KCLSaveDialog.Execute", "Exit KCLSaveDialog.Execute"}));
  // Only the first Execute got as far as the backend.
  ASSERT_EQ(fBackend.FileDialogCalls().size(), 1u);
  EXPECT_EQ(fBackend.FileDialogCalls()[0].Request.Owner, fParent->Handle());
}

TEST_F(FileDialogsTest, CancelKeepsNameAndFilter) {
  String fileName = u"keep.pdf";
  int filterIndex = 2;
  // This overload takes the filter as text and is given the extension before the folder, the other
  // way round from the overload that takes a kind.
  EXPECT_FALSE(TKCLSaveDialog::ExecuteSimpleDialog(u"PDF|*.pdf|All|*.*", u"pdf", u"/tmp", u"T", filterIndex, fileName,
                                                   fParent.get()));
  EXPECT_EQ(fileName, u"keep.pdf");
  EXPECT_EQ(filterIndex, 2);
  EXPECT_FALSE(HasCover(fParent.get()));
}

// The sentinel goes where a parent form is expected but leads to a dialog with owner 0. The
// overload without a filter index starts at filter 1.
TEST_F(FileDialogsTest, TopMostSentinelOpensWithoutOwner) {
  String fileName;
  fBackend.AddFileDialogAnswer({u"/tmp/a.csv"});
  EXPECT_TRUE(TKCLSaveDialog::ExecuteSimpleDialog(fdfCSV, u"", u"csv", u"", fileName, TopMostSentinel()));
  EXPECT_EQ(fileName, u"/tmp/a.csv");
  ASSERT_EQ(fBackend.FileDialogCalls().size(), 1u);
  EXPECT_EQ(fBackend.FileDialogCalls()[0].Request.Owner, 0u);
  EXPECT_EQ(fBackend.FileDialogCalls()[0].Request.FilterIndex, 1);
}

// The interactive check comes before the backend is called, so no request is recorded and the
// caller's file name stays as it was.
TEST_F(FileDialogsTest, NonInteractiveRaisesBeforeAnyDialog) {
  fInteractive->Interactive = false;
  String fileName = u"x";
  int filterIndex = 1;
  EXPECT_THROW(TKCLSaveDialog::ExecuteSimpleDialog(fdfXML, u"", u"xml", u"", filterIndex, fileName, fParent.get()),
               Exception);
  EXPECT_TRUE(fBackend.FileDialogCalls().empty());
  EXPECT_FALSE(HasCover(fParent.get())) << "the cover goes also when the dialog raises";
  EXPECT_EQ(fileName, u"x");
}

// The start folder travels in FileName, while InitialDir stays empty. One variable carries the
// start folder in and the choice out.
TEST_F(FileDialogsTest, FolderBrowserReturnsTheFolderOrKeepsIt) {
  String folder = u"/start";
  fBackend.AddFileDialogAnswer({u"/chosen"});
  EXPECT_TRUE(SelectDirectoryDialog(u"Vyber", folder, fParent.get()));
  EXPECT_EQ(folder, u"/chosen");
  // Refers into the recorded calls, so it is used up before the next dialog adds another record.
  const TFileDialogRequest& request = fBackend.FileDialogCalls()[0].Request;
  EXPECT_EQ(request.Kind, TFileDialogKind::Folder);
  EXPECT_EQ(request.Title, u"Vyber");
  EXPECT_EQ(request.FileName, u"/start");
  EXPECT_EQ(request.InitialDir, u"");
  EXPECT_EQ(request.Owner, fParent->Handle());
  // Works without a parent form as well. With no answer left in the queue it is cancelled and
  // keeps "/chosen".
  EXPECT_FALSE(SelectDirectoryDialog(u"Vyber", folder, nullptr));
  EXPECT_EQ(folder, u"/chosen");
  EXPECT_FALSE(HasCover(fParent.get()));
}

// ---- The directory edits ----

// A data set that refuses digits in the field "Name".
class RefusingDataSet : public test::TArrayDataSet, public IKxValidationCharObject {
 public:
  // Answers for the added interface itself and leaves the rest to the base. Without this, a query
  // would not find the character check.
  HRESULT QueryInterface(const TGUID& AIID, void** AObj) override {
    if (AIID == IKxValidationCharObject::IID) {
      *AObj = static_cast<IKxValidationCharObject*>(this);
      return S_OK;
    }
    return TArrayDataSet::QueryInterface(AIID, AObj);
  }
  // Reference counting is switched off, because the data set is a member of the fixture and must
  // not be freed by a released reference.
  std::int32_t _AddRef() override { return -1; }
  std::int32_t _Release() override { return -1; }
  bool IsValidChar(const String& AFieldName, char16_t AKey) override {
    // Records the field name of each question, so a test can check that the edit passes the field
    // it is bound to.
    asked.push_back(AFieldName);
    return !(AFieldName == u"Name" && AKey >= u'0' && AKey <= u'9');
  }
  std::vector<String> asked;
};

// Adds a directory edit on the parent form, and a data set with one field that tests bind on
// demand.
class DirectoryEditTest : public FileDialogsTest {
 protected:
  void SetUp() override {
    FileDialogsTest::SetUp();
    // The form owns the edit and destroys it, so the fixture holds a plain pointer.
    fEdit = new TKxDirectoryEdit(fParent.get());
    fEdit->SetParent(fParent.get());
    fEdit->SetBounds(10, 10, 250, 21);
  }
  // Kept out of SetUp because several tests need an unbound edit. The data set is open and placed
  // on its one record before the edit is attached.
  void BindToData() {
    fData.FieldDefs().Add(u"Name", ftString, 40);
    fData.Open();
    fData.AppendRecord({String(u"/old")});
    fData.First();
    fSource.SetDataSet(&fData);
    fEdit->SetDataSource(&fSource);
    fEdit->SetDataField(u"Name");
  }
  void TearDown() override {
    // The edit dies with the form on the next line, so the pointer is cleared first. The base
    // class then finds the form already gone, and its own reset does nothing.
    fEdit = nullptr;
    fParent.reset();
    FileDialogsTest::TearDown();
  }
  TKxDirectoryEdit* fEdit = nullptr;
  RefusingDataSet fData;
  TDataSource fSource{nullptr};
};

// With neither a text nor an initial folder, the browser starts at the user's documents folder.
TEST_F(DirectoryEditTest, AnEmptyEditStartsAtTheDocumentsFolder) {
  fBackend.AddFileDialogAnswer({u"/data/in"});
  fEdit->ButtonClick();
  ASSERT_EQ(fBackend.FileDialogCalls().size(), 1u);
  const TFileDialogRequest& request = fBackend.FileDialogCalls()[0].Request;
  EXPECT_EQ(request.Kind, TFileDialogKind::Folder);
  EXPECT_EQ(request.Title, u"Zvoľte príslušný adresár:");
  // Worked out by the same call at run time, as the folder differs between machines.
  EXPECT_EQ(request.FileName, KRLFile::GetSpecialFolderLocation(CSIDL_PERSONAL));
  EXPECT_EQ(request.Owner, fParent->Handle());
  EXPECT_EQ(fEdit->Text(), u"/data/in");
  // A chosen folder counts as a change by the user, unlike a text set from code.
  EXPECT_TRUE(fEdit->Modified());
}

// The text wins over the initial folder: the first click finds an empty edit and uses "/initial",
// the second uses "/typed".
TEST_F(DirectoryEditTest, StartNameIsTheTextThenTheInitialFolder) {
  fEdit->SetInitialDir(u"/initial");
  fEdit->ButtonClick();
  fEdit->SetText(u"/typed");
  fEdit->ButtonClick();
  ASSERT_EQ(fBackend.FileDialogCalls().size(), 2u);
  EXPECT_EQ(fBackend.FileDialogCalls()[0].Request.FileName, u"/initial");
  EXPECT_EQ(fBackend.FileDialogCalls()[1].Request.FileName, u"/typed");
  EXPECT_EQ(fEdit->Text(), u"/typed") << "a cancelled browser leaves the edit";
  EXPECT_FALSE(fEdit->Modified());
}

// The handler before the dialog can change the start folder or prevent the dialog; the one after
// it can change the choice or drop it.
TEST_F(DirectoryEditTest, HandlersVetoOrChangeTheName) {
  struct Case {
    const char* name;
    bool vetoBefore, vetoAfter;
    std::size_t dialogs;
    const char16_t* text;
  };
  const std::vector<Case> cases = {
      {"before vetoes: no dialog", true, false, 0, u"/was"},
      {"after vetoes: the choice is dropped", false, true, 1, u"/was"},
      {"both agree: the changed name", false, false, 1, u"/chosen/sub"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The backend keeps the calls of earlier cases, so each case counts from where the last one
    // ended.
    const std::size_t before = fBackend.FileDialogCalls().size();
    fEdit->SetText(u"/was");
    fEdit->OnBeforeDialog = [&](TObject*, String& AName, bool& AAction) {
      EXPECT_EQ(AName, u"/was");
      // Changes only where the browser starts. In the vetoed case this name must not reach the
      // edit.
      AName = u"/from-handler";
      AAction = !c.vetoBefore;
    };
    fEdit->OnAfterDialog = [&](TObject*, String& AName, bool& AAction) {
      EXPECT_EQ(AName, u"/chosen");
      // In the accepted case "/chosen" becomes "/chosen/sub" in the edit. In the vetoed case this
      // change is lost and "/was" remains.
      AName += u"/sub";
      AAction = !c.vetoAfter;
    };
    // Queued only when a dialog is expected; an unused answer would be taken by the next case.
    if (c.dialogs == 1) fBackend.AddFileDialogAnswer({u"/chosen"});
    fEdit->ButtonClick();
    EXPECT_EQ(fBackend.FileDialogCalls().size() - before, c.dialogs);
    if (c.dialogs == 1) {
      EXPECT_EQ(fBackend.FileDialogCalls().back().Request.FileName, u"/from-handler");
    }
    EXPECT_EQ(fEdit->Text(), c.text);
  }
}

TEST_F(DirectoryEditTest, ReadOnlyOrDisabledOpensNothing) {
  fEdit->SetReadOnly(true);
  fEdit->DropDown(true);
  // Lifted again so that the next attempt is stopped by the disabled state alone.
  fEdit->SetReadOnly(false);
  fEdit->SetEnabled(false);
  fEdit->DropDown(true);
  EXPECT_TRUE(fBackend.FileDialogCalls().empty());
}

// Choosing a folder puts the data set into edit mode. The state is still dsEdit afterwards, so the
// record has not been posted.
TEST_F(DirectoryEditTest, ABoundEditWritesTheFolderIntoEditMode) {
  BindToData();
  fBackend.AddFileDialogAnswer({u"/new"});
  fEdit->ButtonClick();
  EXPECT_EQ(fData.State(), dsEdit);
  EXPECT_EQ(fEdit->Text(), u"/new");
  EXPECT_TRUE(fEdit->Modified());
}

// A bound edit leaves the decision on each character to the data set, which here refuses digits in
// "Name" and accepts letters.
TEST_F(DirectoryEditTest, TheFieldsCharacterCheckDecides) {
  EXPECT_TRUE(fEdit->IsValidChar(u'7')) << "unbound: the data set is not asked";
  BindToData();
  EXPECT_FALSE(fEdit->IsValidChar(u'7'));
  EXPECT_TRUE(fEdit->IsValidChar(u'a'));
  EXPECT_EQ(fData.asked.back(), u"Name");

  // The plain edit follows the same rule, first unbound and then bound to the same source.
  auto* edit = new TKxEdit(fParent.get());
  edit->SetParent(fParent.get());
  EXPECT_TRUE(edit->IsValidChar(u'7'));
  edit->SetDataSource(&fSource);
  edit->SetDataField(u"Name");
  EXPECT_FALSE(edit->IsValidChar(u'7'));
  EXPECT_TRUE(edit->IsValidChar(u'x'));
}

TEST_F(DirectoryEditTest, ButtonImagesAndRegistrations) {
  EXPECT_EQ(fEdit->Button()->ImageIndex(), -1) << "no images before a list is set";
  fEdit->SetDefaultButtonImages();
  EXPECT_EQ(fEdit->Button()->ImageIndex(), 32);
  EXPECT_EQ(fEdit->Button()->DisabledImageIndex(), 30);
  EXPECT_EQ(fEdit->Button()->HotImageIndex(), 34);
  // The pressed state shares the normal picture, while the disabled and hot states have their own.
  EXPECT_EQ(fEdit->Button()->PressedImageIndex(), 32);
  EXPECT_TRUE(fEdit->Button()->Visible());
  EXPECT_EQ(fEdit->EditButtonNormalColor(), clFuchsia);
  EXPECT_EQ(fEdit->EditButtonFocusedColor(), clFuchsia);

  for (StringView name : {u"TKxEdit", u"TKCLDirectoryEdit", u"TKxDirectoryEdit"})
    EXPECT_EQ(TStyleEngine::FindStyleHook(name), TKCLCustEditStyleHook::Class()) << std::string(name.begin(), name.end());
  // Creation by name succeeds only for a registered class. There is no owner, so the test has to
  // free the component.
  std::unique_ptr<TComponent> made(CreateRegisteredComponent(u"TKxEdit", nullptr));
  EXPECT_NE(dynamic_cast<TKxEdit*>(made.get()), nullptr);
}

// Folder glyphs at the indices the file-name edit uses: grey ones for disabled, yellow for enabled.
std::unique_ptr<TKCLImageList> FolderImages() {
  auto list = std::make_unique<TKCLImageList>(nullptr);
  list->SetSize(16, 16);
  // Indices 0 to 35 cover the highest one the default button images use, which is 34.
  for (int i = 0; i < 36; ++i) {
    TBitmap image;
    image.SetPixelFormat(pf32bit);
    image.SetSize(16, 16);
    TCanvas& canvas = image.Canvas();
    canvas.Brush().SetColor(clWhite);
    canvas.FillRect(Rect(0, 0, 16, 16));
    const bool enabled = i % 2 == 1;
    // TColor keeps red in the lowest byte, so 0x30C0F0 is red F0, green C0 and blue 30, a yellow,
    // while 0xB0B0B0 has equal parts and is grey.
    canvas.Brush().SetColor(enabled ? static_cast<TColor>(0x30C0F0) : static_cast<TColor>(0xB0B0B0));
    canvas.Pen().SetColor(enabled ? static_cast<TColor>(0x106080) : static_cast<TColor>(0x808080));
    canvas.Rectangle(Rect(1, 5, 15, 14));
    canvas.Rectangle(Rect(1, 3, 7, 6));
    list->Add(&image, nullptr);
  }
  return list;
}

// Draws an editable, a plain and a read-only edit into one picture. The test checks that the file
// is written and does not compare its contents.
TEST_F(DirectoryEditTest, RendersAsAnEditWithItsButton) {
  fParent->SetCaption(u"Priečinky");
  const std::unique_ptr<TKCLImageList> images = FolderImages();
  fEdit->SetImages(images.get());
  fEdit->SetDefaultButtonImages();
  fEdit->SetText(u"/home/user/export");
  auto* plain = new TKxEdit(fParent.get());
  plain->SetParent(fParent.get());
  plain->SetBounds(10, 40, 250, 21);
  plain->SetText(u"plain edit");
  auto* readOnly = new TKxDirectoryEdit(fParent.get());
  readOnly->SetParent(fParent.get());
  readOnly->SetBounds(10, 70, 250, 21);
  readOnly->SetText(u"/read/only");
  readOnly->SetReadOnly(true);
  readOnly->SetImages(images.get());
  readOnly->SetDefaultButtonImages();
  // Being read-only also disables the button, so its disabled picture is part of the rendering.
  EXPECT_FALSE(readOnly->Button()->Enabled());
  fParent->Show();
  // Lets pending messages, such as those from showing the form, be handled before the picture is
  // taken.
  ProcessMessages();
  // Setting this variable to a path writes the picture there for viewing; otherwise it goes to the
  // temporary test folder.
  const char* keep = std::getenv("KX_RENDER_KEEP");
  const std::string file =
      keep != nullptr ? std::string(keep) : (std::filesystem::path(::testing::TempDir()) / "kx-directory-edits.png").string();
  RenderFormToPng(*fParent, String(file.begin(), file.end()));
  EXPECT_TRUE(std::filesystem::exists(file));
  // The image list is destroyed when the test body ends, but the edits live until TearDown, so
  // both must let go of it here.
  fEdit->SetImages(nullptr);
  readOnly->SetImages(nullptr);
}

}  // namespace
}  // namespace kx::test::file_dialogs
