// The [Client] section of "KESTREL.CFG": the client-side settings the business and visual
// layers ask for (cache sizes and ages, scripting switches, the server name and the like). No
// key is limited; an empty value in the file is a value. The keys, their defaults and whether
// LogConfiguration writes them are one table (ClientKeys).
#pragma once

#include <cstdint>

#include "app/uKestrelConfigSectionACe.h"

namespace kx {

// The name FillSections hands to the reader; it is matched to the heading in the file, without the
// brackets.
inline constexpr StringView SClientSection = u"Client";

// Declared ahead because the base template takes this class as a parameter, which lets the table's
// rows point at members of the class.
class TKxKestrelClientACE;
using TKxKestrelClientSection = TKxKeyedSectionACe<TKxKestrelClientACE, TKxKestrelConfigSectionACe>;

// Each getter passes one field to the inherited Get, and the fields are tied to their file keys by
// the table in ClientKeys. A new setting therefore needs a field, a getter that overrides one in
// the interface, and a table row; without the row the field keeps its initializer, since nothing
// connects it to the file.
class TKxKestrelClientACE : public TKxKestrelClientSection, public IKxKestrelClientACe {
  KX_IMPLEMENTS(TKxKestrelClientSection, IKxKestrelClientACe)
 public:
  TKxKestrelClientACE();
  String ClassName() const override { return u"TKxKestrelClientACE"; }
  // Forwards to the section's lock, so callers that hold the interface and callers that hold the
  // section take the same one.
  void Lock() override { TKxKestrelClientSection::Lock(); }
  void Unlock() override { TKxKestrelClientSection::Unlock(); }

  bool GetLocal() override { return Get(fLocal); }
  String GetHelpUrl() override { return Get(fHelpUrl); }
  std::int32_t GetLimitForUseSeldat() override { return Get(fLimitForUseSeldat); }
  bool GetUseCzechCollate() override { return Get(fUseCzechCollate); }
  bool GetScaleUI() override { return Get(fScaleUI); }
  String GetNPSTestID() override { return Get(fNPSTestID); }
  std::int32_t GetNPSMinMinToDownload() override { return Get(fNPSMinMinToDownload); }
  std::int32_t GetNPSMinMinToSend() override { return Get(fNPSMinMinToSend); }
  std::int32_t GetNPSMinMinToShowOtherQuestion() override { return Get(fNPSMinMinToShowOtherQuestion); }
  // Also serves the BI section, which copies this name when its own is empty; the default here is
  // "localhost".
  String GetServerName() override { return Get(fServerName); }
  std::int32_t GetPagingCacheMaxAge() override { return Get(fPagingCacheMaxAge); }
  std::int32_t GetPagingCacheMaxItems() override { return Get(fPagingCacheMaxItems); }
  std::int32_t GetBusinessObjectCacheMaxAge() override { return Get(fBusinessObjectCacheMaxAge); }
  std::int32_t GetBusinessObjectCacheMaxItems() override { return Get(fBusinessObjectCacheMaxItems); }
  std::int32_t GetBusinessRollCacheMaxAge() override { return Get(fBusinessRollCacheMaxAge); }
  std::int32_t GetBusinessRollCacheMaxItems() override { return Get(fBusinessRollCacheMaxItems); }
  std::int32_t GetDelayToShowWhisperer() override { return Get(fDelayToShowWhisperer); }
  bool GetChromiumCacheInMemory() override { return Get(fChromiumCacheInMemory); }
  std::int32_t GetSecurityRollAllowedIDsCacheMaxAge() override { return Get(fSecurityRollAllowedIDsCacheMaxAge); }
  bool GetModalDialogVeil() override { return Get(fModalDialogVeil); }
  bool GetScriptingARCE() override { return Get(fScriptingARCE); }
  bool GetScriptingARCECheckUseAfterFree() override { return Get(fScriptingARCECheckUseAfterFree); }
  // The table marks this key as not logged, so its value has to be asked for here and not looked
  // up in the configuration log.
  bool GetScriptingARCELogCallstackWhenCreated() override { return Get(fScriptingARCELogCallstackWhenCreated); }
  bool GetGlobalScriptingLock() override { return Get(fGlobalScriptingLock); }
  // An integer, unlike the Boolean scripting switches around it; its table row must keep an
  // integer default.
  std::int32_t GetAPIScriptingARCE() override { return Get(fAPIScriptingARCE); }
  bool GetQRFuncIfErrorAsFalse() override { return Get(fQRFuncIfErrorAsFalse); }
  // This getter and the next two have no "Get" prefix. They override interface methods of the same
  // names, so renaming one here alone breaks the build.
  bool SafeDDL() override { return Get(fSafeDDL); }
  bool BackupReadCommited() override { return Get(fBackupReadCommited); }
  std::int32_t ScriptingStackCount() override { return Get(fScriptingStackCount); }
  // Without a value in the file this is the start-up processor count, not the 0 of the table.
  std::int32_t GetDBExportThreadCount() override { return Get(fDBExportThreadCount); }
  bool GetGlobalPrintingLock() override { return Get(fGlobalPrintingLock); }
  // The default is -1, the one negative default in the table, so the type has to stay signed.
  std::int32_t GetIdleMinutToTest() override { return Get(fIdleMinutToTest); }
  bool GetShowChromiumDevTool() override { return Get(fShowChromiumDevTool); }
  std::int32_t GetThrottleLatency() override { return Get(fThrottleLatency); }
  bool GetPreviewWithoutPrinter() override { return Get(fPreviewWithoutPrinter); }

  // In reading order, which is also the order of the getters. The default of
  // "DBExportThreadCount" is the processor count; the table holds 0 there.
  static std::span<const TKey> ClientKeys();

 protected:
  // The table itself is static and public, so it can be read without an instance; this override
  // hands the same rows to the section base.
  std::span<const TKey> Keys() const override { return ClientKeys(); }
  // Needed for one field only, because the processor count is known at run time and cannot be a
  // constant in the table.
  void SetDefaults() override;
  void FillSections(TStrings& ASections) override { ASections.Add(SClientSection); }

 private:
  bool fLocal = true;
  String fHelpUrl;
  // The initializers only give the fields a defined value before the constructor's body runs. The
  // defaults that count are in ClientKeys: this field starts at 0 and its table default is 200, so
  // changing the initializer does not change the setting.
  std::int32_t fLimitForUseSeldat = 0;
  bool fUseCzechCollate = false;
  bool fScaleUI = false;
  String fNPSTestID;
  std::int32_t fNPSMinMinToDownload = 0;
  std::int32_t fNPSMinMinToSend = 0;
  std::int32_t fNPSMinMinToShowOtherQuestion = 0;
  String fServerName;
  std::int32_t fPagingCacheMaxAge = 0;
  std::int32_t fPagingCacheMaxItems = 0;
  std::int32_t fBusinessObjectCacheMaxAge = 0;
  std::int32_t fBusinessObjectCacheMaxItems = 0;
  std::int32_t fBusinessRollCacheMaxAge = 0;
  std::int32_t fBusinessRollCacheMaxItems = 0;
  std::int32_t fDelayToShowWhisperer = 0;
  bool fChromiumCacheInMemory = false;
  std::int32_t fSecurityRollAllowedIDsCacheMaxAge = 0;
  bool fModalDialogVeil = false;
  bool fScriptingARCE = false;
  bool fScriptingARCECheckUseAfterFree = false;
  bool fScriptingARCELogCallstackWhenCreated = false;
  bool fGlobalScriptingLock = false;
  std::int32_t fAPIScriptingARCE = 0;
  bool fQRFuncIfErrorAsFalse = false;
  bool fSafeDDL = false;
  bool fBackupReadCommited = false;
  std::int32_t fScriptingStackCount = 0;
  // Set in two steps: the table's 0 first, then the count from SetDefaults.
  std::int32_t fDBExportThreadCount = 0;
  bool fGlobalPrintingLock = false;
  std::int32_t fIdleMinutToTest = 0;
  bool fShowChromiumDevTool = false;
  std::int32_t fThrottleLatency = 0;
  bool fPreviewWithoutPrinter = false;
};

// The processor count as the module found it at start-up (the default of "DBExportThreadCount").
std::int32_t StartUpProcessorCount();

// Call it before the first client section is built if the section's default is to come from this
// count; a later call does not reach defaults already set.
void InitializeKestrelClientACe();

}  // namespace kx
