/*
 * Tests a registry kept in a text file, or in memory where a test needs a store it can control.
 * TRegistry objects are given no store: they share the one set by SetRegistryStore, so a test that
 * replaces it has to reset it. The file's place follows XDG_CONFIG_HOME, which the file tests
 * point into a temporary folder before making a TRegistry.
 */
#include "platform/win/Registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fakes/ScopedEnvironment.h"

namespace kx {
namespace {

std::string ReadAll(const std::filesystem::path& APath) {
  std::ifstream in(APath, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(Registry, TheUsersFileHoldsKeysAsSectionsAndIsReadAgainOnEveryCall) {
  ScopedTempFolder home;
  ScopedVariable config(u"XDG_CONFIG_HOME", home.Name().c_str());
  const std::filesystem::path file = home.Path() + "/TOLLAN Software/Kestrel/registry.ini";
  EXPECT_EQ(TFileRegistryStore::DefaultFileName(), Utf8ToString(file.string()));

  TRegistry reg;
  EXPECT_FALSE(reg.OpenKey(u"\\Software\\TOLLAN Software\\Kestrel", false));
  EXPECT_FALSE(std::filesystem::exists(file)) << "opening without creating writes nothing";
  ASSERT_TRUE(reg.OpenKey(u"\\Software\\TOLLAN Software\\Kestrel", true));
  reg.WriteString(u"Development", u"1");
  reg.WriteString(u"Název", u"Žltý kôň");
  // The key's path loses its leading backslash, each value is a Name=Value line and a blank line
  // ends the section. Text is UTF-8 after a byte order mark: á becomes C3 A1.
  EXPECT_EQ(ReadAll(file), "\xEF\xBB\xBF[Software\\TOLLAN Software\\Kestrel]\r\nDevelopment=1\r\nN\xC3\xA1zev=\xC5\xBDlt\xC3\xBD k\xC3\xB4\xC5\x88\r\n\r\n");

  TRegistry other;
  ASSERT_TRUE(other.OpenKey(u"\\software\\tollan software\\KESTREL", false));
  EXPECT_EQ(other.ReadString(u"DEVELOPMENT"), u"1");
  EXPECT_EQ(other.ReadString(u"Název"), u"Žltý kôň");
  EXPECT_EQ(other.ReadString(u"Missing"), u"");
  EXPECT_FALSE(other.ValueExists(u"Missing"));

  // Another writer's change is seen by an object that opened the key before.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "[Software\\TOLLAN Software\\Kestrel]\nDevelopment=0\n";
  // The temporary stream closed at the end of its statement, so the text is on disk by now.
  // Without a byte order mark and with bare line feeds it still parses.
  EXPECT_EQ(reg.ReadString(u"Development"), u"0");
  EXPECT_TRUE(reg.DeleteValue(u"Development"));
  EXPECT_FALSE(reg.DeleteValue(u"Development"));
  EXPECT_FALSE(other.ValueExists(u"Development"));
  // A key outlives its last value.
  EXPECT_TRUE(other.KeyExists(u"\\Software\\TOLLAN Software\\Kestrel"));
}

TEST(Registry, PathsRootsAndWhatTheStoreRefuses) {
  auto store = std::make_shared<TMemoryRegistryStore>();
  SetRegistryStore(store);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(u"\\Software\\", true));
  ASSERT_TRUE(reg.OpenKey(u"Sub", true)) << "relative to the open key";
  EXPECT_EQ(reg.CurrentPath(), u"Software\\Sub");
  EXPECT_TRUE(store->KeyExists(u"Software\\Sub"));

  // In the file a line break would cut an entry in two, and an = in the name would move the split;
  // the memory store refuses them too.
  const struct {
    const char16_t* name;
    const char16_t* value;
  } refused[] = {{u"Line", u"a\r\nb"}, {u"A=B", u"1"}, {u"", u"1"}};
  for (const auto& c : refused) {
    try {
      reg.WriteString(c.name, c.value);
      ADD_FAILURE() << StringToUtf8(c.name);
    } catch (const ERegistryException& E) {
      EXPECT_EQ(E.Message(), u"Failed to set data for '" + String(c.name) + u"'");
    }
  }

  store->SetReadOnly(true);
  EXPECT_FALSE(reg.OpenKey(u"\\Software\\New", true));
  EXPECT_TRUE(reg.OpenKey(u"\\Software\\Sub", true)) << "an existing key opens";
  // Refusal is reported in two ways: OpenKey returns false, WriteString throws.
  EXPECT_THROW(reg.WriteString(u"x", u"1"), ERegistryException);

  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(reg.OpenKey(u"\\Software\\Sub", false));
  SetRegistryStore(nullptr);
}

TEST(Registry, AFileThatCannotBeWrittenRefusesToCreateAKey) {
  ScopedTempFolder home;
  std::ofstream(home.Path() + "/blocker") << "a file where the folder should be";
  // The folder cannot be made below a regular file, whatever the user's permissions.
  ScopedVariable config(u"XDG_CONFIG_HOME", (home.Name() + u"/blocker").c_str());
  TRegistry reg;
  EXPECT_FALSE(reg.OpenKey(u"\\Software\\TOLLAN Software\\Kestrel", true));
}

}  // namespace
}  // namespace kx
