/*
 * Checks where debug texts go: to standard error when an environment variable asks for it, or to a
 * routine set in its place.
 */
#include "platform/win/DebugOutput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace kx {
namespace {

std::vector<String> g_seen;

class DebugOutputTest : public ::testing::Test {
 protected:
  // The routine, the variable and the collected texts outlive a test, so each is reset here.
  void TearDown() override {
    SetDebugOutputProc(nullptr);
    ::unsetenv("KESTREL_DEBUG_OUTPUT");
    g_seen.clear();
  }
};

TEST_F(DebugOutputTest, DefaultSinkWritesToStderrOnlyWhenSwitchedOn) {
  // Just "1" switches the output on; the text is then written as UTF-8 with a line end added.
  const std::pair<const char*, std::string> cases[] = {{nullptr, ""}, {"0", ""}, {"yes", ""}, {"1", "Čau\n"}};
  for (const auto& [flag, expected] : cases) {
    if (flag) {
      ::setenv("KESTREL_DEBUG_OUTPUT", flag, 1);
    } else {
      ::unsetenv("KESTREL_DEBUG_OUTPUT");
    }
    ::testing::internal::CaptureStderr();
    DebugOutput(u"Čau");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), expected) << (flag ? flag : "(unset)");
  }
}

TEST_F(DebugOutputTest, RoutedSinkReceivesTextsAndItsFailuresAreSwallowed) {
  SetDebugOutputProc([](StringView text) { g_seen.emplace_back(text); });
  DebugOutput(u"one");
  DebugOutput(u"two");
  EXPECT_EQ(g_seen, (std::vector<String>{u"one", u"two"}));
  // A throwing routine must not disturb the caller of DebugOutput.
  SetDebugOutputProc([](StringView) { throw std::runtime_error("sink down"); });
  EXPECT_NO_THROW(DebugOutput(u"three"));
}

}  // namespace
}  // namespace kx
