#include "hbd/uMixFuncHBD.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/KxCoreStartup.h"

namespace kx {
namespace {

class MixFuncHBD : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeKxCore();
    dir_ = std::filesystem::temp_directory_path() / ("kx_MixFuncHBD_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "vypis.xml") << "<S/>";
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    FinalizeKxCore();
  }
  std::filesystem::path dir_;
};

TEST_F(MixFuncHBD, TheDefaultImportFileIsLookedForOnlyWhenSwitchedOn) {
  const String folder = Utf8ToString(dir_.string());
  struct Case {
    bool WithSwitch;
    bool Switch;
    bool WithName;
    const char16_t* Name;
    bool WithFolder;
    bool Result;
    String FileName;
  };
  const Case cases[] = {
      {true, true, true, u"  vypis.xml ", true, true, folder + u"/vypis.xml"},
      {true, true, true, u"other.xml", true, false, u""},
      {true, false, true, u"vypis.xml", true, false, u"unchanged"},
      {false, false, true, u"vypis.xml", true, false, u"unchanged"},
      {true, true, false, u"", true, false, u"unchanged"},
      {true, true, true, u"vypis.xml", false, false, u"unchanged"},
  };
  for (const Case& c : cases) {
    TKxParameters params;
    if (c.WithSwitch) params.GetOrCreateParam(dtBoolean, u"SupportDefaultImportFileName")->SetAsBoolean(c.Switch);
    if (c.WithName) params.GetOrCreateParam(dtString, u"DefaultImportFileName")->SetAsString(c.Name);
    if (c.WithFolder) params.GetOrCreateParam(dtString, u"ImportPath")->SetAsString(u" " + folder + u" ");
    String fileName = u"unchanged";
    EXPECT_EQ(c.Result, CFxHBDUtil::ExistsDefaultImportFileName(params, u"ImportPath", fileName));
    EXPECT_EQ(c.FileName, fileName);
  }
}

TEST(MixFuncHBDTexts, TextsAreAppendedLineByLine) {
  TKxParameters params;
  AppendParamText(&params, u"a", u"Notes");
  AppendParamText(&params, u"b", u"Notes");
  EXPECT_EQ(u"a\r\nb", params.ParamAsString(u"Notes", u""));
  params.GetOrCreateParam(dtString, SErrorMessageNV)->SetAsString(u"  ");
  AddErrorMessageNV(&params, u"x");
  EXPECT_EQ(u"  x", params.ParamAsString(SErrorMessageNV, u""));
  AddErrorMessageNV(nullptr, u"nothing happens");
}

}  // namespace
}  // namespace kx
