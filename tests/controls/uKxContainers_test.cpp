/*
 * Checks pins, objects that attach content to a host when activated and take it out again when
 * deactivated, reset or destroyed. The list tests use a pin that logs its calls and compare the
 * whole sequence, which fixes the order of switching, resetting and freeing. The menu tests count
 * merges in a host main menu, and the control tests follow a control's parent and the undocking
 * messages sent. Several tests depend on the order in which locals are destroyed, since pins,
 * lists and the log refer to one another.
 */
#include "controls/uKxContainers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ControlsTestSupport.h"
#include "controls/uKxMainMenu.h"
#include "platform/rtl/Classes.h"

namespace kx::test {
namespace {

using TLog = std::vector<std::string>;

// A pin that writes down what happens to it.
class TLogPin : public TKxCustomContainerPin {
 public:
  // Keeps a reference to the log and writes to it even from the destructor, so the log must be
  // declared before the pins and outlive them.
  TLogPin(TLog& ALog, std::string AName) : fLog(ALog), fName(std::move(AName)) {}
  ~TLogPin() override {
    // Called while the object is still a TLogPin, so virtual calls made from it reach the logging
    // overrides. From the base destructor they would no longer do so.
    ResetQuietly();
    fLog.push_back(fName + " freed");
  }
  void Reset() override {
    fLog.push_back(fName + " reset");
    TKxCustomContainerPin::Reset();
  }
  // The pin's own marker is its whole content, so a list's answer shows which pin was asked.
  bool ContainsObject(const TObject* AObject) const override { return AObject == &fMarker; }
  TObject fMarker;

 protected:
  void DoSetActive(bool AValue) override { fLog.push_back(fName + (AValue ? " on" : " off")); }

 private:
  TLog& fLog;
  std::string fName;
};

TEST(ContainerPinList, SwitchesItsPinsInOrderAndOnlyOnAChange) {
  TLog log;
  TKxContainerPinList list(false);
  TLogPin a(log, "a");
  TLogPin b(log, "b");
  EXPECT_EQ(list.Add(&a), 0);
  EXPECT_EQ(list.Add(&b), 1);
  list.SetActive(true);
  list.SetActive(true);
  // The second SetActive(true) adds nothing: a pin is switched on a change, not on a call.
  EXPECT_EQ(log, (TLog{"a on", "b on"}));
  EXPECT_TRUE(list.ContainsObject(&b.fMarker));
  EXPECT_FALSE(list.ContainsObject(&list));
  // Release takes the pin out without freeing it, and b moves from index 1 to 0. Both pins must be
  // released here because they are declared after the list and so are destroyed before it.
  list.Release(&a);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetPin(0), &b);
  list.Release(&b);
}

TEST(ContainerPinList, WithAutoDeleteResetAndDestructionFreeThePins) {
  TLog log;
  {
    TKxContainerPinList list(true);
    list.Add(new TLogPin(log, "a"));
    list.Add(new TLogPin(log, "b"));
    list.SetActive(true);
    // Drops "a on" and "b on", leaving what Reset itself causes.
    log.clear();
    list.Reset();
    // Deactivated first, then freed from the last.
    EXPECT_EQ(log, (TLog{"a off", "b off", "b reset", "b freed", "a reset", "a freed"}));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.Active());
    log.clear();
    // Reset has left the list inactive, so c is never switched on and the destructor logs no "c
    // off".
    list.Add(new TLogPin(log, "c"));
  }
  EXPECT_EQ(log, (TLog{"c reset", "c freed"}));
}

TEST(ContainerPinList, WithoutAutoDeleteThePinsAreOnlyReset) {
  TLog log;
  // Declared outside the block so that the pins outlive the list, whose destructor still resets
  // them.
  TLogPin a(log, "a");
  TLogPin b(log, "b");
  {
    TKxContainerPinList list(false);
    list.Add(&a);
    list.Add(&b);
    list.SetActive(true);
    log.clear();
    list.Reset();
    EXPECT_EQ(log, (TLog{"a off", "b off", "a reset", "b reset"}));
    EXPECT_EQ(list.Count(), 2);
    // Reset kept both pins in the list, so they can be switched on again; the destructor must then
    // switch off and reset them once more.
    list.SetActive(true);
    log.clear();
  }
  EXPECT_EQ(log, (TLog{"a off", "b off", "a reset", "b reset"}));
  EXPECT_FALSE(a.Active());
}

TEST(ContainerPinList, DeleteInTheMiddleFreesThatPinAndKeepsTheOthersInOrder) {
  TLog log;
  TKxContainerPinList list(true);
  auto* a = new TLogPin(log, "a");
  auto* c = new TLogPin(log, "c");
  list.Add(a);
  list.Add(new TLogPin(log, "b"));
  list.Add(c);
  // The list was never activated, hence no "b off". Index 2 becomes 1, and a and c are freed by
  // the list at the end of the test.
  list.Delete(1);
  EXPECT_EQ(log, (TLog{"b reset", "b freed"}));
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetPin(0), a);
  EXPECT_EQ(list.GetPin(1), c);
}

// A container form's main menu and a frame's menu.
class MenuPinTest : public ControlsTest {
 protected:
  // Builds two separate owners: the form with the host menu holding File, and the frame with a
  // menu of Records > Sub > SubSub. Merging has to bring the frame's items into the form's menu.
  void SetUp() override {
    ControlsTest::SetUp();
    form = std::make_unique<TComponent>(nullptr);
    host = new TKxMainMenu(form.get());
    AddItem(host, host->Items(), u"File");
    frame = std::make_unique<TComponent>(nullptr);
    menu = new TMainMenu(frame.get());
    TMenuItem* records = AddItem(frame.get(), menu->Items(), u"Records");
    TMenuItem* sub = AddItem(frame.get(), records, u"Sub");
    subSub = AddItem(frame.get(), sub, u"SubSub");
  }
  void TearDown() override {
    frame.reset();
    form.reset();
    ControlsTest::TearDown();
  }
  // The name matters as much as the caption, since the tests look merged items up by name and
  // provoke a name clash with it.
  static TMenuItem* AddItem(TComponent* AOwner, TMenuItem* AParent, const String& AName) {
    auto* item = new TMenuItem(AOwner);
    item->SetName(AName);
    item->SetCaption(AName);
    AParent->Add(item);
    return item;
  }
  // The host has no merger until one is needed, which counts as zero merges.
  int Merges() const { return host->Merger() == nullptr ? 0 : host->Merger()->MergeCount(); }

  std::unique_ptr<TComponent> form;
  std::unique_ptr<TComponent> frame;
  TKxMainMenu* host = nullptr;
  TMainMenu* menu = nullptr;
  TMenuItem* subSub = nullptr;
};

TEST_F(MenuPinTest, ActivationMergesOnceAndDeactivationUnMerges) {
  TKxMenuContainerPin pin(host);
  pin.SetActive(true);  // no menu: nothing to merge
  EXPECT_EQ(Merges(), 0);
  pin.SetActive(false);
  pin.SetMenu(menu);
  pin.SetActive(true);
  pin.SetActive(true);
  // Two activations, one merge; a second merge would need a second un-merge.
  EXPECT_EQ(Merges(), 1);
  EXPECT_NE(FindMenuItemByName(u"Records", host->Items()), nullptr);
  // Another menu detaches the present one and attaches nothing until activated again.
  TMainMenu other(frame.get());
  pin.SetMenu(&other);
  EXPECT_FALSE(pin.Active());
  EXPECT_EQ(Merges(), 0);
  EXPECT_EQ(FindMenuItemByName(u"Records", host->Items()), nullptr);
  // Also makes the pin let go of the other menu, a local that is destroyed before the pin.
  pin.SetMenu(menu);
  pin.SetActive(true);
  pin.Reset();
  EXPECT_EQ(Merges(), 0);
  EXPECT_EQ(pin.Menu(), nullptr);
}

TEST_F(MenuPinTest, ContainsEveryItemOfItsMenuAndNoneOfTheHost) {
  TKxMenuContainerPin pin(host);
  // Without a menu the pin contains nothing.
  EXPECT_FALSE(pin.ContainsObject(subSub));
  pin.SetMenu(menu);
  // SubSub lies two levels below Records, so the search has to descend through submenus. The root
  // item counts as content too.
  EXPECT_TRUE(pin.ContainsObject(subSub));
  EXPECT_TRUE(pin.ContainsObject(menu->Items()));
  EXPECT_FALSE(pin.ContainsObject(host->Items()->Items(0)));
  EXPECT_FALSE(pin.ContainsControl(nullptr));
}

TEST_F(MenuPinTest, AFailedMergeLeavesThePinInactiveSoItNeverUnMergesAnotherContent) {
  TKxMenuContainerPin first(host);
  first.SetMenu(menu);
  first.SetActive(true);
  // The second frame's item has the name of an item the first merge created for the form.
  TComponent secondFrame(nullptr);
  TMainMenu second(&secondFrame);
  AddItem(&secondFrame, second.Items(), u"Records2");
  // Records2 clashes with nothing; this name is the one that makes the merge throw.
  AddItem(&secondFrame, second.Items(), u"Sub");
  TKxMenuContainerPin failing(host);
  failing.SetMenu(&second);
  EXPECT_THROW(failing.SetActive(true), EComponentError);
  EXPECT_FALSE(failing.Active());
  // Must do nothing. If the failed pin took itself for active, this would undo the first pin's
  // merge, the count would fall to 0 and Records would vanish.
  failing.SetActive(false);
  EXPECT_EQ(Merges(), 1);
  EXPECT_NE(FindMenuItemByName(u"Records", host->Items()), nullptr);
  first.SetActive(false);
  EXPECT_EQ(Merges(), 0);
}

// A control that writes down the undocking notice and whether it still had its window then.
class TUndockLogControl : public TWinControl {
 public:
  TUndockLogControl(TComponent* AOwner, TLog& ALog, std::string AName)
      : TWinControl(AOwner), fLog(ALog), fName(std::move(AName)) {}
  // Logs the bare name only when both message parameters are zero, so the expected lists of plain
  // names check the parameters as well. Every message still goes on to the base class.
  void Dispatch(TMessage& AMessage) override {
    if (AMessage.Msg == WM_KX_CONTROLUNDOCKING)
      fLog.push_back(fName + (AMessage.WParam == 0 && AMessage.LParam == 0 ? "" : " with parameters"));
    TWinControl::Dispatch(AMessage);
  }

 private:
  TLog& fLog;
  std::string fName;
};

class ControlPinTest : public ControlsTest {};

TEST_F(ControlPinTest, DocksIntoTheHostAndGoesBackNoticedChildrenFirst) {
  TLog log;
  auto frame = std::make_unique<TUndockLogControl>(nullptr, log, "frame");
  auto* panel = new TUndockLogControl(frame.get(), log, "panel");
  panel->SetParent(frame.get());
  auto* inner = new TUndockLogControl(frame.get(), log, "inner");
  inner->SetParent(panel);
  auto* sibling = new TUndockLogControl(frame.get(), log, "sibling");
  sibling->SetParent(frame.get());
  auto host = std::make_unique<TUndockLogControl>(nullptr, log, "host");
  // Both windows exist before docking, so that the checks after undocking can tell which are
  // dropped and which stay.
  frame->HandleNeeded();
  host->HandleNeeded();

  TKxControlContainerPin pin(host.get());
  pin.SetControl(panel);
  pin.SetActive(true);
  EXPECT_EQ(panel->Parent(), host.get());
  EXPECT_TRUE(pin.ContainsControl(inner));
  EXPECT_TRUE(pin.ContainsObject(panel));
  // Only the panel was docked; its sibling stayed in the frame and is not the pin's content.
  EXPECT_FALSE(pin.ContainsControl(sibling));
  // Docking sends no notice, only undocking does.
  EXPECT_TRUE(log.empty());

  pin.SetActive(false);
  EXPECT_EQ(panel->Parent(), frame.get());
  // Every control of the remembered parent, the parent last, each child before its own parent
  // (the panel is back as the frame's last child).
  EXPECT_EQ(log, (TLog{"sibling", "inner", "panel", "frame"}));
  // Their windows go, to be made again on next use; the flag of the re-creation is cleared.
  EXPECT_FALSE(frame->HandleAllocated());
  EXPECT_FALSE(inner->HandleAllocated());
  EXPECT_FALSE(frame->ControlState().Contains(csRecreating));
  EXPECT_TRUE(host->HandleAllocated());
  // Making the frame's window again brings back those of its children too.
  frame->HandleNeeded();
  EXPECT_TRUE(inner->HandleAllocated());
}

TEST_F(ControlPinTest, AControlWithoutAParentGoesBackToNoneAndNothingIsSent) {
  TLog log;
  // Host and control are declared outside the pin's block, so both are alive when the pin's
  // destructor undocks.
  auto host = std::make_unique<TUndockLogControl>(nullptr, log, "host");
  auto loose = std::make_unique<TUndockLogControl>(nullptr, log, "loose");
  {
    TKxControlContainerPin pin(host.get());
    pin.SetControl(loose.get());
    pin.SetActive(true);
    EXPECT_EQ(loose->Parent(), host.get());
    pin.SetActive(false);
    EXPECT_EQ(loose->Parent(), nullptr);
    EXPECT_TRUE(log.empty());
    // Destroying an active pin takes its control back out first.
    pin.SetActive(true);
  }
  EXPECT_EQ(loose->Parent(), nullptr);
}

TEST_F(ControlPinTest, AnotherControlDetachesThePresentOne) {
  TLog log;
  auto host = std::make_unique<TWinControl>(nullptr);
  auto frame = std::make_unique<TWinControl>(nullptr);
  auto* first = new TWinControl(frame.get());
  first->SetParent(frame.get());
  auto* second = new TWinControl(frame.get());
  second->SetParent(frame.get());
  TKxControlContainerPin pin(host.get());
  pin.SetControl(first);
  pin.SetActive(true);
  // Called while first is docked: first goes home, and second stays where it is until the pin is
  // activated again.
  pin.SetControl(second);
  EXPECT_FALSE(pin.Active());
  EXPECT_EQ(first->Parent(), frame.get());
  EXPECT_EQ(second->Parent(), frame.get());
  pin.SetActive(true);
  EXPECT_EQ(second->Parent(), host.get());
  // Undocks like a deactivation, and forgets the control besides.
  pin.Reset();
  EXPECT_EQ(second->Parent(), frame.get());
  EXPECT_EQ(pin.Control(), nullptr);
}

}  // namespace
}  // namespace kx::test
