/*
 * Tests a form that hosts a site, a screen that brings its own menu, panel and status bar. The
 * form's InitSite starts the link; the container and the site then call each other through SetSite
 * and SetContainer, the site's components go into the container's pins, and the form's settings
 * are loaded. Showing, focus, keys and closing pass from the form to the container and from there
 * to the site. The fake site writes down the calls it gets, so the tests compare whole sequences,
 * and reading that log through the fixture empties it.
 */
#include "dialogs/uSiteContainer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DialogsTestSupport.h"
#include "app/uLogs.h"
#include "bo/uKxHierarchicalComponents.h"
#include "core/iKRLBuffers.h"
#include "core/uKxError.h"
#include "dialogs/fSiteCnt.h"
#include "fakes/FakeBusinessLayer.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/WindowFunctions.h"

namespace kx::test {
namespace SiteContainer_test {

const TGUID cSiteClass = TGUID::FromLiteral("{6D2A0B4E-1F3C-4E55-9A11-0B7C3D9E2F10}");

// A site of the ERP as the container sees it: it records every call in one log, links itself
// back from SetContainer as sites do, and brings a menu, a panel with an edit and a status bar.
class FakeSite : public TKRLInterfacedObject,
                 public IKxSite,
                 public IKxWindowEvents,
                 public IKxCOMObject,
                 public IKxContextualObject,
                 public IKxSiteFormInfo,
                 public IKxRollSite {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxSite, IKxWindowEvents, IKxCOMObject, IKxContextualObject, IKxSiteFormInfo,
                IKxRollSite)
 public:
  // The visible parts belong to the site's own owner component, so their life is tied to the site
  // and not to the form that shows them. The panel and the status bar get no parent here; showing
  // the form gives them one.
  explicit FakeSite(std::vector<String>* ALog) : fLog(ALog), fOwner(std::make_unique<TComponent>(nullptr)) {
    menu = new TMainMenu(fOwner.get());
    auto* item = new TMenuItem(fOwner.get());
    item->SetName(u"miSiteItem");
    item->SetCaption(u"Site item");
    menu->Items()->Add(item);
    panel = new TPanel(fOwner.get());
    panel->SetName(u"pnSite");
    panel->SetBounds(0, 0, 200, 150);
    edit = new TEdit(fOwner.get());
    edit->SetName(u"edSite");
    edit->SetParent(panel);
    edit->SetBounds(10, 10, 120, 21);
    status = new TPanel(fOwner.get());
    status->SetName(u"pnSiteStatus");
    status->SetBounds(0, 0, 200, 23);
  }
  String ClassName() const override { return u"FakeSite"; }

  String GetCaption() override { return u"Faktúry"; }
  std::int32_t GetHelpContext() override { return 4711; }
  void EnumComponents(std::int32_t AType, const TKxEnumComponentsProc& AProc) override {
    Add(u"EnumComponents " + IntToStr(AType));
    // The throw comes before the first component is handed over, so a failed link has filled no
    // pin.
    if (FailLink) throw EConvertError(u"link failed");
    AProc(ckMenu, menu);
    AProc(ckPanel, panel);
    AProc(ckStatusBar, status);
    AProc(4, panel);
  }
  void SetContainer(const Ref<IKxSiteContainer>& Value) override {
    Add(Value ? u"SetContainer" : u"SetContainer nil");
    if (Value) {
      // The container is stored before it is called back. SetSite makes the container call
      // SetContainer once more, and the second SetSite, for a site it already has, ends the
      // exchange.
      container = Value;
      Value->SetSite(Ref<IKxSite>(static_cast<IKxSite*>(this)));
    } else if (container) {
      // The member is cleared before the container is told, so a nested SetContainer with null
      // finds nothing to unlink and the recursion stops. The local reference keeps the container
      // alive through the call.
      Ref<IKxSiteContainer> old = container;
      container = nullptr;
      old->SetSite(nullptr);
    }
  }
  void AfterContainerLink() override { Add(u"AfterContainerLink"); }
  void BeforeContainerUnlink() override { Add(u"BeforeContainerUnlink"); }
  void Close() override { Add(u"Close"); }
  void GetDefaultSize(std::int32_t& AWidth, std::int32_t& AHeight) override {
    AWidth = 640;
    AHeight = 480;
  }
  void DestroyForm(bool AOnlyDestroy) override { Add(AOnlyDestroy ? u"DestroyForm true" : u"DestroyForm false"); }
  void ApplySiteCommand(StringView ASiteCommand) override { Add(u"ApplySiteCommand " + String(ASiteCommand)); }
  void OpenDone() override { Add(u"OpenDone"); }

  void CloseQuery(bool& CanClose) override {
    Add(u"CloseQuery");
    CanClose = AllowClose;
  }
  void Show() override { Add(u"Show"); }
  void Hide() override { Add(u"Hide"); }
  void Activate() override { Add(u"Activate"); }
  void Deactivate() override { Add(u"Deactivate"); }
  void KeyPress(char16_t&) override { Add(u"KeyPress"); }
  void KeyDown(std::uint16_t&, TShiftState) override { Add(u"KeyDown"); }
  void KeyUp(std::uint16_t&, TShiftState) override { Add(u"KeyUp"); }
  bool IsShortCut(TWMKey&) override {
    Add(u"IsShortCut");
    return true;
  }
  TGUID GetCOMCLSID() override { return cSiteClass; }
  // The context comes from the fake business layer, whose call list is where the tests look for
  // LoadProperties and SaveProperties.
  Ref<IKxContext> GetContext() override { return business.context; }
  TComponent* GetForm() override { return nullptr; }
  String GetFormClassName() override { return u"TfrmInvoices"; }
  void StopDetailed() override { Add(u"StopDetailed"); }
  void GetConstraints(std::int32_t&, std::int32_t&, std::int32_t&, std::int32_t&) override {}
  void InitRequest(const Ref<IKxSiteRequest>&) override {}
  void VerifyFormExists() override {}
  Ref<IKxSiteContainer> GetContainer() override { return container; }
  bool GetDetailed() override { return false; }
  void SetDetailed(bool) override {}
  void SetRolled(bool) override {}
  void StartAsyncMode() override {}
  void DisableCommand() override {}
  bool GetAsyncMode() override { return false; }
  void GetDefaultSmallSize(std::int32_t&, std::int32_t&) override {}
  void DetailedChanged() override {}

  TMainMenu* menu;
  TPanel* panel;
  TEdit* edit;
  TPanel* status;
  Ref<IKxSiteContainer> container;
  bool AllowClose = true;
  bool FailLink = false;
  fakes::TFakeBusinessLayer business;

 private:
  void Add(const String& ACall) {
    if (fLog != nullptr) fLog->push_back(ACall);
  }
  std::vector<String>* fLog;
  std::unique_ptr<TComponent> fOwner;
};

class FakeRoll : public TKRLInterfacedObject, public IKxRoll {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxRoll)
 public:
  String ClassName() const override { return u"FakeRoll"; }
  Ref<IKxSite> GetRollSite() override { return site; }
  void SetRollSite(const Ref<IKxSite>& ASite) override { site = ASite; }
  TGUID SiteClassID() override { return TGUID(); }
  std::int32_t GetMask() override { return 0; }
  bool HasSiteCaching() override { return false; }
  Ref<IKxSite> site;
};

// The "SiteOperation" log, recording while it is in place.
class RecordingLog : public TKxCustomLog {
 public:
  RecordingLog() : TKxCustomLog(u"SiteOperation", false) {}
  bool GetActive() const override { return true; }
  void WriteEvent(TKxLogLevel, StringView AText) override { lines.push_back(String(AText)); }
  void WriteEventFmt(TKxLogLevel, StringView AText, FormatArgs AParams) override {
    lines.push_back(Format(AText, AParams));
  }
  // Whether the texts were written in this order (the log's own decoration aside).
  bool Wrote(const std::vector<String>& ATexts) const {
    // One pass over the lines, in which a line can satisfy one text. The texts SetSite and
    // SetSite.Link need two lines in that order, and other lines may stand between them. The
    // search is for a part of the line, so a line with SetSite.Link also satisfies SetSite.
    std::size_t at = 0;
    for (const String& line : lines)
      if (at < ATexts.size() && line.find(ATexts[at]) != String::npos) ++at;
    return at == ATexts.size();
  }
  std::vector<String> lines;
};

class SiteContainerTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    fPreviousLog = SiteOperationLog;
    SiteOperationLog = &fLogLines;
    fForm = new TSiteContainerForm(nullptr);
    fSite = MakeRef<FakeSite>(&fCalls);
  }
  void TearDown() override {
    // Deleting the form may close a site that is still linked, which calls the site and writes to
    // the log. So the form goes first, then the site, and the log pointer is put back after both.
    // A test that has deleted the form itself leaves fForm null, and the delete does nothing.
    delete fForm;
    fSite = nullptr;
    SiteOperationLog = fPreviousLog;
    DialogsTest::TearDown();
  }
  TKxFormSiteContainer* Link() {
    // The plain pointer handed back does not keep the container alive; tests that look at it after
    // an unlink take a reference of their own.
    fForm->InitSite(Ref<IKxSite>(static_cast<IKxSite*>(fSite.get())), u"OPEN");
    return fForm->Container();
  }
  std::vector<String> Calls() {
    // Reading empties the log, so a test can call this once to drop the calls made while linking
    // and then compare what follows.
    std::vector<String> calls = fCalls;
    fCalls.clear();
    return calls;
  }

  TKxCustomLog* fPreviousLog = nullptr;
  RecordingLog fLogLines;
  TSiteContainerForm* fForm = nullptr;
  Ref<FakeSite> fSite;
  std::vector<String> fCalls;
};

// Linking

TEST_F(SiteContainerTest, LinkingPlacesTheKindsIntoThePinsAndLoadsTheFormsSettings) {
  TKxFormSiteContainer* container = Link();
  ASSERT_NE(container, nullptr);
  // The site links itself back from the first SetContainer; the container's own call comes back absorbed.
  EXPECT_EQ(Calls(), (std::vector<String>{u"SetContainer", u"SetContainer", u"EnumComponents -1", u"AfterContainerLink"}));
  EXPECT_EQ(container->GetSite().get(), static_cast<IKxSite*>(fSite.get()));
  EXPECT_EQ(container->Menu()->Menu(), fSite->menu);
  EXPECT_EQ(container->Panel()->Control(), fSite->panel);
  EXPECT_EQ(container->Statusbar()->Control(), fSite->status);
  EXPECT_EQ(fForm->SiteCommand(), u"OPEN");
  // The key is made from the site's class ID and not from the form, so settings are kept per class
  // of site. Linking loads them once.
  const String key = u"SiteContainers\\" + KRLGuid::Pack(cSiteClass);
  EXPECT_EQ(fForm->GetPropertiesKey(), key);
  EXPECT_EQ(fSite->business.calls.Calls(), (std::vector<String>{u"LoadProperties " + key}));
  EXPECT_TRUE(fLogLines.Wrote({u"TKxFormSiteContainer.SetSite", u"TKxFormSiteContainer.SetSite.Link",
                                u"FormClass: TfrmInvoices", u"TKxFormSiteContainer.SetSite.Link",
                                u"TKxFormSiteContainer.SetSite"}));
}

TEST_F(SiteContainerTest, SettingTheSameSiteAgainDoesNothing) {
  TKxFormSiteContainer* container = Link();
  Calls();
  fLogLines.lines.clear();
  container->SetSite(container->GetSite());
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(fLogLines.Wrote({u"TKxFormSiteContainer.SetSite", u"TKxFormSiteContainer.SetSite"}));
  EXPECT_FALSE(fLogLines.Wrote({u"SetSite.Link"}));
}

TEST_F(SiteContainerTest, FailedLinkUnlinksAndDestroysTheSitesForm) {
  fSite->FailLink = true;
  EXPECT_THROW(Link(), EConvertError);
  // The site has been told of the container twice when the enumeration fails. The container then
  // takes itself off the site, has it destroy its form and lets the error go on to the caller of
  // InitSite; the form is left without a container.
  EXPECT_EQ(Calls(), (std::vector<String>{u"SetContainer", u"SetContainer", u"EnumComponents -1", u"SetContainer nil",
                                          u"DestroyForm true"}));
  EXPECT_EQ(fForm->Container(), nullptr);
}

TEST_F(SiteContainerTest, UnlinkingHidesResetsThePinsSavesAndClosesTheForm) {
  TKxFormSiteContainer* container = Link();
  // Unlinking makes the form drop its container. This reference keeps the object alive for the
  // checks that follow.
  Ref<IKxSiteContainer> hold(static_cast<IKxSiteContainer*>(container));
  fForm->Show();
  Calls();
  fSite->business.calls.Clear();
  container->SetSite(nullptr);
  // Focus is taken away first, then visibility. The site hears of the coming unlink while it is
  // still linked, and SetContainer with null ends the sequence.
  EXPECT_EQ(Calls(), (std::vector<String>{u"Deactivate", u"Hide", u"BeforeContainerUnlink", u"SetContainer nil"}));
  EXPECT_EQ(fForm->Container(), nullptr);
  EXPECT_FALSE(fForm->Visible());
  EXPECT_EQ(container->Panel()->Control(), nullptr);
  EXPECT_EQ(fSite->business.calls.Calls(),
            (std::vector<String>{u"SaveProperties SiteContainers\\" + KRLGuid::Pack(cSiteClass)}));
  EXPECT_EQ(container->Caption(), SEmptySiteContainer);
  EXPECT_TRUE(container->GetStatus().Empty());
}

// Showing and focus

TEST_F(SiteContainerTest, ShowingTheFormShowsActivatesAndOpensTheSite) {
  TKxFormSiteContainer* container = Link();
  Calls();
  fForm->Show();
  // The command given to InitSite waits until the form is shown: the site is shown, gets OPEN, is
  // told that opening is done and is then activated.
  EXPECT_EQ(Calls(), (std::vector<String>{u"Show", u"ApplySiteCommand OPEN", u"OpenDone", u"Activate"}));
  EXPECT_EQ(fSite->panel->Parent(), fForm->pnPanel);
  EXPECT_EQ(fSite->status->Parent(), fForm->pnStatusbar);
  EXPECT_EQ(fForm->pnStatusbar->Height(), fSite->status->Height());
  TKxSiteContainerStatus expected;
  expected.Include(scActive);
  expected.Include(scVisible);
  expected.Include(scFocused);
  EXPECT_EQ(container->GetStatus(), expected);
  EXPECT_EQ(container->Caption(), u"Faktúry");
  std::int32_t width = 0, height = 0;
  container->GetDefaultSize(width, height);
  EXPECT_EQ(width, 640);

  // Hiding runs the other way round: deactivate, then hide. The site's panel leaves the form, and
  // the status strip shrinks from the 23 of the site's bar to 0.
  fForm->Hide();
  EXPECT_EQ(Calls(), (std::vector<String>{u"Deactivate", u"Hide"}));
  EXPECT_NE(fSite->panel->Parent(), fForm->pnPanel);
  EXPECT_EQ(fForm->pnStatusbar->Height(), 0);
}

TEST_F(SiteContainerTest, FocusComesBackToTheRememberedControl) {
  TKxFormSiteContainer* container = Link();
  fForm->Show();
  fSite->edit->SetFocus();
  ASSERT_EQ(fForm->ActiveControl(), fSite->edit);
  // Losing the focus is when the active control is remembered. pnPanel takes the focus next, so
  // that the edit has to get it back through the container.
  container->SetFocused(false);
  EXPECT_EQ(container->ActiveControlHolder()->GetComponent(), fSite->edit);
  EXPECT_EQ(container->GetActiveControl(), fSite->edit);
  fForm->pnPanel->SetFocus();
  Calls();
  container->SetFocused(true);
  EXPECT_EQ(Calls(), (std::vector<String>{u"Activate"}));
  EXPECT_EQ(fForm->ActiveControl(), fSite->edit);
}

TEST_F(SiteContainerTest, FocusFindsARecreatedControlByNameAndClass) {
  TKxFormSiteContainer* container = Link();
  fForm->Show();
  fSite->edit->SetFocus();
  container->SetFocused(false);
  // The site builds its edit anew; a control of another class with that name does not count.
  delete fSite->edit;
  TComponent elsewhere(nullptr);
  // The decoy has the right name and joins the panel before the new edit, so a search by name
  // alone could stop at it. It is owned by elsewhere, which frees it before TearDown runs.
  auto* sameName = new TPanel(&elsewhere);
  sameName->SetName(u"edSite");
  sameName->SetParent(fSite->panel);
  auto* again = new TEdit(fSite->panel);
  again->SetName(u"edSite");
  again->SetParent(fSite->panel);
  again->SetBounds(10, 40, 120, 21);
  fSite->edit = again;
  fForm->pnPanel->SetFocus();
  container->SetFocused(true);
  EXPECT_EQ(fForm->ActiveControl(), again);
}

TEST_F(SiteContainerTest, ActiveControlIsRememberedOnlyFromThePins) {
  TKxFormSiteContainer* container = Link();
  TEdit outside(nullptr);
  // A control outside the pins is not taken, and the null passed further down does not wipe the
  // remembered edit.
  container->SetActiveControl(&outside);
  EXPECT_EQ(container->GetActiveControl(), nullptr);
  container->SetActiveControl(fSite->edit);
  EXPECT_EQ(container->GetActiveControl(), fSite->edit);
  container->SetActiveControl(nullptr);
  EXPECT_EQ(container->GetActiveControl(), fSite->edit);
}

// Freezing

TEST_F(SiteContainerTest, FreezeTwiceRaisesAndUnFreezeRestoresEachEnablement) {
  TKxFormSiteContainer* container = Link();
  struct Case {
    bool PanelEnabled;
    bool StatusEnabled;
  };
  // The mixed cases matter: UnFreeze has to bring back the state from before Freeze and not just
  // enable both. In the second case the panel stays disabled afterwards while the status bar is
  // enabled again.
  for (const Case c : {Case{true, true}, Case{false, true}, Case{true, false}}) {
    fForm->pnPanel->SetEnabled(c.PanelEnabled);
    fForm->pnStatusbar->SetEnabled(c.StatusEnabled);
    container->Freeze(u"Working", nullptr);
    EXPECT_TRUE(container->GetFrozen());
    EXPECT_FALSE(fForm->pnPanel->Enabled());
    EXPECT_FALSE(fForm->pnStatusbar->Enabled());
    try {
      // The refused second call must not overwrite the states saved by the first. If it did, both
      // parts would be remembered as disabled, and the checks after UnFreeze would fail.
      container->Freeze(u"Again", nullptr);
      ADD_FAILURE() << "no error";
    } catch (const KxError& E) {
      EXPECT_EQ(E.ErrorCode(), 4700);
      EXPECT_EQ(E.Message(), u"SiteContainerAlreadyFrozen");
      EXPECT_EQ(E.Severity(), esSerious);
    }
    container->UnFreeze();
    EXPECT_FALSE(container->GetFrozen());
    EXPECT_EQ(fForm->pnPanel->Enabled(), c.PanelEnabled);
    EXPECT_EQ(fForm->pnStatusbar->Enabled(), c.StatusEnabled);
  }
}

TEST_F(SiteContainerTest, FrozenContainerRefusesToCloseAndIgnoresKeysAndHiding) {
  TKxFormSiteContainer* container = Link();
  fForm->Show();
  container->Freeze(u"", nullptr);
  Calls();
  std::uint16_t key = VK_RETURN;
  char16_t ch = u'a';
  fForm->FormKeyDown(fForm, key, {});
  fForm->FormKeyUp(fForm, key, {});
  fForm->FormKeyPress(fForm, ch);
  EXPECT_FALSE(fForm->IsShortCut(ShortCut(u'S', TShiftState{ssCtrl})));
  fForm->FormHide(fForm);
  EXPECT_TRUE(container->Visible());
  EXPECT_TRUE(container->Focused());
  // The site is asked and agrees, and the answer is still false because the container is frozen.
  // That one CloseQuery is the whole log: the keys, the shortcut and the hiding stopped before the
  // site.
  EXPECT_FALSE(container->CanCloseSiteNow());
  EXPECT_EQ(Calls(), (std::vector<String>{u"CloseQuery"}));

  container->UnFreeze();
  fForm->FormKeyDown(fForm, key, {});
  fForm->FormKeyUp(fForm, key, {});
  fForm->FormKeyPress(fForm, ch);
  EXPECT_TRUE(fForm->IsShortCut(ShortCut(u'S', TShiftState{ssCtrl})));
  EXPECT_EQ(Calls(), (std::vector<String>{u"KeyDown", u"KeyUp", u"KeyPress", u"IsShortCut"}));
}

TEST_F(SiteContainerTest, FormWithoutContainerForwardsNothing) {
  std::uint16_t key = VK_RETURN;
  fForm->FormKeyUp(fForm, key, {});
  TMessage help = MakeMessage(WM_HELP);
  fForm->Dispatch(help);
  EXPECT_TRUE(Calls().empty());
}

// Closing

TEST_F(SiteContainerTest, ClosingAsksTheSiteAndClosesItWhenItAgrees) {
  struct Case {
    bool Allow;
    std::vector<String> Calls;
  };
  // With a yes, the two calls in the loop ask the site once; with a no, CloseSite asks again.
  // After a yes the site gets SetContainer with null and answers with SetSite null, which runs
  // BeforeContainerUnlink and a second SetContainer; Close comes last.
  const std::vector<Case> cases = {
      // The site unlinks itself from inside SetContainer, which tells it again.
      {true, {u"CloseQuery", u"SetContainer nil", u"BeforeContainerUnlink", u"SetContainer nil", u"Close"}},
      {false, {u"CloseQuery", u"CloseQuery"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Allow);
    TKxFormSiteContainer* container = Link();
    Ref<IKxSiteContainer> hold(static_cast<IKxSiteContainer*>(container));
    fSite->AllowClose = c.Allow;
    Calls();
    EXPECT_EQ(container->CanCloseSiteNow(), c.Allow);
    container->CloseSite();
    EXPECT_EQ(Calls(), c.Calls);
    EXPECT_EQ(static_cast<bool>(container->GetSite()), !c.Allow);
    // A site that refused is still linked. It is taken off by hand, so that the form is left
    // without a site in either case.
    if (container->GetSite()) container->SetSite(nullptr);
  }
}

TEST_F(SiteContainerTest, ClosingParksTheSiteInItsRollWhenTheRollKeepsNone) {
  TKxFormSiteContainer* container = Link();
  Ref<IKxSiteContainer> hold(static_cast<IKxSiteContainer*>(container));
  auto roll = MakeRef<FakeRoll>();
  container->SetRoll(Ref<IKxRoll>(static_cast<IKxRoll*>(roll.get())));
  EXPECT_EQ(container->GetRoll().get(), static_cast<IKxRoll*>(roll.get()));
  Calls();
  container->CloseSite();
  // Parking takes the place of closing: the container unlinks the site, StopDetailed follows, and
  // the roll holds the site from then on. Close does not appear.
  EXPECT_EQ(Calls(), (std::vector<String>{u"CloseQuery", u"BeforeContainerUnlink", u"SetContainer nil", u"StopDetailed"}));
  EXPECT_EQ(roll->site.get(), static_cast<IKxSite*>(fSite.get()));
  EXPECT_FALSE(container->GetSite());
}

TEST_F(SiteContainerTest, RefusalWhileParkingEndsTheClose) {
  TKxFormSiteContainer* container = Link();
  Ref<IKxSiteContainer> hold(static_cast<IKxSiteContainer*>(container));
  auto roll = MakeRef<FakeRoll>();
  container->SetRoll(Ref<IKxRoll>(static_cast<IKxRoll*>(roll.get())));
  fSite->AllowClose = false;
  Calls();
  container->CloseSite();
  // Asked once only, nothing parked, nothing closed.
  EXPECT_EQ(Calls(), (std::vector<String>{u"CloseQuery"}));
  EXPECT_FALSE(roll->site);
  EXPECT_TRUE(container->GetSite());
  // The site is still linked here, so deleting the form in TearDown asks it again, and this time
  // it agrees.
  fSite->AllowClose = true;
}

TEST_F(SiteContainerTest, FormCloseQueryClosesTheSite) {
  Link();
  Calls();
  bool canClose = false;
  fForm->FormCloseQuery(fForm, canClose);
  EXPECT_TRUE(canClose);
  EXPECT_EQ(Calls(), (std::vector<String>{u"CloseQuery", u"SetContainer nil", u"BeforeContainerUnlink",
                                          u"SetContainer nil", u"Close"}));
  EXPECT_EQ(fForm->Container(), nullptr);
}

TEST_F(SiteContainerTest, FreeingTheFormClosesTheLinkedSite) {
  Link();
  Calls();
  delete fForm;
  fForm = nullptr;
  EXPECT_EQ(Calls(), (std::vector<String>{u"CloseQuery", u"SetContainer nil", u"BeforeContainerUnlink",
                                          u"SetContainer nil", u"Close"}));
}

// The container's messages and menu

TEST_F(SiteContainerTest, NotifyMessagesCloseAndRedrawTheForm) {
  TKxFormSiteContainer* container = Link();
  fForm->Show();
  // Showing the form may have asked for redraws of its own. The record is emptied so that the one
  // call counted below comes from the message.
  ResetWindowFunctions();
  TMessage redraw = MakeMessage(WM_KX_SITEREDRAW);
  fForm->Dispatch(redraw);
  ASSERT_EQ(RedrawWindowCalls().size(), 1u);
  EXPECT_EQ(RedrawWindowCalls()[0].Flags, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);

  TMessage other = MakeMessage(WM_KX_SITENOTIFY, 2);
  fForm->Dispatch(other);
  EXPECT_TRUE(fForm->Visible());
  container->UpdateContainer();
  EXPECT_EQ(fForm->HelpContext(), 4711);
  container->PostCloseSiteMessage();
  // The close message is posted, not sent, so the form stays open until the queue is run. After
  // that the form has dropped its container, and the pointer taken above must not be used.
  Application()->ProcessMessages();
  EXPECT_FALSE(fForm->Visible());
  EXPECT_EQ(fForm->Container(), nullptr);
}

TEST_F(SiteContainerTest, MenuItemsAreFoundInTheSitesMenuWhileHiddenThenInTheForms) {
  TKxFormSiteContainer* container = Link();
  // The form is not shown here, so the item is found in the site's own menu. The name is given in
  // capitals while the item is called miSiteItem: case does not count. An unknown name gives null.
  EXPECT_EQ(container->MenuItemByName(u"MISITEITEM"), fSite->menu->Items()->Items(0));
  EXPECT_EQ(container->MenuItemByName(u"miNone"), nullptr);
}

TEST_F(SiteContainerTest, ContainerFormRendersToPng) {
  // As a site's screen fills what it is given.
  fSite->panel->SetAlign(alClient);
  fSite->status->SetAlign(alClient);
  fSite->status->SetCaption(u"Záznamov: 12");
  Link();
  fForm->Show();
  const char* keep = std::getenv("KX_RENDER_KEEP");
  const std::string file = keep != nullptr ? (std::filesystem::path(keep) / "kx-sitecontainer.png").string()
                                           : (std::filesystem::path(::testing::TempDir()) / "kx-sitecontainer.png").string();
  // The picture is not compared with another; the test ends with the check that a file was
  // written.
  RenderFormToPng(*fForm, String(file.begin(), file.end()));
  EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace SiteContainer_test
}  // namespace kx::test
