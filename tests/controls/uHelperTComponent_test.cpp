/*
 * Checks the helper functions that answer for a component from its data link: whether it is
 * data-aware, read-only, enabled or allowed to show its field, and whether its caption is worth
 * storing. The fixture supplies one field link, a source and a protected data set with one record.
 * Tests start with the link detached and attach the source and the field name step by step,
 * because the answers change at each step. The remaining tests cover finding the application
 * context through an owner and listing child controls.
 */
#include "controls/uHelperTComponent.h"

#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "controls/uDataSetLinks.h"
#include "fakes/ArrayDataSet.h"
#include "fakes/FakeAppServices.h"
#include "platform/ui/Controls.h"

namespace kx::test {
namespace {

// A data set whose protection hides the field "Name".
class TProtectedDataSet : public test::TArrayDataSet, public IKxDatasetDataProtection {
 public:
  // Answers for the protection interface first and leaves every other id to the base data set,
  // which keeps working as before.
  HRESULT QueryInterface(const TGUID& AIID, void** AObj) override {
    if (FindInterface<TProtectedDataSet, IKxDatasetDataProtection>(this, AIID, AObj)) return S_OK;
    return TArrayDataSet::QueryInterface(AIID, AObj);
  }
  // The data set is a member of the fixture, so references to it must not count or free it.
  std::int32_t _AddRef() override { return -1; }
  std::int32_t _Release() override { return -1; }
  bool Accessible(const String& AFieldName, const String&) override { return AFieldName != u"Name"; }
  bool AccessibleByField(TField* AField) override { return AField->FieldName() != u"Name"; }
};

class HelperTComponentTest : public ControlsTest {
 protected:
  // The fields are defined before the data set opens, and the appended record gives its values in
  // the same order: ID 1, Name "One".
  void SetUp() override {
    ControlsTest::SetUp();
    data.FieldDefs().Add(u"ID", ftInteger);
    data.FieldDefs().Add(u"Name", ftString, 20);
    data.Open();
    data.AppendRecord({1, String(u"One")});
    source.SetDataSet(&data);
    control.SetName(u"Button1");
  }
  void TearDown() override {
    link.SetDataSource(nullptr);
    ControlsTest::TearDown();
  }
  // Members are destroyed in reverse order, so the link goes before the source and the source
  // before the data set it reads.
  TProtectedDataSet data;
  TDataSource source{nullptr};
  TKxFieldDataLink link;
  TComponent control{nullptr};
};

TEST_F(HelperTComponentTest, AFieldLinkIsDataAwareOnlyWithAFieldNameWhileReadOnlyNeedsOnlyASource) {
  EXPECT_FALSE(IsDBAware(&control, nullptr));
  EXPECT_FALSE(IsDBAware(&control, &link));
  EXPECT_FALSE(DBAwareGetReadOnly(&control, &link, false));
  link.SetDataSource(&source);
  link.SetReadOnly(true);
  EXPECT_TRUE(HasDataSource(&control, &link));
  EXPECT_FALSE(IsDBAware(&control, &link));                // no field name yet
  EXPECT_TRUE(DBAwareGetReadOnly(&control, &link, false));  // but the link's ReadOnly already counts
  link.SetFieldName(u"Name");
  EXPECT_TRUE(IsDBAware(&control, &link));

  // Any other link is data-aware with a data source alone, and is no field link for ReadOnly.
  TDataLink plain;
  EXPECT_FALSE(IsDBAware(&control, &plain));
  plain.SetDataSource(&source);
  EXPECT_TRUE(IsDBAware(&control, &plain));
  // The link has a source, so its read-only state is asked for, but only a field link carries one.
  // A plain link therefore raises an exception instead of returning the default that was passed.
  EXPECT_THROW(DBAwareGetReadOnly(&control, &plain, true), EInvalidCast);
  EXPECT_THROW(DBAwareSetReadOnly(&control, &plain, true), EInvalidCast);
  // With no link at all, the last argument comes back as the answer.
  EXPECT_TRUE(DBAwareGetReadOnly(&control, nullptr, true));
  // The plain link is local while the source belongs to the fixture, so it is detached before it
  // goes out of scope.
  plain.SetDataSource(nullptr);
}

TEST_F(HelperTComponentTest, ReadOnlyIsSetOnTheLinkUnlessTheComponentIsLoading) {
  DBAwareSetReadOnly(&control, &link, true);  // no data source: nothing
  EXPECT_FALSE(link.ReadOnly());
  link.SetDataSource(&source);
  DBAwareSetReadOnly(&control, &link, true);
  EXPECT_TRUE(link.ReadOnly());
  control.Loading();
  // This variant respects loading: the link keeps the true set above until Loaded has been called,
  // and only then does the same call take effect.
  DBAwareSetReadOnlyRegardCL(&control, &link, false);
  EXPECT_TRUE(link.ReadOnly());
  control.Loaded();
  DBAwareSetReadOnlyRegardCL(&control, &link, false);
  EXPECT_FALSE(link.ReadOnly());
}

TEST_F(HelperTComponentTest, EnabledGoesThroughTheLinksInterfaceOfADataAwareLink) {
  // False here does not mean that the link is disabled: it is enabled, as the check below shows,
  // but without a source it does not count as data-aware.
  EXPECT_FALSE(DBAwareGetEnabled(&control, &link));
  DBAwareSetEnabled(&control, &link, false);
  EXPECT_TRUE(link.Enabled());  // not data-aware: untouched
  link.SetDataSource(&source);
  link.SetFieldName(u"ID");
  EXPECT_TRUE(DBAwareGetEnabled(&control, &link));
  DBAwareSetEnabled(&control, &link, false);
  EXPECT_FALSE(link.Enabled());
  EXPECT_FALSE(DBAwareGetEnabled(&control, &link));
  TDataLink plain;  // data-aware, but without the interface
  plain.SetDataSource(&source);
  // The link is data-aware, yet the answer is false, because the state can only be read through
  // the interface it lacks.
  EXPECT_FALSE(DBAwareGetEnabled(&control, &plain));
  plain.SetDataSource(nullptr);
}

TEST_F(HelperTComponentTest, DataProtectionHidesOnlyABoundProtectedField) {
  EXPECT_TRUE(DataProtectionAccessible(&control, nullptr));
  EXPECT_TRUE(DataProtectionAccessible(&control, &link));
  link.SetDataSource(&source);
  EXPECT_TRUE(DataProtectionAccessible(&control, &link));  // no field bound
  link.SetFieldName(u"ID");
  EXPECT_TRUE(DataProtectionAccessible(&control, &link));
  link.SetFieldName(u"Name");
  // The one case that is refused: the link has a source, it is bound to a field, and the data set
  // denies that field.
  EXPECT_FALSE(DataProtectionAccessible(&control, &link));
  TDataLink plain;
  plain.SetDataSource(&source);
  // A plain link names no field, so there is nothing to ask the protection about even though the
  // same data set stands behind it.
  EXPECT_TRUE(DataProtectionAccessible(&control, &plain));
  plain.SetDataSource(nullptr);
}

TEST_F(HelperTComponentTest, CaptionsAreStoredWhenTheyAreNeitherDataAwareEmptyNorTheName) {
  struct Case {
    const char* name;
    const char16_t* value;
    bool dataAware;
    bool stored;
  };
  const Case cases[] = {
      {"an own caption", u"OK", false, true},
      {"empty", u"", false, false},
      {"the name in other letter case", u"button1", false, false},
      {"the name itself", u"Button1", false, false},
      {"a data-aware control", u"OK", true, false},
  };
  link.SetDataSource(&source);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The source stays attached for all cases, so the field name alone switches data awareness:
    // "Name" turns it on and an empty name turns it off.
    link.SetFieldName(c.dataAware ? u"Name" : u"");
    EXPECT_EQ(DfmStoreProperty(&control, &link, c.value), c.stored);
  }
  // The last case left the link bound to "Name", which would keep the control data-aware in the
  // checks below.
  link.SetFieldName(u"");
  EXPECT_FALSE(DfmImprintNameToProperty(&control, &link, u""));  // at run time never
  control.SetDesigning(true);
  // While designing, only an empty caption is to be filled from the name. One that already equals
  // the name in any letter case, or one of the control's own, is left as it is.
  EXPECT_TRUE(DfmImprintNameToProperty(&control, &link, u""));
  EXPECT_FALSE(DfmImprintNameToProperty(&control, &link, u"button1"));
  EXPECT_FALSE(DfmImprintNameToProperty(&control, &link, u"OK"));
  HackSetDesigning(&control, false);
  EXPECT_FALSE(control.ComponentState().Contains(csDesigning));
}

// An owner that offers an application context of its own. It is not reference counted, since the
// test holds it on the stack, and the context is a public field so that the test can fill it.
class TContextOwner : public TComponent, public IKxAppContext {
 public:
  using TComponent::TComponent;
  HRESULT QueryInterface(const TGUID& AIID, void** AObj) override {
    if (FindInterface<TContextOwner, IKxAppContext>(this, AIID, AObj)) return S_OK;
    *AObj = nullptr;
    return E_NOINTERFACE;
  }
  std::int32_t _AddRef() override { return -1; }
  std::int32_t _Release() override { return -1; }
  Ref<IKxApplicationContext> GetAppContext() override { return fContext; }
  Ref<IKxApplicationContext> fContext;
};

TEST_F(HelperTComponentTest, TheOwnersContextBeforeTheProcesssOne) {
  fakes::InstallFakeAppServices services;
  auto own = MakeRef<fakes::TFakeApplicationContext>();
  TContextOwner owner(nullptr);
  owner.fContext = Ref<IKxApplicationContext>(static_cast<IKxApplicationContext*>(own.get()));
  auto* owned = new TComponent(&owner);
  EXPECT_EQ(OwnerAppContext(owned).get(), static_cast<IKxApplicationContext*>(own.get()));
  // The control has no owner to ask, so the context of the process is the answer.
  EXPECT_EQ(OwnerAppContext(&control), ApplicationContext());
}

TEST_F(HelperTComponentTest, GetChildrenListsTheControlsTheRootOwns) {
  TWinControl root(nullptr);
  auto* parent = new TWinControl(&root);
  auto* mine = new TWinControl(&root);
  mine->SetParent(parent);
  TWinControl other(nullptr);
  // A child of the same parent that the root does not own, so it must be missing from the list.
  other.SetParent(parent);
  std::vector<TComponent*> children;
  HackGetChildren(parent, [&](TComponent* AChild) { children.push_back(AChild); }, &root);
  EXPECT_EQ(children, (std::vector<TComponent*>{mine}));
  // This control lives on the stack and is not the parent's to free, so it leaves the parent
  // before either is destroyed.
  other.SetParent(nullptr);
}

}  // namespace
}  // namespace kx::test
