/*
 * Checks the rules for a default import file, for parameter texts and account symbols, and for
 * what becomes of a statement file once it has been processed. The tests with files build real
 * ones in a temporary folder, call CFxHBDUtil, then look at the answer and at what lies on disk.
 * The after-processing tests share one action record, act, which their SetUp fills; each test sets
 * the action type itself and changes only the fields it is about. XDG_DATA_HOME points into the
 * temporary folder meanwhile, so deleted files can be looked up there.
 */
#include "hbd/uMixFuncHBD.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/KxCoreStartup.h"
#include "hbd/iZipFileFactory.h"
#include "platform/rtl/Clock.h"
#include "platform/zip/ZipArchive.h"

namespace kx {
namespace {

class MixFuncHBD : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeKxCore();
    // The process id in the name keeps test programs that run at the same time out of each other's
    // folders.
    dir_ = std::filesystem::temp_directory_path() / ("kx_MixFuncHBD_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "vypis.xml") << "<S/>";
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    FinalizeKxCore();
  }
  std::filesystem::path dir_;
};

TEST_F(MixFuncHBD, TheDefaultImportFileIsLookedForOnlyWhenSwitchedOn) {
  const String folder = Utf8ToString(dir_.string());
  std::filesystem::create_directory(dir_ / "folder.xml");
  // The target gone.xml is not created, so the link leads nowhere. A lookup that follows links
  // would call it missing, but its row below expects it to be found.
  std::filesystem::create_symlink(dir_ / "gone.xml", dir_ / "dangling.xml");
  // The With flags say whether a parameter is created at all, which is a different case from one
  // set to false or to blanks. FileName is the expected output text, also where the answer is
  // false.
  struct Case {
    bool WithSwitch;
    bool Switch;
    bool WithName;
    const char16_t* Name;
    bool WithFolder;
    bool Result;
    String FileName;
  };
  // Three outcomes are told apart. A name that exists gives true and the full path; a name that is
  // blank or not in the folder gives false and clears the output; a switch that is off or absent,
  // or a missing name or folder parameter, gives false and leaves the output as it was.
  const Case cases[] = {
      {true, true, true, u"  vypis.xml ", true, true, folder + u"/vypis.xml"},
      {true, true, true, u"other.xml", true, false, u""},
      // Taken by what is no plain file: found, for the receive to refuse with its reason.
      {true, true, true, u"folder.xml", true, true, folder + u"/folder.xml"},
      {true, true, true, u"dangling.xml", true, true, folder + u"/dangling.xml"},
      {true, true, true, u"  ", true, false, u""},
      {true, false, true, u"vypis.xml", true, false, u"unchanged"},
      {false, false, true, u"vypis.xml", true, false, u"unchanged"},
      {true, true, false, u"", true, false, u"unchanged"},
      {true, true, true, u"vypis.xml", false, false, u"unchanged"},
  };
  for (const Case& c : cases) {
    TKxParameters params;
    if (c.WithSwitch) params.GetOrCreateParam(dtBoolean, u"SupportDefaultImportFileName")->SetAsBoolean(c.Switch);
    if (c.WithName) params.GetOrCreateParam(dtString, u"DefaultImportFileName")->SetAsString(c.Name);
    // The blanks around the folder must be gone from the result: " /tmp/x " with "  vypis.xml "
    // gives "/tmp/x/vypis.xml".
    if (c.WithFolder) params.GetOrCreateParam(dtString, u"ImportPath")->SetAsString(u" " + folder + u" ");
    // A starting value that no lookup produces makes an untouched output differ from a cleared
    // one.
    String fileName = u"unchanged";
    EXPECT_EQ(c.Result, CFxHBDUtil::ExistsDefaultImportFileName(params, u"ImportPath", fileName));
    EXPECT_EQ(c.FileName, fileName);
  }
}

TEST(MixFuncHBDTexts, TextsAreAppendedLineByLine) {
  TKxParameters params;
  // The first text creates the parameter without a leading line break; the second is set off from
  // it by "\r\n".
  AppendParamText(&params, u"a", u"Notes");
  AppendParamText(&params, u"b", u"Notes");
  EXPECT_EQ(u"a\r\nb", params.ParamAsString(u"Notes", u""));
  // A text of blanks counts as no earlier line, so no line break comes before "x", yet the blanks
  // themselves are kept.
  params.GetOrCreateParam(dtString, SErrorMessageNV)->SetAsString(u"  ");
  AddErrorMessageNV(&params, u"x");
  EXPECT_EQ(u"  x", params.ParamAsString(SErrorMessageNV, u""));
  // A null parameter set is accepted; the test passes this line if the call simply returns.
  AddErrorMessageNV(nullptr, u"nothing happens");
}

// Blanks around the account do not count, and just one slash stands for an empty account: " / " is
// empty, "//" is not.
TEST(MixFuncHBDRules, AnAccountIsEmptyWhenBlankOrASlash) {
  const std::pair<StringView, bool> cases[] = {
      {u" / ", true}, {u"", true}, {u"   ", true}, {u"/", true}, {u"0", false}, {u"//", false}, {u"19-123/0800", false},
  };
  for (const auto& [account, empty] : cases) EXPECT_EQ(empty, CFxHBDUtil::BankAccountIsEmpty(account)) << StringToUtf8(account);
}

// The results fit cutting to ten characters first and testing for zeros afterwards:
// "0000000000123" becomes ten zeros and so empty, while "00012345678901" becomes "0001234567" with
// its leading zeros kept. Blanks are not trimmed.
TEST(MixFuncHBDRules, ASymbolOfZerosIsEmptyAndOthersKeepTheirFirstTenCharacters) {
  const std::pair<StringView, StringView> cases[] = {
      {u"0000", u""},
      {u"", u""},
      {u"00012345678901", u"0001234567"},
      {u"0000000000123", u""},
      {u"12", u"12"},
      {u"0", u""},
      {u"  ", u"  "},
  };
  for (const auto& [value, symbol] : cases) EXPECT_EQ(symbol, CFxHBDUtil::CorrectSpecSymbol(value)) << StringToUtf8(value);
}

TEST(MixFuncHBDRules, StatementFileActionsAreEqualOnlyWhenEveryFieldIs) {
  EXPECT_EQ(TKxStatementFileAction(), TKxStatementFileAction());
  TKxStatementFileAction base;
  base.ProcessedAll = true;
  base.StatementFileName = u"/in/Vypis.xml";
  base.StatementMoveFolder = u"/done";
  base.ActionType = 1;
  base.ZipExt = u"zip";
  base.Zipped = true;
  base.ZippedFileName = u"/in/Vypis.zip";
  // One change for each field set above, with names differing only in letter case where the field
  // is a text, so the comparison must be case-sensitive. A field added to the record needs its own
  // entry here, or its absence from the comparison goes unnoticed.
  const std::function<void(TKxStatementFileAction&)> changes[] = {
      [](TKxStatementFileAction& a) { a.ProcessedAll = false; },
      [](TKxStatementFileAction& a) { a.StatementFileName = u"/in/vypis.xml"; },
      [](TKxStatementFileAction& a) { a.StatementMoveFolder = u"/Done"; },
      [](TKxStatementFileAction& a) { a.ActionType = 2; },
      [](TKxStatementFileAction& a) { a.ZipExt = u"ZIP"; },
      [](TKxStatementFileAction& a) { a.Zipped = false; },
      [](TKxStatementFileAction& a) { a.ZippedFileName = u"/in/vypis.zip"; },
  };
  for (const auto& change : changes) {
    TKxStatementFileAction other = base;
    // The copy is equal before the change, so the inequality afterwards comes from that single
    // field.
    EXPECT_TRUE(other == base);
    change(other);
    EXPECT_FALSE(other == base);
    EXPECT_TRUE(other != base);
  }
}

// A statement file, its archive and the user's trash in a temporary folder.
class StatementAfterProcessing : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeKxCore();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() / ("kx_After_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
    // Clears what an earlier run with the same test name and process id may have left behind.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "in");
    std::filesystem::create_directories(dir_ / "data");
    // The value is copied into old_ before setenv, which may invalidate the pointer from getenv.
    // hadOld_ keeps an unset variable apart from an empty one, so TearDown can restore either
    // state.
    const char* old = std::getenv("XDG_DATA_HOME");
    hadOld_ = old != nullptr;
    if (hadOld_) old_ = old;
    ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    std::ofstream(dir_ / "in" / "vypis.xml") << "<Vypis/>";
    act.ProcessedAll = true;
    act.StatementFileName = PathOf("in/vypis.xml");
    // The folder "done" is not created here; a successful move has to make it.
    act.StatementMoveFolder = PathOf("done");
    act.ZipExt = u"zip";
  }
  void TearDown() override {
    if (hadOld_)
      ::setenv("XDG_DATA_HOME", old_.c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(dir_);
    FinalizeKxCore();
  }
  String PathOf(const std::string& AName) const { return Utf8ToString((dir_ / AName).string()); }
  bool Exists(const std::string& AName) const { return std::filesystem::exists(dir_ / AName); }
  // The statement came out of in/vypis.zip, which holds AEntries entries.
  void Archive(int AEntries) {
    // The entries are called vypis0.xml, vypis1.xml and so on, never vypis.xml, so an archive that
    // goes along does so without an entry of the statement's name.
    Ref<IKxZipFile> zip = CfxZipFileFactory::NewZipFile();
    zip->Open(PathOf("in/vypis.zip"), 2);
    for (int i = 0; i < AEntries; ++i) {
      TMemoryStream s;
      // Eight is the length of "<Vypis/>" in bytes, without the closing null.
      s.WriteBuffer("<Vypis/>", 8);
      zip->Add(s, u"vypis" + IntToStr(i) + u".xml");
    }
    zip->Close();
    act.Zipped = true;
    act.ZippedFileName = PathOf("in/vypis.zip");
  }

  std::filesystem::path dir_;
  bool hadOld_ = false;
  std::string old_;
  TKxStatementFileAction act;
};

TEST_F(StatementAfterProcessing, NothingHappensUnlessProcessedWithAKnownAction) {
  struct Case {
    bool Processed;
    std::int32_t Action;
  };
  // The first two rows have a known action but an unfinished statement; the others are finished
  // but carry an action other than 1 or 2.
  for (const Case& c : {Case{false, 1}, Case{false, 2}, Case{true, 0}, Case{true, 3}, Case{true, -1}}) {
    act.ProcessedAll = c.Processed;
    act.ActionType = c.Action;
    EXPECT_FALSE(CFxHBDUtil::ManageStatementFileAfterProcesing(act, false));
    EXPECT_TRUE(Exists("in/vypis.xml"));
    // A refused call must not leave an empty target folder or trash behind either.
    EXPECT_FALSE(Exists("done"));
    EXPECT_FALSE(Exists("data/Trash"));
  }
}

TEST_F(StatementAfterProcessing, MoveMakesOneFolderLevelAndNeverReplacesAFile) {
  act.ActionType = 1;
  // Three targets are refused: a relative path, an empty one, and a folder whose parent does not
  // exist. The plain "done" is only a marker, replaced by the full path of missing/done.
  for (StringView folder : {u"relative/done", u"", u"done"}) {
    act.StatementMoveFolder = folder == u"done" ? PathOf("missing/done") : String(folder);
    EXPECT_FALSE(CFxHBDUtil::ManageStatementFileAfterProcesing(act, false));
    EXPECT_TRUE(Exists("in/vypis.xml"));
  }
  // The refusal must come without creating the parent folder on the way.
  EXPECT_FALSE(Exists("missing"));

  act.StatementMoveFolder = PathOf("done");
  EXPECT_TRUE(CFxHBDUtil::ManageStatementFileAfterProcesing(act, false));
  EXPECT_FALSE(Exists("in/vypis.xml"));
  EXPECT_TRUE(Exists("done/vypis.xml"));

  // A second statement of the same name stays where it is.
  std::ofstream(dir_ / "in" / "vypis.xml") << "<Druhy/>";
  // The trailing slash has to lead to the same folder, where vypis.xml is already taken.
  act.StatementMoveFolder = PathOf("done") + u"/";
  EXPECT_FALSE(CFxHBDUtil::ManageStatementFileAfterProcesing(act, false));
  EXPECT_TRUE(Exists("in/vypis.xml"));
  std::ifstream moved(dir_ / "done" / "vypis.xml");
  std::string text;
  // The stream reads up to the first blank; the content has none, so this is the whole text.
  moved >> text;
  EXPECT_EQ("<Vypis/>", text);

  // A statement that is gone already.
  act.StatementFileName = PathOf("in/none.xml");
  EXPECT_FALSE(CFxHBDUtil::ManageStatementFileAfterProcesing(act, false));
}

TEST_F(StatementAfterProcessing, TheArchiveGoesAlongOnlyWhenItHoldsOneEntryAndTheRunIsNotAutomatic) {
  struct Case {
    int Entries;
    bool Auto;
    std::int32_t Action;
    bool ArchiveGoes;
  };
  // Each action gets the same three rows: one entry by hand, two entries by hand, one entry in an
  // automatic run. Only the first takes the archive along.
  const Case cases[] = {
      {1, false, 1, true}, {2, false, 1, false}, {1, true, 1, false},
      {1, false, 2, true}, {2, false, 2, false}, {1, true, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Entries << " " << c.Auto << " " << c.Action);
    // Files of the previous row would block a move, which does not replace anything, or would
    // satisfy the checks meant for this row.
    std::filesystem::remove_all(dir_ / "done");
    std::filesystem::remove_all(dir_ / "data");
    std::ofstream(dir_ / "in" / "vypis.xml") << "<Vypis/>";
    Archive(c.Entries);
    act.ActionType = c.Action;
    // The answer is true also when the archive is left behind on purpose.
    EXPECT_TRUE(CFxHBDUtil::ManageStatementFileAfterProcesing(act, c.Auto));
    EXPECT_FALSE(Exists("in/vypis.xml"));
    EXPECT_EQ(!c.ArchiveGoes, Exists("in/vypis.zip"));
    const std::string place = c.Action == 1 ? "done/" : "data/Trash/files/";
    EXPECT_TRUE(Exists(place + "vypis.xml"));
    EXPECT_EQ(c.ArchiveGoes, Exists(place + "vypis.zip"));
    // Removes an archive that stayed; when it went along, remove finds nothing and raises no
    // error.
    std::filesystem::remove(dir_ / "in" / "vypis.zip");
  }
}

TEST_F(StatementAfterProcessing, AMoveWhoseArchiveCannotFollowAnswersFalse) {
  Archive(1);
  std::filesystem::create_directories(dir_ / "done");
  std::ofstream(dir_ / "done" / "vypis.zip") << "an older archive";
  act.ActionType = 1;
  // The statement is moved and stays moved although the archive finds its name taken, so false
  // does not mean that nothing happened.
  EXPECT_FALSE(CFxHBDUtil::ManageStatementFileAfterProcesing(act, false));
  EXPECT_TRUE(Exists("done/vypis.xml"));
  EXPECT_TRUE(Exists("in/vypis.zip"));
}

TEST_F(StatementAfterProcessing, DeleteSendsTheStatementToTheTrash) {
  act.ActionType = 2;
  EXPECT_TRUE(CFxHBDUtil::ManageStatementFileAfterProcesing(act, false));
  EXPECT_FALSE(Exists("in/vypis.xml"));
  EXPECT_TRUE(Exists("data/Trash/files/vypis.xml"));
  // The trash keeps the file under files and a record of it under info, with ".trashinfo" added to
  // the same name.
  EXPECT_TRUE(Exists("data/Trash/info/vypis.xml.trashinfo"));
  // Nothing left to delete.
  EXPECT_FALSE(CFxHBDUtil::ManageStatementFileAfterProcesing(act, false));
  // A trash that cannot take it: the statement stays and the answer says so.
  std::ofstream(dir_ / "in" / "vypis.xml") << "<Vypis/>";
  std::filesystem::remove_all(dir_ / "data");
  // With a plain file in the place of the data folder, no Trash folder can be made beneath it.
  std::ofstream(dir_ / "data") << "not a folder";
  EXPECT_FALSE(CFxHBDUtil::ManageStatementFileAfterProcesing(act, false));
  EXPECT_TRUE(Exists("in/vypis.xml"));
}

TEST_F(StatementAfterProcessing, AnArchiveThatCannotBeOpenedRaises) {
  std::ofstream(dir_ / "in" / "vypis.zip") << "not an archive";
  act.Zipped = true;
  act.ZippedFileName = PathOf("in/vypis.zip");
  act.ActionType = 2;
  EXPECT_THROW(CFxHBDUtil::ManageStatementFileAfterProcesing(act, false), EZipArchiveError);
  // The archive is looked into before the statement is touched, so the exception leaves the
  // statement in place.
  EXPECT_TRUE(Exists("in/vypis.xml"));
  // An automatic run does not look into the archive.
  EXPECT_TRUE(CFxHBDUtil::ManageStatementFileAfterProcesing(act, true));
}

}  // namespace
}  // namespace kx
