// Fakes of the logging, configuration and application-context services the runtime core uses:
// a log that records its events, an application context that answers queries for the
// extensions registered with it, and a [Client] configuration extension over a key table.
// InstallFakeAppServices puts a context and the "ARCScripting" log in place for one test.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/KxAppServices.h"
#include "core/KxInterfacedObjects.h"

namespace kx::fakes {

// Active at logDebug from the start; the facade's level and routing rules apply to it as to any log.
class TFakeLog : public TKxMonitorLog {
 public:
  struct TEvent {
    TKxLogLevel level;
    String text;
  };

  TFakeLog() {
    SetEnabled(true);
    SetLevel(logDebug);
  }
  String ClassName() const override { return u"TFakeLog"; }
  void WriteEvent(TKxLogLevel ALevel, StringView AText) override { events.push_back({ALevel, String(AText)}); }
  void WriteEventFmt(TKxLogLevel ALevel, StringView AText, FormatArgs AParams) override {
    WriteEvent(ALevel, Format(AText, AParams));
  }

  std::vector<TEvent> events;
};

class TFakeApplicationContext : public TKRLInterfacedObject, public IKxApplicationContext {
 public:
  String ClassName() const override { return u"TFakeApplicationContext"; }

  // The extension answers queries for AIID through the context.
  void RegisterExtension(const TGUID& AIID, Ref<IInterface> AExtension) {
    extensions_[AIID.ToString()] = std::move(AExtension);
  }

  HRESULT QueryInterface(const TGUID& iid, void** obj) override {
    auto it = extensions_.find(iid.ToString());
    if (it != extensions_.end() && obj != nullptr) return it->second->QueryInterface(iid, obj);
    return TKRLInterfacedObject::QueryInterface(iid, obj);
  }
  void GetExtension(const TGUID& AIID, void** AExtension) override {
    if (QueryExtension(AIID, AExtension) != S_OK) throw Exception(u"not registered: " + AIID.ToString());
  }
  bool TryGetExtension(const TGUID& AIID, void** AExtension) override {
    return QueryExtension(AIID, AExtension) == S_OK;
  }
  HRESULT QueryExtension(const TGUID& AIID, void** AExtension) override {
    *AExtension = nullptr;
    auto it = extensions_.find(AIID.ToString());
    return it == extensions_.end() ? E_NOINTERFACE : it->second->QueryInterface(AIID, AExtension);
  }
  std::int32_t _AddRef() override { return TKRLInterfacedObject::_AddRef(); }
  std::int32_t _Release() override { return TKRLInterfacedObject::_Release(); }

 protected:
  bool GetInterface(const TGUID& iid, void** obj) override {
    return FindInterface<TFakeApplicationContext, IKxApplicationContext>(this, iid, obj) ||
           TKRLInterfacedObject::GetInterface(iid, obj);
  }

 private:
  std::map<String, Ref<IInterface>> extensions_;
};

class TFakeKestrelClientACe : public TKRLInterfacedObject, public IKxKestrelClientACe {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxKestrelClientACe)
 public:
  String ClassName() const override { return u"TFakeKestrelClientACe"; }
  void Lock() override {}
  void Unlock() override {}

  // The [Client] section as key = value texts; absent keys give the defaults.
  std::map<String, String> section;

  std::int32_t ScriptingStackCount() override {
    auto it = section.find(String(SScriptingStackCountKey));
    return it == section.end() ? ScriptingStackCountDefault
                               : static_cast<std::int32_t>(std::stol(StringToUtf8(it->second)));
  }
  bool GetUseCzechCollate() override {
    auto it = section.find(String(SUseCzechCollateKey));
    if (it == section.end()) return UseCzechCollateDefault;
    return SameText(it->second, u"1") || SameText(it->second, u"true");
  }
  bool GetScriptingARCELogCallstackWhenCreated() override {
    auto it = section.find(String(SScriptingARCELogCallstackWhenCreatedKey));
    if (it == section.end()) return ScriptingARCELogCallstackWhenCreatedDefault;
    return SameText(it->second, u"1") || SameText(it->second, u"true");
  }
};

// Installs a fresh context (with the client extension registered) and the "ARCScripting" log,
// and clears both again when it goes.
class InstallFakeAppServices {
 public:
  InstallFakeAppServices() : context(new TFakeApplicationContext), client(new TFakeKestrelClientACe) {
    context->RegisterExtension(IKxKestrelClientACe::IID,
                               Ref<IInterface>(static_cast<IKxKestrelClientACe*>(client.get())));
    SetApplicationContext(Ref<IKxApplicationContext>(static_cast<IKxApplicationContext*>(context.get())));
    SetARCScriptingLog(&arcScripting);
  }
  ~InstallFakeAppServices() {
    SetARCScriptingLog(nullptr);
    SetApplicationContext(nullptr);
  }
  InstallFakeAppServices(const InstallFakeAppServices&) = delete;
  InstallFakeAppServices& operator=(const InstallFakeAppServices&) = delete;

  Ref<TFakeApplicationContext> context;
  Ref<TFakeKestrelClientACe> client;
  TFakeLog arcScripting;
};

}  // namespace kx::fakes
