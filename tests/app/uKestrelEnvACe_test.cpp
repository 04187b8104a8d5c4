/*
 * Tests where the program takes its folders and user flags from: environment variables first, then
 * the registry. The fixture puts an in-memory registry in place and starts with the three
 * variables unset, so the machine's own settings cannot decide a result. Folder answers are kept
 * by a service object once found, whereas flags are looked up on each call, and the tests create
 * or reuse objects accordingly.
 */
#include "app/uKestrelEnvACe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/uLogs.h"
#include "fakes/ScopedEnvironment.h"
#include "platform/win/Registry.h"

namespace kx {
namespace {

class KestrelEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    store = std::make_shared<TMemoryRegistryStore>();
    SetRegistryStore(store);
  }
  void TearDown() override { SetRegistryStore(nullptr); }
  void SetRegistry(StringView AName, StringView AValue) {
    // The key is created before the value is written. The same path appears in the error text
    // expected further down, so the two must change together.
    store->CreateKey(u"Software\\TOLLAN Software\\Kestrel");
    store->WriteValue(u"Software\\TOLLAN Software\\Kestrel", AName, AValue);
  }
  String Registry(StringView AName) {
    // Stays in place when the value does not exist, which lets a test tell a deleted value from
    // one that is empty.
    String value = u"<none>";
    store->ReadValue(u"Software\\TOLLAN Software\\Kestrel", AName, value);
    return value;
  }

  std::shared_ptr<TMemoryRegistryStore> store;
  // nullptr means not set, which differs from an empty text: for the flags, an empty variable
  // counts as set.
  ScopedVariable localDir{u"LOCALDIR", nullptr};
  ScopedVariable developer{u"KESTREL_IS_DEVELOPER", nullptr};
  ScopedVariable systemUser{u"KESTREL_IS_SYSTEM_USER", nullptr};
};

TEST_F(KestrelEnv, FoldersLieUnderTheLocalFolderOfTheEnvironment) {
  SetLogModuleFileName(u"/opt/kestrel/bin/Orvano.hbd");
  // With or without the final slash the folder must come out as "/work/", because the subfolders
  // are appended straight to it.
  for (const char16_t* value : {u"/work", u"/work/"}) {
    localDir.Set(value);
    // A new object for each value, since one that has found its folder would go on answering with
    // the old one.
    auto env = MakeRef<TKxKestrelEnvACe>();
    EXPECT_EQ(env->GetLocalDir(), u"/work/");
    EXPECT_EQ(env->GetDevtoolsDir(), u"/work/devtools/");
    EXPECT_EQ(env->GetDefsDir_Export(), u"/work/defs/exports/");
    EXPECT_EQ(env->GetDefsDir_Report(), u"/work/defs/reports/");
    EXPECT_EQ(env->GetDefsDir_B2BExport(), u"/work/defs/b2bexports/");
    EXPECT_EQ(env->GetDefsDir_UserForms(), u"/work/defs/userforms/");
    EXPECT_EQ(env->GetDatabaseDir(), u"/work/db/");
    EXPECT_EQ(env->GetExePath(), u"/opt/kestrel/bin/");
  }

  // Unset and empty have to behave alike for this variable. The cast gives both list elements one
  // type, without which the loop does not compile.
  for (const char16_t* value : {static_cast<const char16_t*>(nullptr), u""}) {
    localDir.Set(value);
    auto env = MakeRef<TKxKestrelEnvACe>();
    EXPECT_EQ(env->GetLocalDir(), u"");
    EXPECT_EQ(env->GetDevtoolsDir(), u"");
    EXPECT_EQ(env->GetDefsDir_Report(), u"");
    // Nothing is appended here: the db subfolder applies only below a local folder.
    EXPECT_EQ(env->GetDatabaseDir(), u"/opt/kestrel/bin/") << "the module folder";
    localDir.Set(u"/later");
    EXPECT_EQ(env->GetLocalDir(), u"/later/") << "an empty local folder is asked for again";
    localDir.Set(u"/changed");
    EXPECT_EQ(env->GetLocalDir(), u"/later/") << "a found one is kept";
  }
  // The module name is shared state and is emptied again for later tests.
  SetLogModuleFileName(u"");
}

TEST_F(KestrelEnv, PathsInsideTheLocalFolderCompareWithoutCaseAfterExpansion) {
  auto env = MakeRef<TKxKestrelEnvACe>();
  EXPECT_TRUE(env->IsFromLocalDir(u"/anywhere/x.fdb")) << "no local folder: everything is inside";
  // The object above may still pick this up, because it has found no folder so far.
  localDir.Set(u"/Work");
  EXPECT_TRUE(env->IsFromLocalDir(u"/work/DB/x.fdb"));
  // The ".." is resolved first, giving /WORK/db/x.fdb, and then the case is ignored.
  EXPECT_TRUE(env->IsFromLocalDir(u"/WORK/a/../db/x.fdb"));
  // Begins with the letters of /work but not with "/work/", so the comparison has to include the
  // separator.
  EXPECT_FALSE(env->IsFromLocalDir(u"/workshop/x.fdb"));
  EXPECT_FALSE(env->IsFromLocalDir(u"/other/x.fdb"));

  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  // A second object is needed, as the first has already settled on /Work.
  auto relative = MakeRef<TKxKestrelEnvACe>();
  const String here = Utf8ToString(cwd);
  localDir.Set(here.c_str());
  EXPECT_TRUE(relative->IsFromLocalDir(u"db/x.fdb")) << "expanded against the current folder";
  EXPECT_TRUE(relative->Exists(u"/proc/self/status"));
  // A directory, so Exists answers for files only.
  EXPECT_FALSE(relative->Exists(u"/proc/self"));
}

TEST_F(KestrelEnv, AVariableThatIsSetWinsOverTheRegistry) {
  // A variable that is set turns its flag on unless it is "0", so even an empty text does. In the
  // registry only "1" counts. A developer is also a system user, even with the system user
  // variable at "0"; otherwise that "0" beats a "1" in the registry.
  const struct {
    const char16_t* envDeveloper;
    const char16_t* envSystemUser;
    const char16_t* regDevelopment;
    const char16_t* regSystemUser;
    bool developer;
    bool systemUser;
  } cases[] = {
      {nullptr, nullptr, nullptr, nullptr, false, false},
      {nullptr, nullptr, u"1", nullptr, true, true},
      {nullptr, nullptr, u"true", nullptr, false, false},
      {u"0", nullptr, u"1", nullptr, false, false},
      {u"yes", u"0", nullptr, nullptr, true, true},
      {u"", nullptr, nullptr, nullptr, true, true},
      {nullptr, u"1", nullptr, nullptr, false, true},
      {nullptr, u"0", nullptr, u"1", false, false},
      {nullptr, nullptr, nullptr, u"1", false, true},
      {nullptr, nullptr, u"0", u"2", false, false},
  };
  // One object serves all rows, so a flag remembered from an earlier row would give wrong answers.
  auto env = MakeRef<TKxKestrelEnvACe>();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    // A fresh store per row, because a null column writes nothing and would leave the previous
    // row's value standing.
    store = std::make_shared<TMemoryRegistryStore>();
    SetRegistryStore(store);
    developer.Set(c.envDeveloper);
    systemUser.Set(c.envSystemUser);
    if (c.regDevelopment) SetRegistry(u"Development", c.regDevelopment);
    if (c.regSystemUser) SetRegistry(u"SystemUser", c.regSystemUser);
    EXPECT_EQ(env->GetIsDeveloper(), c.developer) << "case " << i;
    EXPECT_EQ(env->GetIsSystemUser(), c.systemUser) << "case " << i;
  }
}

TEST_F(KestrelEnv, RegistryFlagsAreReadAnewAndOnlyOneCounts) {
  auto env = MakeRef<TKxKestrelEnvACe>();
  EXPECT_FALSE(env->GetIsWageDeveloper());
  EXPECT_FALSE(env->GetIsSecretOle());
  SetRegistry(u"WageDevelopment", u"1");
  // "yes" is enough for a variable but not for the registry.
  SetRegistry(u"SecretOLE", u"yes");
  EXPECT_TRUE(env->GetIsWageDeveloper());
  EXPECT_FALSE(env->GetIsSecretOle());
  SetRegistry(u"SecretOLE", u"1");
  EXPECT_TRUE(env->GetIsSecretOle());
}

TEST_F(KestrelEnv, SettingAFlagWritesOneAndClearingItDeletesTheValue) {
  auto env = MakeRef<TKxKestrelEnvACe>();
  env->SetIsDeveloper(false);
  EXPECT_FALSE(store->KeyExists(u"Software\\TOLLAN Software\\Kestrel")) << "no key is made to clear a flag";

  // Pointers to the setters let three flags share the same checks, each paired with its registry
  // value name.
  const struct {
    void (TKxKestrelEnvACe::*set)(bool);
    const char16_t* value;
  } flags[] = {{&TKxKestrelEnvACe::SetIsDeveloper, u"Development"},
               {&TKxKestrelEnvACe::SetIsSystemUser, u"SystemUser"},
               {&TKxKestrelEnvACe::SetIsSecretOle, u"SecretOLE"}};
  for (const auto& f : flags) {
    ((*env).*f.set)(true);
    EXPECT_EQ(Registry(f.value), u"1") << StringToUtf8(f.value);
    ((*env).*f.set)(false);
    EXPECT_EQ(Registry(f.value), u"<none>") << StringToUtf8(f.value);
    ((*env).*f.set)(false);
  }

  // Empty as well as read-only: setting a flag has to fail with the full path in the message,
  // while clearing one has nothing to delete and must pass quietly.
  auto readOnly = std::make_shared<TMemoryRegistryStore>();
  readOnly->SetReadOnly(true);
  SetRegistryStore(readOnly);
  for (const auto& f : flags) {
    try {
      ((*env).*f.set)(true);
      ADD_FAILURE() << StringToUtf8(f.value);
    } catch (const EKxKestrelEnvACe& E) {
      EXPECT_EQ(E.Message(), u"Nepodarilo sa uložiť hodnotu do registrov windows (HKEY_CURRENT_USER/\\Software\\TOLLAN "
                             u"Software\\Kestrel/" + String(f.value) + u")");
    }
    EXPECT_NO_THROW(((*env).*f.set)(false));
  }
}

}  // namespace
}  // namespace kx
