#include "dialogs/fCustomModalDialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "backend/Backend.Db.h"
#include "core/uKxError.h"
#include "fakes/FakeBusinessLayer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/OffscreenBackend.h"

namespace kx::test::custom_modal_dialog {
namespace {

// A company cache that really keeps what it is given, one set per sub-key, and can fail reads.
class StoringCache : public fakes::TFakeCompanyCache {
 public:
  void LoadProperties(const String& ASubKey, TKxParameters* AParams) override {
    Record(u"LoadProperties " + ASubKey);
    if (failLoad) throw Exception(u"cache unreadable");
    if (stored && storedKey == ASubKey) AParams->Assign(stored.get());
  }
  void SaveProperties(const String& ASubKey, TKxParameters* AParams) override {
    Record(u"SaveProperties " + ASubKey);
    storedKey = ASubKey;
    stored.reset(AParams->Clone());
  }
  bool failLoad = false;
  String storedKey;
  std::unique_ptr<TKxParameters> stored;
};

class ModalDialogFixture : public ::testing::Test {
 protected:
  ModalDialogFixture() {
    context = MakeRef<fakes::TFakeBusinessContext>(central, cache, u"user");
    dialog = std::make_unique<TKxCustomModalDialog>(Application());
    dialog->SetName(u"Dlg");
  }
  std::vector<String> CacheCalls() {
    std::vector<String> calls;
    for (const String& c : cache->Calls())
      if (c.rfind(u"LoadProperties", 0) == 0 || c.rfind(u"SaveProperties", 0) == 0) calls.push_back(c);
    return calls;
  }

  Ref<fakes::TFakeCentralCache> central = MakeRef<fakes::TFakeCentralCache>();
  Ref<StoringCache> cache = MakeRef<StoringCache>();
  Ref<fakes::TFakeBusinessContext> context;
  std::unique_ptr<TKxCustomModalDialog> dialog;
};

TEST_F(ModalDialogFixture, SettingsAreLoadedOnceUnderTheDialogsKeyAndSavedOnlyWhenChanged) {
  dialog->InitContext(context);
  EXPECT_EQ(dialog->GetPropertiesKey(), u"CustModalDlg\\Dlg\\");
  dialog->DialogLoadProperties();
  dialog->DialogLoadProperties();
  EXPECT_EQ(CacheCalls(), (std::vector<String>{u"LoadProperties CustModalDlg\\Dlg\\"}));

  // Nothing stored yet: the first close writes the empty roll combo edit list once.
  dialog->SaveStoredProperties();
  ASSERT_NE(cache->stored, nullptr);
  TKxParameter* edits = cache->stored->ParamByName(SRollComboEdits);
  ASSERT_NE(edits, nullptr);
  EXPECT_EQ(edits->DataType(), dtList);

  // A new dialog reading that back has nothing to write on close.
  auto second = std::make_unique<TKxCustomModalDialog>(nullptr);
  second->SetName(u"Dlg");
  second->InitContext(context);
  second->DialogLoadProperties();
  const std::size_t before = CacheCalls().size();
  second->SaveStoredProperties();
  EXPECT_EQ(CacheCalls().size(), before);
}

TEST_F(ModalDialogFixture, WithoutContextNothingIsReadOrWritten) {
  dialog->DialogLoadProperties();
  dialog->SaveStoredProperties();
  EXPECT_TRUE(CacheCalls().empty());
}

TEST_F(ModalDialogFixture, UnreadableSettingsOpenTheDialogAsDesigned) {
  dialog->SetBorderStyle(bsSizeable);
  const TRect designed = dialog->Placement().NormalBounds;
  cache->storedKey = dialog->GetPropertiesKey();
  cache->stored = std::make_unique<TKxParameters>();
  cache->stored->GetOrCreateParam(dtInteger, SDlgHeight)->SetAsInteger(designed.Height() + 40);
  cache->failLoad = true;
  dialog->InitContext(context);
  dialog->DialogLoadProperties();
  EXPECT_EQ(dialog->Placement().NormalBounds, designed);
}

struct SizeCase {
  const char* name;
  TFormBorderStyle border;
  int storedHeightOverScreen;  // stored "FH" as screen height plus this
  int storedWidth;
  bool heightApplied;
  bool widthApplied;
  bool sizeWritten;
};

TEST_F(ModalDialogFixture, StoredSizeIsAppliedOnlyToSizeableDialogsAndWithinTheScreen) {
  const SizeCase cases[] = {
      {"fits", bsSizeable, -100, 300, true, true, true},
      {"height equal to the screen", bsSizeable, 0, 300, false, true, true},
      {"tool window", bsSizeToolWin, -100, 300, true, true, true},
      {"dialog border", bsDialog, -100, 300, false, false, false},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TKxCustomModalDialog form(Application());
    form.SetName(u"Sized");
    form.SetBorderStyle(c.border);
    const TRect designed = form.Placement().NormalBounds;
    const int storedHeight = Screen()->Height() + c.storedHeightOverScreen;
    cache->storedKey = u"CustModalDlg\\Sized\\";
    cache->stored = std::make_unique<TKxParameters>();
    cache->stored->GetOrCreateParam(dtInteger, SDlgHeight)->SetAsInteger(storedHeight);
    cache->stored->GetOrCreateParam(dtInteger, SDlgWidth)->SetAsInteger(c.storedWidth);
    form.InitContext(context);
    form.DialogLoadProperties();
    const TRect now = form.Placement().NormalBounds;
    EXPECT_EQ(now.Height(), c.heightApplied ? storedHeight : designed.Height());
    EXPECT_EQ(now.Width(), c.widthApplied ? c.storedWidth : designed.Width());

    TKxParameters saved;
    form.SavingProperties(&saved);
    EXPECT_EQ(saved.ParamExist(SDlgHeight), c.sizeWritten);
    EXPECT_EQ(saved.ParamExist(SDlgWidth), c.sizeWritten);
    if (c.sizeWritten) {
      EXPECT_EQ(saved.ParamAsInteger(SDlgHeight, 0), now.Height());
      EXPECT_EQ(saved.ParamAsInteger(SDlgWidth, 0), now.Width());
    }
  }
}

TEST_F(ModalDialogFixture, ApplicationContextMissingIsFatalError1553) {
  try {
    dialog->GetAppContext();
    FAIL() << "no error";
  } catch (const KxError& e) {
    EXPECT_EQ(e.ErrorCode(), KxErrNoAppContext);
    EXPECT_NE(e.Message().find(SNoAppContext), String::npos);
    EXPECT_EQ(e.Severity(), esFatal);
  }
}

TEST_F(ModalDialogFixture, ContextIsKeptAsCompanyCloneAndNilClearsIt) {
  dialog->InitContext(context);
  ASSERT_NE(dialog->Context(), nullptr);
  EXPECT_NE(dialog->Context().get(), static_cast<IKxContext*>(context.get()));
  EXPECT_EQ(context->clones.size(), 1u);
  dialog->InitContext(nullptr);
  EXPECT_EQ(dialog->Context(), nullptr);
}

TEST_F(ModalDialogFixture, DesignedFormRendersAtItsClientSize) {
  EXPECT_EQ(dialog->ClientWidth(), 331);
  EXPECT_EQ(dialog->ClientHeight(), 162);
  EXPECT_EQ(dialog->Caption(), u"Filter");
  const char* keep = std::getenv("KX_RENDER_KEEP");
  const std::string file =
      (keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir())) /
      "kx-dialogs-custom-modal-dialog.png";
  RenderFormToPng(*dialog, String(file.begin(), file.end()));
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST(ApplicationHelp, HelpCommandIsRecordedAsHelpContextIs) {
  TApplication& app = *Application();
  const std::size_t before = app.HelpRequests().size();
  app.HelpCommand(HELP_CONTEXT, 42);
  ASSERT_EQ(app.HelpRequests().size(), before + 1);
  EXPECT_NE(app.HelpRequests().back().find(u"42"), String::npos);
}

}  // namespace
}  // namespace kx::test::custom_modal_dialog
