/*
 * Parses one valid and one unreadable JOIN fragment with logging to memory switched on, then
 * searches the captured text for both fragments and the parse error.
 */
#include "data/uDynamicSQLDescriptorAliasSQLJoin.h"

#include <gtest/gtest.h>

#include "app/LogFixture.h"

namespace kx {
namespace {

class JoinLog : public LogFixture {};

// Configure comes before Start so that logging begins with the memory target. The failing fragment
// must be logged as well as the error.
TEST_F(JoinLog, ParsingWritesTheFragmentAndTheFailure) {
  Configure(
      "Target=memory\r\nLineFormat=%3:s\r\nCanFormatText=0\r\n[Log.DataProtectionReportExport]\r\nEnabled=1\r\n"
      "Level=6\r\n");
  Start();
  TKxSQLJoin join;
  TKxSQLJoinBindingResult r;
  EXPECT_TRUE(join.FindParentBinding(u"LEFT JOIN X x ON x.ID = a.X_ID", r));
  EXPECT_FALSE(join.FindParentBinding(u"JOIN ?", r));
  const String text = Memory();
  EXPECT_NE(text.find(u"Parse SQL JOIN Fragment: \"LEFT JOIN X x ON x.ID = a.X_ID\""), String::npos)
      << StringToUtf8(text);
  EXPECT_NE(text.find(u"Parse SQL JOIN Fragment: \"JOIN ?\""), String::npos) << StringToUtf8(text);
  EXPECT_NE(text.find(u"Parse SQL JOIN Error."), String::npos) << StringToUtf8(text);
}

}  // namespace
}  // namespace kx
