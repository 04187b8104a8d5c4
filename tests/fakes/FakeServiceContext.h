// An application context for running backend commands: a service pool that records what it
// hands out and gets back, the object factory, and optionally a profiler service whose backend
// profiler is the one the test gives.
#pragma once

#include "app/iProfilerACe.h"
#include "backend/uBackendContext.h"
#include "fakes/FakeAppServices.h"
#include "fakes/FakeBackend.h"

namespace kx::fakes {

class TFakeServicePool : public TKRLInterfacedObject, public IServicePool, public IKxServicePoolProvider {
  KX_IMPLEMENTS(TKRLInterfacedObject, IServicePool, IKxServicePoolProvider)

 public:
  explicit TFakeServicePool(TCallLog& ALog) : fLog(ALog) {}
  String ClassName() const override { return u"TFakeServicePool"; }
  Ref<IService> Acquire() override {
    fLog.Add(u"Pool.Acquire");
    return service;
  }
  void Release(const Ref<IService>& AService) override {
    fLog.Add(u"Pool.Release");
    released.push_back(AService);
  }
  Ref<IServicePool> GetServicePool() override {
    fLog.Add(u"Pool.Get");
    return Ref<IServicePool>(this);
  }

  Ref<IService> service;  // what Acquire gives; nil lets the object factory make one
  std::vector<Ref<IService>> released;

 private:
  TCallLog& fLog;
};

// Every profiler of the service is the same one.
class TFakeProfilerACe : public TKRLInterfacedObject, public IKxProfilerACe {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxProfilerACe)

 public:
  explicit TFakeProfilerACe(Ref<IKxProfiler> AProfiler) : fProfiler(std::move(AProfiler)) {}
  String ClassName() const override { return u"TFakeProfilerACe"; }
  void Lock() override {}
  void Unlock() override {}
#define KX_FAKE_PROFILER(name) \
  Ref<IKxProfiler> Get##name##Profiler() override { return fProfiler; }
  KX_FAKE_PROFILER(BO)
  KX_FAKE_PROFILER(PSA)
  KX_FAKE_PROFILER(SCR)
  KX_FAKE_PROFILER(TCP)
  KX_FAKE_PROFILER(Roll)
  KX_FAKE_PROFILER(PCH)
  KX_FAKE_PROFILER(SRV)
  KX_FAKE_PROFILER(ALA)
  KX_FAKE_PROFILER(SITE)
  KX_FAKE_PROFILER(SG)
  KX_FAKE_PROFILER(E)
  KX_FAKE_PROFILER(UF)
  KX_FAKE_PROFILER(StoreClosing)
  KX_FAKE_PROFILER(RestoreConnection)
  KX_FAKE_PROFILER(UpdateConnection)
  KX_FAKE_PROFILER(Frame)
  KX_FAKE_PROFILER(Shell)
  KX_FAKE_PROFILER(CRP)
  KX_FAKE_PROFILER(SCM)
  KX_FAKE_PROFILER(UserInteraction)
  KX_FAKE_PROFILER(AutoServerTask)
  KX_FAKE_PROFILER(ServiceManager)
  KX_FAKE_PROFILER(CPNT)
  KX_FAKE_PROFILER(DataSet)
  KX_FAKE_PROFILER(DataProtection)
  KX_FAKE_PROFILER(DynamicSQL)
  KX_FAKE_PROFILER(Cache)
  KX_FAKE_PROFILER(WebAPI)
  KX_FAKE_PROFILER(Backend)
#undef KX_FAKE_PROFILER

 private:
  Ref<IKxProfiler> fProfiler;
};

// The context the backend's entry points are called with.
struct TFakeServiceContext {
  explicit TFakeServiceContext(TCallLog& ALog)
      : context(MakeRef<TFakeApplicationContext>()),
        pool(MakeRef<TFakeServicePool>(ALog)),
        factory(MakeRef<TFakeObjectFactory>()) {
    context->RegisterExtension(IKxServicePoolProvider::IID, Ref<IInterface>(static_cast<IServicePool*>(pool.get())));
    context->RegisterExtension(IKxServiceContainer::IID, Ref<IInterface>(static_cast<IKxServiceContainer*>(factory.get())));
  }
  void AddProfiler(Ref<IKxProfiler> AProfiler) {
    context->RegisterExtension(IKxProfilerACe::IID, Ref<IInterface>(static_cast<IKxProfilerACe*>(MakeRef<TFakeProfilerACe>(std::move(AProfiler)).get())));
  }
  Ref<IKxApplicationContext> AppContext() const { return Ref<IKxApplicationContext>(context); }

  Ref<TFakeApplicationContext> context;
  Ref<TFakeServicePool> pool;
  Ref<TFakeObjectFactory> factory;
};

}  // namespace kx::fakes
