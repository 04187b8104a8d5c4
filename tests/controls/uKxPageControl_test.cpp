/*
 * Tests how a page control changes its page and what has to follow: frames are left and entered,
 * their edit state is set, and actions, navigators and focus adapt. Fake frame controllers and
 * event handlers write to one shared log, so the order of calls is compared as a list of strings.
 * Page changes come from code through ShowPage and SetActivePage, or from injected mouse and key
 * input that takes the user's path. Further tests cover failing preconditions, wrong classes,
 * disposal and owner-drawn tabs. A derived fixture renders a complete dialog to PNG and reads
 * pixels back from the picture.
 */
#include "controls/uKxPageControl.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "StyledControlsTest.h"
#include "controls/iAntiFlicker.h"
#include "core/KxInterfacedObjects.h"
#include "fakes/ExceptionText.h"
#include "platform/ui/Forms.h"
#include "controls/uKCLAction.h"
#include "controls/uKCLLabel.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Menus.h"
#include "platform/gfx/ImgList.h"
#include "platform/ui/Input.h"
#include "platform/ui/OffscreenBackend.h"

namespace kx::test {
namespace {

using TLog = std::vector<String>;

// A frame controller whose frame writes down what it is asked, under the controller's name.
class TFakeFrameController : public TInterfacedObject, public IKxFrameController, public IKxFrame, public IKxDisposable {
  // Controller, frame and disposable are one object, so a cast from the controller to its frame
  // succeeds and everything asked of either lands in the same log.
  KX_IMPLEMENTS(TInterfacedObject, IKxFrameController, IKxFrame, IKxDisposable)
 public:
  // Holds the log by reference and writes to it as late as Dispose, so the log must outlive the
  // controller.
  TFakeFrameController(String AName, TLog& ALog) : fName(std::move(AName)), fLog(ALog) {}
  // IKxFrame.
  void Activate() override { Write(u"Activate"); }
  void Deactivate() override { Write(u"Deactivate"); }
  bool GetActivated() override { return false; }
  void Refresh() override {}
  String GetName() override { return fName; }
  void SetName(const String& AValue) override { fName = AValue; }
  void LoadProperties(TKxParameters*) override {}
  void SaveProperties(TKxParameters*) override {}
  void ResetToDefault() override {}
  bool GetReadOnly() override { return false; }
  // Logs the state it is given, which lets a test see that the form's CanEdit answer arrived,
  // turned round: CanEdit false gives "ReadOnly".
  void SetReadOnly(bool AReadOnly) override { Write(AReadOnly ? u"ReadOnly" : u"Editable"); }
  void FocusControl(TDataSource*, const String&, bool&) override {}
  // Logs the question before answering, so a refusal leaves a trace too.
  bool CanLeave() override {
    Write(u"CanLeave");
    return fCanLeave;
  }
  void Resync() override {}
  void SetFirstFocus() override {}
  // IKxFrameController.
  Ref<IKxFrameController> New() override { return nullptr; }
  Ref<IKxFrameController> New(const String&) override { return nullptr; }
  void Remove(const Ref<IKxFrameController>&) override {}
  void Remove(const Ref<IKxFrame>&) override {}
  void Add(const Ref<IKxFrame>&) override {}
  Ref<IKxFrame> Add(const String&, const Ref<IKxWinControl>&, const TGUID&, const std::vector<Ref<IInterface>>&,
                    TDataSource*, const TGUID&, const Ref<IKxFrameDataStamp>&) override {
    return nullptr;
  }
  bool GetIsInteractive() override { return true; }
  void SetIsInteractive(bool) override {}
  void FormShow() override {}
  Ref<IKxFrame> FindFrame(const String&) override { return nullptr; }
  Ref<IKxFrame> FrameByName(const String&) override { return nullptr; }
  // IKxDisposable.
  void Dispose() override { Write(u"Dispose"); }

  bool fCanLeave = true;

 private:
  // Entries read like "A.Activate". The name is taken at the moment of writing, so a SetName
  // changes later entries only.
  void Write(StringView AWhat) { fLog.push_back(fName + u"." + String(AWhat)); }
  String fName;
  TLog& fLog;
};

// A controller that is no frame.
class TBareController : public TInterfacedObject, public IKxFrameController {
  // IKxFrame is not listed, so a cast from this controller to a frame fails, which is the case it
  // exists to provoke.
  KX_IMPLEMENTS(TInterfacedObject, IKxFrameController)
 public:
  Ref<IKxFrameController> New() override { return nullptr; }
  Ref<IKxFrameController> New(const String&) override { return nullptr; }
  void Remove(const Ref<IKxFrameController>&) override {}
  void Remove(const Ref<IKxFrame>&) override {}
  void Add(const Ref<IKxFrame>&) override {}
  Ref<IKxFrame> Add(const String&, const Ref<IKxWinControl>&, const TGUID&, const std::vector<Ref<IInterface>>&,
                    TDataSource*, const TGUID&, const Ref<IKxFrameDataStamp>&) override {
    return nullptr;
  }
  bool GetIsInteractive() override { return true; }
  void SetIsInteractive(bool) override {}
  void FormShow() override {}
  Ref<IKxFrame> FindFrame(const String&) override { return nullptr; }
  Ref<IKxFrame> FrameByName(const String&) override { return nullptr; }
};

// A form that says whether its pages may be edited.
class TEditStateForm : public TForm, public IKxPageEditState {
  KX_TEST_UNCOUNTED(IKxPageEditState)
 public:
  using TForm::TForm;
  bool CanEdit() override { return fCanEdit; }
  // False to begin with, so frames are entered read-only until a test changes it.
  bool fCanEdit = false;
};

// An edit that keeps the accelerator characters for itself.
class TKeepCharsEdit : public TWinControl, public IKxKeepDialogChars {
  KX_TEST_UNCOUNTED(IKxKeepDialogChars)
 public:
  // The tab stop puts the control in the form's tab order, as an ordinary edit would be.
  explicit TKeepCharsEdit(TComponent* AOwner) : TWinControl(AOwner) { SetTabStop(true); }
};

class KxPageControlTest : public StyledControlsTest {
 protected:
  // The page control fills a form of fixed size, so tab positions do not vary from test to test.
  void SetUp() override {
    StyledControlsTest::SetUp();
    form = std::make_unique<TEditStateForm>(nullptr);
    form->SetBounds(0, 0, 500, 320);
    pages = new TKxPageControl(form.get());
    pages->SetParent(form.get());
    pages->SetAlign(alClient);
  }
  void TearDown() override {
    // Frees the page control, sheets and controls with their owner. A test may have reset the form
    // already; resetting an empty pointer does nothing.
    form.reset();
    StyledControlsTest::TearDown();
  }
  // An empty caption falls back to the name. The fake controller takes the sheet's name as well,
  // so its log entries tell which page they belong to. Without a frame the sheet has no
  // controller, and changing to it writes no frame entries.
  TKxTabSheet* AddSheet(const String& AName, const String& ACaption = String(), bool AWithFrame = true) {
    auto* sheet = new TKxTabSheet(form.get());
    sheet->SetName(AName);
    sheet->SetCaption(ACaption.empty() ? AName : ACaption);
    sheet->SetPageControl(pages);
    if (AWithFrame) sheet->SetFrameController(MakeRef<TFakeFrameController>(AName, log));
    return sheet;
  }
  // The first sheet added becomes the active page, and the tests rely on A being active after this
  // call.
  void ThreeSheets() {
    a = AddSheet(u"A", u"&A");
    b = AddSheet(u"B", u"&B");
    c = AddSheet(u"C", u"&C");
  }
  // Clicks the middle of the tab: for a tab from 10 to 50 that is x = 30. The injector works in
  // screen coordinates, hence the conversion.
  void ClickTab(int AIndex) {
    const TRect r = pages->TabRect(AIndex);
    TMouseInjector::Click(pages->ClientToScreen(Point((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2)));
  }
  // Called after the sheets are added, so that building them raises no logged events. The OnChange
  // entry also says whether anti-flicker was active when the handler ran. That turns a matching
  // log into proof that drawing was suspended at that moment.
  void WatchEvents() {
    pages->OnChanging = [this](TObject*, bool& AAllow) {
      log.push_back(u"OnChanging");
      AAllow = allowChange;
    };
    // The event takes a plain function and a data pointer, so the lambda may capture nothing; the
    // fixture is passed as the data and cast back inside.
    pages->OnChange = TNotifyEvent(
        [](void* AData, void*) {
          auto* self = static_cast<KxPageControlTest*>(AData);
          self->log.push_back(CFxAntiFlicker::Active() ? u"OnChange (suspended)" : u"OnChange");
        },
        this);
  }

  // Declared before the form and therefore destroyed after it, since disposing controllers still
  // write here.
  TLog log;
  bool allowChange = true;
  std::unique_ptr<TEditStateForm> form;
  TKxPageControl* pages = nullptr;
  TKxTabSheet* a = nullptr;
  TKxTabSheet* b = nullptr;
  TKxTabSheet* c = nullptr;
};

TEST_F(KxPageControlTest, APageChangeLeavesTheOldFrameBeforeOnChangeAndEntersTheNewOneLast) {
  ThreeSheets();
  form->Show();
  WatchEvents();
  // Drops what showing the form and entering its first page may have written, so the lists below
  // hold the page change alone.
  log.clear();
  ClickTab(1);
  // The old frame is left before OnChange, while the new one gets its edit state and only then is
  // activated. The handler thus runs between the two frames, with neither of them active.
  EXPECT_EQ(log, (TLog{u"OnChanging", u"A.Deactivate", u"OnChange (suspended)", u"B.ReadOnly", u"B.Activate"}));
  form->fCanEdit = true;
  log.clear();
  EXPECT_TRUE(pages->ShowPage(c));
  EXPECT_EQ(log, (TLog{u"OnChanging", u"B.Deactivate", u"OnChange (suspended)", u"C.Editable", u"C.Activate"}));
  // The suspension must not outlast the page change, or the form would stay unpainted.
  EXPECT_FALSE(CFxAntiFlicker::Active());
}

TEST_F(KxPageControlTest, ShowPageAnswersWhatOnChangingSays) {
  ThreeSheets();
  WatchEvents();
  allowChange = false;
  log.clear();
  EXPECT_FALSE(pages->ShowPage(b));
  // A refusal stops everything after the question: A is not deactivated and no OnChange follows.
  EXPECT_EQ(log, TLog{u"OnChanging"});
  EXPECT_EQ(pages->ActivePage(), a);
  log.clear();
  // The change is still forbidden here, yet the answer is true: showing the page already shown is
  // no change, so OnChanging is not asked.
  EXPECT_TRUE(pages->ShowPage(a));
  EXPECT_TRUE(log.empty());
  // Through the page-control interface as well.
  allowChange = true;
  EXPECT_TRUE(static_cast<IKCLPageControl*>(pages)->KxSetActivePage(Ref<IKCLTabSheet>(c)));
  EXPECT_EQ(pages->ActivePage(), c);
}

TEST_F(KxPageControlTest, ShowingTheOnlyPageWithoutATabChangesNothing) {
  auto* lone = new TKxTabSheet(form.get());
  lone->SetTabVisible(false);
  lone->SetPageControl(pages);
  // Without a tab the sheet cannot be the active page, so it is made visible by hand.
  lone->SetVisible(true);
  WatchEvents();
  ASSERT_EQ(pages->ActivePage(), nullptr);
  // With no active page the effective page is the one that is visible. ShowPage compares against
  // that, so it finds nothing to do and raises no event.
  EXPECT_EQ(TKxPageControl::EffectivePage(pages), lone);
  EXPECT_TRUE(pages->ShowPage(lone));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(pages->ActivePage(), nullptr);
}

TEST_F(KxPageControlTest, SetPageVisible) {
  ThreeSheets();
  pages->SetActivePage(b);
  // Kept apart from the fixture's log, which receives the frames' entries at the same time.
  TLog events;
  bool canVisible = true;
  pages->OnSetPageVisible = [&](TObject*, TKxTabSheet* APage, bool& ACanVisible) {
    events.push_back(APage->GetName());
    ACanVisible = canVisible;
  };
  // The state it already has: no event, false.
  EXPECT_FALSE(pages->SetPageVisible(b, true));
  EXPECT_TRUE(events.empty());
  // Refused: the tab stays, and the answer is still true.
  canVisible = false;
  EXPECT_TRUE(pages->SetPageVisible(c, false));
  EXPECT_TRUE(c->TabVisible());
  EXPECT_EQ(events, TLog{u"C"});
  // Hiding the active page turns to the previous visible one first.
  canVisible = true;
  log.clear();
  EXPECT_TRUE(pages->SetPageVisible(b, false));
  EXPECT_FALSE(b->TabVisible());
  EXPECT_EQ(pages->ActivePage(), a);
  // The old frame is left before anything else is written, just as in an ordinary page change.
  EXPECT_EQ(log.front(), u"B.Deactivate");
  // Hiding takes away the tab; the page itself remains in the list.
  EXPECT_EQ(pages->PageCount(), 3);
}

TEST_F(KxPageControlTest, ActionsAreOfferedOnThePagesTheirCategoryNames) {
  auto* import = AddSheet(u"Import");
  auto* exportPage = AddSheet(u"Export");
  auto* other = AddSheet(u"Other");
  // A category is a list of page names parted by semicolons. Case does not matter, and neither do
  // the blanks and parentheses around a name. A lone star means every page, but "*Other" offers
  // the action on Other only. Names match as a whole: "Importer" does not fit Import.
  const struct {
    const char16_t* Category;
    bool Import, Export, Other;
  } cases[] = {
      {u"Import;Export", true, true, false}, {u"*", true, true, true},     {u"", false, false, false},
      {u"import", true, false, false},       {u"*Other", false, false, true}, {u" (Export) ", false, true, false},
      {u"Importer", false, false, false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(StringToUtf8(test.Category));
    const std::pair<TKxTabSheet*, bool> expected[] = {{import, test.Import}, {exportPage, test.Export},
                                                      {other, test.Other}};
    // Each category is tried with each of the three pages active, so the pages where it must not
    // be offered are checked as well.
    for (const auto& [page, offered] : expected) {
      pages->SetActivePage(page);
      EXPECT_EQ(pages->PrepareAction(test.Category), offered) << StringToUtf8(page->GetName());
    }
  }
  pages->SetActivePage(nullptr);
  // With no page active even the star offers nothing.
  EXPECT_FALSE(pages->PrepareAction(u"*"));
}

// The controller shows the actions of the page shown now, follows page changes, lets go of its
// previous page control, and neither side keeps a pointer to the other once it is freed.
TEST_F(KxPageControlTest, AnActionListControllerShowsTheActionsOfThePageShownNow) {
  auto* import = AddSheet(u"Import");
  auto* exportPage = AddSheet(u"Export");
  form->Show();
  auto* list = new TActionList(form.get());
  auto* menu = new TMainMenu(form.get());
  auto* root = new TMenuItem(menu);
  menu->Items()->Add(root);
  const std::pair<const char16_t*, const char16_t*> actions[] = {
      {u"Load", u"Import"}, {u"Save", u"Export"}, {u"Help", u"*"}};
  for (const auto& [name, category] : actions) {
    auto* action = new TKCLAction(form.get());
    action->SetName(name);
    action->SetCaption(name);
    action->SetCategory(category);
    action->SetActionList(list);
  }
  auto* controller = new TKxActionListController(form.get());
  controller->SetActionList(list);
  controller->SetMenuItem(root);
  // Reads the captions from the menu itself, so the checks see what a user would find there rather
  // than the controller's own state.
  auto captions = [&] {
    std::vector<String> result;
    for (int i = 0; i < root->Count(); ++i) result.push_back(root->Items(i)->Caption());
    return result;
  };
  // No page control is attached yet, so nothing filters and all three actions show.
  EXPECT_EQ(captions(), (std::vector<String>{u"Load", u"Save", u"Help"}));

  pages->SetActivePage(import);
  pages->SetActionListController(controller);
  // Import is active: Load names it, Help has the star, and Save belongs to Export and drops out.
  EXPECT_EQ(captions(), (std::vector<String>{u"Load", u"Help"}));
  ClickTab(1);  // a user's change of page, which Change reports
  ASSERT_EQ(pages->ActivePage(), exportPage);
  EXPECT_EQ(captions(), (std::vector<String>{u"Save", u"Help"}));

  pages->SetActionListController(nullptr);
  EXPECT_EQ(captions(), (std::vector<String>{u"Load", u"Save", u"Help"}));
  // Detaching must also empty the hook through which the page control filtered, otherwise the
  // controller would go on asking it.
  EXPECT_FALSE(controller->OnPrepare);

  pages->SetActionListController(controller);
  // Freed while still attached. The page control has to clear its pointer, or the next page change
  // would reach into a dead controller.
  delete controller;
  EXPECT_EQ(pages->ActionListController(), nullptr);
  ClickTab(0);  // a change after the controller is gone touches nothing freed
  EXPECT_EQ(pages->ActivePage(), import);

  auto* second = new TKxActionListController(form.get());
  second->SetActionList(list);
  second->SetMenuItem(root);
  pages->SetActionListController(second);
  // Now the other way round: the page control dies first and the controller lives on.
  delete pages;
  // The fixture's pointer would dangle otherwise.
  pages = nullptr;
  EXPECT_FALSE(second->OnPrepare);
  // Asks for a refresh after the page control is gone; it must not call back into it, and so shows
  // the unfiltered list again.
  second->RefreshActions();
  EXPECT_EQ(captions(), (std::vector<String>{u"Load", u"Save", u"Help"}));
}

TEST_F(KxPageControlTest, AcceleratorsSelectTabsUnlessTheActiveControlKeepsThem) {
  ThreeSheets();
  // With A hidden, tab and page numbers differ: C is page 2 but tab 1. The accelerator has to find
  // the right page all the same.
  a->SetTabVisible(false);
  auto* keeper = new TKeepCharsEdit(form.get());
  keeper->SetParent(form.get());
  form->Show();
  pages->SetFocus();
  TKeyInjector::KeyStroke('C', TShiftState{ssAlt});
  EXPECT_EQ(pages->ActivePage(), c);
  keeper->SetFocus();
  ASSERT_EQ(form->ActiveControl(), keeper);
  TKeyInjector::KeyStroke('B', TShiftState{ssAlt});
  // Alt+B would select B, but the active control keeps such characters, so C stays.
  EXPECT_EQ(pages->ActivePage(), c);
}

TEST_F(KxPageControlTest, AssertionsNameTheUnitAndLine) {
  ThreeSheets();
  // Each action breaks one precondition: a null page, a null page control, or owner-drawn tabs
  // requested while the tabs still stand at the top. The tab position therefore has to be set
  // before SetOwnerDrawTabs is called.
  const struct {
    const char* Name;
    std::function<void()> Action;
    String Message;
  } cases[] = {
      {"no page", [this] { pages->ShowPage(nullptr); },
       u"Assertion failure (base/lib/cmpl/uKxPageControl, line 532)"},
      {"no page control", [this] { TKxPageControl::IsEffectivePage(nullptr, a); },
       u"Assertion failure (base/lib/cmpl/uKxPageControl, line 531)"},
      {"effective page", [] { TKxPageControl::EffectivePage(nullptr); },
       u"Assertion failure (base/lib/cmpl/uKxPageControl, line 547)"},
      {"owner-drawn top tabs", [this] { pages->SetOwnerDrawTabs(); },
       u"Assertion failure (base/lib/cmpl/uKxPageControl, line 439)"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Name);
    // The whole text is compared, so the unit path in the messages has to stay exactly as given
    // above.
    EXPECT_EQ(MessageOf<Exception>(test.Action), test.Message);
  }
}

TEST_F(KxPageControlTest, TheActivePageIsKeptOverANewWindow) {
  ThreeSheets();
  // The window must exist before the tab position changes, so that there is one to replace.
  form->HandleNeeded();
  pages->SetActivePage(c);
  pages->SetTabPosition(tpBottom);
  EXPECT_EQ(pages->ActivePage(), c);
  // The tab control's own selection is checked too, because a new window begins without it; C is
  // the third tab, index 2.
  EXPECT_EQ(pages->TabIndex(), 2);
}

TEST_F(KxPageControlTest, SheetsOfAnotherClassAreInvalidCasts) {
  auto* plain = new TKCLTabSheet(form.get());
  // Adding a sheet of the base class is accepted. The error comes when a typed accessor meets it,
  // be it by index, as the active page or through the interface.
  plain->SetPageControl(pages);
  EXPECT_EQ(MessageOf<Exception>([this] { (void)pages->GetPage(0); }), String(SInvalidCast));
  EXPECT_EQ(MessageOf<Exception>([this] { (void)pages->ActivePage(); }), String(SInvalidCast));
  EXPECT_EQ(MessageOf<Exception>([this, plain] { pages->KxSetActivePage(plain); }), String(SInvalidCast));
  auto* foreign = new TKCLPageControl(form.get());
  foreign->SetParent(form.get());
  auto* sheet = new TKxTabSheet(form.get());
  sheet->SetPageControl(foreign);
  // The reverse case: the right sheet in a page control of the base class. Again the insertion
  // passes and reading the owner throws.
  EXPECT_EQ(MessageOf<Exception>([sheet] { (void)sheet->PageControl(); }), String(SInvalidCast));
}

TEST_F(KxPageControlTest, AControllerThatIsNoFrameFailsOnActivationButNotOnReadOnly) {
  ThreeSheets();
  // Replaces the fake frame. Activation needs an IKxFrame, which this controller cannot give, so
  // the cast raises the error expected below.
  b->SetFrameController(MakeRef<TBareController>());
  form->fCanEdit = true;
  EXPECT_EQ(MessageOf<Exception>([this] { pages->ShowPage(b); }), String(SIntfCastError));
}

TEST_F(KxPageControlTest, AFrameThatCannotBeLeftIsAskedThroughTheSheet) {
  ThreeSheets();
  // The test keeps its own reference to the controller so that it can set the answer; the sheet
  // receives a second one.
  auto controller = MakeRef<TFakeFrameController>(u"A", log);
  controller->fCanLeave = false;
  a->SetFrameController(Ref<IKxFrameController>(controller.get()));
  // Clears what replacing the sheet's first controller may have written.
  log.clear();
  // The sheet passes the question on to its frame and returns the frame's answer unchanged.
  EXPECT_FALSE(static_cast<IKxFrameControllerTabSheet*>(a)->CanChange());
  EXPECT_EQ(log, TLog{u"A.CanLeave"});
}

TEST_F(KxPageControlTest, NavigatorsShowOnlyOnTheActivePage) {
  ThreeSheets();
  auto* holder = new TKCLPanel(form.get());
  holder->SetParent(b);
  auto* navigator = new TKxCustomDBNavigator(form.get());
  // Sits in a panel rather than directly on the sheet, so the page control has to search below the
  // sheet's immediate children.
  navigator->SetParent(holder);
  auto* own = new TKxCustomDBNavigator(form.get());
  own->SetParent(a);
  form->Show();
  ClickTab(1);
  EXPECT_TRUE(navigator->Visible());
  // The navigator of the page just left must go as the other appears, and the second click checks
  // the same in the opposite direction.
  EXPECT_FALSE(own->Visible());
  ClickTab(0);
  EXPECT_FALSE(navigator->Visible());
  EXPECT_TRUE(own->Visible());
}

TEST_F(KxPageControlTest, TheFirstFocusGoesToTheControlTheEventNames) {
  ThreeSheets();
  std::vector<TWinControl*> edits;
  // The edits stand at y = 10, 40 and 70. The event names the middle one, so a plain choice of the
  // first control in tab order would fail the test.
  for (int i = 0; i < 3; ++i) {
    auto* edit = new TKeepCharsEdit(form.get());
    edit->SetParent(b);
    edit->SetBounds(10, 10 + 30 * i, 100, 20);
    edits.push_back(edit);
  }
  auto* start = new TKeepCharsEdit(form.get());
  start->SetParent(a);
  pages->OnGetFirstFocus = [&](TObject*, TKxTabSheet* ASheet, TWinControl*& AControl) {
    AControl = ASheet == b ? edits[1] : nullptr;
  };
  form->Show();
  // Puts the focus on the page about to be left, so the change has to move it.
  start->SetFocus();
  EXPECT_TRUE(pages->ShowPage(b));
  EXPECT_EQ(form->ActiveControl(), edits[1]);
}

TEST_F(KxPageControlTest, SheetsAndThePageControlDisposeTheirControllers) {
  auto* sheet = AddSheet(u"S");
  // The page control has a controller of its own, besides those of its sheets.
  pages->SetFrameController(MakeRef<TFakeFrameController>(u"Form", log));
  log.clear();
  delete sheet;
  // Deleting one sheet disposes that sheet's controller only; "Form" is not disposed until the
  // page control goes with the form.
  EXPECT_EQ(log, TLog{u"S.Dispose"});
  log.clear();
  form.reset();
  EXPECT_EQ(log, TLog{u"Form.Dispose"});
}

TEST_F(KxPageControlTest, OwnerDrawnSideTabsTakeTheCaptionOfTheirOwnPage) {
  ThreeSheets();
  // Makes tab numbers differ from page numbers: B is tab 0 but page 1. Taking captions by tab
  // number would put A's text on B's tab.
  a->SetTabVisible(false);
  // Has to come before SetOwnerDrawTabs, which does not accept tabs at the top.
  pages->SetTabPosition(tpBottom);
  pages->SetOwnerDrawTabs();
  form->Show();
  auto context = TDeviceContext::Create(pages->Width(), pages->Height());
  // The context keeps a list of its drawing calls, so the drawn texts can be read without looking
  // at pixels.
  context->SetRecording(true);
  pages->PaintTo(context.get(), 0, 0);
  TLog texts;
  for (const TCanvasCall& call : context->Calls())
    if (!call.Text.empty()) texts.push_back(call.Text);
  // The captions are "&B" and "&C", but the accelerator mark is not part of the drawn text. The
  // order is that of painting, not of the tabs.
  EXPECT_EQ(texts, (TLog{u"C", u"B"}));
}

// The driver's properties dialog as a person sees it: a business page control with images, a
// hidden tab, and a nested page control on the last page; rendered under the system look and
// under the maker's style. KX_RENDER_KEEP_PAGES names the folder to keep the pictures in.
class PageControlRenderTest : public KxPageControlTest {
 protected:
  void SetUp() override {
    KxPageControlTest::SetUp();
    // The colours are entered before the style is switched on, and 0xD77800 is the one looked for
    // in the pictures.
    fManager->fColors[u"acl_UnfocusedControlHighlightLight"] = 0xF3EDE8;
    fManager->fColors[u"acl_BlankColor"] = 0xFFFFFF;
    fManager->fColors[u"acl_PageControlMarker"] = 0xD77800;
    fManager->fColors[u"acl_PageControlFocusLight"] = 0xFBF1E6;
    fManager->fColors[u"acl_PageControlFocusDark"] = 0xF0DCC8;
    fManager->fColors[u"acl_TabControlFontColorNormal"] = 0x606060;
    images = new TImageList(form.get());
    images->SetSize(16, 16);
    // Each image is a coloured disc on fuchsia, and AddMasked makes the fuchsia transparent. The
    // order gives the indexes: 0 is the first colour, 1 the second.
    for (TColor color : {TColor(0x2080E0), TColor(0x30A030)}) {
      TBitmap bitmap(16, 16);
      bitmap.Canvas().Brush().SetColor(clFuchsia);
      bitmap.Canvas().FillRect(Rect(0, 0, 16, 16));
      bitmap.Canvas().Brush().SetColor(color);
      bitmap.Canvas().Ellipse(1, 1, 15, 15);
      images->AddMasked(bitmap, clFuchsia);
    }
  }
  void BuildDialog() {
    form->SetCaption(u"Vlastnosti ovládača");
    pages->SetImages(images);
    // The sheets are made without frame controllers, since this dialog is there to be painted and
    // not to log calls.
    auto* orders = AddSheet(u"Orders", u"&Platobné príkazy", false);
    auto* statements = AddSheet(u"Statements", u"&Bankové výpisy", false);
    statements->SetImageIndex(1);
    auto* hidden = AddSheet(u"Hidden", u"Skrytá", false);
    hidden->SetTabVisible(false);
    auto* signature = AddSheet(u"Signature", u"P&odpis", false);
    signature->SetImageIndex(0);
    auto* label = new TKCLLabel(form.get());
    label->SetParent(statements);
    label->SetBounds(20, 20, 300, 20);
    label->SetCaption(u"Priečinok pre import výpisov");
    // Owned by the form but placed on the signature sheet; the parent, not the owner, is what
    // makes it nested.
    auto* nested = new TKxPageControl(form.get());
    nested->SetParent(signature);
    nested->SetAlign(alClient);
    auto* inner = new TKxTabSheet(form.get());
    inner->SetCaption(u"Platobné príkazy");
    inner->SetPageControl(nested);
    auto* second = new TKxTabSheet(form.get());
    second->SetCaption(u"Výpisy");
    second->SetPageControl(nested);
    (void)orders;
    // Makes Statements the active page, which the test counts on when it treats tab 1 as the
    // selected one.
    pages->SetActivePage(statements);
    nestedPages = nested;
    signaturePage = signature;
  }
  // Returns the path, so that the caller can load the picture again. If the variable is set, its
  // folder replaces the temporary one.
  std::string Render(const char* AName) {
    const char* keep = std::getenv("KX_RENDER_KEEP_PAGES");
    const std::filesystem::path folder = keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir());
    const std::string file = (folder / AName).string();
    RenderFormToPng(*form, Utf8ToString(file));
    return file;
  }
  TImageList* images = nullptr;
  TKxPageControl* nestedPages = nullptr;
  TKxTabSheet* signaturePage = nullptr;
};

TEST_F(PageControlRenderTest, PlainAndStyledPageControlsRenderToPng) {
  BuildDialog();
  form->Show();
  // Plain comes first because the custom style, once switched on, stays on for the rest of the
  // test.
  for (const bool styled : {false, true}) {
    SCOPED_TRACE(styled ? "styled" : "plain");
    if (styled) UseCustomStyle();
    const std::string file = Render(styled ? "kx-pages-styled.png" : "kx-pages-plain.png");
    TSurfaceRef image(cairo_image_surface_create_from_png(file.c_str()));
    ASSERT_EQ(cairo_surface_status(image.get()), CAIRO_STATUS_SUCCESS);
    // The picture covers the whole window including its frame, so client points have to be moved
    // by the frame's left and top edges.
    const TRect edges = form->NonClientEdges();
    // Takes a point from the page control through the screen into the form's client area, and from
    // there into the picture.
    const auto at = [&](int X, int Y) {
      const TPoint client = form->ScreenToClient(pages->ClientToScreen(Point(X, Y)));
      return PixelToColor(image.RawPixel(edges.Left + client.X, edges.Top + client.Y));
    };
    // Three tabs show; the hidden page has none.
    EXPECT_EQ(pages->Tabs().Count(), 3);
    const TRect selected = pages->TabRect(1);
    if (styled) {
      // The marker colour is expected at the middle of the selected tab, 10 pixels above its lower
      // edge.
      EXPECT_EQ(at((selected.Left + selected.Right) / 2, selected.Bottom - 10), static_cast<TColor>(0xD77800));
    } else {
      // The same spot must not have that colour under the system look, which shows that the marker
      // comes from the style.
      EXPECT_NE(at((selected.Left + selected.Right) / 2, selected.Bottom - 10), static_cast<TColor>(0xD77800));
    }
  }
  // The nested page control, styled.
  pages->SetActivePage(signaturePage);
  Render("kx-pages-nested.png");
  EXPECT_TRUE(nestedPages->IsNested());
}

}  // namespace
}  // namespace kx::test
