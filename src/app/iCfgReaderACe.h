// What a configuration-section service offers besides its own getters: reading its file again
// (the default one or another), writing its values to its log, and the three typed log lines
// and the section reader that the service's hooks receive.
#pragma once

#include <cstdint>

#include "core/KxAppServices.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"

namespace kx {

inline constexpr StringView SCfgReaderSetDefaultsError = u"Nie je možné nastaviť východiskové hodnoty.\r\n%s";
inline constexpr StringView SCfgReaderLoadError = u"Nie je možné načítať konfiguráciu.\r\n%s";

KX_EXCEPTION_CLASS(ECfgReaderACe, Exception);

class IKxCfgSectionACe : public IKxApplicationContextExtension {
 public:
  KX_INTERFACE(IKxApplicationContextExtension, "{C00999F2-5CEA-4AAB-8649-DE643E9346A4}");
  virtual void Reload() = 0;
  // From now on AConfigFileName is read instead of the default file; empty returns to it.
  virtual void Reload(StringView AConfigFileName) = 0;
  virtual void LogConfiguration() = 0;
};

// Each writes one line at llSeriousText into the service's log.
class IKxCfgSectionLog : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{BCCBC6C9-0753-4DC3-8617-F68F8B4E771E}");
  virtual void LogString(StringView AName, StringView AValue) = 0;
  virtual void LogInteger(StringView AName, std::int32_t AValue) = 0;
  // The value as the localized yes/no word.
  virtual void LogBoolean(StringView AName, bool AValue) = 0;
};

// The open section of the file. An integer is decimal or hexadecimal ("$" or "0x"); a key that
// is absent, or an integer or Boolean that is no integer, gives the default.
class IKxSectionReader : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{662A3101-E875-4BEC-B36E-1033ED7BA077}");
  virtual String ReadString(StringView AName, StringView ADefault) = 0;
  virtual std::int32_t ReadInteger(StringView AName, std::int32_t ADefault) = 0;
  // Raised to AMin when below it, then lowered to AMax when above it.
  virtual std::int32_t ReadInteger(StringView AName, std::int32_t AMin, std::int32_t AMax, std::int32_t ADefault) = 0;
  // True for every integer but 0.
  virtual bool ReadBool(StringView AName, bool ADefault) = 0;
  // The key names of the section.
  virtual void ReadSection(TStrings& AValues) = 0;
  virtual String GetSection() = 0;
};

}  // namespace kx
