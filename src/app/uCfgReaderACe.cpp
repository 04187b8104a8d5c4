/*
 * Loads configuration sections from an INI file on demand and writes their values to a log. A
 * getter or Reload takes the service's lock and enters EnsureLoaded, which sets the defaults, gets
 * a section reader and passes it to the descendant's ReadSection once for each section. fLoaded
 * and fConfigSections carry the state: the first says the values are current, the second that the
 * service is initialised. The lock is taken again while already held on several of these paths, so
 * it has to be re-entrant.
 */
#include "app/uCfgReaderACe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "app/uFrameworkHelpers.h"
#include "core/iKRLFileUtils.h"
#include "platform/win/OSError.h"

namespace kx {

namespace {

Ref<IKxSimpleIOC>& ReaderIOC() {
  static Ref<IKxSimpleIOC> ioc;
  return ioc;
}

// Framework exceptions hold their own string; the what() text of others is converted from UTF-8.
String MessageOf(const std::exception& E) {
  if (const auto* framework = dynamic_cast<const Exception*>(&E)) return framework->Message();
  return Utf8ToString(E.what());
}

}  // namespace

// --- The section reader ----------------------------------------------------------------------

void CheckFileReadable(StringView AFileName) {
  const int handle = ::open(StringToUtf8(AFileName).c_str(), O_RDONLY | O_CLOEXEC);
  if (handle >= 0) {
    ::close(handle);
    return;
  }
  // Copied at once, because later calls may overwrite errno.
  const int error = errno;
  if (error != ENOENT) throw EFOpenError(SFOpenError, {AFileName, SysErrorMessage(error)});
}

void TKxSettingsReader::Open(StringView AFileName, StringView ASection) {
  // A reader serves one section at a time, so Close has to come between two calls of Open.
  Assert(fIniFile == nullptr, SCfgReaderUnit, 353);
  // Checked before any member changes: when this throws, the reader is still closed and can be
  // opened again.
  CheckFileReadable(AFileName);
  fSection = ASection;
  fIniFile = std::make_unique<TMemIniFile>(AFileName);
}

void TKxSettingsReader::Close() {
  fIniFile.reset();
  fSection.clear();
}

bool TKxSettingsReader::Exists(StringView AFileName) { return KRLFile::Exists(AFileName); }

const TMemIniFile& TKxSettingsReader::Ini() const {
  Assert(fIniFile != nullptr, SCfgReaderUnit, 353);
  return *fIniFile;
}

String TKxSettingsReader::ReadString(StringView AName, StringView ADefault) {
  return Ini().ReadString(fSection, AName, ADefault);
}

std::int32_t TKxSettingsReader::ReadInteger(StringView AName, std::int32_t ADefault) {
  return Ini().ReadInteger(fSection, AName, ADefault);
}

std::int32_t TKxSettingsReader::ReadInteger(StringView AName, std::int32_t AMin, std::int32_t AMax,
                                            std::int32_t ADefault) {
  // The limits apply to the default too: with limits 1 to 10 and default 0, a missing key gives 1.
  // AMax is checked last, so it wins if the limits are crossed.
  std::int32_t value = ReadInteger(AName, ADefault);
  if (value < AMin) value = AMin;
  if (value > AMax) value = AMax;
  return value;
}

bool TKxSettingsReader::ReadBool(StringView AName, bool ADefault) { return Ini().ReadBool(fSection, AName, ADefault); }

void TKxSettingsReader::ReadSection(TStrings& AValues) {
  AValues.Clear();
  AValues.AddStrings(Ini().ReadSection(fSection));
}

// --- The section service ---------------------------------------------------------------------

void TKxConfigSectionACe::CreateDefaults() {
  try {
    SetDefaults();
  } catch (const std::exception& E) {
    throw ECfgReaderACe(SCfgReaderSetDefaultsError, {MessageOf(E)});
  }
}

void TKxConfigSectionACe::DoInitialize() {
  TKxACeWithLogSupport::DoInitialize();
  fLoaded = false;
  // From here on the list is not null, which is how EnsureLoaded knows that it may read the file.
  fConfigSections = std::make_unique<TStringList>();
  FillSections(*fConfigSections);
}

void TKxConfigSectionACe::DoFinalize() {
  // Not loaded any more, so that a late getter answers the defaults again.
  fLoaded = false;
  fConfigSections.reset();
  TKxACeWithLogSupport::DoFinalize();
}

// An empty stored name means the default file. EnsureLoaded calls this with the lock already held.
String TKxConfigSectionACe::EffectiveFileName() {
  Lock();
  const String given = fConfigFileName;
  Unlock();
  return given.empty() ? GetDefaultConfigFileName() : given;
}

void TKxConfigSectionACe::EnsureLoaded() {
  if (fLoaded) return;
  // fLoaded stays false here, so the first getter after initialisation still reads the file.
  if (fConfigSections == nullptr) {
    // Outside the service's life: the defaults, and nothing read.
    CreateDefaults();
    return;
  }
  try {
    // The fields serve as defaults while reading, so they are reset first. Otherwise a key removed
    // from the file would keep its old value after Reload.
    CreateDefaults();
    IKxSimpleIOC* ioc = CfgReaderIOC();
    // The cast goes through IKxSectionReader because the reader has more than one IInterface base
    // and a direct conversion would be ambiguous.
    Ref<IInterface> made = ioc != nullptr ? ioc->New(String(SSettingsReaderTypeName))
                                          : Ref<IInterface>(static_cast<IKxSectionReader*>(new TKxSettingsReader));
    Ref<IKxSectionReaderInternals> internals = As<IKxSectionReaderInternals>(made);
    const String fileName = EffectiveFileName();
    if (internals->Exists(fileName)) {
      Ref<IKxSectionReader> reader = As<IKxSectionReader>(made);
      for (int i = 0; i < fConfigSections->Count(); ++i) {
        // The file is parsed anew for each section, so two sections mean two reads.
        internals->Open(fileName, fConfigSections->Get(i));
        try {
          ReadSection(*reader);
        } catch (...) {
          // Closes the reader before the error travels on; fLoaded is still false, so the next
          // getter tries the whole load again.
          internals->Close();
          throw;
        }
        internals->Close();
      }
    }
    // Set for a missing file as well: the defaults then stand, and the file is not looked for
    // again until Reload.
    fLoaded = true;
  } catch (const std::exception& E) {
    throw ECfgReaderACe(SCfgReaderLoadError, {MessageOf(E)});
  }
}

void TKxConfigSectionACe::Reload() {
  Lock();
  try {
    // Cleared under the same lock as the load, so no getter sees the state between. After a
    // failure it stays false and the next getter retries.
    fLoaded = false;
    EnsureLoaded();
  } catch (...) {
    Unlock();
    throw;
  }
  Unlock();
}

void TKxConfigSectionACe::Reload(StringView AConfigFileName) {
  Lock();
  // The name stays stored even if the load below fails, so later attempts use the same file.
  fConfigFileName = AConfigFileName;
  Unlock();
  Reload();
}

void TKxConfigSectionACe::LogConfiguration() {
  // Held throughout, so the values logged belong to one load; getters called from LogValues take
  // the lock a second time.
  Lock();
  try {
    Log(llEnter, u"LogConfiguration()");
    LogFmt(llSeriousText, SCfgLogFileName, {EffectiveFileName()});
    if (fConfigSections != nullptr)
      for (int i = 0; i < fConfigSections->Count(); ++i) LogFmt(llSeriousText, SCfgLogSection, {fConfigSections->Get(i)});
    Log(llSeriousText, SCfgLogSeparator);
    // The service is its own sink: LogValues calls back into LogString, LogInteger and LogBoolean
    // below.
    LogValues(*this);
    Log(llSeriousText, SCfgLogSeparator);
  } catch (...) {
    Log(llLeave, u"");
    Unlock();
    throw;
  }
  Log(llLeave, u"");
  Unlock();
}

void TKxConfigSectionACe::LogString(StringView AName, StringView AValue) {
  LogFmt(llSeriousText, u"%s: %s", {AName, AValue});
}

void TKxConfigSectionACe::LogInteger(StringView AName, std::int32_t AValue) {
  LogFmt(llSeriousText, u"%s: %d", {AName, AValue});
}

void TKxConfigSectionACe::LogBoolean(StringView AName, bool AValue) {
  LogFmt(llSeriousText, u"%s: %s", {AName, BoolToLocalizedText(AValue)});
}

// --- Start-up --------------------------------------------------------------------------------

IKxSimpleIOC* CfgReaderIOC() { return ReaderIOC().get(); }

void InitializeCfgReaderACe() {
  Ref<IKxSimpleIOC> ioc(new TKxSimpleIOC);
  ioc->RegisterType(String(SSettingsReaderTypeName),
                    [] { return Ref<IInterface>(static_cast<IKxSectionReader*>(new TKxSettingsReader)); });
  // Published after the factory is registered, so CfgReaderIOC does not hand out a container that
  // cannot make a reader.
  ReaderIOC() = ioc;
}

void FinalizeCfgReaderACe() { ReaderIOC() = nullptr; }

}  // namespace kx
