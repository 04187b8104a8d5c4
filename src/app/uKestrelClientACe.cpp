/*
 * Holds the table of client settings with their defaults, and the processor count that one of
 * those defaults needs. The constructor asks for the defaults, and SetDefaults then replaces the
 * table's 0 for the export threads with the count. The count is kept process-wide and is taken by
 * the initialization function or, failing that, on first use.
 */
#include "app/uKestrelClientACe.h"

#include <atomic>

#include "platform/win/MachineFacts.h"

namespace kx {

namespace {

// The local static is built on first call, so it is ready even for code that runs during static
// initialization. 0 means not counted yet.
std::atomic<std::int32_t>& ProcessorCount() {
  static std::atomic<std::int32_t> count{0};
  return count;
}

using C = TKxKestrelClientACE;

}  // namespace

// Works without a prior InitializeKestrelClientACe. Two threads that both see 0 each count and
// store, which needs no lock.
std::int32_t StartUpProcessorCount() {
  if (ProcessorCount() == 0) ProcessorCount() = GetProcessorCount();
  return ProcessorCount();
}

// Replaces a count already taken; a section whose defaults were set earlier keeps the number it
// got.
void InitializeKestrelClientACe() { ProcessorCount() = GetProcessorCount(); }

std::span<const TKxKestrelClientSection::TKey> TKxKestrelClientACE::ClientKeys() {
  // Each row gives the key, its field, the default and whether it is logged. Three rows end in
  // false and stay out of the log: "ScriptingARCELogCallstackWhenCreated", "QRFuncIfErrorAsFalse"
  // and "ScriptingStackCount". The array is static because the returned span only points at it.
  static const TKey keys[] = {
      {u"Local", &C::fLocal, true, true},
      {u"HelpUrl", &C::fHelpUrl, u"", true},
      {u"LimitForUseSeldat", &C::fLimitForUseSeldat, 200, true},
      {u"UseCzechCollate", &C::fUseCzechCollate, false, true},
      {u"ScaleUI", &C::fScaleUI, true, true},
      {u"NPSTestID", &C::fNPSTestID, u"", true},
      {u"NPSMinMinToDownload", &C::fNPSMinMinToDownload, 180, true},
      {u"NPSMinMinToSend", &C::fNPSMinMinToSend, 180, true},
      {u"NPSMinMinToShowOtherQuestion", &C::fNPSMinMinToShowOtherQuestion, 259200, true},
      {u"ServerName", &C::fServerName, u"localhost", true},
      {u"PagingCacheMaxAge", &C::fPagingCacheMaxAge, 60, true},
      {u"PagingCacheMaxItems", &C::fPagingCacheMaxItems, 20, true},
      {u"BusinessObjectCacheMaxAge", &C::fBusinessObjectCacheMaxAge, 60, true},
      {u"BusinessObjectCacheMaxItems", &C::fBusinessObjectCacheMaxItems, 1000, true},
      {u"BusinessRollCacheMaxAge", &C::fBusinessRollCacheMaxAge, 60, true},
      {u"BusinessRollCacheMaxItems", &C::fBusinessRollCacheMaxItems, 1000, true},
      {u"DelayToShowWhisperer", &C::fDelayToShowWhisperer, 600, true},
      {u"ChromiumCacheInMemory", &C::fChromiumCacheInMemory, false, true},
      {u"SecurityRollAllowedIDsCacheMaxAge", &C::fSecurityRollAllowedIDsCacheMaxAge, 0, true},
      {u"ModalDialogVeil", &C::fModalDialogVeil, true, true},
      {u"ScriptingARCE", &C::fScriptingARCE, false, true},
      {u"ScriptingARCECheckUseAfterFree", &C::fScriptingARCECheckUseAfterFree, false, true},
      {u"ScriptingARCELogCallstackWhenCreated", &C::fScriptingARCELogCallstackWhenCreated, false, false},
      {u"GlobalScriptingLock", &C::fGlobalScriptingLock, false, true},
      {u"APIScriptingARCE", &C::fAPIScriptingARCE, 0, true},
      {u"QRFuncIfErrorAsFalse", &C::fQRFuncIfErrorAsFalse, false, false},
      {u"SafeDDL", &C::fSafeDDL, false, true},
      {u"BackupReadCommited", &C::fBackupReadCommited, false, true},
      {u"ScriptingStackCount", &C::fScriptingStackCount, 1000, false},
      {u"DBExportThreadCount", &C::fDBExportThreadCount, 0, true},
      {u"GlobalPrintingLock", &C::fGlobalPrintingLock, false, true},
      {u"IdleMinutToTest", &C::fIdleMinutToTest, -1, true},
      {u"ShowChromiumDevTool", &C::fShowChromiumDevTool, false, true},
      {u"ThrottleLatency", &C::fThrottleLatency, 0, true},
      {u"PreviewWithoutPrinter", &C::fPreviewWithoutPrinter, false, true},
  };
  return keys;
}

// Called here and not in a base constructor, where virtual calls would not yet reach this class's
// Keys and SetDefaults.
TKxKestrelClientACE::TKxKestrelClientACE() { CreateDefaults(); }

void TKxKestrelClientACE::SetDefaults() {
  TKxKestrelClientSection::SetDefaults();
  // Must follow the base call, which works from the table: with 8 processors the field goes from 0
  // to 8.
  fDBExportThreadCount = StartUpProcessorCount();
}

}  // namespace kx
