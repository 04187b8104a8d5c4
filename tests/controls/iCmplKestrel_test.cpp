/*
 * Checks how CFxCmplKestrel finds a context or an object space, recognises a control on a site
 * form, and keeps two sorting flags per user. The look-ups stop at the first context they meet,
 * and FindContext asks the event before the components. The sorting tests go through
 * TSettingsSpace, an in-memory company cache: what a save puts into its map is what a later load
 * reads, keyed by the current user ID.
 */
#include "controls/iCmplKestrel.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "ControlsTestSupport.h"
#include "fakes/FakeBusinessLayer.h"
#include "fakes/ObjectSpaceLookupCases.h"
#include "persist/uKxParameters.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Forms.h"

namespace kx::test {
namespace {

using fakes::TLookupComponent;
using fakes::TLookupWorld;

TEST(CmplKestrelLookup, FindObjectSpaceAnswersEveryCaseOfTheSharedTable) {
  for (const fakes::TObjectSpaceLookupCase& c : fakes::kObjectSpaceLookupCases) {
    SCOPED_TRACE(c.Name);
    // A new world for each case keeps contexts set up for one row from reaching the next.
    TLookupWorld world;
    TComponent* start = c.Start(world);
    fakes::TLookupEvent event{&world, c.Event};
    EXPECT_EQ(CFxCmplKestrel::FindObjectSpace(event.Event(), {start}).get(), world.Space(c.Expected));
  }
}

TEST(CmplKestrelLookup, TheFirstComponentWithAContextEndsTheSearch) {
  TLookupWorld world;
  TComponent plain(nullptr);
  TLookupComponent spaceless(nullptr);
  // This component does have a context, but one that leads to no object space.
  spaceless.context = world.spaceless;
  TLookupComponent second(nullptr);
  second.context = world.Context(2);
  EXPECT_EQ(CFxCmplKestrel::FindObjectSpace(nullptr, {&plain, &second}).get(), world.Space(2));
  // The null entry is passed over, but spaceless ends the search: its context counts although it
  // yields no space, so second is not reached.
  EXPECT_EQ(CFxCmplKestrel::FindObjectSpace(nullptr, {nullptr, &spaceless, &second}), nullptr);
  EXPECT_EQ(CFxCmplKestrel::FindObjectSpace(nullptr, {}), nullptr);
}

class ContextEvents : public TObject {
 public:
  // Counts the calls, so a test can tell that the event was asked even when the answer is nil.
  Ref<IKxContext> Give(TObject*) {
    ++calls;
    return answer;
  }
  Ref<IKxContext> answer;
  int calls = 0;
};

TEST(CmplKestrelLookup, FindContextAsksTheEventThenTheComponentsInOrder) {
  TLookupWorld world;
  ContextEvents events;
  const auto event = TKxOnGetContextEvent::Of<&ContextEvents::Give>(&events);
  // An event that answers nil and no components: nil.
  EXPECT_EQ(CFxCmplKestrel::FindContext(event, {}), nullptr);
  EXPECT_EQ(events.calls, 1);

  TComponent plain(nullptr);
  TLookupComponent first(nullptr);
  first.context = world.Context(1);
  TLookupComponent second(nullptr);
  second.context = world.Context(2);
  // The event still answers nil here, so the components decide: plain has no context, and first
  // comes before second.
  EXPECT_EQ(CFxCmplKestrel::FindContext(event, {&plain, &first, &second}), world.Context(1));
  events.answer = world.Context(3);
  // With an answer from the event, the context of first no longer matters.
  EXPECT_EQ(CFxCmplKestrel::FindContext(event, {&first}), world.Context(3));
  EXPECT_EQ(CFxCmplKestrel::FindContext(nullptr, {&second, &first}), world.Context(2));
}

// Being askable for IKxSiteFormOwner is what sets this form apart from the plain TForm in the test
// below.
class SiteForm : public TForm, public IKxSiteFormOwner {
  KX_TEST_UNCOUNTED(IKxSiteFormOwner)
 public:
  using TForm::TForm;
};

class CmplKestrelSiteForm : public ControlsTest {};

TEST_F(CmplKestrelSiteForm, AControlOnAPanelOfASiteFormIsOnASiteForm) {
  SiteForm site(nullptr);
  auto* panel = new TWinControl(&site);
  panel->SetParent(&site);
  auto* edit = new TWinControl(&site);
  // edit sits on the panel but is owned by the form, so its parent and its owner differ and the
  // walk has a step to make.
  edit->SetParent(panel);
  EXPECT_TRUE(CFxCmplKestrel::IsControlOnSiteForm(edit));
  EXPECT_TRUE(CFxCmplKestrel::IsControlOnSiteForm(panel));
  // The form itself has no parent: it is not asked.
  EXPECT_FALSE(CFxCmplKestrel::IsControlOnSiteForm(&site));
  EXPECT_FALSE(CFxCmplKestrel::IsControlOnSiteForm(nullptr));

  TForm ordinary(nullptr);
  auto* other = new TWinControl(&ordinary);
  other->SetParent(&ordinary);
  EXPECT_FALSE(CFxCmplKestrel::IsControlOnSiteForm(other));

  // A control without an owner ends the walk, even inside a site form.
  auto* unowned = new TWinControl(nullptr);
  unowned->SetParent(panel);
  EXPECT_FALSE(CFxCmplKestrel::IsControlOnSiteForm(unowned));
  // The top-level control is never tested: a site form that is some control's owner only
  // counts while that control has a parent.
  TWinControl top(&site);
  EXPECT_FALSE(CFxCmplKestrel::IsControlOnSiteForm(&top));
}

// An object space whose company cache keeps the settings per sub-key.
class TSettingsSpace : public fakes::TFakeBusinessObjectSpace, public IKxCompanyCache {
  KX_IMPLEMENTS(fakes::TFakeBusinessObjectSpace, IKxCompanyCache)

 public:
  String GetLoginID() override { return u"LOGIN"; }
  String GetUserID() override { return userID; }
  Variant GetParameterValue(const TGUID&) override { return Variant(); }
  Ref<IInterface> CreateContext() override { return nullptr; }
  void LoadProperties(const String&, TKxParameters*) override {}
  void SaveProperties(const String&, TKxParameters*) override {}
  void LoadPropertiesForCompany(const String& ASubKey, TKxParameters* AParams) override {
    auto it = stored.find(ASubKey);
    // Without a stored entry AParams is left as it came, so whatever the caller put there stands.
    if (it != stored.end()) AParams->Assign(it->second.get());
  }
  void SavePropertiesForCompany(const String& ASubKey, TKxParameters* AParams) override {
    // The caller keeps its own parameters, so the map takes a copy, which replaces an earlier
    // entry under the same sub-key.
    auto copy = std::make_unique<TKxParameters>();
    copy->Assign(AParams);
    stored[ASubKey] = std::move(copy);
  }
  String userID = u"USER000001";
  std::map<String, std::unique_ptr<TKxParameters>> stored;
};

TEST(CmplKestrelSorting, DefaultsAreDisplayNameFirstAndNotSorted) {
  auto space = MakeRef<TSettingsSpace>();
  const Ref<IKxObjectSpace> objectSpace(static_cast<IKxObjectSpace*>(space.get()));
  // Both flags start at the opposite of the defaults, so the load must really set them.
  bool showFirst = false;
  bool sorted = true;
  CFxCmplKestrel::LoadDefaultValueOfSorting(objectSpace, showFirst, sorted);
  EXPECT_TRUE(showFirst);
  EXPECT_FALSE(sorted);

  // Without an object space the values stay as they were.
  showFirst = false;
  sorted = true;
  CFxCmplKestrel::LoadDefaultValueOfSorting(nullptr, showFirst, sorted);
  CFxCmplKestrel::SaveDefaultValueOfSorting(nullptr, true, true);
  EXPECT_FALSE(showFirst);
  EXPECT_TRUE(sorted);
}

TEST(CmplKestrelSorting, EachUserReadsTheEntryStoredUnderItsOwnIdWithLiteralNames) {
  auto space = MakeRef<TSettingsSpace>();
  const Ref<IKxObjectSpace> objectSpace(static_cast<IKxObjectSpace*>(space.get()));
  CFxCmplKestrel::SaveDefaultValueOfSorting(objectSpace, false, true);
  // The user ID goes only into the key of the entry; the parameter names inside keep their %s as
  // plain text.
  ASSERT_EQ(space->stored.count(u"USER000001/ShowFirstDisplayName"), 1u);
  TKxParameters* entry = space->stored[u"USER000001/ShowFirstDisplayName"].get();
  ASSERT_EQ(entry->Count(), 2);
  EXPECT_EQ(entry->GetParam(0)->Name(), u"%s/ShowFirstDisplayName");
  EXPECT_EQ(entry->GetParam(1)->Name(), u"%s/SortObjectField");
  EXPECT_EQ(entry->GetParam(0)->DataType(), dtBoolean);

  bool showFirst = true;
  bool sorted = false;
  CFxCmplKestrel::LoadDefaultValueOfSorting(objectSpace, showFirst, sorted);
  EXPECT_FALSE(showFirst);
  EXPECT_TRUE(sorted);

  // This user has no entry yet, so the flags go from the loaded false and true back to the
  // defaults.
  space->userID = u"USER000002";
  CFxCmplKestrel::LoadDefaultValueOfSorting(objectSpace, showFirst, sorted);
  EXPECT_TRUE(showFirst);
  EXPECT_FALSE(sorted);
}

TEST(CmplKestrelSorting, AnObjectSpaceWithoutACompanyCacheFailsTheCast) {
  auto plain = MakeRef<fakes::TFakeBusinessObjectSpace>();
  const Ref<IKxObjectSpace> objectSpace(static_cast<IKxObjectSpace*>(plain.get()));
  bool showFirst = false;
  bool sorted = false;
  // The cache is needed for loading and for saving, so both calls raise instead of falling back to
  // the defaults.
  EXPECT_THROW(CFxCmplKestrel::LoadDefaultValueOfSorting(objectSpace, showFirst, sorted), EIntfCastError);
  EXPECT_THROW(CFxCmplKestrel::SaveDefaultValueOfSorting(objectSpace, true, false), EIntfCastError);
}

}  // namespace
}  // namespace kx::test
