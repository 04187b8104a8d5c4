/*
 * Exercises loading a shared library, looking up entry points and freeing it, with most weight on
 * failures: each has to fill the caller's TLoadFailure with text, and where a code is checked it
 * is an errno value. KX_TEST_LIBRARY must name a loadable library that exports DllRegisterServer.
 */
#include "platform/win/Library.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace kx {
namespace {

TEST(LoadLibraryTest, MissingLibraryTellsWhy) {
  TLoadFailure failure;
  EXPECT_EQ(LoadLibrary(u"/nonexistent/libkx-missing.so", &failure), nullptr);
  EXPECT_EQ(failure.Code, ENOENT);
  EXPECT_NE(failure.Message.find(u"/nonexistent/libkx-missing.so"), String::npos);
  // A file that exists but is no library.
  char path[] = "/tmp/kx-not-a-library-XXXXXX";
  // mkstemp overwrites the six X's in place, so path has to be a writable array and afterwards
  // names the real file.
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "text", 4), 4);
  ::close(fd);
  TLoadFailure refused;
  EXPECT_EQ(LoadLibrary(Utf8ToString(path), &refused), nullptr);
  // ENOEXEC keeps a file that is present but unloadable distinct from a missing one, which gives
  // ENOENT.
  EXPECT_EQ(refused.Code, ENOEXEC);
  ::unlink(path);
  TLoadFailure empty;
  EXPECT_EQ(LoadLibrary(u"", &empty), nullptr);
  EXPECT_FALSE(empty.Message.empty());
}

TEST(LoadLibraryTest, LoadsFindsEntryPointsAndFrees) {
  HMODULE library = LoadLibrary(Utf8ToString(KX_TEST_LIBRARY));
  ASSERT_NE(library, nullptr);
  EXPECT_NE(GetProcAddress(library, u"DllRegisterServer"), nullptr);
  EXPECT_EQ(GetProcAddress(library, u"NoSuchEntry"), nullptr);
  TLoadFailure missing;
  EXPECT_EQ(GetProcAddress(library, u"NoSuchEntry", &missing), nullptr);
  EXPECT_EQ(missing.Code, ENOENT);
  EXPECT_NE(missing.Message.find(u"NoSuchEntry"), String::npos);
  EXPECT_TRUE(FreeLibrary(library));
  EXPECT_FALSE(FreeLibrary(nullptr));
  EXPECT_EQ(GetProcAddress(nullptr, u"DllRegisterServer"), nullptr);
}

}  // namespace
}  // namespace kx
