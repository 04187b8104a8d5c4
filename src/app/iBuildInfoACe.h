// The module's version and build configuration, and the build-information service that adds
// the hot-fix number read from "ServicePack.ver" beside the module.
#pragma once

#include <cstdint>

#include "core/KxAppServices.h"

namespace kx {

constexpr std::int32_t BuildMajorVersion() { return 24; }
constexpr std::int32_t BuildMinorVersion() { return 0; }
constexpr std::int32_t BuildReleaseVersion() { return 11; }
// "24.0.11".
String BuildVersionString();

// 0 development, 1 production; selects the development or production defaults.
constexpr std::int32_t BuildConfigurationKind() { return 0; }
inline constexpr StringView BuildConfigurationKindNames[] = {u"development", u"production"};

class IKxBuildInfoACe : public IKxApplicationContextExtension {
 public:
  KX_INTERFACE(IKxApplicationContextExtension, "{82417FCA-43C4-41CC-A420-EE87E59B3648}");
  virtual bool HasHotfix() = 0;
  virtual std::int32_t GetHotfixVersion() = 0;
  virtual std::int32_t GetMajorVersion() = 0;
  virtual std::int32_t GetMinorVersion() = 0;
  virtual std::int32_t GetBuildVersion() = 0;
  virtual String GetNationalLocalization() = 0;
  virtual std::int32_t GetSystemID() = 0;
  virtual String GetRawSystemCode() = 0;
  virtual String VersionString() = 0;
  // With a hot fix "24.0.11.<hot fix>", else VersionString.
  virtual String VersionStringWithHotFix() = 0;
  virtual String BuildConfiguration() = 0;
};

}  // namespace kx
