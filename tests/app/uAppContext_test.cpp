/*
 * Tests the application context, a registry that maps interface GUIDs to services and initialises
 * a service on its first lookup. A context answers from its own entries and then from its parents,
 * and initialises the dependencies of a service before the service itself. Disposal finalises in
 * two passes, first the initialised services in reverse order of initialisation, then the
 * registered ones in reverse order of registration. TService writes its start and end into a
 * journal, and the tests compare that journal to prove order and counts.
 */
#include "app/uAppContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "core/KxCoreStartup.h"
#include "core/iKRLBuffers.h"

namespace kx {
namespace {

class IServiceA : public IKxApplicationContextExtension {
 public:
  KX_INTERFACE(IKxApplicationContextExtension, "{1A6A8D10-0C5E-4B43-9B63-6A0C9E1D0A01}");
  virtual String Name() = 0;
};
class IServiceB : public IKxApplicationContextExtension {
 public:
  KX_INTERFACE(IKxApplicationContextExtension, "{1A6A8D10-0C5E-4B43-9B63-6A0C9E1D0A02}");
};
class IServiceC : public IKxApplicationContextExtension {
 public:
  KX_INTERFACE(IKxApplicationContextExtension, "{1A6A8D10-0C5E-4B43-9B63-6A0C9E1D0A03}");
};
// Registered by no test.
class IServiceNone : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{1A6A8D10-0C5E-4B43-9B63-6A0C9E1D0A04}");
};

using Journal = std::vector<String>;

// One service class answering A, B and C; what it is registered under decides how it is found.
class TService : public TKxApplicationContextExtension, public IServiceA, public IServiceB, public IServiceC {
 public:
  // ADependencies lists GUIDs that must be initialised before this service; a null AJournal
  // switches the recording off.
  TService(String AName, Journal* AJournal, std::vector<TGUID> ADependencies = {})
      : fName(std::move(AName)), fJournal(AJournal), fDependencies(std::move(ADependencies)) {}
  String ClassName() const override { return u"TService"; }

  // The interfaces repeat bases that the extension class has too, so these overrides send calls
  // through any of them to the one implementation there.
  HRESULT QueryInterface(const TGUID& iid, void** obj) override {
    return TKxApplicationContextExtension::QueryInterface(iid, obj);
  }
  std::int32_t _AddRef() override { return TKxApplicationContextExtension::_AddRef(); }
  std::int32_t _Release() override { return TKxApplicationContextExtension::_Release(); }
  void Lock() override { TKxApplicationContextExtension::Lock(); }
  void Unlock() override { TKxApplicationContextExtension::Unlock(); }
  String Name() override { return fName; }

  // Hooks for a test to fail or observe a step; both may stay empty.
  std::function<void()> onInitialize;
  std::function<void()> onFinalize;
  std::atomic<int> initializations{0};

 protected:
  bool GetInterface(const TGUID& iid, void** obj) override {
    return FindInterface<TService, IServiceA, IServiceB, IServiceC>(this, iid, obj) ||
           TKxApplicationContextExtension::GetInterface(iid, obj);
  }
  void DoInitialize() override {
    // The hook runs before the count and the journal entry, so an initialisation that throws
    // leaves no trace in either.
    if (onInitialize) onInitialize();
    ++initializations;
    if (fJournal) fJournal->push_back(u"init " + fName);
  }
  void DoFinalize() override {
    // Recorded before the hook, unlike initialisation, so a finalisation that throws still shows
    // in the journal.
    if (fJournal) fJournal->push_back(u"finalize " + fName);
    if (onFinalize) onFinalize();
  }
  void GetDependencies(TStrings& AList) override {
    for (const TGUID& g : fDependencies) AList.Add(KRLGuid::ToString(g));
  }

 private:
  String fName;
  Journal* fJournal;
  std::vector<TGUID> fDependencies;
};

// The service reaches its interface bases by several paths, so the cast names IServiceA to pick
// one of them.
Ref<IInterface> AsInterface(const Ref<TService>& AService) {
  return Ref<IInterface>(static_cast<IServiceA*>(AService.get()));
}

Ref<IKxApplicationContextInternals> Internals(const Ref<IKxApplicationContext>& AContext) {
  return As<IKxApplicationContextInternals>(AContext);
}

String Text(StringView AFormat, const TGUID& AIID) { return Format(AFormat, {KRLGuid::ToString(AIID)}); }

class AppContext : public ::testing::Test {
 public:
  void TearDown() override {
    // Contexts go in the order of their creation, a parent before its children, and before the
    // core shuts down. A test may have disposed one already, so a second Dispose has to be
    // harmless.
    for (auto& context : contexts_) As<IKxDisposable>(context)->Dispose();
    contexts_.clear();
    FinalizeKxCore();
  }
  void SetUp() override { InitializeKxCore(); }
  // A root context disposed at the end of the test (the services and the context refer to each
  // other until then).
  Ref<IKxApplicationContext> NewRoot() {
    contexts_.push_back(MakeRef<TKxApplicationContext>(nullptr));
    return contexts_.back();
  }
  Ref<IKxApplicationContext> NewChild(const Ref<IKxApplicationContext>& AParent) {
    contexts_.push_back(Internals(AParent)->CreateChild());
    return contexts_.back();
  }

  // Declared before contexts_, so it outlives them; services hold a plain pointer to it and write
  // during disposal.
  Journal journal;

 private:
  std::vector<Ref<IKxApplicationContext>> contexts_;
};

TEST_F(AppContext, FailuresRaiseTheirClassWithTheGuidInTheMessage) {
  struct Case {
    const char* what;
    std::function<void(AppContext&)> act;
    // Message text with a place for the GUID; the loop fills in that of IServiceA, so a case must
    // fail on that one.
    StringView format;
  };
  const Case cases[] = {
      {"lookup of an unknown GUID", [](AppContext& t) { GetExtension<IServiceA>(t.NewRoot().get()); },
       SAppContextExtensionNotRegistered},
      {"the same GUID twice in one context",
       [](AppContext& t) {
         auto root = t.NewRoot();
         Internals(root)->Register(IServiceA::IID, AsInterface(MakeRef<TService>(u"1", nullptr)));
         Internals(root)->Register(IServiceA::IID, AsInterface(MakeRef<TService>(u"2", nullptr)));
       },
       SAppContextExtensionAlreadyRegistered},
      {"a GUID the grandparent holds",
       [](AppContext& t) {
         auto root = t.NewRoot();
         // The chain is root, child, grandchild. The root's registration comes after the children
         // exist, so the refusal shows that Register searches the ancestors at that moment, beyond
         // the direct parent.
         auto grandchild = t.NewChild(t.NewChild(root));
         Internals(root)->Register(IServiceA::IID, AsInterface(MakeRef<TService>(u"1", nullptr)));
         Internals(grandchild)->Register(IServiceA::IID, AsInterface(MakeRef<TService>(u"2", nullptr)));
       },
       SAppContextExtensionInParentContext},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.act(*this);
      ADD_FAILURE() << "no exception";
    } catch (const EApplicationContext& E) {
      EXPECT_EQ(E.ClassName(), u"EApplicationContext");
      EXPECT_EQ(E.Message(), Text(c.format, IServiceA::IID));
    }
  }
  // The loop compares texts built from the same constants; this literal fixes the actual wording
  // of one of them.
  EXPECT_EQ(Text(SAppContextExtensionNotRegistered, IServiceA::IID),
            u"Doplnok {1A6A8D10-0C5E-4B43-9B63-6A0C9E1D0A01} nie je zaregistrovaný.");
}

TEST_F(AppContext, RefusedRegistrationLeavesTheContextUnchanged) {
  auto root = NewRoot();
  auto first = MakeRef<TService>(u"first", &journal);
  Internals(root)->Register(IServiceA::IID, AsInterface(first));
  EXPECT_THROW(Internals(root)->Register(IServiceA::IID, AsInterface(MakeRef<TService>(u"second", &journal))),
               EApplicationContext);
  EXPECT_EQ(GetExtension<IServiceA>(root.get())->Name(), u"first");
  // The refused one took no slot: disposal sees only the first.
  As<IKxDisposable>(root)->Dispose();
  // One init, then one finalize from each of the two disposal passes; "second" appears nowhere.
  EXPECT_EQ(journal, (Journal{u"init first", u"finalize first", u"finalize first"}));
}

TEST_F(AppContext, ChildAnswersFromItsRootAndTheRootInitialisesIt) {
  auto root = NewRoot();
  auto child = NewChild(root);
  auto service = MakeRef<TService>(u"a", &journal);
  Internals(root)->Register(IServiceA::IID, AsInterface(service));

  Ref<IServiceA> found = GetExtension<IServiceA>(child.get());
  EXPECT_EQ(found.get(), static_cast<IServiceA*>(service.get()));
  // The context that holds the service initialises it, so the service sees the root although the
  // lookup began at the child.
  EXPECT_EQ(service->AppContext().get(), root.get());
  // A cast of the child context finds it too, and a second lookup does not initialise again.
  Ref<IServiceA> cast;
  EXPECT_TRUE(Supports<IServiceA>(child, cast));
  EXPECT_EQ(journal, Journal{u"init a"});
}

TEST_F(AppContext, QueryInterfaceAnswersOwnInterfacesThenExtensions) {
  auto root = NewRoot();
  Internals(root)->Register(IServiceB::IID, AsInterface(MakeRef<TService>(u"b", nullptr)));
  EXPECT_TRUE(Supports<IKxStyle>(root));
  EXPECT_TRUE(Supports<IKxDisposable>(root));
  EXPECT_TRUE(Supports<IKxApplicationContextInternals>(root));
  EXPECT_TRUE(Supports<IServiceB>(root));
  // Registered under B only: the service also implements A, but the context does not answer A.
  EXPECT_FALSE(Supports<IServiceA>(root));
  // As throws when neither the context nor its extensions answer; Supports and TryGetExtension
  // report the same with false.
  EXPECT_THROW(As<IServiceNone>(root), EIntfCastError);

  // A non-null start value shows that a failed query clears the result pointer.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(root->QueryExtension(IServiceNone::IID, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  Ref<IServiceA> none;
  EXPECT_FALSE(TryGetExtension<IServiceA>(root.get(), none));
}

TEST_F(AppContext, ExtensionWithoutTheRegisteredInterfaceHidesTheParent) {
  auto root = NewRoot();
  auto child = NewChild(root);
  // The child holds C with an object that lacks C; the root, asked later, would answer it.
  class TPlain : public TKxApplicationContextExtension {};
  Internals(child)->Register(IServiceC::IID, Ref<IInterface>(static_cast<IKxDisposable*>(MakeRef<TPlain>().get())));
  Internals(root)->Register(IServiceC::IID, AsInterface(MakeRef<TService>(u"c", nullptr)));
  void* p = nullptr;
  // An entry in the child settles the search even when its object cannot supply the interface, so
  // the result is E_NOINTERFACE and the root's working service stays hidden.
  EXPECT_EQ(child->QueryExtension(IServiceC::IID, &p), E_NOINTERFACE);
  EXPECT_EQ(root->QueryExtension(IServiceC::IID, &p), S_OK);
  // The raw pointer carries a reference of its own, which nothing else would release.
  static_cast<IInterface*>(p)->_Release();
}

TEST_F(AppContext, ObjectWithoutExtensionInternalsFailsAtLookup) {
  auto root = NewRoot();
  class TNotAnExtension : public TInterfacedObject {};
  // Register accepts an object that is no extension; the mismatch surfaces when the lookup needs
  // its extension interface.
  Internals(root)->Register(IServiceNone::IID, Ref<IInterface>(MakeRef<TNotAnExtension>().get()));
  void* p = nullptr;
  EXPECT_THROW(root->QueryExtension(IServiceNone::IID, &p), EIntfCastError);
  // Disposal fails the same way, and the context lets go of everything all the same.
  auto b = MakeRef<TService>(u"b", &journal);
  Internals(root)->Register(IServiceB::IID, AsInterface(b));
  EXPECT_THROW(As<IKxDisposable>(root)->Dispose(), EIntfCastError);
  // Only the local b still refers to the service, so the context dropped its entries before the
  // error reached the caller.
  EXPECT_EQ(b->RefCount(), 1);
  Ref<IServiceB> found;
  EXPECT_FALSE(TryGetExtension<IServiceB>(root.get(), found));
}

TEST_F(AppContext, MissingDependencyFailsUntilItIsRegistered) {
  auto root = NewRoot();
  auto a = MakeRef<TService>(u"a", &journal, std::vector<TGUID>{IServiceB::IID});
  Internals(root)->Register(IServiceA::IID, AsInterface(a));

  // The second attempt shows that the first failure did not mark the service as initialised: it
  // fails for the same reason.
  for (int attempt = 0; attempt < 2; ++attempt) {
    void* p = nullptr;
    try {
      // Try covers an unregistered service; a missing dependency of a registered one still raises.
      root->TryGetExtension(IServiceA::IID, &p);
      ADD_FAILURE() << "no exception";
    } catch (const EApplicationContextDependenceNotFound& E) {
      EXPECT_EQ(E.ClassName(), u"EApplicationContextDependenceNotFound");
      EXPECT_EQ(E.Message(), Text(u"Inicializácia vyžaduje doplnok %s.", IServiceB::IID));
    }
  }
  EXPECT_FALSE(a->GetInitialized());
  EXPECT_EQ(a->AppContext().get(), root.get());  // kept from the failed attempt

  Internals(root)->Register(IServiceB::IID, AsInterface(MakeRef<TService>(u"b", &journal)));
  EXPECT_EQ(GetExtension<IServiceA>(root.get())->Name(), u"a");
  EXPECT_TRUE(a->GetInitialized());
  // Looking up a pulls in b, which was never looked up directly and is initialised first.
  EXPECT_EQ(journal, (Journal{u"init b", u"init a"}));
}

TEST_F(AppContext, FailedInitialisationIsRetriedAtTheNextLookup) {
  auto root = NewRoot();
  auto a = MakeRef<TService>(u"a", &journal);
  bool fail = true;
  // The flag is captured by reference, so clearing it below lets the same service succeed at the
  // next lookup.
  a->onInitialize = [&] {
    if (fail) throw EAbort(u"not yet");
  };
  Internals(root)->Register(IServiceA::IID, AsInterface(a));
  EXPECT_THROW(GetExtension<IServiceA>(root.get()), EAbort);
  fail = false;
  EXPECT_TRUE(GetExtension<IServiceA>(root.get()));
  EXPECT_EQ(a->initializations, 1);
  As<IKxDisposable>(root)->Dispose();
  // Initialised once, so finalised once per pass.
  EXPECT_EQ(journal, (Journal{u"init a", u"finalize a", u"finalize a"}));
}

TEST_F(AppContext, DisposalGoesByInitialisationThenByRegistration) {
  auto root = NewRoot();
  // Registered in the order c, a, b; a depends on b; only a is looked up, c never.
  Internals(root)->Register(IServiceC::IID, AsInterface(MakeRef<TService>(u"c", &journal)));
  Internals(root)->Register(IServiceA::IID,
                            AsInterface(MakeRef<TService>(u"a", &journal, std::vector<TGUID>{IServiceB::IID})));
  Internals(root)->Register(IServiceB::IID, AsInterface(MakeRef<TService>(u"b", &journal)));
  GetExtension<IServiceA>(root.get());
  EXPECT_EQ(journal, (Journal{u"init b", u"init a"}));
  journal.clear();

  As<IKxDisposable>(root)->Dispose();
  // Initialisation ran b, a, so the first pass goes a, b. Registration ran c, a, b, so the second
  // goes b, a, c. Service c was never initialised and appears only in the second pass.
  EXPECT_EQ(journal, (Journal{u"finalize a", u"finalize b", u"finalize b", u"finalize a", u"finalize c"}));

  // Disposed: no lookups of its own, no registration, no unregistration.
  Ref<IServiceA> found;
  EXPECT_FALSE(TryGetExtension<IServiceA>(root.get(), found));
  // Lookups on a disposed context quietly find nothing, but changes to its registry raise.
  for (auto act : std::vector<std::function<void()>>{
           [&] { Internals(root)->Register(IServiceA::IID, AsInterface(MakeRef<TService>(u"x", nullptr))); },
           [&] { Internals(root)->Unregister(IServiceA::IID, true); }}) {
    try {
      act();
      ADD_FAILURE() << "no exception";
    } catch (const EApplicationContext& E) {
      EXPECT_EQ(E.Message(), u"Operácia nie je vykonateľná, pretože inštancia už uvoľnila svoje zdroje!");
    }
  }
}

TEST_F(AppContext, DisposedChildNoLongerReachesItsParent) {
  auto root = NewRoot();
  auto child = NewChild(root);
  Internals(root)->Register(IServiceA::IID, AsInterface(MakeRef<TService>(u"a", nullptr)));
  // The child no longer asks its parent once disposed; the parent's own services are untouched.
  As<IKxDisposable>(child)->Dispose();
  Ref<IServiceA> found;
  EXPECT_FALSE(TryGetExtension<IServiceA>(child.get(), found));
  EXPECT_TRUE(TryGetExtension<IServiceA>(root.get(), found));
}

TEST_F(AppContext, FailingFinalisationDoesNotStopTheOthers) {
  auto root = NewRoot();
  auto a = MakeRef<TService>(u"a", &journal);
  a->onFinalize = [] { throw EAbort(u"finalize"); };
  Internals(root)->Register(IServiceB::IID, AsInterface(MakeRef<TService>(u"b", &journal)));
  // Registered last, a is finalised first in the reverse pass, so the entry of b proves that the
  // loop went on after the exception. Neither was looked up, hence one entry apiece.
  Internals(root)->Register(IServiceA::IID, AsInterface(a));
  EXPECT_NO_THROW(As<IKxDisposable>(root)->Dispose());
  EXPECT_EQ(journal, (Journal{u"finalize a", u"finalize b"}));
}

TEST_F(AppContext, UnregisterLeavesAnEmptySlotAndDisposesOnRequest) {
  auto root = NewRoot();
  Internals(root)->Register(IServiceA::IID, AsInterface(MakeRef<TService>(u"a", &journal)));
  Internals(root)->Register(IServiceB::IID, AsInterface(MakeRef<TService>(u"b", &journal)));
  Internals(root)->Register(IServiceC::IID, AsInterface(MakeRef<TService>(u"c", &journal)));
  GetExtension<IServiceA>(root.get());
  GetExtension<IServiceB>(root.get());
  journal.clear();

  // With false the service leaves the registry without being finalised; with true it is finalised
  // once, so the journal holds b alone.
  Internals(root)->Unregister(IServiceA::IID, false);
  Internals(root)->Unregister(IServiceB::IID, true);
  Internals(root)->Unregister(IServiceNone::IID, true);  // unknown: nothing
  EXPECT_EQ(journal, Journal{u"finalize b"});
  Ref<IServiceA> gone;
  EXPECT_FALSE(TryGetExtension<IServiceA>(root.get(), gone));

  // The slots keep their places: c is still found, and a GUID can be registered again.
  Internals(root)->Register(IServiceA::IID, AsInterface(MakeRef<TService>(u"a2", &journal)));
  EXPECT_EQ(GetExtension<IServiceA>(root.get())->Name(), u"a2");
  EXPECT_TRUE(GetExtension<IServiceC>(root.get()));
  journal.clear();
  As<IKxDisposable>(root)->Dispose();
  // The new a2 counts as registered after c instead of taking the old place of a: the second pass
  // starts with a2. The first starts with c because c was initialised last.
  EXPECT_EQ(journal, (Journal{u"finalize c", u"finalize a2", u"finalize a2", u"finalize c"}));
}

TEST_F(AppContext, ContextWithoutDisposeIsDisposedByItsLastReference) {
  auto service = MakeRef<TService>(u"a", &journal);
  {
    // The braces end the sole reference to the context, whose destruction has to dispose it.
    Ref<IKxApplicationContext> root = MakeRef<TKxApplicationContext>(nullptr);
    Internals(root)->Register(IServiceA::IID, AsInterface(service));
  }
  // Never looked up: it holds no reference to the context, which went with its last reference.
  EXPECT_EQ(journal, Journal{u"finalize a"});
}

TEST_F(AppContext, ExtensionDisposeForgetsTheContext) {
  auto root = NewRoot();
  auto a = MakeRef<TService>(u"a", &journal);
  Internals(root)->Register(IServiceA::IID, AsInterface(a));
  GetExtension<IServiceA>(root.get());
  // Called on the service directly, while the context is still alive and still holds it.
  a->Dispose();
  EXPECT_EQ(a->AppContext(), nullptr);
  EXPECT_TRUE(a->GetInitialized());  // disposal does not reset it
  EXPECT_FALSE(a->Init(root));       // so a second Init does nothing
}

TEST_F(AppContext, RootContextLivesFromStartUpToShutdown) {
  InitializeAppContext();
  Ref<IKxApplicationContext> root = ApplicationContext();
  ASSERT_TRUE(root);
  EXPECT_NE(ApplicationContext().get(), nullptr);
  auto a = MakeRef<TService>(u"a", &journal);
  Internals(root)->Register(IServiceA::IID, AsInterface(a));
  GetExtension<IServiceA>(root.get());
  root = nullptr;
  FinalizeAppContext();
  EXPECT_EQ(ApplicationContext(), nullptr);
  EXPECT_EQ(journal, (Journal{u"init a", u"finalize a", u"finalize a"}));
  FinalizeAppContext();  // nothing left to dispose
}

class AppContextThreads : public AppContext {};

TEST_F(AppContextThreads, LookupsFromManyThreadsInitialiseOnce) {
  auto root = NewRoot();
  auto child = NewChild(root);
  // The journal is null because its vector is not guarded against several threads. The dependency
  // b sits in the root, so initialising a in the child also has to search upwards under
  // contention.
  auto a = MakeRef<TService>(u"a", nullptr, std::vector<TGUID>{IServiceB::IID});
  auto b = MakeRef<TService>(u"b", nullptr);
  Internals(root)->Register(IServiceB::IID, AsInterface(b));
  Internals(child)->Register(IServiceA::IID, AsInterface(a));
  std::vector<std::thread> threads;
  std::atomic<int> found{0};
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      for (int j = 0; j < 50; ++j)
        if (GetExtension<IServiceA>(child.get())) ++found;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(found, 400);
  EXPECT_EQ(a->initializations, 1);
  EXPECT_EQ(b->initializations, 1);
}

}  // namespace
}  // namespace kx
