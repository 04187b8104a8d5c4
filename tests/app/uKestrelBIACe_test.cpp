/*
 * Covers the settings of the BI server and the address built from them. Two free functions
 * normalise protocol and path, and GetServer joins their results with server name and port. The
 * server name comes from the section itself or, failing that, from the client section, and is then
 * kept until a reload.
 */
#include "app/uKestrelBIACe.h"

#include <gtest/gtest.h>

#include "ConfigFixture.h"
#include "app/uKestrelClientACe.h"

namespace kx {
namespace {

TEST(KestrelBINormalization, ProtocolAndPath) {
  const struct {
    const char16_t* in;
    // A protocol other than https ends as http. A path loses one leading slash and gains a
    // trailing one unless it has it or is empty: "//x" becomes "/x/", while "/" becomes "" and
    // stays so.
    const char16_t* out;
  } protocols[] = {{u" HTTPS ", u"https"}, {u"Http", u"http"}, {u"ftp", u"http"}, {u"", u"http"}},
    paths[] = {{u"/reports", u"reports/"}, {u"reports/", u"reports/"}, {u"//x", u"/x/"}, {u"/", u""},
               {u"  ", u""},               {u" a/b ", u"a/b/"},        {u"", u""}};
  for (const auto& c : protocols) EXPECT_EQ(NormalizeBIProtocol(c.in), c.out) << StringToUtf8(c.in);
  for (const auto& c : paths) EXPECT_EQ(NormalizeBIPath(c.in), c.out) << StringToUtf8(c.in);
}

class KestrelBI : public ConfigFixture {
 protected:
  Ref<IKxKestrelBIACe> MakeBI() { return Registered<IKxKestrelBIACe>(MakeRef<TKxKestrelBIACE>()); }
  // Null unless a test registers a client section, which is then where a missing server name is
  // looked up.
  Ref<IKxCfgSectionACe> client;
};

TEST_F(KestrelBI, DefaultsWithTheClientsServerName) {
  client = As<IKxCfgSectionACe>(Registered<IKxKestrelClientACe>(MakeRef<TKxKestrelClientACE>()));
  Ref<IKxKestrelBIACe> bi = MakeBI();
  Use(*As<IKxCfgSectionACe>(bi), "KESTREL.CFG", "");
  EXPECT_EQ(bi->GetJREPath(), u"jre.win/");
  EXPECT_TRUE(bi->GetEnabled());
  EXPECT_EQ(bi->GetPort(), 8081);
  EXPECT_EQ(bi->GetProtocol(), u"http");
  EXPECT_EQ(bi->GetServerPath(), u"");
  EXPECT_EQ(bi->GetAdditionalJavaParam(), u"");
  EXPECT_TRUE(bi->GetAutoStart());
  EXPECT_TRUE(bi->GetAutoClean());
  EXPECT_EQ(bi->GetServerName(), u"localhost");
  EXPECT_EQ(bi->GetServer(), u"http://localhost:8081/");
}

TEST_F(KestrelBI, TheAddressJoinsTheNormalizedPartsAndKeepsTheServerNameOnceTaken) {
  client = As<IKxCfgSectionACe>(Registered<IKxKestrelClientACe>(MakeRef<TKxKestrelClientACE>()));
  const std::string text = "[TollanBI]\r\nPath=/bi\r\nPort=9000\r\nProtocol= HTTPS \r\n[Client]\r\nServerName=srv1\r\n";
  Use(*client, "KESTREL.CFG", text);
  Ref<IKxKestrelBIACe> bi = MakeBI();
  Use(*As<IKxCfgSectionACe>(bi), "KESTREL.CFG", text);
  // " HTTPS " gives https and "/bi" gives bi/; srv1 comes from [Client], because [TollanBI] names
  // no server.
  EXPECT_EQ(bi->GetServer(), u"https://srv1:9000/bi/");
  Use(*client, "other.cfg", "[Client]\r\nServerName=srv2\r\n");
  EXPECT_EQ(bi->GetServerName(), u"srv1") << "taken once, then kept";
  As<IKxCfgSectionACe>(bi)->Reload();
  EXPECT_EQ(bi->GetServerName(), u"srv2") << "a reload empties it again";

  // The section's own name wins over srv2, the missing port returns to 8081, ftp falls back to
  // http, and the path "/" adds nothing.
  Use(*As<IKxCfgSectionACe>(bi), "bi.cfg", "[TollanBI]\r\nServerName=own\r\nProtocol=ftp\r\nPath=/\r\n");
  EXPECT_EQ(bi->GetServer(), u"http://own:8081/");
}

TEST_F(KestrelBI, WithoutAClientSectionTheServerNameStaysEmpty) {
  Ref<IKxKestrelBIACe> bi = MakeBI();
  Use(*As<IKxCfgSectionACe>(bi), "KESTREL.CFG", "");
  // The localhost of the first test is the client section's default, so nothing supplies it here.
  EXPECT_EQ(bi->GetServerName(), u"");
  EXPECT_EQ(bi->GetServer(), u"http://:8081/");
  Lines();
  As<IKxCfgSectionACe>(bi)->LogConfiguration();
  const std::vector<String> lines = Lines();
  // Five heading lines, nine values and two closing lines, so the values sit at indices 5 to 13.
  ASSERT_EQ(lines.size(), 5u + 9u + 2u);
  EXPECT_EQ(lines[3], u"Section: TollanBI");
  EXPECT_EQ(std::vector<String>(lines.begin() + 5, lines.begin() + 14),
            (std::vector<String>{u"JREPath: jre.win/", u"Enabled: Áno", u"Port: 8081", u"ServerName: ", u"Protocol: http",
                                 u"Path: ", u"AdditionalJavaParam: ", u"AutoStart: Áno", u"AutoClean: Áno"}));
}

}  // namespace
}  // namespace kx
