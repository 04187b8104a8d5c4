/*
 * Checks the build's version constants, read both through free functions and through the build
 * info service, and the hotfix number that the service takes from a ServicePack.ver file. One
 * object is held through two interfaces: info answers the version questions, while section reloads
 * the file and logs it. Each test writes a file where needed, reloads, and then reads through
 * info.
 */
#include "app/uBuildInfoACe.h"

#include <gtest/gtest.h>

#include "ConfigFixture.h"

namespace kx {
namespace {

class BuildInfo : public ConfigFixture {
 protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    info = Registered<IKxBuildInfoACe>(MakeRef<TKxBuildInfoACe>());
    section = As<IKxCfgSectionACe>(info);
  }
  // The reload has to follow the write, because values already loaded stay in place until then.
  void ServicePack(const char* AName, const std::string& AText) {
    WriteFile(AName, TBytes(AText.begin(), AText.end()));
    section->Reload();
  }
  Ref<IKxBuildInfoACe> info;
  Ref<IKxCfgSectionACe> section;
};

TEST_F(BuildInfo, TheConstantsOfThisBuild) {
  EXPECT_EQ(BuildMajorVersion(), 24);
  EXPECT_EQ(BuildMinorVersion(), 0);
  EXPECT_EQ(BuildVersionString(), u"24.0.11");
  EXPECT_EQ(BuildConfigurationKind(), 0);
  EXPECT_EQ(BuildConfigurationKindNames[BuildConfigurationKind()], u"development");
  EXPECT_EQ(BuildConfigurationKindNames[1], u"production");
  EXPECT_EQ(info->GetMajorVersion(), 24);
  EXPECT_EQ(info->GetMinorVersion(), 0);
  EXPECT_EQ(info->GetBuildVersion(), 11);
  EXPECT_EQ(info->VersionString(), u"24.0.11");
  EXPECT_EQ(info->GetNationalLocalization(), u"SK");
  EXPECT_EQ(info->GetSystemID(), 1);
  EXPECT_EQ(info->GetRawSystemCode(), u"TD");
  EXPECT_EQ(info->BuildConfiguration(), u"release");
}

TEST_F(BuildInfo, TheHotFixComesFromTheServicePackFileBesideTheModule) {
  // The cases share one folder and run in order, so the case without a file must stay first. A
  // hotfix of 0 adds no fourth part, while 12 turns 24.0.11 into 24.0.11.12. The section name
  // matches in either case, and a value that is no number counts as 0.
  const struct {
    const char* name;
    const char* text;
    std::int32_t hotfix;
    const char16_t* version;
  } cases[] = {
      {nullptr, nullptr, 0, u"24.0.11"},
      {"ServicePack.ver", "[SERVICEPACK]\r\nVersion=0\r\n", 0, u"24.0.11"},
      {"ServicePack.ver", "[ServicePack]\r\nVersion=12\r\n", 12, u"24.0.11.12"},
      {"ServicePack.ver", "[Other]\r\nVersion=12\r\n", 0, u"24.0.11"},
      {"ServicePack.ver", "[SERVICEPACK]\r\nVersion=x\r\n", 0, u"24.0.11"},
  };
  for (const auto& c : cases) {
    if (c.name) {
      ServicePack(c.name, c.text);
    } else {
      section->Reload();
    }
    EXPECT_EQ(info->GetHotfixVersion(), c.hotfix) << (c.text ? c.text : "no file");
    EXPECT_EQ(info->HasHotfix(), c.hotfix != 0) << (c.text ? c.text : "no file");
    EXPECT_EQ(info->VersionStringWithHotFix(), c.version) << (c.text ? c.text : "no file");
  }
}

TEST_F(BuildInfo, TheFileIsFoundWithoutCaseAndItsValueLogged) {
  ServicePack("servicepack.VER", "[SERVICEPACK]\r\nVersion=3\r\n");
  EXPECT_EQ(info->VersionStringWithHotFix(), u"24.0.11.3");
  // Empties the captured log, so that the next call returns just what LogConfiguration writes.
  Lines();
  section->LogConfiguration();
  const std::vector<String> lines = Lines();
  EXPECT_EQ(std::vector<String>(lines.begin() + 2, lines.end()),
            (std::vector<String>{u"FileName: " + PathOf("servicepack.VER"), u"Section: SERVICEPACK", u"-----",
                                 u"Version: 3", u"-----", u"<--"}));
}

}  // namespace
}  // namespace kx
