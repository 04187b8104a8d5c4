/*
 * Checks the lifetime rules of the counted base classes: when an object ends, what remains if its
 * end fails, how it can hold itself, and how disposal, uncounted objects and COM objects fit in.
 * Small probe classes report their ends through counters that outlive them, since the object can't
 * be asked afterwards. Tests often keep a raw pointer beside the references; it adds no count and
 * is valid only until the object ends. The last tests drop two references from two threads at the
 * same moment.
 */
#include "core/KxInterfacedObjects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "fakes/FakeAppServices.h"

namespace kx {
namespace {

// Global because the capture procedure is a plain function with no state of its own. Each text is
// copied into a String, so the list doesn't depend on the view after the call.
std::vector<String> g_debugOutput;
void CaptureDebugOutput(StringView text) { g_debugOutput.emplace_back(text); }

class KxInterfacedObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    g_debugOutput.clear();
    SetDebugOutputProc(&CaptureDebugOutput);
  }
  // Unhooks the capture before clearing, so that later tests neither write into this list nor find
  // old texts in it.
  void TearDown() override {
    SetDebugOutputProc(nullptr);
    g_debugOutput.clear();
  }
};

class IKxProbe : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{5B0D7E21-3C4A-4F6B-9D8E-1A2B3C4D5E60}");
  virtual int Value() = 0;
};

// Takes and drops a reference to itself while it ends, as destructors of the framework do
// when they notify others.
class TSelfReferencing : public TKRLInterfacedObject, public IKxProbe {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxProbe)
 public:
  // Both references point to the test's variables, which must outlive the object because its
  // destructor still writes to them.
  explicit TSelfReferencing(int& destroyed, std::vector<std::int32_t>& nested) : destroyed_(destroyed), nested_(nested) {}
  ~TSelfReferencing() override {
    ++destroyed_;
    // The count has already fallen to zero here, so this pair of calls raises it and brings it
    // back to zero. That second fall must not start another destruction. Detach gives up the
    // pointer without releasing it, so the result of the explicit _Release can be recorded.
    Ref<IKxProbe> self(this);
    nested_.push_back(self.Detach()->_Release());
  }
  String ClassName() const override { return u"TSelfReferencing"; }
  int Value() override { return 1; }

 protected:
  // Does the same one step earlier, before any destructor has run, so each ending adds two entries
  // to nested.
  void BeforeDestruction() override {
    Ref<IKxProbe> self(this);
    nested_.push_back(self.Detach()->_Release());
  }

 private:
  int& destroyed_;
  std::vector<std::int32_t>& nested_;
};

TEST_F(KxInterfacedObjects, EndingThatTakesASelfReferenceDestroysOnce) {
  int destroyed = 0;
  std::vector<std::int32_t> nested;
  {
    Ref<IKxProbe> a(new TSelfReferencing(destroyed, nested));
    Ref<IKxProbe> b = a;
    a = nullptr;
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(nested, (std::vector<std::int32_t>{0, 0}));  // both nested releases answer 0
}

// Refuses to end while fail is set. The exception comes from BeforeDestruction, ahead of the
// destructor, so the refused object keeps all its parts and can be used and ended later.
class TFailingEnd : public TKRLInterfacedObject, public IKxProbe {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxProbe)
 public:
  explicit TFailingEnd(int& destroyed) : destroyed_(destroyed) {}
  ~TFailingEnd() override { ++destroyed_; }
  String ClassName() const override { return u"TFailingEnd"; }
  int Value() override { return 2; }
  bool fail = true;

 protected:
  void BeforeDestruction() override {
    if (fail) throw EInvalidOperation(u"still locked");
  }

 private:
  int& destroyed_;
};

TEST_F(KxInterfacedObjects, FailedEndFromARefIsReportedAndTheObjectKept) {
  int destroyed = 0;
  auto* obj = new TFailingEnd(destroyed);
  {
    Ref<IKxProbe> r(obj);
    // The exception must not leave the Ref, whose destructor releases in the same way. The failure
    // goes to the debug output instead, and the object stays behind without any reference.
    EXPECT_NO_THROW(r = nullptr);
  }
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(g_debugOutput, (std::vector<String>{u"Error in TFailingEnd.ObjRelease()\r\nstill locked"}));
  EXPECT_EQ(obj->Value(), 2);  // kept, and still whole
  // No reference is left to end the object, so the test lifts the refusal and frees it by hand;
  // otherwise it would leak.
  obj->fail = false;
  obj->Free();
  EXPECT_EQ(destroyed, 1);
}

TEST_F(KxInterfacedObjects, FailedEndFromDropReferenceIsReportedAndRaised) {
  int destroyed = 0;
  auto* obj = new TFailingEnd(destroyed);
  Ref<IKxProbe> r(obj);
  try {
    // Unlike a plain Ref release, DropReference passes the error on to the caller after reporting
    // it. The variable is empty afterwards even though the object could not end.
    DropReference(r);
    ADD_FAILURE() << "no exception";
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), u"still locked");
  }
  EXPECT_FALSE(r);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(g_debugOutput.size(), 1u);
  // Once the cause is gone the object can end.
  obj->fail = false;
  // A new reference may be taken on the object that was kept, and dropping it tries the end again,
  // this time with success.
  Ref<IKxProbe> again(obj);
  DropReference(again);
  EXPECT_EQ(destroyed, 1);
}

TEST_F(KxInterfacedObjects, FreeIsRefusedWhileReferencesRemain) {
  int destroyed = 0;
  auto* obj = new TFailingEnd(destroyed);
  obj->fail = false;
  Ref<IKxProbe> r(obj);
  // Free must not destroy what r still points to, so it raises and leaves the object alone; the
  // last reference ends it below.
  EXPECT_THROW(obj->Free(), EInvalidPointer);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(r->Value(), 2);  // the reference did not dangle
  r = nullptr;
  EXPECT_EQ(destroyed, 1);

  // Never referenced, so its count is zero and Free may destroy it directly.
  auto* unreferenced = new TFailingEnd(destroyed);
  unreferenced->fail = false;
  unreferenced->Free();
  EXPECT_EQ(destroyed, 2);
}

class TKxParametersLookalike : public TKRLInterfacedObject {
 public:
  // Differs from the C++ class name on purpose, to show that DebugText takes the name from this
  // virtual method.
  String ClassName() const override { return u"TKxParameters"; }
};

TEST_F(KxInterfacedObjects, DebugTextAndIsUsable) {
  Ref<TKxParametersLookalike> obj(new TKxParametersLookalike);
  // The text shows the address of this base part, so the pointer is converted to that type before
  // it becomes a number; with several bases, addresses within one object can differ.
  const auto address = reinterpret_cast<std::uintptr_t>(static_cast<TKRLInterfacedObject*>(obj.get()));
  EXPECT_EQ(obj->DebugText(), u"TKxParameters (" + IntToHex(address, 16) + u")");
  // The address is padded to 16 digits, so the length doesn't depend on where the object lies.
  EXPECT_EQ(obj->DebugText().size(), String(u"TKxParameters ()").size() + 16);
  EXPECT_TRUE(obj->IsUsable());
}

class TDisposeCounting : public TKRLInterfacedObject2 {
 public:
  TDisposeCounting(int& disposed, int& connected) : disposed_(disposed), connected_(connected) {}
  // Overwritten by each DoDispose with the context still connected at that moment; being a counted
  // reference, it also keeps that context alive.
  Ref<IKxApplicationContext> contextSeenByLastDispose;

 protected:
  void DoDispose() override {
    ++disposed_;
    contextSeenByLastDispose = GetAppContext();
  }
  void DoAppContextConnected() override { ++connected_; }

 private:
  int& disposed_;
  int& connected_;
};

TEST_F(KxInterfacedObjects, AppContextObjectDisposesOnceMoreAtItsEnd) {
  // Declared first and so destroyed last, after the references below that use the application
  // context.
  fakes::InstallFakeAppServices services;
  int disposed = 0, connected = 0;
  auto* obj = new TDisposeCounting(disposed, connected);
  Ref<IKxAppContext2> link(obj);
  link->ConnectToAppContext(ApplicationContext());
  EXPECT_EQ(connected, 1);
  Ref<IKxAppContext> ctx = As<IKxAppContext>(link);
  EXPECT_EQ(ctx->GetAppContext().get(), ApplicationContext().get());

  Ref<IKxDisposable> disposable = As<IKxDisposable>(link);
  disposable->Dispose();
  EXPECT_EQ(disposed, 1);
  EXPECT_FALSE(ctx->GetAppContext());
  EXPECT_TRUE(obj->contextSeenByLastDispose);  // DoDispose runs before the context goes
  // Lets go of the context this field has kept alive, so that the probe no longer holds it once
  // the object is disposed.
  obj->contextSeenByLastDispose = nullptr;

  link = nullptr;
  ctx = nullptr;
  disposable = nullptr;
  // The explicit Dispose doesn't replace the one at the end, so DoDispose has to cope with a
  // second run. The count is read from the local, as the object is gone.
  EXPECT_EQ(disposed, 2);
}

TEST_F(KxInterfacedObjects, DisposeNowClearsTheVariableFirst) {
  int disposed = 0, connected = 0;
  Ref<IKxAppContext> var(new TDisposeCounting(disposed, connected));
  Dispose<IKxAppContext>::Now(var);
  EXPECT_FALSE(var);
  EXPECT_EQ(disposed, 2);  // Dispose, then the end of the object whose last reference went

  Ref<IKxAppContext> empty;
  EXPECT_NO_THROW(Dispose<IKxAppContext>::Now(empty));

  int destroyed = 0;
  auto* plain = new TFailingEnd(destroyed);
  plain->fail = false;
  Ref<IKxProbe> probe(plain);
  // The object doesn't offer the disposable interface, so the cast fails. The variable was cleared
  // before that, which is why the object still loses its last reference and ends.
  EXPECT_THROW(Dispose<IKxProbe>::Now(probe), EIntfCastError);
  EXPECT_FALSE(probe);
  EXPECT_EQ(destroyed, 1);
}

class THeld : public TKxInterfacedObject {
 public:
  explicit THeld(int& destroyed, bool holdWhileMade = false) : destroyed_(destroyed) {
    if (holdWhileMade) {
      // No caller has a reference yet, so releasing the self-reference here must not count as the
      // last release, or the object would be destroyed inside its own constructor.
      HoldSelf();
      UnholdSelf();
    }
  }
  ~THeld() override { ++destroyed_; }

 private:
  int& destroyed_;
};

TEST_F(KxInterfacedObjects, AnObjectHeldAndUnheldWhileMadeSurvivesItsFactory) {
  int destroyed = 0;
  Ref<THeld> made = MakeRef<THeld>(destroyed, true);
  EXPECT_EQ(destroyed, 0);
  // Exactly the reference in made: the hold during construction leaves no surplus count that would
  // keep the object alive for good.
  EXPECT_EQ(made->RefCount(), 1);
  EXPECT_FALSE(made->IsHeld());
  made = nullptr;
  EXPECT_EQ(destroyed, 1);
}

TEST_F(KxInterfacedObjects, HoldSelfKeepsOneSelfReferenceUntilUnhold) {
  int destroyed = 0;
  auto* obj = new THeld(destroyed);
  Ref<IKxHeldObject> held(obj);
  // Without a holder this must not release anything, or it would take away the reference that
  // belongs to held.
  held->UnholdSelf();  // no holder: nothing
  EXPECT_EQ(obj->RefCount(), 1);
  held->HoldSelf();
  EXPECT_EQ(obj->RefCount(), 2);
  held->HoldSelf();
  EXPECT_EQ(obj->RefCount(), 2);  // the first holder was freed
  Ref<IKxInstance> instance = As<IKxInstance>(held);
  EXPECT_EQ(dynamic_cast<THeld*>(instance->GetInstance()), obj);
  instance = nullptr;
  held = nullptr;
  // All outside references are gone, and the self-reference alone keeps the object alive.
  EXPECT_EQ(destroyed, 0);
  EXPECT_TRUE(obj->IsHeld());
  // Releases the last reference, so the object ends within this call and obj must not be used
  // after it.
  obj->UnholdSelf();
  EXPECT_EQ(destroyed, 1);
}

// Owns its count but leaves the counting to the static helpers, showing that they need no common
// base class. The count starts at 1, so references taken and dropped during construction can't end
// the object.
class TOwnCounting : public IKxProbe {
 public:
  explicit TOwnCounting(int& destroyed) : destroyed_(destroyed) { TKxRefCountImplementation::MyNewInstance(count_); }
  virtual ~TOwnCounting() { ++destroyed_; }
  // Has to be called by hand after new. It takes back the initial 1, leaving 0 for the first real
  // reference to raise.
  void AfterConstruction() { TKxRefCountImplementation::MyAfterConstruction(count_); }
  HRESULT QueryInterface(const TGUID& iid, void** obj) override {
    if (iid == IKxProbe::IID || iid == IInterface::IID) {
      *obj = static_cast<IKxProbe*>(this);
      // The pointer handed out carries its own reference, which the receiver must release.
      _AddRef();
      return S_OK;
    }
    *obj = nullptr;
    return E_NOINTERFACE;
  }
  std::int32_t _AddRef() override { return TKxRefCountImplementation::AddRef(count_); }
  std::int32_t _Release() override { return TKxRefCountImplementation::Release(this, count_); }
  int Value() override { return 3; }
  std::int32_t Count() const { return count_; }

 private:
  std::atomic<std::int32_t> count_{0};
  int& destroyed_;
};

TEST_F(KxInterfacedObjects, RefCountImplementationCountsForAnyClass) {
  int destroyed = 0;
  auto* obj = new TOwnCounting(destroyed);
  EXPECT_EQ(obj->Count(), 1);
  obj->AfterConstruction();
  EXPECT_EQ(obj->Count(), 0);
  EXPECT_EQ(obj->_AddRef(), 1);
  void* p = nullptr;
  EXPECT_EQ(TKxRefCountImplementation::QueryInterface(obj, IKxProbe::IID, &p), S_OK);
  EXPECT_EQ(p, static_cast<IKxProbe*>(obj));
  EXPECT_EQ(TKxRefCountImplementation::QueryInterface(obj, IKxHeldObject::IID, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  // The count was 2: one from _AddRef and one from the successful query. The failed query added
  // none.
  EXPECT_EQ(obj->_Release(), 1);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(obj->_Release(), 0);
  EXPECT_EQ(destroyed, 1);
}

class TUncounted : public TKxNoRefCountObject, public IKxProbe {
 public:
  // This and the next two methods send calls made through IKxProbe to the uncounted base, so that
  // no reference can end the object.
  HRESULT QueryInterface(const TGUID& iid, void** obj) override { return TKxNoRefCountObject::QueryInterface(iid, obj); }
  std::int32_t _AddRef() override { return TKxNoRefCountObject::_AddRef(); }
  std::int32_t _Release() override { return TKxNoRefCountObject::_Release(); }
  int Value() override { return 4; }

 protected:
  // Looks for the interface this class adds and asks the base only when that fails.
  bool GetInterface(const TGUID& iid, void** obj) override {
    return FindInterface<TUncounted, IKxProbe>(this, iid, obj) || TKxNoRefCountObject::GetInterface(iid, obj);
  }
};

TEST_F(KxInterfacedObjects, UncountedObjectsLiveUntilTheirOwnerFreesThem) {
  EXPECT_EQ(TKxNoRefCountImplementation::AddRef(), -1);
  EXPECT_EQ(TKxNoRefCountImplementation::Release(), -1);
  // The unique_ptr is the sole owner. References may come and go meanwhile, but none may be used
  // after it is destroyed.
  auto owner = std::make_unique<TUncounted>();
  {
    Ref<IKxProbe> r = As<IKxProbe>(static_cast<IKxProbe*>(owner.get()));
    EXPECT_EQ(r->_AddRef(), -1);
    EXPECT_EQ(r->_Release(), -1);
    EXPECT_EQ(r->Value(), 4);
  }
  void* p = nullptr;
  EXPECT_EQ(TKxNoRefCountImplementation::QueryInterface(static_cast<IKxProbe*>(owner.get()), IKxHeldObject::IID, &p),
            E_NOINTERFACE);
  EXPECT_EQ(owner->Value(), 4);  // still alive after every reference went
}

// ---- COM objects ----

class TProbeCOMObject : public TKxCOMObject {
 public:
  String ClassName() const override { return u"TProbeCOMObject"; }
  ~TProbeCOMObject() override { ++destroyed; }
  // Static because the factory builds the object without a counter argument. It outlasts a single
  // test run, so the test resets it first.
  static inline int destroyed = 0;
};

constexpr TGUID kProbeClassID = TGUID::FromLiteral("{7E3A0F52-1B2C-4D3E-8F90-A1B2C3D4E5F6}");

TEST_F(KxInterfacedObjects, COMObjectHoldsItselfAndNamesItsClassExactly) {
  TProbeCOMObject::destroyed = 0;
  TComObjectFactory factory(nullptr, TComObjectFactory::ComClassOf<TProbeCOMObject>(u"TProbeCOMObject"), kProbeClassID,
                            u"Probe", u"Probe object", ciInternal);
  auto* obj = TComObject::CreateFromFactory<TProbeCOMObject>(&factory);
  // A new COM object starts without references; the Ref below is the first.
  EXPECT_EQ(obj->RefCount(), 0);
  Ref<IKxCOMObject> com(obj);
  EXPECT_EQ(com->GetCOMCLSID(), kProbeClassID);
  EXPECT_TRUE(obj->FastClassNameIs(u"TProbeCOMObject"));
  // The comparison is exact: neither a difference in case nor a missing last letter is accepted.
  EXPECT_FALSE(obj->FastClassNameIs(u"TPROBECOMOBJECT"));
  EXPECT_FALSE(obj->FastClassNameIs(u"TProbeCOMObjec"));
  // Compares the name and the opening parenthesis, 17 characters, because the address that follows
  // changes from run to run.
  EXPECT_EQ(obj->DebugText().substr(0, 17), u"TProbeCOMObject (");
  EXPECT_TRUE(obj->IsUsable());

  Ref<IKxHeldObject> held = As<IKxHeldObject>(com);
  held->HoldSelf();
  held->HoldSelf();
  EXPECT_EQ(obj->RefCount(), 3);  // two references here, one self-reference
  Ref<IKxInstance> instance = As<IKxInstance>(com);
  EXPECT_EQ(dynamic_cast<TProbeCOMObject*>(instance->GetInstance()), obj);
  instance = nullptr;
  com = nullptr;
  held = nullptr;
  EXPECT_EQ(TProbeCOMObject::destroyed, 0);
  // Ends the object, since only its self-reference was left; one call is enough although HoldSelf
  // ran twice.
  obj->UnholdSelf();
  EXPECT_EQ(TProbeCOMObject::destroyed, 1);
}

// ---- the last references dropped on two threads at once ----

class TCountedEnd : public TKRLInterfacedObject, public IKxProbe {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxProbe)
 public:
  // The counter is atomic because either thread may be the one that runs the destructor.
  explicit TCountedEnd(std::atomic<int>& destroyed) : destroyed_(destroyed) {}
  ~TCountedEnd() override { ++destroyed_; }
  int Value() override { return 5; }

 private:
  std::atomic<int>& destroyed_;
};

class TCountedCOMEnd : public TKRLCOMObject {
 public:
  explicit TCountedCOMEnd(std::atomic<int>& destroyed) : destroyed_(destroyed) {}
  ~TCountedCOMEnd() override { ++destroyed_; }

 private:
  std::atomic<int>& destroyed_;
};

// Each thread drops one of the two references the moment both are ready; the object must end
// exactly once, and under ThreadSanitizer without a report.
template <typename TMake>
void ReleaseFromTwoThreads(TMake make) {
  // One round could miss a bad interleaving, so the race is repeated with a fresh object each
  // time.
  for (int round = 0; round < 200; ++round) {
    std::atomic<int> destroyed{0};
    Ref<IInterface> first(make(destroyed));
    Ref<IInterface> second = first;
    // Holds each thread back until both have arrived, so that the two releases overlap as closely
    // as possible.
    std::latch ready(2);
    std::thread a([&] {
      ready.arrive_and_wait();
      first = nullptr;
    });
    std::thread b([&] {
      ready.arrive_and_wait();
      second = nullptr;
    });
    a.join();
    b.join();
    // Read after both joins, when any destruction has finished. A 0 would mean that neither
    // release ended the object, a 2 that both did.
    ASSERT_EQ(destroyed.load(), 1) << "round " << round;
  }
}

TEST(KxInterfacedObjectsThreads, OneObjectReleasedFromTwoThreadsAtOnce) {
  ReleaseFromTwoThreads(
      [](std::atomic<int>& destroyed) -> IInterface* { return static_cast<IKxProbe*>(new TCountedEnd(destroyed)); });
}

TEST(KxInterfacedObjectsThreads, OneCOMObjectReleasedFromTwoThreadsAtOnce) {
  // The cast names the interface through which the object becomes an IInterface, and both
  // references then count through that pointer.
  ReleaseFromTwoThreads([](std::atomic<int>& destroyed) -> IInterface* {
    return static_cast<ISupportErrorInfo*>(new TCountedCOMEnd(destroyed));
  });
}

}  // namespace
}  // namespace kx
