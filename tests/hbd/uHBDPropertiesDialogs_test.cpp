#include "hbd/uHBDPropertiesDialogs.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "app/KxScriptedDialogs.h"
#include "core/KxCoreStartup.h"
#include "persist/KxPersistStartup.h"

namespace kx {
namespace {

class PropertiesDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeKxCore();
    InitializeKxPersist();
  }
  void TearDown() override {
    SetSettingsFormMaker({});
    SetDialogs(nullptr);
    FinalizeKxPersist();
    FinalizeKxCore();
  }
};

TEST_F(PropertiesDialogs, TheXmlDriversDialogLoadsAndSavesItsKeys) {
  TKxOrvanoPropertiesDialogSettings dialog;
  EXPECT_EQ(u"Orvano - nastavenie parametrov", dialog.Caption);
  EXPECT_EQ((std::vector<String>{u"WINDOWS_1250", u"UTF_8", u"ISO_8859_2", u"CP_852", u"CP_895", u"UTF_16"}),
            dialog.EncodingItems);
  EXPECT_EQ((std::vector<String>{u"Ponechať v pôvodnej zložke", u"Presunúť do vybranej zložky", u"Zmazať"}),
            dialog.AfterProcessItems);

  TKxParameters in;
  in.GetOrCreateParam(dtString, u"ExportPath")->SetAsString(u" /out/ ");
  in.GetOrCreateParam(dtString, u"RunBeforeImport")->SetAsString(u"fetch %2");
  in.GetOrCreateParam(dtInteger, u"ExportEncoding")->SetAsInteger(3);
  in.GetOrCreateParam(dtString, u"DefaultImportFileName")->SetAsString(u" v.xml ");
  in.GetOrCreateParam(dtString, u"StatementFileMoveToDirectory")->SetAsString(u" /done ");
  in.GetOrCreateParam(dtInteger, u"FH")->SetAsInteger(480);
  in.GetOrCreateParam(dtInteger, u"FW")->SetAsInteger(640);
  in.GetOrCreateParam(dtString, u"Unknown")->SetAsString(u"dropped");
  dialog.LoadingProperties(in);
  EXPECT_TRUE(in.ParamExist(u"StatementFileAfterProcess")) << "created as 0 when missing";
  EXPECT_EQ(u" /out/ ", dialog.ExportPath);
  EXPECT_EQ(3, dialog.ExportEncoding);
  EXPECT_EQ(0, dialog.ImportEncoding);
  EXPECT_EQ(u"/done", dialog.StatementFileMoveToDirectory);
  EXPECT_FALSE(dialog.MoveFolderEnabled());

  TKxParameters out;
  dialog.SavingProperties(out);
  EXPECT_EQ(u" /out/ ", out.ParamAsString(u"ExportPath", u"")) << "as typed";
  EXPECT_EQ(u"fetch %2", out.ParamAsString(u"RunBeforeImport", u""));
  EXPECT_EQ(u"", out.ParamAsString(u"RunAfterExport", u"x"));
  EXPECT_EQ(u"v.xml", out.ParamAsString(u"DefaultImportFileName", u"")) << "trimmed";
  EXPECT_EQ(3, out.ParamAsInteger(u"ExportEncoding", 0));
  EXPECT_EQ(480, out.ParamAsInteger(u"FH", 0));
  EXPECT_EQ(640, out.ParamAsInteger(u"FW", 0));
  EXPECT_TRUE(out.ParamExist(u"RollComboEdits"));
  EXPECT_FALSE(out.ParamExist(u"Unknown"));
  for (StringView key : {u"SupportEncoding", u"SupportDefaultImportFileName", u"SupportExportSignature"})
    EXPECT_FALSE(out.ParamAsBoolean(key, true)) << StringToUtf8(key);

  dialog.LoadDefaults();
  EXPECT_EQ(u"", dialog.ExportPath);
  EXPECT_EQ(0, dialog.ExportEncoding);
}

TEST_F(PropertiesDialogs, MoveWithoutAFolderIsRefusedWithAWarning) {
  Ref<TKxScriptedDialogs> dialogs(new TKxScriptedDialogs());
  SetDialogs(dialogs);
  TKxCustomHBPropertiesDialogSettings dialog;
  dialog.StatementFileAfterProcess = 1;
  EXPECT_TRUE(dialog.MoveFolderEnabled());
  dialog.StatementFileMoveToDirectory = u"  ";
  EXPECT_FALSE(dialog.CanAccept());
  dialog.StatementFileMoveToDirectory = u"/done";
  EXPECT_TRUE(dialog.CanAccept());
  const auto calls = dialogs->Calls();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(TKxDialogKind::MessageEx, calls[0].Kind);
  EXPECT_EQ(u"Upozornenie", calls[0].Caption);
  EXPECT_EQ(mdWarning, calls[0].Type);
}

// OK asks for the move folder the move action needs first; then it refuses a folder that is filled
// and that every transfer refuses, field by field in the dialog's order, with a warning naming the
// field. An empty export or import folder is a direction not used. "~" is the home folder, and the
// folder saved is that one.
TEST_F(PropertiesDialogs, AFolderNoTransferTakesIsRefusedAndTildeIsTheHomeFolder) {
  const char* home = std::getenv("HOME");
  const std::string savedHome = home != nullptr ? home : "";
  ::setenv("HOME", "/home/anna", 1);
  Ref<TKxScriptedDialogs> dialogs(new TKxScriptedDialogs());
  SetDialogs(dialogs);
  struct TCase {
    String Export, Import;
    std::int32_t Action;
    String Move;
    // The setting refused (empty: accepted), and the field the warning names.
    String Refused;
    StringView Field;
  };
  const String longest = u"/" + String(PATH_MAX - 2, u'o');
  const TCase cases[] = {
      // The defaults ("Východiskové"), and one direction only.
      {u"", u"", 0, u"", u"", {}},
      {u"", u"/in", 0, u"", u"", {}},
      {u"/out", u"  ", 0, u"", u"", {}},
      // The move action without its folder, told in its own words before anything else.
      {u"/out", u"/in", 1, u"", u"StatementFileMoveToDirectory", {}},
      {u"", u"", 1, u" ", u"StatementFileMoveToDirectory", {}},
      {u"orvano/out", u"/in\x7f", 1, u"", u"StatementFileMoveToDirectory", {}},
      // Relative names.
      {u"orvano/out", u"/in", 0, u"", u"ExportPath", SHBDExportFolderField},
      {u"/out", u"./in", 0, u"", u"ImportPath", SHBDImportFolderField},
      {u"/out", u"/in", 1, u"done", u"StatementFileMoveToDirectory", SHBDMoveFolderField},
      {u"~anna/out", u"/in", 0, u"", u"ExportPath", SHBDExportFolderField},
      // A folder to move into is no transfer's while statements stay where they are.
      {u"/out", u"/in", 0, u"done", u"", {}},
      // The home folder.
      {u"~/out", u" ~ ", 1, u"~/done", u"", {}},
      // A control character the transfers would not trim, or one inside the name.
      {u"/out\x7f", u"/in", 0, u"", u"ExportPath", SHBDExportFolderField},
      {u"/out", u"/in\x85", 0, u"", u"ImportPath", SHBDImportFolderField},
      {u"/out", u"/in", 1, u"/do\tne", u"StatementFileMoveToDirectory", SHBDMoveFolderField},
      // At the ends too: saved as typed, it would be read trimmed of some controls only.
      {u"/out\x01", u"/in", 0, u"", u"ExportPath", SHBDExportFolderField},
      {u"/out", u"\t/in", 0, u"", u"ImportPath", SHBDImportFolderField},
      // Longer than the system takes for a path: PATH_MAX bytes with the terminating zero.
      {longest, u"/in", 0, u"", u"", {}},
      {longest + u"o", u"/in", 0, u"", u"ExportPath", SHBDExportFolderField},
      {u" " + longest + u" ", u"/in", 1, u"/" + String(PATH_MAX, u'd'), u"StatementFileMoveToDirectory", SHBDMoveFolderField},
      {u"/out", u"/" + String(200000, u'p'), 0, u"", u"ImportPath", SHBDImportFolderField},
      // Blanks at the ends are the transfers' to trim.
      {u" /out ", u"/in ", 1, u" /done ", u"", {}},
      // A move folder that is the import folder, however either is written.
      {u"/out", u"~/orvano/in", 1, u"/home/anna/orvano/in/", u"StatementFileMoveToDirectory", SHBDMoveFolderField},
      {u"/out", u"/home/anna/orvano/./in//", 1, u"~/orvano/in", u"StatementFileMoveToDirectory", SHBDMoveFolderField},
      {u"/out", u"~/orvano/in", 0, u"~/orvano/in", u"", {}},
  };
  for (const TCase& c : cases) {
    // The folders' heads: a folder beyond the path limit would fill the trace.
    SCOPED_TRACE(StringToUtf8(c.Export.substr(0, 40) + u"|" + c.Import.substr(0, 40) + u"|" + c.Move.substr(0, 40)) +
                 "|" + std::to_string(c.Action));
    TKxOrvanoPropertiesDialogSettings dialog;
    dialog.ExportPath = c.Export;
    dialog.ImportPath = c.Import;
    dialog.StatementFileAfterProcess = c.Action;
    dialog.StatementFileMoveToDirectory = c.Move;
    const std::size_t before = dialogs->Calls().size();
    EXPECT_EQ(c.Refused.empty(), dialog.CanAccept());
    EXPECT_EQ(c.Refused, dialog.RefusedFolder);
    const auto calls = dialogs->Calls();
    ASSERT_EQ(before + (c.Refused.empty() ? 0 : 1), calls.size());
    if (c.Refused.empty()) continue;
    EXPECT_EQ(u"Upozornenie", calls.back().Caption);
    EXPECT_EQ(mdWarning, calls.back().Type);
    if (!c.Field.empty())
      EXPECT_NE(String::npos, calls.back().Text.find(String(u"\"") + String(c.Field) + u"\"")) << StringToUtf8(calls.back().Text);
    else
      EXPECT_EQ(String(SHBDMoveFolderMissing), calls.back().Text);
  }
  // What "~" stood for is what is saved.
  TKxOrvanoPropertiesDialogSettings dialog;
  dialog.ExportPath = u"~/out";
  dialog.ImportPath = u"~";
  dialog.StatementFileAfterProcess = 1;
  dialog.StatementFileMoveToDirectory = u" ~/done/ ";
  ASSERT_TRUE(dialog.CanAccept());
  TKxParameters out;
  dialog.SavingProperties(out);
  EXPECT_EQ(u"/home/anna/out", out.ParamAsString(u"ExportPath", u""));
  EXPECT_EQ(u"/home/anna", out.ParamAsString(u"ImportPath", u""));
  EXPECT_EQ(u"/home/anna/done/", out.ParamAsString(u"StatementFileMoveToDirectory", u""));
  if (home != nullptr)
    ::setenv("HOME", savedHome.c_str(), 1);
  else
    ::unsetenv("HOME");
}

TEST_F(PropertiesDialogs, AnInstalledFormMakerGivesTheDialogItsFormWhichItShowsAndFrees) {
  Ref<TKxScriptedDialogs> dialogs(new TKxScriptedDialogs());
  SetDialogs(dialogs);
  // The test's "forms" are markers only: nothing but their identity is used.
  static char markers[2];
  std::vector<TKxCustomModalDialogSettings*> madeFor;
  std::vector<TCustomForm*> freed;
  SetSettingsFormMaker(TKxSettingsFormMaker{
      [&](TKxCustomModalDialogSettings& ASettings) {
        madeFor.push_back(&ASettings);
        return reinterpret_cast<TCustomForm*>(&markers[madeFor.size() - 1]);
      },
      [&](TCustomForm* AForm) { freed.push_back(AForm); }});
  {
    TKxOrvanoPropertiesDialogSettings settings;
    EXPECT_EQ(u"TKxOrvanoPropertiesDialogSettings", settings.ClassName());
    TCustomForm* form = settings.Form();
    EXPECT_EQ(reinterpret_cast<TCustomForm*>(&markers[0]), form);
    EXPECT_EQ(form, settings.Form()) << "made once";
    dialogs->AnswerCancel();
    EXPECT_EQ(mrCancel, settings.ShowModal(nullptr));
    const auto calls = dialogs->Calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(TKxDialogKind::ShowModal, calls[0].Kind);
    EXPECT_EQ(form, calls[0].Form);
    ASSERT_EQ(1u, madeFor.size());
    EXPECT_EQ(&settings, madeFor[0]);
    EXPECT_TRUE(freed.empty());
  }
  EXPECT_EQ((std::vector<TCustomForm*>{reinterpret_cast<TCustomForm*>(&markers[0])}), freed);

  // Without a maker there is no form, as before the dialogs subsystem starts.
  SetSettingsFormMaker({});
  TKxCustomHBPropertiesDialogSettings bare;
  EXPECT_EQ(nullptr, bare.Form());
}

}  // namespace
}  // namespace kx
