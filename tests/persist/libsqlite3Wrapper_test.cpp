/*
 * Checks that wrapped calls load the SQLite library on demand, look up entry points by name and
 * pass arguments and results through. UseLibrary switches between the real library, a missing one
 * and a partial one. The choice is shared by the whole process, so it outlives a test unless it is
 * put back.
 */
#include "persist/libsqlite3Wrapper.h"

#include <gtest/gtest.h>

#include <string>

#include "fakes/ExceptionText.h"

namespace kx {
namespace {

using W = CFxSQLite3Wrapper;

class SQLite3Wrapper : public ::testing::Test {
 protected:
  // Without this, later tests would inherit whatever library the last one chose.
  void TearDown() override { sqlite3_internal::UseLibrary(SSQLite3LibraryName); }
};

TEST_F(SQLite3Wrapper, CallsReachTheLibraryWithTheirArgumentsAndResultsAsTheyAre) {
  EXPECT_EQ(W::sqlite3_complete("SELECT 1;"), 1);
  EXPECT_EQ(W::sqlite3_complete("SELECT 1"), 0);

  // A formatting entry point passes only its fixed parameters.
  char* text = W::sqlite3_mprintf("100%% plain");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text), "100% plain");
  // SQLite allocated the text, so SQLite has to free it.
  W::sqlite3_free(text);

  // Result codes pass through unchanged.
  PSQLite3 db = nullptr;
  ASSERT_EQ(W::sqlite3_open(":memory:", &db), SQLITE_OK);
  EXPECT_EQ(W::sqlite3_exec(db, "SELEC 1", nullptr, nullptr, nullptr), SQLITE_ERROR);
  EXPECT_EQ(std::string(W::sqlite3_errmsg(db)), "near \"SELEC\": syntax error");
  EXPECT_EQ(W::sqlite3_close(db), SQLITE_OK);
}

TEST_F(SQLite3Wrapper, AMissingLibraryFailsEachCallAndIsTriedAgain) {
  sqlite3_internal::UseLibrary(u"libkx-no-such-sqlite.so.0");
  // The second round shows that a failed load is not remembered as final or as success.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(MessageOf<W::ESQLite3WrapperLoadLibrary>([] { W::sqlite3_libversion_number(); }),
              u"Knižnicu libkx-no-such-sqlite.so.0 sa nepodarilo nahrať.");
  }
  sqlite3_internal::UseLibrary(SSQLite3LibraryName);
  EXPECT_GT(W::sqlite3_libversion_number(), 3000000);
}

TEST_F(SQLite3Wrapper, AMissingEntryPointFailsEveryTimeWhileTheOthersServe) {
  const String library = Utf8ToString(KX_TEST_SQLITE3_PARTIAL);
  sqlite3_internal::UseLibrary(library);
  EXPECT_EQ(W::sqlite3_libversion_number(), 1000001);
  for (int attempt = 0; attempt < 2; ++attempt) {
    PSQLite3 db = nullptr;
    EXPECT_EQ(MessageOf<W::ESQLite3WrapperLoadProcedure>([&] { W::sqlite3_open(":memory:", &db); }),
              u"Procedúru sqlite3_open sa nepodarilo dohľadať v knižnici " + library + u".");
  }
  EXPECT_EQ(W::sqlite3_libversion_number(), 1000001);
}

TEST_F(SQLite3Wrapper, UnloadEmptiesTheTableSoEveryEntryPointIsLookedUpAnew) {
  sqlite3_internal::UseLibrary(Utf8ToString(KX_TEST_SQLITE3_PARTIAL));
  EXPECT_EQ(W::sqlite3_libversion_number(), 1000001);
  // Had the slot kept its address, the call would still reach the first library.
  sqlite3_internal::UseLibrary(SSQLite3LibraryName);
  const int version = W::sqlite3_libversion_number();
  EXPECT_GT(version, 3000000);
  // Calls need no explicit start after this: the next one loads the library again, and the same
  // version shows it is the same library.
  FinalizeSQLite3Wrapper();
  EXPECT_EQ(W::sqlite3_libversion_number(), version);
}

}  // namespace
}  // namespace kx
