/*
 * Checks how a company context is obtained, by cloning one or by asking a cache, together with the
 * web token record and the caption tables. The context tests build a fresh TFakeBusinessLayer
 * each, whose objects write to one call log, so a test can compare which calls were made and in
 * what order. The caption tables are shared by the whole process: they fill at InitializeKxBo and
 * empty at FinalizeKxBo, so the test that starts them up also shuts them down.
 */
#include "bo/iKxCore.h"

#include <gtest/gtest.h>

#include "bo/KxBoStartup.h"
#include "fakes/ExceptionText.h"
#include "fakes/FakeBusinessLayer.h"

namespace kx {
namespace {

using fakes::TFakeBusinessLayer;
using fakes::TFakeBusinessContext;

TEST(CoreInterfaces, CompanyCloneIsStampedOnceBeforeItIsHandedOut) {
  TFakeBusinessLayer layer;
  Ref<IKxContext> clone = CloneCompanyContext(layer.context);
  ASSERT_EQ(layer.context->clones.size(), 1u);
  EXPECT_EQ(clone.get(), static_cast<IKxContext*>(layer.context->clones[0].get()));
  // The whole log is compared, so a second stamp, or any other logged call around the cloning,
  // fails here as well as a wrong GUID.
  EXPECT_EQ(layer.calls.Calls(), (std::vector<String>{u"Clone 1", u"SetContextGUID {C01BD842-03C4-11D3-A0FC-006008ABDC8E}"}));
  EXPECT_EQ(layer.context->clones[0]->contextGUIDs, std::vector<TGUID>{GUID_CompanyContextClone});
}

TEST(CoreInterfaces, CloneWithoutContextOrSetUpFails) {
  EXPECT_NE(MessageOf<EAssertionFailed>([] { CloneCompanyContext(nullptr); }), u"<no exception>");

  TFakeBusinessLayer layer;
  // A clone that lacks the set-up interface: the cast fails, nothing is stamped.
  struct TNoSetupContext : TFakeBusinessContext {
    using TFakeBusinessContext::TFakeBusinessContext;
    Ref<IKxContext> Clone(TKxContextLevel) override {
      auto clone = MakeRef<TFakeBusinessContext>(central, company, u"clone");
      // Hiding the interface on the clone, not on the root, lets Clone itself succeed, so the cast
      // error can only come from the stamping step that follows.
      clone->Hide(IKxContextSetup::IID);
      return clone;
    }
  };
  auto context = MakeRef<TNoSetupContext>(layer.central, layer.company, u"root");
  EXPECT_EQ(MessageOf<EIntfCastError>([&] { CloneCompanyContext(context); }), String(SIntfCastError));
}

TEST(CoreInterfaces, ContextFromCache) {
  TFakeBusinessLayer layer;
  struct TCase {
    const char* name;
    Ref<IInterface> object;
    String origin;  // empty: nil
  } cases[] = {
      {"nil", nullptr, u""},
      {"company cache", Ref<IInterface>(static_cast<IKxCompanyCache*>(layer.company.get())), u"company"},
      {"central cache", Ref<IInterface>(static_cast<IKxCentralCache*>(layer.central.get())), u"central"},
      {"neither", Ref<IInterface>(static_cast<IKxContext*>(layer.context.get())), u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<IKxContext> context = CreateContextFromCache(c.object);
    if (c.origin.empty()) {
      EXPECT_FALSE(context);
    } else {
      ASSERT_TRUE(context);
      // The fake context remembers who made it in origin, which tells the company's answer from
      // the central one.
      EXPECT_EQ(dynamic_cast<TFakeBusinessContext*>(context.get())->origin, c.origin);
    }
  }
}

// An object that is both caches gives the company cache's context; the central cache is not asked.
TEST(CoreInterfaces, CompanyCacheIsAskedFirst) {
  TFakeBusinessLayer layer;
  layer.company->extensions.push_back(Ref<IInterface>(static_cast<IKxCentralCache*>(layer.central.get())));
  // Confirms that the company object now answers for the central cache too. Without this the test
  // would pass even if the extension were not found, and would prove nothing about the order.
  ASSERT_TRUE((Supports<IKxCentralCache>(Ref<IInterface>(static_cast<IKxCompanyCache*>(layer.company.get())))));
  Ref<IKxContext> context = CreateContextFromCache(Ref<IInterface>(static_cast<IKxCompanyCache*>(layer.company.get())));
  ASSERT_TRUE(context);
  EXPECT_EQ(dynamic_cast<TFakeBusinessContext*>(context.get())->origin, u"company");
  EXPECT_EQ(layer.calls.Calls(), std::vector<String>{u"CompanyCache.CreateContext"});
}

TEST(CoreInterfaces, WebTokenRecords) {
  TJWTAccessData access = TJWTAccessData::Create(u"A", 60);
  EXPECT_EQ(access.fAccess.fToken, u"A");
  EXPECT_EQ(access.fAccess.fExpiration, 60);
  EXPECT_TRUE(access.fRefresh.IsNothing());

  TJWTAccessData both = TJWTAccessData::Create(u"A", 60, u"R", 3600);
  EXPECT_EQ(both.fAccess.fToken, u"A");
  ASSERT_TRUE(both.fRefresh.IsJust());
  EXPECT_EQ(both.fRefresh.fValue.fToken, u"R");
  EXPECT_EQ(both.fRefresh.fValue.fExpiration, 3600);
}

TEST(CoreInterfaces, CaptionTablesLiveFromStartUpToShutdown) {
  // Expects that no earlier test in the process has left the start-up done.
  EXPECT_TRUE(EditorStyleCaptions().empty());
  InitializeKxBo();
  EXPECT_EQ(EditorStyleCaptions(),
            (std::vector<String>{u"Východiskové", u"Skrytý zoznam (combo box)", u"Zvislý prepínač (radio button)",
                                 u"Vodorovný prepínač (radio button)", u"Číselník", u"Adresárová cesta", u"Voľby"}));
  EXPECT_EQ(ValueKindCaptions(),
            (std::vector<String>{u"Nedefinované", u"Prostá hodnota", u"Suma v mene", u"Suma v lokálnej mene"}));
  EXPECT_EQ(SignatureVisibilityCaptions(),
            (std::vector<String>{u"Viditeľný elektronický podpis", u"Neviditeľný elektronický podpis"}));
  FinalizeKxBo();
  EXPECT_TRUE(ValueKindCaptions().empty());
}

}  // namespace
}  // namespace kx
