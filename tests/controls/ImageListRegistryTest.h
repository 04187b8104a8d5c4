// The fixture of the tests that need the named image-list registry: the controls fixture with a
// fake application context that holds a started registry, put back as it was afterwards.
#pragma once

#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "core/KxAppServices.h"
#include "controls/uImageListACe.h"
#include "fakes/FakeAppServices.h"

namespace kx::test {

class ImageListRegistryTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    fPrevious = ApplicationContext();
    fContext = MakeRef<fakes::TFakeApplicationContext>();
    fRegistry = MakeRef<TKxImageListACe>();
    fContext->RegisterExtension(IKxImageListACe::IID, Ref<IInterface>(static_cast<IKxImageListACe*>(fRegistry.get())));
    SetApplicationContext(Ref<IKxApplicationContext>(fContext.get()));
    fRegistry->Init(Ref<IKxApplicationContext>(fContext.get()));
  }
  void TearDown() override {
    fRegistry->Dispose();
    SetApplicationContext(fPrevious);
    ControlsTest::TearDown();
  }
  Ref<IKxApplicationContext> fPrevious;
  Ref<fakes::TFakeApplicationContext> fContext;
  Ref<TKxImageListACe> fRegistry;
};

}  // namespace kx::test
