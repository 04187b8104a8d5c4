// The fixture the dialogs tests run in: the window kernel, the controls layer and the dialogs
// layer started on the test's thread with the offscreen backend and the tick clock pinned.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/ui/OffscreenBackend.h"

namespace kx::test {

class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void SetPixelsPerInch(int APPI);
  // Moves the pinned tick count on.
  void Advance(std::uint64_t AMilliseconds);
  std::uint64_t fTicks = 1000000;
  TOffscreenBackend fBackend;
};

}  // namespace kx::test

#include "app/iInteractiveACe.h"
#include "app/iProfilerACe.h"
#include "app/iTollanStyleManagerACe.h"
#include "app/uInteractiveACe.h"
#include "core/KxAppServices.h"
#include "fakes/FakeAppServices.h"
#include "fakes/FakeProfiler.h"
#include "platform/rtl/Format.h"

// Inside a test class that derives from a control and the listed interfaces.
#define KX_DIALOGS_TEST_UNCOUNTED(...)                                             \
 public:                                                                           \
  ::kx::HRESULT QueryInterface(const ::kx::TGUID& iid, void** obj) override {      \
    using Self = std::remove_pointer_t<decltype(this)>;                            \
    if (::kx::FindInterface<Self, __VA_ARGS__>(this, iid, obj)) return ::kx::S_OK; \
    *obj = nullptr;                                                                \
    return ::kx::E_NOINTERFACE;                                                    \
  }                                                                                \
  std::int32_t _AddRef() override { return -1; }                                  \
  std::int32_t _Release() override { return -1; }

namespace kx::test {

// The interactive switch, remembering what each check was asked with.
class FakeInteractive : public TInterfacedObject, public IKxInteractiveACe {
  KX_IMPLEMENTS(TInterfacedObject, IKxInteractiveACe)
 public:
  String ClassName() const override { return u"FakeInteractive"; }
  void Lock() override {}
  void Unlock() override {}
  bool GetIsInteractive() override { return Interactive; }
  void SetToNonInteractive() override { Interactive = false; }
  bool GetSuppressMessages() override { return false; }
  void SetSuppressMessages(bool) override {}
  void CheckCanShowWindow(StringView AWindowInfo, IKxCannotShowFormErrorMessage* AForm) override {
    Checks.emplace_back(AWindowInfo);
    if (Interactive) return;
    if (AForm != nullptr) throw ECannotShowWindow(AForm->GetErrorMessage());
    throw ECannotShowWindow(SCannotShowWindow, {AWindowInfo});
  }
  bool Interactive = true;
  std::vector<String> Checks;
};

// An application context that answers for the interactive switch only.
class FakeContext : public TInterfacedObject, public IKxApplicationContext {
 public:
  explicit FakeContext(Ref<FakeInteractive> AInteractive)
      : fInteractive(std::move(AInteractive)), fClient(new fakes::TFakeKestrelClientACe) {}
  String ClassName() const override { return u"FakeContext"; }
  HRESULT QueryInterface(const TGUID& iid, void** obj) override {
    if (iid == IKxInteractiveACe::IID) return fInteractive->QueryInterface(iid, obj);
    if (iid == IKxKestrelClientACe::IID) return fClient->QueryInterface(iid, obj);
    if (FindInterface<FakeContext, IKxApplicationContext>(this, iid, obj)) return S_OK;
    return TInterfacedObject::QueryInterface(iid, obj);
  }
  std::int32_t _AddRef() override { return TInterfacedObject::_AddRef(); }
  std::int32_t _Release() override { return TInterfacedObject::_Release();
  }
  void GetExtension(const TGUID& AIID, void** AExtension) override {
    if (QueryExtension(AIID, AExtension) != S_OK) throw Exception(u"not registered");
  }
  bool TryGetExtension(const TGUID& AIID, void** AExtension) override {
    return QueryExtension(AIID, AExtension) == S_OK;
  }
  HRESULT QueryExtension(const TGUID& AIID, void** AExtension) override {
    *AExtension = nullptr;
    if (AIID == IKxKestrelClientACe::IID) return fClient->QueryInterface(AIID, AExtension);
    return AIID == IKxInteractiveACe::IID ? fInteractive->QueryInterface(AIID, AExtension) : E_NOINTERFACE;
  }

 private:
  Ref<FakeInteractive> fInteractive;
  Ref<fakes::TFakeKestrelClientACe> fClient;
};

// A style manager of the maker's colour table as far as the dialogs' edits and glyphs ask it
// (every other name white, as before a table is loaded).
class DialogsStyleManager : public TInterfacedObject, public IKxTollanStyleManagerACe {
  KX_IMPLEMENTS(TInterfacedObject, IKxTollanStyleManagerACe)
 public:
  String ClassName() const override { return u"DialogsStyleManager"; }
  void Lock() override {}
  void Unlock() override {}
  void SetStyleFromRegistry(TSelectedStyle) override {}
  TColor GetTOLLANColor(StringView AColorName) override {
    if (AColorName == u"acl_EditBackDisabled") return 0xF0F0F0;
    if (AColorName == u"acl_GlyphFaceEnabled") return 0x303030;
    return 0xFFFFFF;
  }
};

// The test context answering for the named image lists too, and for a style manager when given.
class ImageListContext : public FakeContext {
 public:
  ImageListContext(Ref<FakeInteractive> AInteractive, IKxImageListACe* AImages,
                   IKxTollanStyleManagerACe* AStyles = nullptr)
      : FakeContext(std::move(AInteractive)), fImages(AImages), fStyles(AStyles) {}
  HRESULT QueryInterface(const TGUID& iid, void** obj) override {
    if (iid == IKxImageListACe::IID) return fImages->QueryInterface(iid, obj);
    if (iid == IKxTollanStyleManagerACe::IID && fStyles) return fStyles->QueryInterface(iid, obj);
    return FakeContext::QueryInterface(iid, obj);
  }
  HRESULT QueryExtension(const TGUID& AIID, void** AExtension) override {
    if (AIID == IKxImageListACe::IID) return fImages->QueryInterface(AIID, AExtension);
    if (AIID == IKxTollanStyleManagerACe::IID && fStyles) return fStyles->QueryInterface(AIID, AExtension);
    return FakeContext::QueryExtension(AIID, AExtension);
  }

 private:
  Ref<IKxImageListACe> fImages;
  Ref<IKxTollanStyleManagerACe> fStyles;
};

// The test context answering for the profiler service too.
class ProfiledContext : public FakeContext {
 public:
  ProfiledContext(Ref<FakeInteractive> AInteractive, Ref<fakes::TFakeProfilerService> AProfilers)
      : FakeContext(std::move(AInteractive)), fProfilers(std::move(AProfilers)) {}
  HRESULT QueryInterface(const TGUID& iid, void** obj) override {
    if (iid == IKxProfilerACe::IID) return fProfilers->QueryInterface(iid, obj);
    return FakeContext::QueryInterface(iid, obj);
  }
  HRESULT QueryExtension(const TGUID& AIID, void** AExtension) override {
    if (AIID == IKxProfilerACe::IID) return fProfilers->QueryInterface(AIID, AExtension);
    return FakeContext::QueryExtension(AIID, AExtension);
  }

 private:
  Ref<fakes::TFakeProfilerService> fProfilers;
};

}  // namespace kx::test
