// The build-information service: the module's version constants with the hot-fix number from
// the file "ServicePack.ver" beside the module (section [SERVICEPACK], key "Version"; a missing
// file means no hot fix). The file is found by its exact name first, then without regard to
// case; the module's file is the one the logs know (LogModuleFileName).
#pragma once

#include <cstdint>

#include "app/iBuildInfoACe.h"
#include "app/uCfgReaderACe.h"

namespace kx {

inline constexpr StringView SServicePackFile = u"ServicePack.ver";
inline constexpr StringView SServicePackSection = u"SERVICEPACK";

class TKxBuildInfoACe : public TKxConfigSectionACe, public IKxBuildInfoACe {
  KX_IMPLEMENTS(TKxConfigSectionACe, IKxBuildInfoACe)
 public:
  TKxBuildInfoACe() { CreateDefaults(); }
  String ClassName() const override { return u"TKxBuildInfoACe"; }
  void Lock() override { TKxConfigSectionACe::Lock(); }
  void Unlock() override { TKxConfigSectionACe::Unlock(); }

  bool HasHotfix() override { return Get(fVersion) != 0; }
  std::int32_t GetHotfixVersion() override { return Get(fVersion); }
  std::int32_t GetMajorVersion() override { return BuildMajorVersion(); }
  std::int32_t GetMinorVersion() override { return BuildMinorVersion(); }
  std::int32_t GetBuildVersion() override { return BuildReleaseVersion(); }
  String GetNationalLocalization() override;
  std::int32_t GetSystemID() override;
  String GetRawSystemCode() override;
  String VersionString() override { return BuildVersionString(); }
  String VersionStringWithHotFix() override;
  String BuildConfiguration() override { return u"release"; }

 protected:
  String GetDefaultConfigFileName() override;
  void FillSections(TStrings& ASections) override { ASections.Add(SServicePackSection); }
  void SetDefaults() override;
  void ReadSection(IKxSectionReader& AReader) override;
  void LogValues(IKxCfgSectionLog& ALog) override;

 private:
  std::int32_t fVersion = 0;
};

}  // namespace kx
