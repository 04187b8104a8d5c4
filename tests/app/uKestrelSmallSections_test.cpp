// The one-section services with plain keys: [Server], [DataProtection], [Tasks], [ScriptDebugger]
// and [AsynchronousTaskProcessing].
#include <gtest/gtest.h>

#include "ConfigFixture.h"
#include "app/uKestrelDataProtectionACe.h"
#include "app/uKestrelScriptDebuggerACe.h"
#include "app/uKestrelServerACe.h"
#include "app/uKestrelTasksACe.h"
#include "app/uThreadPoolConfigACe.h"

namespace kx {
namespace {

class KestrelSmallSections : public ConfigFixture {};

// Four passes over the same five services: empty text, a value for each key, unreadable numbers,
// and the log. The order matters, because the log lines show what the third text left behind.
TEST_F(KestrelSmallSections, DefaultsAndFileValues) {
  auto server = Registered<IKxKestrelServerACe>(MakeRef<TKxKestrelServerACe>());
  auto protection = Registered<IKxKestrelDataProtectionACe>(MakeRef<TKxKestrelDataProtectionACe>());
  auto tasks = Registered<IKxKestrelTasksACe>(MakeRef<TKxKestrelTasksACe>());
  auto debugger = Registered<IKxKestrelScriptDebuggerACe>(MakeRef<TKxKestrelScriptDebuggerACe>());
  auto pool = Registered<IKxThreadPoolConfigACe>(MakeRef<TKxThreadPoolConfigACe>());
  // The order here is the order in which the sections log, so the expected lines at the end follow
  // it.
  const std::vector<Ref<IKxCfgSectionACe>> sections = {As<IKxCfgSectionACe>(server), As<IKxCfgSectionACe>(protection),
                                                       As<IKxCfgSectionACe>(tasks), As<IKxCfgSectionACe>(debugger),
                                                       As<IKxCfgSectionACe>(pool)};
  // Each section gets the whole text and must pick out its own part, which also shows that the
  // five do not disturb one another.
  auto useAll = [&](const std::string& AText) {
    for (const auto& section : sections) Use(*section, "KESTREL.CFG", AText);
  };

  useAll("");
  EXPECT_EQ(server->GetFBClientDLL(), u"");
  EXPECT_EQ(server->GetOCIDLL(), u"");
  EXPECT_EQ(server->GetSQLNCLIGUID(), u"");
  EXPECT_EQ(protection->GetCacheLifeSpan(), 36000);
  EXPECT_EQ(tasks->GetURL(), u"");
  EXPECT_EQ(debugger->GetIP(), u"localhost");
  EXPECT_EQ(debugger->GetPort(), 8438);
  EXPECT_TRUE(debugger->GetEnabled());
  EXPECT_EQ(pool->GetThreadMaxAge(), 300u);
  EXPECT_EQ(pool->GetThreadMainCount(), 1);
  EXPECT_EQ(pool->GetThreadExecutingCount(), 1);

  useAll(
      "[Server]\r\nFBClientDLL=fbclient.so\r\nOCIDLL=oci.so\r\nSQLNCLIGUID={X}\r\n"
      "[DataProtection]\r\nCacheLifeSpan=-1\r\n[Tasks]\r\nURL=https://tasks\r\n"
      "[ScriptDebugger]\r\nip=10.0.0.1\r\nport=9000\r\nEnabled=0\r\n"
      "[AsynchronousTaskProcessing]\r\nThreadMaxAge=-1\r\nThreadMainCount=4\r\nThreadExecutingCount=0\r\n");
  EXPECT_EQ(server->GetFBClientDLL(), u"fbclient.so");
  EXPECT_EQ(server->GetOCIDLL(), u"oci.so");
  EXPECT_EQ(server->GetSQLNCLIGUID(), u"{X}");
  // -1 is passed on as it stands and is not replaced by the default or raised to 0.
  EXPECT_EQ(protection->GetCacheLifeSpan(), -1);
  EXPECT_EQ(tasks->GetURL(), u"https://tasks");
  EXPECT_EQ(debugger->GetIP(), u"10.0.0.1");
  EXPECT_EQ(debugger->GetPort(), 9000);
  EXPECT_FALSE(debugger->GetEnabled());
  // -1 wraps round to 2^32 - 1, the largest 32-bit unsigned value.
  EXPECT_EQ(pool->GetThreadMaxAge(), 4294967295u) << "the integer taken as unsigned";
  EXPECT_EQ(pool->GetThreadMainCount(), 4);
  // Zero is a value like the others and is not lifted to the default of 1.
  EXPECT_EQ(pool->GetThreadExecutingCount(), 0);

  // x is not a number, so both settings return to their defaults, 36000 and 300. The -1 loaded
  // before must not survive.
  useAll("[DataProtection]\r\nCacheLifeSpan=x\r\n[AsynchronousTaskProcessing]\r\nThreadMaxAge=x\r\n");
  EXPECT_EQ(protection->GetCacheLifeSpan(), 36000);
  EXPECT_EQ(pool->GetThreadMaxAge(), 300u);

  // Empties the log of what loading and reading may have written, so the loop below sees the five
  // configurations alone.
  Lines();
  for (const auto& section : sections) section->LogConfiguration();
  std::vector<String> values;
  // Keeps lines of the form "name: value". Comparing rfind at position 0 tests how a line begins,
  // and this drops the FileName and Section headings, which have the same form.
  for (const String& line : Lines())
    if (line.find(u": ") != String::npos && line.rfind(u"FileName", 0) != 0 && line.rfind(u"Section", 0) != 0)
      values.push_back(line);
  // Keys absent from the last text show their defaults again: the port is 8438 and not the 9000
  // loaded earlier. The log writes IP and PORT in capitals, although the file text had them in
  // small letters.
  EXPECT_EQ(values, (std::vector<String>{u"FBClientDLL: ", u"OCIDLL: ", u"SQLNCLIGUID: ", u"CacheLifeSpan: 36000",
                                         u"URL: ", u"IP: localhost", u"PORT: 8438", u"Enabled: Áno",
                                         u"ThreadMaxAge: 300", u"ThreadMainCount: 1", u"ThreadExecutingCount: 1"}));
}

}  // namespace
}  // namespace kx
