/*
 * Reads INI text from memory and from files and checks lookups, defaults and the choice of
 * encoding.
 */
#include "platform/rtl/IniFiles.h"

#include <gtest/gtest.h>

#include "fakes/TempFolder.h"

namespace kx {
namespace {

TEST(IniFiles, SectionsAndKeysWithoutCaseTrimmedFirstDuplicateWins) {
  auto ini = TMemIniFile::FromText(
      u"; comment\r\n"
      u"orphan=1\r\n"
      u"[Logs]\r\n"
      u"  Level = 6  \r\n"
      u"level=2\r\n"
      u";Target=memory\r\n"
      u"Empty=\n"
      u"[ Machine:Logs ]\n"
      u"Hex=$1F\n"
      u"Bad=x\n"
      u"[LOGS]\n"
      u"Late=yes\n");
  // [LOGS] is merged into the first section of that name, whose spelling is kept.
  EXPECT_EQ(ini->ReadSections(), (std::vector<String>{u"Logs", u"Machine:Logs"}));
  // "level=2" is dropped as a repeat of Level, and the line starting with a semicolon is a
  // comment, not a key.
  EXPECT_EQ(ini->ReadSection(u"logs"), (std::vector<String>{u"Level", u"Empty", u"Late"}));
  EXPECT_TRUE(ini->ReadSection(u"Nowhere").empty());
  EXPECT_TRUE(ini->SectionExists(u"logs"));
  EXPECT_FALSE(ini->SectionExists(u"orphan"));
  EXPECT_EQ(ini->ReadString(u"LOGS", u"LEVEL", u"?"), u"6");
  EXPECT_EQ(ini->ReadString(u"Logs", u"Target", u"dflt"), u"dflt");
  EXPECT_TRUE(ini->ValueExists(u"Logs", u"Empty"));
  // A key that is present with no value gives an empty string; the default serves only missing
  // keys.
  EXPECT_EQ(ini->ReadString(u"Logs", u"Empty", u"dflt"), u"");
  EXPECT_EQ(ini->ReadString(u"Logs", u"Late", u""), u"yes");
  // The dollar sign marks hexadecimal: $1F is 16 + 15 = 31. Text that is no number gives the
  // default, as Bad does below.
  EXPECT_EQ(ini->ReadInteger(u"machine:logs", u"Hex", 0), 31);
  EXPECT_EQ(ini->ReadInteger(u"Machine:Logs", u"Bad", 7), 7);
  EXPECT_EQ(ini->ReadInteger(u"Nowhere", u"Level", 3), 3);
  EXPECT_TRUE(ini->ReadBool(u"Logs", u"Level", false));
  EXPECT_FALSE(ini->ReadBool(u"Machine:Logs", u"Bad", false));
}

class IniFilesOnDisk : public TempFolder {};

TEST_F(IniFilesOnDisk, MarkSelectsTheEncodingAndNoMarkMeans1250) {
  struct Case {
    const char* name;
    TBytes bytes;
  };
  // "[S]\nK=č": č is 0xE8 in code page 1250, C4 8D in UTF-8, 0D 01 in UTF-16LE.
  const Case cases[] = {
      {"ansi.ini", {'[', 'S', ']', '\n', 'K', '=', 0xE8}},
      {"utf8.ini", {0xEF, 0xBB, 0xBF, '[', 'S', ']', '\n', 'K', '=', 0xC4, 0x8D}},
      {"utf16.ini", {0xFF, 0xFE, '[', 0, 'S', 0, ']', 0, '\n', 0, 'K', 0, '=', 0, 0x0D, 0x01}},
  };
  for (const Case& c : cases) {
    // The constructor below takes just the path, so the file has to be there first.
    WriteFile(c.name, c.bytes);
    TMemIniFile ini(PathOf(c.name));
    EXPECT_EQ(ini.ReadString(u"S", u"K", u""), u"č") << c.name;
  }
  TMemIniFile missing(PathOf("missing.ini"));
  // A missing file acts as an empty one and raises nothing.
  EXPECT_TRUE(missing.ReadSections().empty());
}

}  // namespace
}  // namespace kx
