/*
 * Loads a library, looks up and calls one of its functions, and checks the error text that a
 * failed load leaves behind. That text belongs to the calling thread, stays until this thread's
 * next load and is emptied by a successful one.
 */
#include "core/iKRLDllFunc.h"

#include <gtest/gtest.h>

#include <thread>

namespace kx {
namespace {

TEST(KRLDllFuncTest, FailedLoadLeavesItsTextUntilTheNextLoad) {
  EXPECT_EQ(KRLDllFunc::LoadLibrary(u"/no/such/libkx.so"), nullptr);
  const String error = KRLDllFunc::GetLoadErrorString();
  EXPECT_EQ(error.rfind(u"/no/such/libkx.so", 0), 0u) << StringToUtf8(error);
  // The text begins with the path and ends with the system's error number; the ending is 12
  // characters long, hence the offset.
  EXPECT_EQ(error.substr(error.size() - 12), u"(err.code 2)") << StringToUtf8(error);

  HMODULE library = KRLDllFunc::LoadLibrary(Utf8ToString(KX_TEST_LIBRARY));
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(KRLDllFunc::GetLoadErrorString(), u"");
  using TProc = std::int32_t (*)();
  auto proc = reinterpret_cast<TProc>(KRLDllFunc::GetProcAddress(library, u"DllUnregisterServer"));
  ASSERT_NE(proc, nullptr);
  EXPECT_EQ(proc(), 1);
  EXPECT_EQ(KRLDllFunc::GetProcAddress(library, u"Missing"), nullptr);
  EXPECT_TRUE(KRLDllFunc::FreeLibrary(library));
}

TEST(KRLDllFuncTest, EachThreadKeepsItsOwnError) {
  EXPECT_EQ(KRLDllFunc::LoadLibrary(u"/no/such/first.so"), nullptr);
  String other;
  std::thread t([&] {
    KRLDllFunc::LoadLibrary(u"/no/such/second.so");
    other = KRLDllFunc::GetLoadErrorString();
  });
  t.join();
  EXPECT_EQ(KRLDllFunc::GetLoadErrorString().rfind(u"/no/such/first.so", 0), 0u);
  EXPECT_EQ(other.rfind(u"/no/such/second.so", 0), 0u);
  // Clears the calling thread's text without another load.
  FinalizeKRLDllFunc();
  EXPECT_EQ(KRLDllFunc::GetLoadErrorString(), u"");
}

}  // namespace
}  // namespace kx
