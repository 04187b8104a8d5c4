/*
 * Tests finding a link manager's class by a directed pair of source and target class, and making
 * that link manager. A test lists keys in a fake key tree; the first lookup reads them through
 * provider, pool and storage into a shared cache, which answers later lookups until FreeCache
 * drops it. The storage and the pool write to one log, and from it the tests tell a read of the
 * repository from an answer out of the cache.
 */
#include "bo/uKxBOLinkManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "core/KxCoreStartup.h"
#include "core/iKRLBuffers.h"
#include "core/uKxError.h"
#include "fakes/ExceptionText.h"
#include "fakes/FakeAppServices.h"
#include "fakes/FakeBackend.h"
#include "fakes/FakeRepository.h"

namespace kx {
namespace {

using fakes::TCallLog;
using fakes::TFakeComStorage;
using fakes::TFakeLocalStoragePool;
using fakes::TFakeLocalStorageProvider;
using fakes::TFakeObjectFactory;
using fakes::TFakeReposTree;

const TGUID Invoice = TGUID::FromLiteral("{2C8A1E40-6F0B-4B7E-9D61-0A1B2C3D4E5F}");
const TGUID Order = TGUID::FromLiteral("{7D3F5A12-88B4-4C0E-A5D9-1E2F3A4B5C6D}");
const TGUID Firm = TGUID::FromLiteral("{0E9C4B21-3A57-4F86-B1C2-D3E4F5061728}");
const TGUID InvoiceOrderLinks = TGUID::FromLiteral("{5A6B7C8D-9E0F-4A1B-8C2D-3E4F5A6B7C8D}");
const TGUID InvoiceFirmLinks = TGUID::FromLiteral("{6B7C8D9E-0F1A-4B2C-9D3E-4F5A6B7C8D9E}");

// Adds no behaviour to the interface, since the test needs only its address to recognise the
// object that New returns.
class TFakeLinkManager : public TKRLInterfacedObject, public IKxBOLinkManager {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxBOLinkManager)
 public:
  String ClassName() const override { return u"TFakeLinkManager"; }
};

// The root application context hands out a local storage over one key tree and makes business
// objects through its object factory.
class BOLinkManagerTest : public ::testing::Test {
 protected:
  // The core comes first, then the services, then the chain from provider to pool to storage, and
  // the link managers start last, when the context can already hand out both extensions. TearDown
  // goes the opposite way.
  void SetUp() override {
    InitializeKxCore();
    services = std::make_unique<fakes::InstallFakeAppServices>();
    pool->storage = Ref<IKxComStorage>(static_cast<IKxComStorage*>(storage.get()));
    provider->pool = Ref<IKxLocalStoragePool>(pool.get());
    services->context->RegisterExtension(IKxLocalStorageProvider::IID,
                                         Ref<IInterface>(static_cast<IKxLocalStorageProvider*>(provider.get())));
    services->context->RegisterExtension(IKxServiceContainer::IID,
                                         Ref<IInterface>(static_cast<IKxServiceContainer*>(factory.get())));
    InitializeBOLinkManagers();
  }
  void TearDown() override {
    FinalizeBOLinkManagers();
    // Reset by hand because a member would otherwise be destroyed only after TearDown, when the
    // core is already finished.
    services.reset();
    FinalizeKxCore();
  }

  // A link manager key with its two values, as the texts given.
  void List(const String& AName, const String& ASource, const String& ATarget) {
    // The name of the key is itself the packed class of the link manager, and this is what a
    // lookup returns.
    tree.Key(CLASSES_ROOT, u"\\BOLinkManagers\\" + AName)
        .Put(u"SourceCLSID", kxString, Variant(ASource))
        .Put(u"TargetCLSID", kxString, Variant(ATarget));
  }
  void List(const TGUID& ALinkManager, const TGUID& ASource, const TGUID& ATarget) {
    List(KRLGuid::Pack(ALinkManager), KRLGuid::Pack(ASource), KRLGuid::Pack(ATarget));
  }
  // How often the list of link managers was read.
  int Reads() const {
    // A read asks for the key names once, so counting that call counts the reads. Without the
    // parent key the names are not asked for and the count stays 0.
    const auto calls = log.Calls();
    return static_cast<int>(std::count(calls.begin(), calls.end(), String(u"GetKeyNames")));
  }

  // The tree and the log come before the storage and the pool that are built over them, so they
  // are constructed earlier and destroyed later.
  TFakeReposTree tree;
  TCallLog log;
  std::unique_ptr<fakes::InstallFakeAppServices> services;
  Ref<TFakeComStorage> storage = MakeRef<TFakeComStorage>(tree, log);
  Ref<TFakeLocalStoragePool> pool = MakeRef<TFakeLocalStoragePool>(log);
  Ref<TFakeLocalStorageProvider> provider = MakeRef<TFakeLocalStorageProvider>();
  Ref<TFakeObjectFactory> factory = MakeRef<TFakeObjectFactory>();
};

TEST_F(BOLinkManagerTest, TheRepositoryIsReadOnceUntilTheCacheIsFreed) {
  List(InvoiceOrderLinks, Invoice, Order);
  EXPECT_EQ(CKxBOLinkManager::FindCLSID(Invoice, Order), InvoiceOrderLinks);
  EXPECT_EQ(CKxBOLinkManager::FindCLSID(Invoice, Order), InvoiceOrderLinks);
  EXPECT_EQ(Reads(), 1);
  // The classes-root key of the local storage, and the storage goes back to its pool.
  const auto calls = log.Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), String(u"Set_RootKey 3")), calls.end());
  EXPECT_EQ(calls.back(), u"Pool.Release pooled");

  // A change is seen only after FreeCache.
  List(InvoiceFirmLinks, Invoice, Firm);
  EXPECT_THROW(CKxBOLinkManager::FindCLSID(Invoice, Firm), KxError);
  CKxBOLinkManager::FreeCache();
  EXPECT_EQ(CKxBOLinkManager::FindCLSID(Invoice, Firm), InvoiceFirmLinks);
  // The failed lookup did not read again: a miss is answered from the cache like a hit, so the two
  // reads are the very first one and the one after FreeCache.
  EXPECT_EQ(Reads(), 2);
}

TEST_F(BOLinkManagerTest, AMissingPairIsError19402NamingBothClasses) {
  // No "\BOLinkManagers" at all: an empty cache.
  try {
    CKxBOLinkManager::FindCLSID(Invoice, Order);
    // FAIL leaves the test here; without it a lookup that raises nothing would skip the checks in
    // the handler and go unnoticed.
    FAIL() << "no error";
  } catch (const KxError& e) {
    EXPECT_EQ(e.ErrorCode(), 19402);
    EXPECT_EQ(e.Severity(), esSerious);
    EXPECT_EQ(e.Message(), u"Nepodarilo sa nájsť manažéra väzieb pre zdrojové CLSID " + KRLGuid::Pack(Invoice) +
                               u" a cieľové CLSID " + KRLGuid::Pack(Order) + u".");
  }
  EXPECT_EQ(Reads(), 0);
  // The pair is directed: the reverse pair is another one.
  CKxBOLinkManager::FreeCache();
  List(InvoiceOrderLinks, Invoice, Order);
  // New uses the same lookup, so it fails with the same message, now with the classes in the order
  // it was given them.
  EXPECT_EQ(MessageOf<KxError>([] { CKxBOLinkManager::New(Order, Invoice); }),
            u"Nepodarilo sa nájsť manažéra väzieb pre zdrojové CLSID " + KRLGuid::Pack(Order) +
                u" a cieľové CLSID " + KRLGuid::Pack(Invoice) + u".");
}

TEST_F(BOLinkManagerTest, TextsOfAnotherLengthReadAsTheNullGuidAndRepeatedPairsAreKept) {
  const TGUID null{};
  // A packed class has 26 characters. The source here is the 38-character form with braces, and
  // the target in the next line has 27 because of the added X, so both read as the null GUID and
  // the entries are found under (null, Order) and (Invoice, null).
  List(KRLGuid::Pack(InvoiceOrderLinks), u"{2C8A1E40-6F0B-4B7E-9D61-0A1B2C3D4E5F}", KRLGuid::Pack(Order));
  List(KRLGuid::Pack(InvoiceFirmLinks), KRLGuid::Pack(Invoice), KRLGuid::Pack(Firm) + u"X");
  EXPECT_EQ(CKxBOLinkManager::FindCLSID(null, Order), InvoiceOrderLinks);
  EXPECT_EQ(CKxBOLinkManager::FindCLSID(Invoice, null), InvoiceFirmLinks);

  // Two link managers of one pair both enter the cache; a lookup answers one of them.
  CKxBOLinkManager::FreeCache();
  List(InvoiceOrderLinks, Invoice, Order);
  List(InvoiceFirmLinks, Invoice, Order);
  const TGUID found = CKxBOLinkManager::FindCLSID(Invoice, Order);
  EXPECT_TRUE(found == InvoiceOrderLinks || found == InvoiceFirmLinks);
}

TEST_F(BOLinkManagerTest, AListedKeyThatCannotBeOpenedLeavesNoHalfReadCache) {
  List(InvoiceOrderLinks, Invoice, Order);
  List(InvoiceFirmLinks, Invoice, Firm);
  // The key is still listed but refuses to open, so the read fails although the pair asked for is
  // itself readable.
  storage->Refused.insert(u"\\BOLinkManagers\\" + KRLGuid::Pack(InvoiceFirmLinks));
  EXPECT_THROW(CKxBOLinkManager::FindCLSID(Invoice, Order), EAssertionFailed);
  // The next lookup reads the repository again instead of answering from a partial list.
  storage->Refused.clear();
  EXPECT_EQ(CKxBOLinkManager::FindCLSID(Invoice, Firm), InvoiceFirmLinks);
  // One read is the failed one and the other the full one after it.
  EXPECT_EQ(Reads(), 2);
}

TEST_F(BOLinkManagerTest, NewHasTheApplicationServiceMakeTheLinkManager) {
  List(InvoiceOrderLinks, Invoice, Order);
  List(InvoiceFirmLinks, Invoice, Firm);
  auto manager = MakeRef<TFakeLinkManager>();
  factory->objects[InvoiceOrderLinks.ToString()] = Ref<IInterface>(static_cast<IKxBOLinkManager*>(manager.get()));
  // Any object that does not offer IKxBOLinkManager would do here: the factory returns it, and the
  // cast in New then fails.
  auto notAManager = MakeRef<TFakeObjectFactory>();
  factory->objects[InvoiceFirmLinks.ToString()] =
      Ref<IInterface>(static_cast<IKxServiceContainer*>(notAManager.get()));

  EXPECT_EQ(CKxBOLinkManager::New(Invoice, Order).get(), static_cast<IKxBOLinkManager*>(manager.get()));
  EXPECT_EQ(MessageOf<EIntfCastError>([] { CKxBOLinkManager::New(Invoice, Firm); }), u"Interface not supported");
}

TEST_F(BOLinkManagerTest, LookupsAndFreeCacheOnSeveralThreadsShareTheCacheSafely) {
  List(InvoiceOrderLinks, Invoice, Order);
  // Three threads may raise it at once, hence the atomic. It is compared after the join, when no
  // thread can change it any more.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i)
        if (CKxBOLinkManager::FindCLSID(Invoice, Order) != InvoiceOrderLinks) ++wrong;
    });
  // Frees the cache over and over while 600 lookups run, so they meet it filled, empty or about to
  // be refilled. The tree does not change, so the answer must not either. An exception leaving a
  // thread would end the whole test program.
  threads.emplace_back([] {
    for (int i = 0; i < 200; ++i) CKxBOLinkManager::FreeCache();
  });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace kx
