// The base of every configuration-section service: a context service that owns the values of
// one or more sections of an INI file, has its defaults from birth, reads the file under its
// own lock the first time a value is asked for, reads it again on Reload, and writes its values
// to its log. The file is read through a section reader that a private container of factories
// makes, so that tests can put another reader in its place.
//
// Choices and sound behaviour where the original leaves it open or fails:
// - C++ constructors do not reach a descendant's overrides, so each concrete service's
//   constructor runs the defaults step itself (CreateDefaults).
// - A getter, Reload or LogConfiguration outside the service's life (before its initialisation
//   or after its finalisation, when it has no section list) answers the defaults instead of
//   failing; nothing is read then.
// - The file name given to Reload is stored under the service's lock, so a concurrent load
//   never sees half a name.
// - With the reader container gone (before this unit's start-up or after its shutdown) a plain
//   reader is made directly.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <variant>

#include "app/iCfgReaderACe.h"
#include "app/uAppContextExt.h"
#include "app/uSimpleIOC.h"
#include "platform/rtl/IniFiles.h"

namespace kx {

inline constexpr StringView SCfgReaderUnit = u"base/lib/Core/uCfgReaderACe";
inline constexpr StringView SSettingsReaderTypeName = u"{E90047BC-1560-4962-8850-955DDFD97353}";
inline constexpr StringView SCfgLogFileName = u"FileName: %s";
inline constexpr StringView SCfgLogSection = u"Section: %s";
inline constexpr StringView SCfgLogSeparator = u"-----";

// The in-memory INI file takes a file it cannot open for an empty one; a file that is there but
// cannot be read raises EFOpenError with the system's message instead. A missing file passes.
void CheckFileReadable(StringView AFileName);

class IKxSectionReaderInternals : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{5D750985-192C-4E1E-95BA-32C021EF97F6}");
  // Reads the whole file; a section must not be open.
  virtual void Open(StringView AFileName, StringView ASection) = 0;
  virtual void Close() = 0;
  virtual bool Exists(StringView AFileName) = 0;
};

class TKxSettingsReader : public TInterfacedObject, public IKxSectionReaderInternals, public IKxSectionReader {
  KX_IMPLEMENTS(TInterfacedObject, IKxSectionReaderInternals, IKxSectionReader)
 public:
  String ClassName() const override { return u"TKxSettingsReader"; }

  // A file that exists but cannot be read raises EOSError with the system's message.
  void Open(StringView AFileName, StringView ASection) override;
  void Close() override;
  bool Exists(StringView AFileName) override;

  String ReadString(StringView AName, StringView ADefault) override;
  std::int32_t ReadInteger(StringView AName, std::int32_t ADefault) override;
  std::int32_t ReadInteger(StringView AName, std::int32_t AMin, std::int32_t AMax, std::int32_t ADefault) override;
  bool ReadBool(StringView AName, bool ADefault) override;
  void ReadSection(TStrings& AValues) override;
  String GetSection() override { return fSection; }

 private:
  const TMemIniFile& Ini() const;

  std::unique_ptr<TMemIniFile> fIniFile;
  String fSection;
};

class TKxConfigSectionACe : public TKxACeWithLogSupport, public IKxCfgSectionACe, public IKxCfgSectionLog {
  KX_IMPLEMENTS(TKxACeWithLogSupport, IKxCfgSectionACe, IKxCfgSectionLog)
 public:
  String ClassName() const override { return u"TKxConfigSectionACe"; }

  void Lock() override { TKxACeWithLogSupport::Lock(); }
  void Unlock() override { TKxACeWithLogSupport::Unlock(); }

  void Reload() override;
  void Reload(StringView AConfigFileName) override;
  void LogConfiguration() override;

  void LogString(StringView AName, StringView AValue) override;
  void LogInteger(StringView AName, std::int32_t AValue) override;
  void LogBoolean(StringView AName, bool AValue) override;

  // The file given to Reload, else the default one.
  String EffectiveFileName();

 protected:
  TKxConfigSectionACe() = default;

  // SetDefaults, its failure raised as ECfgReaderACe with the defaults text.
  void CreateDefaults();

  // Reads this service's keys from the open section, each with its field as the default.
  virtual void ReadSection(IKxSectionReader& AReader) { (void)AReader; }
  // Every override calls the inherited one first.
  virtual void SetDefaults() {}
  virtual void LogValues(IKxCfgSectionLog& ALog) { (void)ALog; }
  virtual String GetDefaultConfigFileName() = 0;
  // Adds the section names to read, in reading order.
  virtual void FillSections(TStrings& ASections) = 0;

  void DoInitialize() override;
  void DoFinalize() override;

  // Callers hold the lock. Returns at once when loaded.
  void EnsureLoaded();

  // The getter pattern: under the lock, load when needed, copy the field.
  template <typename T>
  T Get(const T& AField) {
    Lock();
    try {
      EnsureLoaded();
    } catch (...) {
      Unlock();
      throw;
    }
    T value = AField;
    Unlock();
    return value;
  }

 private:
  bool fLoaded = false;
  std::unique_ptr<TStringList> fConfigSections;
  String fConfigFileName;
};

// A section service whose keys are one table (Keys): each key's name, the field of Self that
// holds it, its default and whether LogValues writes it. A key is read with its field as the
// default, or with the table's fixed default, or with limits and the fixed default. Self's
// constructor runs CreateDefaults.
template <typename Self, typename Base>
class TKxKeyedSectionACe : public Base {
 public:
  enum TRead { rdField, rdFixedDefault, rdLimited };
  struct TKey {
    using TField = std::variant<bool Self::*, std::int32_t Self::*, String Self::*>;
    using TDefault = std::variant<bool, std::int32_t, StringView>;
    StringView name;
    TField field;
    TDefault value;
    bool logged = true;
    TRead read = rdField;
    std::int32_t min = std::numeric_limits<std::int32_t>::min();
    std::int32_t max = std::numeric_limits<std::int32_t>::max();
  };

 protected:
  // In reading order.
  virtual std::span<const TKey> Keys() const = 0;

  void SetDefaults() override {
    Base::SetDefaults();
    Self& self = static_cast<Self&>(*this);
    for (const TKey& key : Keys()) {
      if (auto* b = std::get_if<bool Self::*>(&key.field)) {
        self.*(*b) = std::get<bool>(key.value);
      } else if (auto* i = std::get_if<std::int32_t Self::*>(&key.field)) {
        self.*(*i) = std::get<std::int32_t>(key.value);
      } else {
        self.*std::get<String Self::*>(key.field) = String(std::get<StringView>(key.value));
      }
    }
  }

  void ReadSection(IKxSectionReader& AReader) override {
    Base::ReadSection(AReader);
    Self& self = static_cast<Self&>(*this);
    for (const TKey& key : Keys()) {
      if (auto* b = std::get_if<bool Self::*>(&key.field)) {
        self.*(*b) = AReader.ReadBool(key.name, self.*(*b));
      } else if (auto* i = std::get_if<std::int32_t Self::*>(&key.field)) {
        const std::int32_t fixed = key.read == rdField ? self.*(*i) : std::get<std::int32_t>(key.value);
        self.*(*i) = key.read == rdLimited ? AReader.ReadInteger(key.name, key.min, key.max, fixed)
                                           : AReader.ReadInteger(key.name, fixed);
      } else {
        String Self::*text = std::get<String Self::*>(key.field);
        self.*text = AReader.ReadString(key.name, self.*text);
      }
    }
  }

  // Each value as its getter answers it: loaded first when needed.
  void LogValues(IKxCfgSectionLog& ALog) override {
    Base::LogValues(ALog);
    Self& self = static_cast<Self&>(*this);
    for (const TKey& key : Keys()) {
      if (!key.logged) continue;
      if (auto* b = std::get_if<bool Self::*>(&key.field)) {
        ALog.LogBoolean(key.name, this->Get(self.*(*b)));
      } else if (auto* i = std::get_if<std::int32_t Self::*>(&key.field)) {
        ALog.LogInteger(key.name, this->Get(self.*(*i)));
      } else {
        ALog.LogString(key.name, this->Get(self.*std::get<String Self::*>(key.field)));
      }
    }
  }
};

// The container that makes the section readers; nil outside this unit's life.
IKxSimpleIOC* CfgReaderIOC();

void InitializeCfgReaderACe();
void FinalizeCfgReaderACe();

}  // namespace kx
