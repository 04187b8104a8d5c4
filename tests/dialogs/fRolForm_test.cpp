/*
 * Drives ShowRoll and the windows TRollForm and TRollPopupForm against fakes, and checks what the
 * caller, the site and the parameters get to see. The fixture makes a RollContext and a FakeRoll;
 * the context creates FakeSite objects on demand, and the fakes append to one shared call list, so
 * a test can compare the order of calls across objects. A modal window is played by a step queued
 * before the show starts, which usually answers the site's request and closes the form. Windows
 * are freed late, when messages are processed, so several tests pump the queue before they look at
 * what is left or start the next case.
 */
#include "dialogs/fRolForm.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DialogsTestSupport.h"
#include "app/uLogs.h"
#include "app/uSimpleIOC.h"
#include "controls/iKCLFunc.h"
#include "core/uKRLScripting.h"
#include "controls/uHelperTControl.h"
#include "dialogs/fRolPop.h"
#include "dialogs/uSiteRequestMessanger.h"
#include "fakes/ExceptionText.h"
#include "fakes/FakeBusinessLayer.h"
#include "hbd/uMixFunc.h"
#include "persist/uKxParameters.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

namespace kx::test {
namespace RolForm_test {

// The ids differ from one another only in their last digits. Since the factory logs the roll class
// and the context logs the site class, distinct values show in the call list which id was passed
// where.
const TGUID cSiteClass = TGUID::FromLiteral("{6D2A0B4E-1F3C-4E55-9A11-0B7C3D9E2F11}");
const TGUID cRollClass = TGUID::FromLiteral("{6D2A0B4E-1F3C-4E55-9A11-0B7C3D9E2F12}");
const TGUID cSlot = TGUID::FromLiteral("{6D2A0B4E-1F3C-4E55-9A11-0B7C3D9E2F13}");

using TCalls = std::vector<String>;

// A roll site of the ERP: records every call, answers as the test sets it up.
class FakeSite : public TKRLInterfacedObject,
                 public IKxSite,
                 public IKxRollSite,
                 public IKxCOMObject,
                 public IKxContextualObject,
                 public IKxSiteUpdateBracket,
                 public IKxWindowEvents {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxSite, IKxRollSite, IKxCOMObject, IKxContextualObject, IKxSiteUpdateBracket,
                IKxWindowEvents)
 public:
  // The panels are created with fOwner as their owner, so they live as long as the site and must
  // not be deleted through the raw pointers. ALog may be null; Add then drops the call.
  FakeSite(TCalls* ALog, String AName) : fLog(ALog), fName(std::move(AName)), fOwner(std::make_unique<TComponent>(nullptr)) {
    panel = new TPanel(fOwner.get());
    panel->SetCaption(u"site panel");
    popupPanel = new TPanel(fOwner.get());
    popupPanel->SetCaption(u"Koruna česká  |  Euro  |  Dolár");
    // A site's panels fill what they are docked into.
    panel->SetAlign(alClient);
    popupPanel->SetAlign(alClient);
    status = new TPanel(fOwner.get());
  }
  String ClassName() const override { return u"FakeSite"; }

  String GetCaption() override { return u"Meny"; }
  std::int32_t GetHelpContext() override { return 0; }
  // Answers the request for all components and reports nothing for a narrower type. The tests
  // expect the popup window to dock popupPanel and the large window to dock panel.
  void EnumComponents(std::int32_t AType, const TKxEnumComponentsProc& AProc) override {
    if (AType != ckAll) return;
    AProc(ckPanel, panel);
    AProc(ckStatusBar, status);
    AProc(ckRollPopup, popupPanel);
  }
  // A non-null value links both sides: the site keeps the container and hands itself over. Null
  // unlinks, and does nothing when no container is set.
  void SetContainer(const Ref<IKxSiteContainer>& Value) override {
    if (Value) {
      container = Value;
      Value->SetSite(Ref<IKxSite>(static_cast<IKxSite*>(this)));
    } else if (container) {
      // The field is cleared before the container is told, so a nested SetContainer(nullptr) finds
      // nothing left to unlink. The local reference keeps the container alive until its SetSite
      // has returned.
      Ref<IKxSiteContainer> old = container;
      container = nullptr;
      old->SetSite(nullptr);
    }
  }
  void AfterContainerLink() override {}
  void BeforeContainerUnlink() override {}
  void Close() override { Add(u"Close"); }
  void GetDefaultSize(std::int32_t& AWidth, std::int32_t& AHeight) override {
    AWidth = 640;
    AHeight = 480;
  }
  void DestroyForm(bool) override {}
  void ApplySiteCommand(StringView ASiteCommand) override { Add(u"ApplySiteCommand " + String(ASiteCommand)); }
  void OpenDone() override {}
  // AMinWidth is read before the site would change it, so the log shows the minimum the window
  // passed in, such as 400 for the popup. The call is logged before the throw, and the values are
  // left as they came.
  void GetConstraints(std::int32_t& AMinWidth, std::int32_t&, std::int32_t&, std::int32_t&) override {
    Add(u"GetConstraints " + IntToStr(AMinWidth));
    if (failConstraints) throw EConvertError(u"site failed");
  }
  // Keeps the request so that a step can answer it later, and copies _ID into _SiteSaw. That copy
  // proves the caller's parameters were already in the request when the site was initialised:
  // \"0000000042\" must come back under the second name.
  void InitRequest(const Ref<IKxSiteRequest>& ARequest) override {
    Add(u"InitRequest");
    request = As<IKxValidateRequest>(ARequest);
    request->GetParams()->GetOrCreateParam(dtString, u"_SiteSaw")->SetAsString(
        request->GetParams()->ParamAsString(u"_ID", u""));
  }
  void VerifyFormExists() override { Add(u"VerifyFormExists"); }
  Ref<IKxSiteContainer> GetContainer() override { return container; }

  void StopDetailed() override {}
  bool GetDetailed() override { return detailed; }
  void SetDetailed(bool AValue) override {
    Add(AValue ? u"SetDetailed True" : u"SetDetailed False");
    detailed = AValue;
  }
  // Logged but not stored, unlike SetDetailed, whose value GetDetailed gives back.
  void SetRolled(bool AValue) override { Add(AValue ? u"SetRolled True" : u"SetRolled False"); }
  void StartAsyncMode() override { Add(u"StartAsyncMode"); }
  void DisableCommand() override { Add(u"DisableCommand"); }
  // StartAsyncMode does not change this answer; a test sets asyncMode itself to pretend the site
  // is already busy with an asynchronous request.
  bool GetAsyncMode() override { return asyncMode; }
  void GetDefaultSmallSize(std::int32_t& AWidth, std::int32_t& AHeight) override {
    AWidth = 420;
    AHeight = 310;
  }
  void DetailedChanged() override { Add(u"DetailedChanged"); }
  TGUID GetCOMCLSID() override { return cSiteClass; }
  // This is the context of the site's own business layer, not the RollContext that created the
  // site.
  Ref<IKxContext> GetContext() override { return business.context; }
  void BeginUpdate() override { Add(u"BeginUpdate"); }
  void EndUpdate() override { Add(u"EndUpdate"); }
  // Consents at once, so closing a window in a step is not held up by the site.
  void CloseQuery(bool& CanClose) override { CanClose = true; }
  void Show() override {}
  void Hide() override {}
  void Activate() override {}
  void Deactivate() override {}
  void KeyPress(char16_t&) override {}
  void KeyDown(std::uint16_t&, TShiftState) override {}
  void KeyUp(std::uint16_t&, TShiftState) override {}
  bool IsShortCut(TWMKey&) override { return false; }

  // The site answers the request (or cancels it) and closes its window.
  void Answer(bool AResult) {
    // Written for a cancelled request too, so that a test can check that parameters travel back to
    // the caller whatever the result.
    request->GetParams()->GetOrCreateParam(dtString, u"_Chosen")->SetAsString(u"EUR");
    // The result is set before the request is finished, so it is already in place when Answer or
    // Cancel runs.
    request->SetResult(AResult);
    if (AResult) {
      request->Answer();
    } else {
      request->Cancel();
    }
  }

  TPanel* panel;
  TPanel* popupPanel;
  TPanel* status;
  // Filled by SetContainer, or directly by RollContext when it creates the site, which is how the
  // docking test gives the site a container without a window.
  Ref<IKxSiteContainer> container;
  // Null until InitRequest has run. Answer uses it unchecked, so a step may call Answer only on a
  // site that was initialised by the show.
  Ref<IKxValidateRequest> request;
  // Set by SetDetailed, or by a step that plays the user switching from the popup to the large
  // view.
  bool detailed = false;
  bool asyncMode = false;
  bool failConstraints = false;
  fakes::TFakeBusinessLayer business;

 private:
  // The name in front tells sites apart in the shared list: a created site writes \"Site1.Close\",
  // a cached one \"Cached.Close\".
  void Add(const String& ACall) {
    if (fLog != nullptr) fLog->push_back(fName + u"." + ACall);
  }
  // Not owned; the list must outlive the site.
  TCalls* fLog;
  String fName;
  std::unique_ptr<TComponent> fOwner;
};

// Holds at most one site as its cache. Storing and clearing get different log lines, so a test can
// see the site being taken out of the roll. The log pointer is used unchecked and must not be
// null.
class FakeRoll : public TKRLInterfacedObject, public IKxRoll {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxRoll)
 public:
  explicit FakeRoll(TCalls* ALog) : fLog(ALog) {}
  String ClassName() const override { return u"FakeRoll"; }
  Ref<IKxSite> GetRollSite() override { return site; }
  void SetRollSite(const Ref<IKxSite>& ASite) override {
    fLog->push_back(ASite ? u"Roll.SetRollSite" : u"Roll.SetRollSite nil");
    site = ASite;
  }
  TGUID SiteClassID() override { return cSiteClass; }
  // A fixed value that the tests look for again, as _RollMask in the parameters and in the
  // recorded Execute call.
  std::int32_t GetMask() override { return 7; }
  bool HasSiteCaching() override { return caching; }
  // Public so that a test can plant a cached site without leaving a SetRollSite line in the log.
  Ref<IKxSite> site;
  bool caching = false;

 private:
  TCalls* fLog;
};

class FakeProvider : public TKRLInterfacedObject, public IKxSiteContainerProvider {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxSiteContainerProvider)
 public:
  explicit FakeProvider(TCalls* ALog) : fLog(ALog) {}
  // The call is logged before the failure, so a refused push still shows in the list. PinSite has
  // no such switch.
  void PushSite(const Ref<IKxSite>&) override {
    fLog->push_back(u"Provider.PushSite");
    if (fail) throw EConvertError(u"no slot");
  }
  void PinSite(const Ref<IKxSite>&) override { fLog->push_back(u"Provider.PinSite"); }
  bool fail = false;

 private:
  TCalls* fLog;
};

class FakeSlot : public TKRLInterfacedObject, public IKxCurrentSlot {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxCurrentSlot)
 public:
  TGUID GetSlotID() override { return slot; }
  // The same id is used to look up the messenger's items after docking. A test sets it to an empty
  // TGUID to stand for having no slot while the service itself is still there.
  TGUID slot = cSlot;
};

// A container that takes the roll the docking injects.
class FakeDockContainer : public TKRLInterfacedObject, public IKxSiteContainer, public IKxRollInjection {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxSiteContainer, IKxRollInjection)
 public:
  TMenuItem* MenuItemByName(StringView) override { return nullptr; }
  TWinControl* GetActiveControl() override { return nullptr; }
  void SetActiveControl(TWinControl*) override {}
  TKxSiteContainerStatus GetStatus() override { return {}; }
  Ref<IKxSiteContainerProvider> CreateProvider() override { return nullptr; }
  Ref<IKxSite> GetSite() override { return nullptr; }
  void PostCloseSiteMessage() override {}
  void PostNotify(std::int32_t) override {}
  void MakeVisible() override {}
  void SetSite(const Ref<IKxSite>&) override {}
  void UpdateContainer() override {}
  bool GetFrozen() override { return false; }
  void Freeze(StringView, TNotifyEvent) override {}
  void UnFreeze() override {}
  void SetRoll(const Ref<IKxRoll>& ARoll) override { roll = ARoll; }
  // Stays null unless the docking injects a roll, which the docking test expects just for a roll
  // with site caching.
  Ref<IKxRoll> roll;
};

// The working context: the roll factory, the services and the sites it makes.
class RollContext : public fakes::TFakeBusinessContext, public IKxRollFactory, public IKxContextItems {
  KX_IMPLEMENTS(fakes::TFakeBusinessContext, IKxRollFactory, IKxContextItems)
 public:
  RollContext(TCalls* ALog, Ref<FakeRoll> ARoll)
      : TFakeBusinessContext(nullptr, nullptr, u"roll"), roll(std::move(ARoll)), fLog(ALog) {}
  // Gives back the same roll for whatever class is asked; the class id and mask go to the log,
  // where the test checks them.
  Ref<IKxRoll> GetRoll(const TGUID& AClassID, std::int32_t AMask) override {
    fLog->push_back(u"Factory.GetRoll " + AClassID.ToString() + u" " + IntToStr(AMask));
    return roll;
  }
  // A service exists just while its field is set, so a test removes one by leaving the field null.
  // Other service ids get null as well.
  Ref<IInterface> GetService(const TGUID& AServiceID) override {
    if (AServiceID == SID_KxCurrentSlot && slot) return Ref<IInterface>(static_cast<IKxCurrentSlot*>(slot.get()));
    if (AServiceID == SID_KxSiteContainerProvider && provider)
      return Ref<IInterface>(static_cast<IKxSiteContainerProvider*>(provider.get()));
    return nullptr;
  }
  // Makes a FakeSite whatever the class id, which is merely logged. The counter is raised before
  // it is used, so the first site is \"Site1\" while made becomes 1. The container is taken from
  // dockContainer and may be null.
  Ref<IInterface> CreateContextualObject(const TGUID& AClassID) override {
    fLog->push_back(u"Context.CreateContextualObject " + AClassID.ToString());
    lastSite = MakeRef<FakeSite>(fLog, u"Site" + IntToStr(++made));
    lastSite->container = dockContainer;
    return Ref<IInterface>(static_cast<IKxSite*>(lastSite.get()));
  }
  Ref<FakeRoll> roll;
  Ref<FakeSlot> slot;
  Ref<FakeProvider> provider;
  // The site that Step hands to its action. A test that plants a cached site must set this too,
  // since no creation does it then.
  Ref<FakeSite> lastSite;
  Ref<IKxSiteContainer> dockContainer;
  int made = 0;

 private:
  TCalls* fLog;
};

// The answer receiver of an asynchronous show.
class Receiver : public TObject {
 public:
  String ClassName() const override { return u"Receiver"; }
};

// The activity is fixed at construction, and the write methods do not look at it. Lines sent to an
// inactive log would therefore be recorded, so an empty list proves that none were sent.
class RecordingRollLog : public TKxBusinessRollLog {
 public:
  explicit RecordingRollLog(bool AActive) : TKxBusinessRollLog(u"RollOperation", false), fActive(AActive) {}
  bool GetActive() const override { return fActive; }
  void WriteEvent(TKxLogLevel, StringView AText) override { lines.push_back(String(AText)); }
  void EnterSection(StringView AText, TKxLogLevel) override { lines.push_back(u"Enter " + String(AText)); }
  void LeaveSection(StringView AText, TKxLogLevel) override { lines.push_back(u"Leave " + String(AText)); }
  std::vector<String> lines;

 private:
  bool fActive;
};

// Saves the form's picture in the folder named by KX_RENDER_KEEP, or in the test's temporary
// folder when that is not set. The check is that the file exists; the picture is not compared with
// anything.
void Render(TCustomForm& AForm, const char* AName) {
  const char* keep = std::getenv("KX_RENDER_KEEP");
  const std::string file =
      (keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir())) / AName;
  RenderFormToPng(AForm, String(file.begin(), file.end()));
  EXPECT_TRUE(std::filesystem::exists(file));
}

class RollWindowsTest : public DialogsTest {
 protected:
  // The base fixture goes first. The roll log and the scripting switch are global, so their old
  // values are kept here and put back in TearDown.
  void SetUp() override {
    DialogsTest::SetUp();
    fInteractive = MakeRef<FakeInteractive>();
    SetApplicationContext(MakeRef<FakeContext>(fInteractive));
    fRoll = MakeRef<FakeRoll>(&fCalls);
    fContext = MakeRef<RollContext>(&fCalls, fRoll);
    fSavedLog = RollOperationLog;
    fLog = std::make_unique<RecordingRollLog>(false);
    RollOperationLog = fLog.get();
    // The leading zeros survive only if the value is carried as text all the way to the site and
    // back.
    fParams.GetOrCreateParam(dtString, u"_ID")->SetAsString(u"0000000042");
    // Objects travel in the parameters as plain references here.
    fSavedARC = ARCScriptingSwitch();
    SetARCScriptingSwitch(false);
  }
  // The global log pointer is put back while fLog still exists, so it does not point to a
  // destroyed object afterwards. The context and roll are dropped before the queue is pumped, and
  // the pumping frees windows that were released but still waiting, before the base fixture shuts
  // down.
  void TearDown() override {
    SetARCScriptingSwitch(fSavedARC);
    RollOperationLog = fSavedLog;
    fContext = nullptr;
    fRoll = nullptr;
    Application()->ProcessMessages();
    DialogsTest::TearDown();
  }
  // Passes fParams itself, so a test reads the outcome of the show from the same object it filled.
  bool Execute(StringView ACommand = u"CMD") {
    return ShowRoll(Ref<IKxContext>(static_cast<IKxContext*>(fContext.get())), nullptr,
                    Ref<IKxRoll>(static_cast<IKxRoll*>(fRoll.get())), &fParams, ACommand);
  }
  // A modal step that checks the form's class and lets the site act.
  void Step(std::function<void(TRollForm&, FakeSite&)> AAct) {
    // The step runs later, inside the modal loop, so the action is captured by value. Steps have
    // to be queued before the show, one for each window it is expected to open.
    fBackend.AddModalStep([this, AAct](TCustomForm& AForm) {
      auto* form = dynamic_cast<TRollForm*>(&AForm);
      // A failed assertion leaves just this lambda. The action is then skipped instead of being
      // run on a null form, and the test goes on.
      ASSERT_NE(form, nullptr);
      fForms.push_back(AForm.ClassName());
      AAct(*form, *fContext->lastSite);
    });
  }
  // Declared ahead of the fakes that hold a pointer to it: members are destroyed in reverse order,
  // so the list outlives them. Keep it first.
  TCalls fCalls;
  Ref<FakeInteractive> fInteractive;
  Ref<FakeRoll> fRoll;
  Ref<RollContext> fContext;
  std::unique_ptr<RecordingRollLog> fLog;
  TKxBusinessRollLog* fSavedLog = nullptr;
  TKxParameters fParams;
  // Class names of the windows in the order they were shown, which tells a popup from a large
  // window and one window from two.
  std::vector<String> fForms;
  bool fSavedARC = false;
};

// Compares whole entries, not parts of them. Used where a call must have happened but its place in
// the order does not matter.
bool Contains(const TCalls& ACalls, const String& ACall) {
  return std::find(ACalls.begin(), ACalls.end(), ACall) != ACalls.end();
}

// The default path: without _Detailed the popup opens. The exact call list also fixes the order,
// with the request initialised before the form is verified and the command applied after the
// constraints were asked. The 400 is the popup's own minimum width, and the mask 7 comes from the
// roll.
TEST_F(RollWindowsTest, APopupAnsweredByItsSiteGivesTheAnswerBack) {
  Step([](TRollForm& AForm, FakeSite& ASite) {
    EXPECT_EQ(AForm.Caption(), u"Meny");
    EXPECT_NE(dynamic_cast<TRollPopupForm*>(&AForm), nullptr);
    Ref<IKCLRollPopupForm> marker;
    EXPECT_TRUE(Supports<IKCLRollPopupForm>(&AForm, marker));
    ASite.Answer(true);
    AForm.Close();
  });
  EXPECT_TRUE(Execute());
  EXPECT_EQ(fForms, (std::vector<String>{u"TRollPopupForm"}));
  // The parameters are the request's, with what the site added.
  EXPECT_EQ(fParams.ParamAsString(u"_Chosen", u""), u"EUR");
  EXPECT_EQ(fParams.ParamAsString(u"_SiteSaw", u""), u"0000000042");
  EXPECT_EQ(fParams.ParamAsInteger(u"_RollMask", 0), 7);
  // A modal show must not leave the asynchronous mark behind, not even as a false value, hence the
  // test for a missing parameter.
  EXPECT_EQ(fParams.ParamByName(u"_AsyncRequest"), nullptr);
  // The site's window closes the site when it goes.
  EXPECT_EQ(fCalls, (TCalls{u"Context.CreateContextualObject " + cSiteClass.ToString(), u"Site1.InitRequest",
                            u"Site1.VerifyFormExists", u"Site1.GetConstraints 400", u"Site1.ApplySiteCommand CMD",
                            u"Site1.Close"}));
}

TEST_F(RollWindowsTest, TheServiceIsTakenFromTheNamedFactoryAndTheRollFromTheContext) {
  struct Recorder : TKxInterfacedObject, IKxShowRoll {
    KX_IMPLEMENTS(TKxInterfacedObject, IKxShowRoll)
   public:
    bool Execute(const Ref<IKxContext>&, TCustomForm*, const Ref<IKxRoll>& ARoll, TKxParameters* AParams,
                 StringView ASiteCommand) override {
      seen->push_back(u"Execute " + String(ASiteCommand) + u" " + IntToStr(ARoll->GetMask()) + u" " +
                      AParams->ParamAsString(u"_ID", u""));
      return true;
    }
    TCalls* seen = nullptr;
  };
  TCalls* calls = &fCalls;
  // The exchanged factory sets the recorder's list before handing it out, since Execute writes
  // through that pointer unchecked.
  ShowRollContainer()->Exchange(u"ShowRoll", [calls] {
    Ref<Recorder> recorder = MakeRef<Recorder>();
    recorder->seen = calls;
    return Ref<IInterface>(static_cast<IKxShowRoll*>(recorder.get()));
  });
  EXPECT_TRUE(ShowRollByCLSID(Ref<IKxContext>(static_cast<IKxContext*>(fContext.get())), nullptr, cRollClass, &fParams,
                              7, u"DoShow;X"));
  // The exchange changes a registration shared by the tests. Finalizing and initialising the unit
  // again replaces the recorder, which would otherwise hold on to this test's call list.
  FinalizeRolForm();
  InitializeRolForm();
  // The command arrives unsplit, semicolon included, and the roll is fetched before the service is
  // executed.
  EXPECT_EQ(fCalls, (TCalls{u"Factory.GetRoll " + cRollClass.ToString() + u" 7", u"Execute DoShow;X 7 0000000042"}));
}

// The first step leaves the request unanswered but sets the detailed flag, which the show must
// take as a switch and not as a cancel. The same site moves to the large window, so made stays 1,
// and _ExtendSiteCommand supplies the command for the second window: CMD first, then Next.
TEST_F(RollWindowsTest, ASiteSwitchingToTheDetailedViewOpensTheLargeWindowInTheSameCall) {
  Step([](TRollForm& AForm, FakeSite& ASite) {
    ASite.detailed = true;
    ASite.request->GetParams()->GetOrCreateParam(dtString, u"_ExtendSiteCommand")->SetAsString(u"Next");
    AForm.Close();
  });
  Step([](TRollForm& AForm, FakeSite& ASite) {
    EXPECT_EQ(dynamic_cast<TRollPopupForm*>(&AForm), nullptr);
    ASite.Answer(true);
    AForm.Close();
  });
  EXPECT_TRUE(Execute());
  EXPECT_EQ(fForms, (std::vector<String>{u"TRollPopupForm", u"TRollForm"}));
  EXPECT_EQ(fContext->made, 1);
  EXPECT_TRUE(Contains(fCalls, u"Site1.ApplySiteCommand CMD"));
  EXPECT_TRUE(Contains(fCalls, u"Site1.ApplySiteCommand Next"));
  EXPECT_TRUE(Contains(fCalls, u"Site1.DetailedChanged"));
}

// In the second pass the show is detailed from the start, so a detailed site alone must not count
// as a switch: one window opens in both passes.
TEST_F(RollWindowsTest, AWindowClosedWithoutAnAnswerOrASwitchCancelsTheRequest) {
  for (bool detailed : {false, true}) {
    SCOPED_TRACE(detailed);
    fForms.clear();
    fParams.GetOrCreateParam(dtBoolean, u"_Detailed")->SetAsBoolean(detailed);
    Step([](TRollForm& AForm, FakeSite&) { AForm.Close(); });
    EXPECT_FALSE(Execute());
    EXPECT_EQ(fForms.size(), 1u);
    EXPECT_EQ(fContext->lastSite->request->GetStatus(), srsCanceled);
    EXPECT_EQ(fBackend.PendingModalSteps(), 0u);
    // Frees the released window of this pass before the next one starts.
    Application()->ProcessMessages();
  }
}

// The site raises while it is asked for its constraints, before a modal loop runs, so no step is
// queued. The exception must reach the caller, and the window must still go: it counts as a
// component right after the throw and is gone once messages are processed.
TEST_F(RollWindowsTest, TheWindowIsReleasedAlsoWhenTheShowRaises) {
  const int before = Application()->ComponentCount();
  auto site = MakeRef<FakeSite>(&fCalls, u"Cached");
  site->failConstraints = true;
  fRoll->site = Ref<IKxSite>(static_cast<IKxSite*>(site.get()));
  EXPECT_THROW(Execute(), EConvertError);
  EXPECT_EQ(Application()->ComponentCount(), before + 1);  // released, not yet freed
  Application()->ProcessMessages();
  EXPECT_EQ(Application()->ComponentCount(), before);
}

// The board is read inside the modal loop and again after the show, when the earlier one must be
// back. The separate null check is needed because a null would also differ from an existing board.
TEST_F(RollWindowsTest, TheWindowTakesTheWaitBoardWhileItIsShown) {
  const Ref<IKxWaitWinBoard> before = WaitWinManager()->Board();
  Ref<IKxWaitWinBoard> during;
  Step([&during](TRollForm& AForm, FakeSite& ASite) {
    Application()->ProcessMessages();
    during = WaitWinManager()->Board();
    ASite.Answer(true);
    AForm.Close();
  });
  EXPECT_TRUE(Execute());
  EXPECT_NE(during, before);
  EXPECT_NE(during, nullptr);
  EXPECT_EQ(WaitWinManager()->Board(), before);
}

// A false result does not discard the parameters: what the site wrote before cancelling still
// reaches the caller.
TEST_F(RollWindowsTest, ACancelledChoiceIsFalse) {
  Step([](TRollForm& AForm, FakeSite& ASite) {
    ASite.Answer(false);
    AForm.Close();
  });
  EXPECT_FALSE(Execute());
  EXPECT_EQ(fParams.ParamAsString(u"_Chosen", u""), u"EUR");
}

// Docking takes place when the provider, the answer object and a non-empty slot id are all there.
// Each failing row removes one of them and must fall back to a modal large window.
TEST_F(RollWindowsTest, DockingNeedsTheProviderTheAnswerObjectAndASlot) {
  struct Case {
    const char* Name;
    bool Provider;
    bool Object;
    bool Slot;
    bool WithoutDecision;
    bool InOtherSlot;
    bool Caching;
    // The expected outcome: true for docking, false for the modal window.
    bool Docks;
  };
  const Case cases[] = {
      {"all present", true, true, true, false, false, false, true},
      {"without decision, in another slot", true, true, true, true, true, true, true},
      {"no answer object", true, false, true, false, false, false, false},
      {"no slot", true, true, false, false, false, false, false},
      {"no provider", false, true, true, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Receiver receiver;
    fCalls.clear();
    fForms.clear();
    TKxParameters params;
    params.GetOrCreateParam(dtBoolean, u"_Detailed")->SetAsBoolean(true);
    params.GetOrCreateParam(dtBoolean, u"_WithoutDecision")->SetAsBoolean(c.WithoutDecision);
    params.GetOrCreateParam(dtBoolean, u"_InOtherSlot")->SetAsBoolean(c.InOtherSlot);
    if (c.Object) params.GetOrCreateParam(dtObject, u"_AsyncRequestObject")->SetAsObject(&receiver);
    fContext->provider = c.Provider ? MakeRef<FakeProvider>(&fCalls) : nullptr;
    fContext->slot = MakeRef<FakeSlot>();
    // The slot service stays available here and answers with an empty id, so this row tests the id
    // and not a missing service.
    if (!c.Slot) fContext->slot->slot = TGUID();
    fRoll->caching = c.Caching;
    auto dock = MakeRef<FakeDockContainer>();
    fContext->dockContainer = Ref<IKxSiteContainer>(static_cast<IKxSiteContainer*>(dock.get()));
    // A step is queued just for the rows that open a window; in a docked row nothing would use it
    // up, and it would be left for the next modal window.
    if (!c.Docks) {
      Step([](TRollForm& AForm, FakeSite& ASite) {
        ASite.Answer(true);
        AForm.Close();
      });
    }
    // Taken before the show, because earlier rows may have run modal loops. An unchanged count
    // afterwards proves that docking opened none.
    const std::size_t loops = fBackend.ModalLoops().size();
    const bool result = ShowRoll(Ref<IKxContext>(static_cast<IKxContext*>(fContext.get())), nullptr,
                                 Ref<IKxRoll>(static_cast<IKxRoll*>(fRoll.get())), &params, u"CMD");
    if (!c.Docks) {
      EXPECT_TRUE(result);
      EXPECT_EQ(fForms, (std::vector<String>{u"TRollForm"}));
      fContext->dockContainer = nullptr;
      Application()->ProcessMessages();
      continue;
    }
    // False does not mean failure here. The answer is still to come, and _AsyncRequest tells the
    // caller so.
    EXPECT_FALSE(result);
    EXPECT_EQ(fBackend.ModalLoops().size(), loops);
    EXPECT_TRUE(params.ParamAsBoolean(u"_AsyncRequest", false));
    const auto* items = SiteRequestMessenger()->Items(cSlot);
    ASSERT_NE(items, nullptr);
    ASSERT_FALSE(items->empty());
    // The newest item is checked, as an earlier docked row used the same slot. Both sides are
    // compared as IKxSiteRequest pointers, so the item must hold the very request the site was
    // given.
    EXPECT_EQ(items->back()->Request().get(), static_cast<IKxSiteRequest*>(fContext->lastSite->request.get()));
    EXPECT_EQ(items->back()->Msg(), 1690u);
    EXPECT_EQ(items->back()->Object(), &receiver);
    // The update bracket encloses both the placing of the site and its command. For the second
    // row, where made is 2, the list has \"Site2.SetRolled False\" in place of StartAsyncMode and
    // PinSite in place of PushSite.
    const TCalls expected{u"Context.CreateContextualObject " + cSiteClass.ToString(),
                          u"Site" + IntToStr(fContext->made) + u".InitRequest",
                          u"Site" + IntToStr(fContext->made) + u".VerifyFormExists",
                          u"Site" + IntToStr(fContext->made) + u".SetDetailed True",
                          c.WithoutDecision ? u"Site" + IntToStr(fContext->made) + u".SetRolled False"
                                            : u"Site" + IntToStr(fContext->made) + u".StartAsyncMode",
                          u"Site" + IntToStr(fContext->made) + u".BeginUpdate",
                          c.InOtherSlot ? u"Provider.PinSite" : u"Provider.PushSite",
                          u"Site" + IntToStr(fContext->made) + u".ApplySiteCommand CMD",
                          u"Site" + IntToStr(fContext->made) + u".EndUpdate",
                          u"Site" + IntToStr(fContext->made) + u".DetailedChanged"};
    EXPECT_EQ(fCalls, expected);
    EXPECT_EQ(dock->roll.get(), c.Caching ? static_cast<IKxRoll*>(fRoll.get()) : nullptr);
    fContext->dockContainer = nullptr;
  }
}

// The push throws after the request was already marked asynchronous. The mark must be taken back,
// the site closed and the exception passed on, with no modal window as a fallback.
TEST_F(RollWindowsTest, AFailedDockingClosesTheSiteAndTakesTheAsyncMarkBack) {
  Receiver receiver;
  fParams.GetOrCreateParam(dtBoolean, u"_Detailed")->SetAsBoolean(true);
  fParams.GetOrCreateParam(dtObject, u"_AsyncRequestObject")->SetAsObject(&receiver);
  fContext->provider = MakeRef<FakeProvider>(&fCalls);
  fContext->provider->fail = true;
  fContext->slot = MakeRef<FakeSlot>();
  EXPECT_THROW(Execute(), EConvertError);
  // The default is true on purpose: a missing parameter would fail the check, so the mark has to
  // be present and false.
  EXPECT_FALSE(fParams.ParamAsBoolean(u"_AsyncRequest", true));
  EXPECT_EQ(fCalls.back(), u"Site1.Close");
  EXPECT_EQ(fBackend.ModalLoops().size(), 0u);
}

// Of the four combinations just the detailed show of an asynchronous site makes a new one; the
// popup reuses the cached site even when it is asynchronous.
TEST_F(RollWindowsTest, ACachedSiteIsReusedUnlessADetailedShowFindsItAsynchronous) {
  struct Case {
    const char* Name;
    bool Detailed;
    bool Async;
    int Made;
  };
  const Case cases[] = {{"popup", false, false, 0}, {"popup of an asynchronous site", false, true, 0},
                        {"detailed", true, false, 0}, {"detailed of an asynchronous site", true, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The counter would otherwise add up over the cases and spoil the comparison with Made.
    fContext->made = 0;
    auto cached = MakeRef<FakeSite>(&fCalls, u"Cached");
    cached->asyncMode = c.Async;
    fRoll->site = Ref<IKxSite>(static_cast<IKxSite*>(cached.get()));
    // Lets the step reach the cached site. In the last case the context replaces it with the site
    // it creates, so the step answers the right one there too.
    fContext->lastSite = cached;
    fParams.GetOrCreateParam(dtBoolean, u"_Detailed")->SetAsBoolean(c.Detailed);
    Step([](TRollForm& AForm, FakeSite& ASite) {
      ASite.Answer(true);
      AForm.Close();
    });
    fCalls.clear();
    // The step acts on the site the context made last, or on the cached one.
    EXPECT_TRUE(Execute());
    Application()->ProcessMessages();
    EXPECT_EQ(fContext->made, c.Made);
    // The cached site is taken out of the roll before anything else is logged, also when it is
    // then not used. Caching is off here, so the roll is still empty after the show.
    EXPECT_EQ(fCalls.front(), u"Roll.SetRollSite nil");
    EXPECT_EQ(fRoll->site, nullptr);
  }
}

TEST_F(RollWindowsTest, TheRequestIsLoggedOnlyWhileTheLogIsActive) {
  for (bool active : {false, true}) {
    SCOPED_TRACE(active);
    RecordingRollLog log(active);
    // The log is local to the loop, so the global pointer must go back to fLog before the pass
    // ends. That is done after the messages are processed, so that late lines still land in this
    // log.
    RollOperationLog = &log;
    Step([](TRollForm& AForm, FakeSite& ASite) {
      ASite.Answer(true);
      AForm.Close();
    });
    Execute();
    Application()->ProcessMessages();
    RollOperationLog = fLog.get();
    int before = 0;
    int after = 0;
    for (const String& line : log.lines) {
      // A search from the end limited to position 0 succeeds only at the start of the line, so
      // this is a prefix test.
      if (line.rfind(u"Before: \r\n\r\n", 0) == 0) ++before;
      if (line.rfind(u"After: \r\n\r\n", 0) == 0) {
        ++after;
        // _SiteSaw is added by the site, so finding it shows that this dump was taken after the
        // site had worked on the parameters.
        EXPECT_NE(line.find(u"_SiteSaw"), String::npos);
      }
    }
    EXPECT_EQ(before, active ? 1 : 0);
    EXPECT_EQ(after, active ? 1 : 0);
    if (active) {
      EXPECT_EQ(log.lines.front(), u"Enter KxShowRoll");
      EXPECT_EQ(log.lines.back(), u"Leave KxShowRoll");
      EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), u"Request.Status: srsAnswered"), log.lines.end());
    } else {
      EXPECT_TRUE(log.lines.empty());
    }
  }
}

TEST_F(RollWindowsTest, GeometryDefaultsStoredValuesAndMinimums) {
  TRollForm large(nullptr);
  TKxParameters none;
  // An empty set gives the defaults, centred on the screen: at a width of 1920 the left edge is
  // (1920 - 600) / 2 = 660. The placement keeps 600 by 400 although the minimum is 900 by 550, so
  // reading does not raise the stored size.
  large.ReadProperties(&none);
  EXPECT_EQ(large.PlacementWidth(), 600);
  EXPECT_EQ(large.PlacementHeight(), 400);
  EXPECT_EQ(large.PlacementLeft(), (Screen()->Width() - 600) / 2);
  EXPECT_EQ(large.PlacementTop(), (Screen()->Height() - 400) / 2);
  EXPECT_EQ(large.PlacementState(), 1);
  EXPECT_EQ(large.Constraints().MinWidth, 900);
  EXPECT_EQ(large.Constraints().MinHeight, 550);
  EXPECT_EQ(large.GetPropertiesFolder(), u"RollFormContainers");

  TKxParameters stored;
  // The five values are all different, so two that were swapped on reading or writing would show.
  for (auto [name, value] : {std::pair{u"LargeWidth", 700}, {u"LargeHeight", 500}, {u"LargeLeft", 10},
                             {u"LargeTop", 20}, {u"LargeState", 3}})
    stored.GetOrCreateParam(dtInteger, name)->SetAsInteger(value);
  large.ReadProperties(&stored);
  TKxParameters written;
  large.WriteProperties(&written);
  // The -1 marks a value that was not written. The message shows the first nine characters of the
  // name; \"LargeTop\" has eight, so its terminator is the ninth and the read stays inside the
  // literal.
  for (auto [name, value] : {std::pair{u"LargeWidth", 700}, {u"LargeHeight", 500}, {u"LargeLeft", 10},
                             {u"LargeTop", 20}, {u"LargeState", 3}})
    EXPECT_EQ(written.ParamAsInteger(name, -1), value) << std::string(name, name + 9);

  TRollPopupForm popup(nullptr);
  EXPECT_EQ(popup.Constraints().MinWidth, 400);
  EXPECT_EQ(popup.Constraints().MinHeight, 300);
  EXPECT_EQ(popup.GetPropertiesFolder(), u"RollPopupContainers");
  TKxParameters small;
  small.GetOrCreateParam(dtInteger, u"SmallWidth")->SetAsInteger(333);
  popup.ReadProperties(&small);
  TKxParameters smallWritten;
  popup.WriteProperties(&smallWritten);
  // The popup writes exactly two values, and SmallWidth must come back as it was read.
  EXPECT_EQ(smallWritten.Count(), 2);
  EXPECT_EQ(smallWritten.ParamAsInteger(u"SmallWidth", -1), 333);
}

// The driver's form size rule as any form takes it, and the form keeps the minimum it was given.
TEST_F(RollWindowsTest, TheFormSizeRuleGivesEachKindItsMinimumAndTheFormKeepsIt) {
  // Kinds 0, 2 and 3 share the large minimum and kind 1 has the popup's. Kinds 4 and 255 change
  // nothing, so the values set beforehand must remain.
  struct TCase {
    std::uint8_t kind;
    int width;
    int height;
  } const cases[] = {{0, 900, 550}, {1, 400, 300}, {2, 900, 550}, {3, 900, 550}, {4, 120, 80}, {255, 120, 80}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    TForm form(nullptr);
    // Set to values that no rule uses, so a kind that leaves the minimum alone can be told from
    // one that resets it to zero.
    form.Constraints().MinWidth = 120;
    form.Constraints().MinHeight = 80;
    SetFormMinSize(&form.Constraints(), c.kind);
    EXPECT_EQ(form.Constraints().MinWidth, c.width);
    EXPECT_EQ(form.Constraints().MinHeight, c.height);
    // Smaller than each minimum in the table, so the form has to grow to it: kind 1 ends at 400 by
    // 300, kind 4 at 120 by 80.
    form.SetBounds(0, 0, 50, 40);
    EXPECT_EQ(form.Width(), c.width);
    EXPECT_EQ(form.Height(), c.height);
  }
  EXPECT_NO_THROW(SetFormMinSize(nullptr, 2));

  // Without the dialogs layer's writer the rule refuses rather than leave a form too small; a
  // kind that changes nothing needs no writer.
  SetFormMinSizeWriter(nullptr);
  TForm form(nullptr);
  EXPECT_EQ(MessageOf<Exception>([&] { SetFormMinSize(&form.Constraints(), 1); }), SFormMinSizeWriterMissing);
  EXPECT_NO_THROW(SetFormMinSize(&form.Constraints(), 4));
  // Still zero: the refused call raised before it wrote a width, and kind 4 left it alone.
  EXPECT_EQ(form.Constraints().MinWidth, 0);
}

TEST_F(RollWindowsTest, ThePopupTakesTheSitesSmallSizeOnlyKindFourAndIsPlacedBesideTheControl) {
  TRect rect{100, 120, 300, 141};
  TBytes bytes;
  // Packs the rectangle as sixteen bytes, in the order left, top, right, bottom, with the lowest
  // byte of each number first. Right is 300, or 0x012C, and becomes 2C 01 00 00.
  for (std::int32_t v : {rect.Left, rect.Top, rect.Right, rect.Bottom})
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
  fParams.GetOrCreateParam(dtBytes, u"_Rect")->SetAsBytes(bytes);
  Step([rect](TRollForm& AForm, FakeSite& ASite) {
    // A cast to a reference throws when the form is of another class, so the lines below can rely
    // on the popup.
    auto& popup = dynamic_cast<TRollPopupForm&>(AForm);
    // The size is the one from the site's GetDefaultSmallSize, not the popup's minimum of 400 by
    // 300.
    EXPECT_EQ(popup.PlacementWidth(), 420);
    EXPECT_EQ(popup.PlacementHeight(), 310);
    // The expected place is computed by the same function from the original rectangle and the
    // site's size, so the check also shows that the packed bytes were read back correctly.
    const TPoint happy = KCLRect::GetHappyPosition(rect, 420, 310, true);
    EXPECT_EQ(popup.PlacementLeft(), happy.X);
    EXPECT_EQ(popup.PlacementTop(), happy.Y);
    ASSERT_NE(popup.Container(), nullptr);
    EXPECT_EQ(popup.Container()->Panel()->Control(), ASite.popupPanel);
    // The popup docks the site's popup panel alone: the status bar that the site also reports
    // stays undocked, and there is no menu.
    EXPECT_EQ(popup.Container()->Statusbar()->Control(), nullptr);
    EXPECT_EQ(popup.Container()->Menu()->Menu(), nullptr);
    EXPECT_FALSE(popup.Loading());
    Application()->ProcessMessages();
    Render(AForm, "kx-roll-popup.png");
    ASite.Answer(true);
    AForm.Close();
  });
  EXPECT_TRUE(Execute());
}

TEST_F(RollWindowsTest, TheLargeWindowRenders) {
  fParams.GetOrCreateParam(dtBoolean, u"_Detailed")->SetAsBoolean(true);
  Step([](TRollForm& AForm, FakeSite& ASite) {
    EXPECT_EQ(AForm.Container()->Panel()->Control(), ASite.panel);
    Application()->ProcessMessages();
    Render(AForm, "kx-roll-form.png");
    ASite.Answer(true);
    AForm.Close();
  });
  EXPECT_TRUE(Execute());
  // The large window disables the site's command. The exact call list of the answered popup has no
  // such entry, so this belongs to the detailed view.
  EXPECT_NE(std::find(fCalls.begin(), fCalls.end(), u"Site1.DisableCommand"), fCalls.end());
}

}  // namespace RolForm_test
}  // namespace kx::test
