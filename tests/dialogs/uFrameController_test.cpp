/*
 * Drives a tree of frame controllers with fake frames that write each logged request into one
 * shared list as "name:call". The tests compare that list with an exact sequence, so the order of
 * calls is checked as strictly as the calls themselves. Adding a frame already logs its connection
 * steps, which is why tests clear the log before the action they examine. The tree is built
 * through IKxFrameController, while requests to the whole tree go through the IKxFrame side of the
 * same object. Frames and controllers refer to each other, so each test disposes the root before
 * it ends.
 */
#include "dialogs/uFrameController.h"

#include <gtest/gtest.h>

#include <vector>

#include "dialogs/uFrame.h"

namespace kx::test::frame_controller {
namespace {

using Log = std::vector<String>;

// A dock without a window. Its one setting is whether it lies on a visible page, which decides if
// FormShow activates the frame placed on it.
class Dock : public TInterfacedObject, public IKxWinControl {
  KX_IMPLEMENTS(TInterfacedObject, IKxWinControl)
 public:
  explicit Dock(bool AVisible) : fVisible(AVisible) {}
  TWinControl* GetParent() override { return nullptr; }
  void SetParent(TWinControl*) override {}
  TWinControl* GetControl() override { return nullptr; }
  String TabbedParentPath() override { return u"Pages"; }
  bool IsOnVisiblePage() override { return fVisible; }

 private:
  bool fVisible;
};

// A frame that logs what the controller asks of it.
class FakeFrame : public TInterfacedObject,
                  public IKxFrame,
                  public IKxFrame2,
                  public IKxFrameSetup,
                  public IKxAppContext2,
                  public IKxContextualObject2,
                  public IKxFrameControllerInjection,
                  public IKxDisposable {
  KX_IMPLEMENTS(TInterfacedObject, IKxFrame, IKxFrame2, IKxFrameSetup, IKxAppContext2, IKxContextualObject2,
                IKxFrameControllerInjection, IKxDisposable)
 public:
  // Each frame gets a dock of its own, so visibility can differ between frames of one controller.
  FakeFrame(Log& ALog, String AName, bool AOnVisiblePage = true)
      : fLog(ALog), fName(std::move(AName)), fDock(MakeRef<Dock>(AOnVisiblePage)) {}
  // The prefix is the current name, so entries logged after a SetName carry the new one.
  void Note(const String& AText) { fLog.push_back(fName + u":" + AText); }

  // The flag set here is what GetActivated later reports, and FormShow passes over frames that
  // report true. Deactivate leaves the flag as it is.
  void Activate() override {
    activated = true;
    Note(u"Activate");
  }
  void Deactivate() override { Note(u"Deactivate"); }
  bool GetActivated() override { return activated; }
  void Refresh() override { Note(u"Refresh"); }
  String GetName() override { return fName; }
  void SetName(const String& AValue) override { fName = AValue; }
  void LoadProperties(TKxParameters*) override { Note(u"LoadProperties"); }
  void SaveProperties(TKxParameters*) override { Note(u"SaveProperties"); }
  void ResetToDefault() override { Note(u"ResetToDefault"); }
  bool GetReadOnly() override { return false; }
  void SetReadOnly(bool) override { Note(u"SetReadOnly"); }
  // The answer overwrites AFocused in both directions: a frame that does not take the focus stores
  // false, whatever the caller had there.
  void FocusControl(TDataSource*, const String&, bool& AFocused) override {
    Note(u"FocusControl");
    AFocused = takesFocus;
  }
  // The question is logged before the answer is given, so a refusing frame still appears as the
  // last entry.
  bool CanLeave() override {
    Note(u"CanLeave");
    return canLeave;
  }
  void Resync() override { Note(u"Resync"); }
  void SetFirstFocus() override { Note(u"SetFirstFocus"); }
  void DatasetChangedOn(TDataSource*, const Ref<IKxDatasetEvents>&) override { Note(u"DatasetChangedOn"); }

  Ref<IKxWinControl> GetDock() override { return fDock; }
  void SetDock(const Ref<IKxWinControl>&) override {}
  TDataSource* GetDataSource() override { return nullptr; }
  void SetDataSource(TDataSource*) override {}
  TGUID GetCLSID() override { return {}; }
  void SetCLSID(const TGUID&) override {}
  Ref<IKxFrameContextContainer> GetFrameContext() override { return nullptr; }
  TGUID GetDataConversionCLSID() override { return {}; }
  void SetDataConversionCLSID(const TGUID&) override {}
  Ref<IKxFrameDataStamp> GetDataStamp() override { return nullptr; }
  void SetDataStamp(const Ref<IKxFrameDataStamp>&) override {}

  void ConnectToAppContext(Ref<IKxApplicationContext>) override { Note(u"ConnectToAppContext"); }
  void InitContext(const Ref<IKxContext>&) override { Note(u"InitContext"); }
  // Setting and clearing the controller leave different entries, so a test can tell a connection
  // from a disconnection.
  void SetFrameController(const Ref<IKxFrameController>& AValue) override {
    controller = AValue;
    Note(AValue ? u"SetFrameController" : u"SetFrameController nil");
  }
  // Dropping the controller reference breaks the cycle between the frame and the controller that
  // holds it.
  void Dispose() override {
    controller = nullptr;
    Note(u"Dispose");
  }

  // The next three flags are public because tests set or read them directly to steer the fake's
  // answers.
  bool activated = false;
  bool takesFocus = false;
  bool canLeave = true;
  Ref<IKxFrameController> controller;

 private:
  Log& fLog;
  String fName;
  Ref<IKxWinControl> fDock;
};

// Gives each test an empty log and a fresh root controller.
class FrameControllerTest : public ::testing::Test {
 protected:
  // Returns the concrete fake so the test can change its answers later. When Add raises, the
  // exception passes through and the new frame is released.
  Ref<FakeFrame> AddFrame(const Ref<IKxFrameController>& AController, const String& AName, bool AVisible = true) {
    Ref<FakeFrame> frame = MakeRef<FakeFrame>(fLog, AName, AVisible);
    AController->Add(Ref<IKxFrame>(static_cast<IKxFrame*>(frame.get())));
    return frame;
  }
  // Casts across to the other interface of the same object without taking a reference, so the
  // pointer is valid only while the controller lives.
  static IKxFrame* AsFrame(const Ref<IKxFrameController>& AController) {
    return dynamic_cast<IKxFrame*>(AController.get());
  }
  // Declared before fRoot and therefore destroyed after it, because the frames held by the
  // controller keep a reference to this log.
  Log fLog;
  Ref<IKxFrameController> fRoot = MakeRef<TKxFrameController>();
};

// Covers what Add demands of a frame, and how far a lookup by name reaches.
TEST_F(FrameControllerTest, AddConnectsInOrderAndRefusesNilAndDuplicateNames) {
  AddFrame(fRoot, u"Lines");
  // The frame gets its contexts before it learns its controller. The exact list also shows that
  // Add neither activates nor loads the frame.
  EXPECT_EQ(fLog, (Log{u"Lines:ConnectToAppContext", u"Lines:InitContext", u"Lines:SetFrameController"}));

  try {
    fRoot->Add(Ref<IKxFrame>());
    FAIL();
  } catch (const EFrameController& e) {
    EXPECT_EQ(e.Message(), u"Parameter AFrame is nil!");
  }
  try {
    AddFrame(fRoot, u"Lines");
    FAIL();
  } catch (const EFrameController& e) {
    EXPECT_EQ(e.Message(), u"Parameter AFrame with name \"Lines\" already exists in Frames collection");
  }
  // Names are compared with case: "lines" is accepted beside "Lines", and each is found under its
  // own spelling.
  Ref<FakeFrame> other = AddFrame(fRoot, u"lines");
  EXPECT_EQ(fRoot->FindFrame(u"lines").get(), static_cast<IKxFrame*>(other.get()));
  EXPECT_NE(fRoot->FindFrame(u"Lines").get(), static_cast<IKxFrame*>(other.get()));

  // A lookup stays within one controller. "Deep" belongs to the child, so at the root FindFrame
  // returns an empty reference and FrameByName raises.
  const Ref<IKxFrameController> child = fRoot->New(u"Sheet");
  AddFrame(child, u"Deep");
  EXPECT_FALSE(fRoot->FindFrame(u"Deep"));
  try {
    fRoot->FrameByName(u"Deep");
    FAIL();
  } catch (const EFrameController& e) {
    EXPECT_EQ(e.Message(), u"Frame with name \"Deep\" not found");
  }
  EXPECT_EQ(AsFrame(child)->GetName(), u"Sheet");
  // A controller used as a frame has no single activation or read-only state to report, and raises
  // EFrame rather than answering for its frames.
  EXPECT_THROW(AsFrame(fRoot)->GetActivated(), EFrame);
  EXPECT_THROW(AsFrame(fRoot)->GetReadOnly(), EFrame);
  Dispose<IKxFrameController>::Now(fRoot);
}

TEST_F(FrameControllerTest, InteractiveFlagAndFormShowRules) {
  Ref<FakeFrame> visible = AddFrame(fRoot, u"Visible");
  Ref<FakeFrame> hidden = AddFrame(fRoot, u"Hidden", false);
  const Ref<IKxFrameController> child = fRoot->New();
  Ref<FakeFrame> deep = AddFrame(child, u"Deep");
  // Only the child is switched on, so the root's own frames and the child's frame must behave
  // differently below.
  child->SetIsInteractive(true);
  fLog.clear();

  // The root is not interactive: only the child's frame is activated.
  AsFrame(fRoot)->Activate();
  EXPECT_EQ(fLog, (Log{u"Deep:Activate"}));

  fLog.clear();
  fRoot->FormShow();  // ignores the flag, skips frames already activated and hidden docks
  // Deep was activated a moment ago and Hidden has an invisible dock, which leaves Visible.
  EXPECT_EQ(fLog, (Log{u"Visible:Activate"}));

  // The root's flag is already false, yet the call must still reach the child, whose flag was
  // true.
  fRoot->SetIsInteractive(false);
  EXPECT_FALSE(child->GetIsInteractive());
  Dispose<IKxFrameController>::Now(fRoot);
}

// Both requests visit a controller's own frames in the order they were added, then its children,
// and end at the first frame that settles the answer.
TEST_F(FrameControllerTest, FocusAndLeaveStopAtTheFirstAnswer) {
  Ref<FakeFrame> first = AddFrame(fRoot, u"A");
  Ref<FakeFrame> second = AddFrame(fRoot, u"B");
  Ref<FakeFrame> third = AddFrame(fRoot, u"C");
  const Ref<IKxFrameController> child = fRoot->New();
  AddFrame(child, u"D");
  fLog.clear();

  second->takesFocus = true;
  bool focused = false;
  AsFrame(fRoot)->FocusControl(nullptr, u"Amount", focused);
  EXPECT_TRUE(focused);
  // B takes the focus, so C and the child's D are not asked.
  EXPECT_EQ(fLog, (Log{u"A:FocusControl", u"B:FocusControl"}));

  fLog.clear();
  second->takesFocus = false;
  // Has to be reset, since a request that starts with the focus already taken returns without
  // asking a frame.
  focused = false;
  AsFrame(fRoot)->FocusControl(nullptr, u"Amount", focused);
  EXPECT_EQ(fLog, (Log{u"A:FocusControl", u"B:FocusControl", u"C:FocusControl", u"D:FocusControl"}));

  fLog.clear();
  // One refusal is enough to keep the form open: A agrees, B refuses, and C and D are not
  // consulted.
  second->canLeave = false;
  EXPECT_FALSE(AsFrame(fRoot)->CanLeave());
  EXPECT_EQ(fLog, (Log{u"A:CanLeave", u"B:CanLeave"}));

  fLog.clear();
  second->canLeave = true;
  EXPECT_TRUE(AsFrame(fRoot)->CanLeave());
  EXPECT_EQ(fLog, (Log{u"A:CanLeave", u"B:CanLeave", u"C:CanLeave", u"D:CanLeave"}));
  Dispose<IKxFrameController>::Now(fRoot);
}

TEST_F(FrameControllerTest, WholeFormRequestsReachFramesThenChildren) {
  AddFrame(fRoot, u"A");
  const Ref<IKxFrameController> child = fRoot->New();
  AddFrame(child, u"B");
  // Added after the child was created, yet C comes before B in the log, because own frames go
  // before children regardless of creation order.
  AddFrame(fRoot, u"C");
  fLog.clear();
  AsFrame(fRoot)->Refresh();
  // The fake does not read the crate, so nil is enough to check the order.
  AsFrame(fRoot)->SaveProperties(nullptr);
  EXPECT_EQ(fLog, (Log{u"A:Refresh", u"C:Refresh", u"B:Refresh", u"A:SaveProperties", u"C:SaveProperties",
                       u"B:SaveProperties"}));
  Dispose<IKxFrameController>::Now(fRoot);
}

TEST_F(FrameControllerTest, DisposalOrderAndAfterwards) {
  // A second reference, which keeps the controller alive for the calls made after its disposal.
  Ref<IKxFrameController> root = fRoot;
  AddFrame(root, u"A");
  AddFrame(root, u"B");
  Ref<IKxFrameController> gone = root->New();
  AddFrame(gone, u"Gone");
  const Ref<IKxFrameController> child = root->New();
  AddFrame(child, u"C");

  fLog.clear();
  As<IKxDisposable>(gone)->Dispose();  // leaves its parent
  // Disposing a child disposes its frames. The root's later disposal does not log Gone again,
  // which shows that the child was taken out of its parent.
  EXPECT_EQ(fLog, (Log{u"Gone:Dispose"}));
  fLog.clear();
  fRoot = nullptr;
  As<IKxDisposable>(root)->Dispose();
  // Own frames are disposed in the order of adding, then those of the remaining child.
  EXPECT_EQ(fLog, (Log{u"A:Dispose", u"B:Dispose", u"C:Dispose"}));

  // FocusControl with the focus taken returns before the check; Remove says nothing.
  bool focused = true;
  AsFrame(root)->FocusControl(nullptr, u"Amount", focused);
  root->Remove(child);
  try {
    AsFrame(root)->Refresh();
    FAIL();
  } catch (const EFrameController& e) {
    EXPECT_EQ(e.Message(), u"Was disposed!");
  }
  // The check for disposal also guards building and lookup, not just requests to the frames.
  EXPECT_THROW(root->New(), EFrameController);
  EXPECT_THROW(root->FindFrame(u"A"), EFrameController);
}

// The overload taking a name and a class id creates the frame itself and returns it already named,
// registered and tied to the controller.
TEST_F(FrameControllerTest, AddByNameBuildsARealFrame) {
  const Ref<IKxFrame> frame = fRoot->Add(u"Lines", MakeRef<Dock>(true), TGUID::FromLiteral("{5A1E2B3C-0009-4C1D-8E2F-3A4B5C6D7E09}"),
                                         {}, nullptr, TGUID{}, nullptr);
  EXPECT_EQ(frame->GetName(), u"Lines");
  EXPECT_EQ(fRoot->FrameByName(u"Lines").get(), frame.get());
  // The result is typed as IKxFrame, so its controller and class id have to be read through its
  // other interfaces.
  EXPECT_EQ(As<IKxFrameControllerKeeper>(frame)->GetFrameController().get(), fRoot.get());
  EXPECT_EQ(As<IKxFrameSetup>(frame)->GetCLSID(), TGUID::FromLiteral("{5A1E2B3C-0009-4C1D-8E2F-3A4B5C6D7E09}"));
  Dispose<IKxFrameController>::Now(fRoot);
}

}  // namespace
}  // namespace kx::test::frame_controller
