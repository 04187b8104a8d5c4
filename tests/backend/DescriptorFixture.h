// Test fixture of the descriptors: an application context whose local-storage pool and object
// factory hand out storages over one in-memory key tree that records the calls.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "backend/uNonNativeClient.h"
#include "core/KxCoreStartup.h"
#include "persist/KxPersistStartup.h"
#include "fakes/FakeAppServices.h"
#include "fakes/FakeBackend.h"
#include "fakes/FakeRepository.h"

namespace kx {

// Gives one fake com storage to both routes by which tested code can ask for a storage: the pool,
// reached through the provider extension, and the object factory, reached through the service
// container extension. The storage works over `tree` and `log`, so a test can prepare keys, run
// the code and then look at the calls. SetUp starts the core before the persist layer and TearDown
// finishes them in the reverse order.
class DescriptorFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeKxCore();
    InitializeKxPersist();
    services = std::make_unique<fakes::InstallFakeAppServices>();
    pool->storage = Ref<IKxComStorage>(static_cast<IKxComStorage*>(pooled.get()));
    provider->pool = Ref<IKxLocalStoragePool>(pool.get());
    services->context->RegisterExtension(IKxLocalStorageProvider::IID,
                                         Ref<IInterface>(static_cast<IKxLocalStorageProvider*>(provider.get())));
    services->context->RegisterExtension(IKxServiceContainer::IID,
                                         Ref<IInterface>(static_cast<IKxServiceContainer*>(factory.get())));
    factory->objects[CLSID_KxComStorage.ToString()] = Ref<IInterface>(static_cast<IKxComStorage*>(pooled.get()));
  }
  void TearDown() override {
    // The client goes first, while the application context and both runtime layers are still in
    // place for whatever its deletion touches.
    CFxNonNativeClient::DeleteClient();
    FinalizeNonNativeClient();
    services.reset();
    FinalizeKxPersist();
    FinalizeKxCore();
  }

  Ref<IKxApplicationContext> Context() {
    return Ref<IKxApplicationContext>(static_cast<IKxApplicationContext*>(services->context.get()));
  }
  // The calls of one kind recorded since the log was last cleared.
  std::vector<String> CallsStarting(StringView APrefix) const {
    std::vector<String> calls;
    for (const String& call : log.Calls())
      if (call.rfind(APrefix, 0) == 0) calls.push_back(call);
    return calls;
  }

  // Declared ahead of the fakes because the initialisers of `pooled` and `pool` take `tree` and
  // `log`; members are destroyed in reverse, so both outlive the fixture's own references.
  fakes::TFakeReposTree tree;
  fakes::TCallLog log;
  std::unique_ptr<fakes::InstallFakeAppServices> services;
  Ref<fakes::TFakeComStorage> pooled = MakeRef<fakes::TFakeComStorage>(tree, log);
  Ref<fakes::TFakeLocalStoragePool> pool = MakeRef<fakes::TFakeLocalStoragePool>(log);
  Ref<fakes::TFakeLocalStorageProvider> provider = MakeRef<fakes::TFakeLocalStorageProvider>();
  Ref<fakes::TFakeObjectFactory> factory = MakeRef<fakes::TFakeObjectFactory>();
};

}  // namespace kx
