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
  // The text is copied into the event, because a StringView only refers to the caller's characters
  // and those may be gone by the time the test looks at events.
  void WriteEvent(TKxLogLevel ALevel, StringView AText) override { events.push_back({ALevel, String(AText)}); }
  // The pattern is filled in first and the finished text goes through WriteEvent, so events holds
  // one kind of entry and a test compares the final text, not the pattern and its parameters.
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
    // The table is keyed by the GUID's text. Registering a second extension for the same AIID
    // replaces the first. The extension must not be nil, since a later lookup calls it without a
    // check.
    extensions_[AIID.ToString()] = std::move(AExtension);
  }

  // A registered extension goes before the context's own interfaces. Only when nothing is
  // registered for iid, or when obj is null, does the query go on to the base class.
  HRESULT QueryInterface(const TGUID& iid, void** obj) override {
    auto it = extensions_.find(iid.ToString());
    if (it != extensions_.end() && obj != nullptr) return it->second->QueryInterface(iid, obj);
    return TKRLInterfacedObject::QueryInterface(iid, obj);
  }
  // The raising form of QueryExtension: an extension that is registered but refuses the interface
  // raises the same exception as one that was not registered.
  void GetExtension(const TGUID& AIID, void** AExtension) override {
    if (QueryExtension(AIID, AExtension) != S_OK) throw Exception(u"not registered: " + AIID.ToString());
  }
  bool TryGetExtension(const TGUID& AIID, void** AExtension) override {
    return QueryExtension(AIID, AExtension) == S_OK;
  }
  // Only the registered extensions are asked here, while QueryInterface also falls back to the
  // context itself. The result is set to nil first, so a caller that gets E_NOINTERFACE does not
  // keep an old pointer. AExtension itself must not be null.
  HRESULT QueryExtension(const TGUID& AIID, void** AExtension) override {
    *AExtension = nullptr;
    auto it = extensions_.find(AIID.ToString());
    return it == extensions_.end() ? E_NOINTERFACE : it->second->QueryInterface(AIID, AExtension);
  }
  // Counting through either base ends in the one count of TKRLInterfacedObject, so a reference
  // held as IKxApplicationContext keeps the whole object alive.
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
  // The section is not guarded: a test must not change it while another thread reads the
  // configuration.
  void Lock() override {}
  void Unlock() override {}

  // The [Client] section as key = value texts; absent keys give the defaults.
  std::map<String, String> section;

  // The value is converted to UTF-8 because std::stol reads narrow strings. "12" gives 12; a text
  // that does not start with a number makes std::stol throw, so the default is used for an absent
  // key only, not for a bad value.
  std::int32_t ScriptingStackCount() override {
    auto it = section.find(String(SScriptingStackCountKey));
    return it == section.end() ? ScriptingStackCountDefault
                               : static_cast<std::int32_t>(std::stol(StringToUtf8(it->second)));
  }
  // A key that is present decides alone: "1" and "true" in any letter case give true, and another
  // text, such as "yes" or "0", gives false whatever the default is.
  bool GetUseCzechCollate() override {
    auto it = section.find(String(SUseCzechCollateKey));
    if (it == section.end()) return UseCzechCollateDefault;
    return SameText(it->second, u"1") || SameText(it->second, u"true");
  }
  // Reads its value by the same rule as GetUseCzechCollate.
  bool GetScriptingARCELogCallstackWhenCreated() override {
    auto it = section.find(String(SScriptingARCELogCallstackWhenCreatedKey));
    if (it == section.end()) return ScriptingARCELogCallstackWhenCreatedDefault;
    return SameText(it->second, u"1") || SameText(it->second, u"true");
  }
  // The rest of the section answers its defaults.
  bool GetLocal() override { return true; }
  String GetHelpUrl() override { return String(); }
  std::int32_t GetLimitForUseSeldat() override { return 200; }
  bool GetScaleUI() override { return true; }
  String GetNPSTestID() override { return String(); }
  std::int32_t GetNPSMinMinToDownload() override { return 180; }
  std::int32_t GetNPSMinMinToSend() override { return 180; }
  std::int32_t GetNPSMinMinToShowOtherQuestion() override { return 259200; }
  String GetServerName() override { return u"localhost"; }
  std::int32_t GetPagingCacheMaxAge() override { return 60; }
  std::int32_t GetPagingCacheMaxItems() override { return 20; }
  std::int32_t GetBusinessObjectCacheMaxAge() override { return 60; }
  std::int32_t GetBusinessObjectCacheMaxItems() override { return 1000; }
  std::int32_t GetBusinessRollCacheMaxAge() override { return 60; }
  std::int32_t GetBusinessRollCacheMaxItems() override { return 1000; }
  std::int32_t GetDelayToShowWhisperer() override { return 600; }
  bool GetChromiumCacheInMemory() override { return false; }
  std::int32_t GetSecurityRollAllowedIDsCacheMaxAge() override { return 0; }
  bool GetModalDialogVeil() override { return true; }
  bool GetScriptingARCE() override { return false; }
  bool GetScriptingARCECheckUseAfterFree() override { return false; }
  bool GetGlobalScriptingLock() override { return false; }
  std::int32_t GetAPIScriptingARCE() override { return 0; }
  bool GetQRFuncIfErrorAsFalse() override { return false; }
  bool SafeDDL() override { return false; }
  bool BackupReadCommited() override { return false; }
  std::int32_t GetDBExportThreadCount() override { return 1; }
  bool GetGlobalPrintingLock() override { return false; }
  std::int32_t GetIdleMinutToTest() override { return -1; }
  bool GetShowChromiumDevTool() override { return false; }
  std::int32_t GetThrottleLatency() override { return 0; }
  bool GetPreviewWithoutPrinter() override { return false; }
};

// Installs a fresh context (with the client extension registered) and the "ARCScripting" log,
// and clears both again when it goes.
class InstallFakeAppServices {
 public:
  // The members are complete before this body runs, so the log whose address is passed on below
  // already exists.
  InstallFakeAppServices() : context(new TFakeApplicationContext), client(new TFakeKestrelClientACe) {
    context->RegisterExtension(IKxKestrelClientACe::IID,
                               Ref<IInterface>(static_cast<IKxKestrelClientACe*>(client.get())));
    SetApplicationContext(Ref<IKxApplicationContext>(static_cast<IKxApplicationContext*>(context.get())));
    // The address of a member is handed out here, so this object has to stay in place for as long
    // as the log is installed.
    SetARCScriptingLog(&arcScripting);
  }
  // The log is taken out before the members are destroyed; otherwise the services would keep a
  // pointer to a log that no longer exists.
  ~InstallFakeAppServices() {
    SetARCScriptingLog(nullptr);
    SetApplicationContext(nullptr);
  }
  // A copy would clear the installed context and log in its own destructor while the first object
  // still relies on them.
  InstallFakeAppServices(const InstallFakeAppServices&) = delete;
  InstallFakeAppServices& operator=(const InstallFakeAppServices&) = delete;

  Ref<TFakeApplicationContext> context;
  // The same object that the context hands out: a test changes client->section and the next
  // configuration query sees the new value.
  Ref<TFakeKestrelClientACe> client;
  TFakeLog arcScripting;
};

}  // namespace kx::fakes
