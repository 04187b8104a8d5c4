// Test fixture of the backend layer: the runtime core started (format settings, regular
// expressions), the server type pinned for the test and put back afterwards, and a fake
// application context with the [Client] configuration for the tests that need one.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "backend/iDBTypes.h"
#include "core/KxCoreStartup.h"
#include "fakes/FakeAppServices.h"

namespace kx {

// A text as the failure messages of the case tables show it.
inline std::string Shown(StringView s) { return StringToUtf8(s); }

class BackendFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeKxCore();
    saved_ = CurrentServerType();
  }
  void TearDown() override {
    services_.reset();
    SetCurrentServerType(saved_);
    FinalizeKxCore();
  }

  // Puts an application context in place whose [Client] section asks for the Czech collation
  // or not.
  void UseCzechCollate(bool AValue) {
    if (!services_) services_ = std::make_unique<fakes::InstallFakeAppServices>();
    services_->client->section[String(SUseCzechCollateKey)] = AValue ? u"1" : u"0";
  }

 private:
  TKxDBServerType saved_ = stInterBase;
  std::unique_ptr<fakes::InstallFakeAppServices> services_;
};

}  // namespace kx
