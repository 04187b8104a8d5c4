#include "backend/uDBFunc.h"

#include <gtest/gtest.h>

#include <string>

#include "BackendFixture.h"
#include "backend/KxBackendStartup.h"
#include "backend/iDBTypes.h"
#include "platform/rtl/Exceptions.h"

namespace kx {
namespace {

const TKxDBServerType kServers[] = {stInterBase, stOracle, stMSSQL};

class DBFuncTest : public BackendFixture {};

// ---------------------------------------------------------------------------------------------
// Sections

TEST_F(DBFuncTest, SectionsKeepTheLinesOfTheServer) {
  struct Case {
    TKxDBServerType server;
    String sql, expected;
  };
  const Case cases[] = {
      {stMSSQL, u"SELECT 1\r\n#ORA\r\nSELECT 2", u"SELECT 1"},
      {stMSSQL, u"SELECT 1\r\n#ORA\r\nSELECT 2\r\n#ALL\r\nSELECT 3", u"SELECT 1\r\nSELECT 3"},
      // Lines before the first marker belong to every server.
      {stInterBase, u"A\r\n#MS\r\nB", u"A"},
      {stOracle, u"A\r\n#IB\r\nB\r\n#ORA\r\nC", u"A\r\nC"},
      // Markers count when padded, not when written in lower case.
      {stMSSQL, u"A\r\n   #ORA \r\nB", u"A"},
      {stMSSQL, u"A\r\n#ora\r\nB", u"A\r\n#ora\r\nB"},
      // Empty lines go, lines of spaces stay; any line break splits.
      {stInterBase, u"A\r\n\r\n   \r\n\r\nB\r\n", u"A\r\n   \r\nB"},
      {stInterBase, u"A\nB\rC\r\n\nD", u"A\r\nB\r\nC\r\nD"},
      {stInterBase, u"", u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TranslateSQL(c.server, c.sql, false), c.expected) << int(c.server) << " " << Shown(c.sql);
}

TEST_F(DBFuncTest, EveryMarkerOpensOrClosesTheSectionOfEachServer) {
  struct Case {
    StringView marker;
    bool interBase, oracle, msSQL;
  };
  const Case cases[] = {
      {u"#ALL", true, true, true},     {u"#IB", true, false, false},    {u"#ORA", false, true, false},
      {u"#MS", false, false, true},    {u"#ORAMS", false, true, true},
  };
  for (const Case& c : cases) {
    const String sql = String(c.marker) + u"\r\nX";
    EXPECT_EQ(TranslateSQL(stInterBase, sql, false), c.interBase ? u"X" : u"") << Shown(c.marker);
    EXPECT_EQ(TranslateSQL(stOracle, sql, false), c.oracle ? u"X" : u"") << Shown(c.marker);
    EXPECT_EQ(TranslateSQL(stMSSQL, sql, false), c.msSQL ? u"X" : u"") << Shown(c.marker);
  }
}

TEST_F(DBFuncTest, AnUnknownServerIsAProgrammingError) {
  EXPECT_THROW(TranslateSQL(3, u"A\r\n#ALL\r\nB", false), EAssertionFailed);
  // Without a marker the national types still need the server.
  EXPECT_THROW(TranslateSQL(3, u"A", false), EAssertionFailed);
  // The macros of no server are removed; the others need a collation of the server.
  EXPECT_EQ(ReplaceCollationMacros(u"a #COLLATION_MS_ORA #COLLATION_IB_MS b", 3, CFxLocalization::lkSlovak), u"a   b");
  EXPECT_THROW(ReplaceCollationMacros(u"#COLLATION", 3, CFxLocalization::lkSlovak), EAssertionFailed);
}

// ---------------------------------------------------------------------------------------------
// Line rewrites

TEST_F(DBFuncTest, OracleLinesAreRewritten) {
  struct Case {
    String line;
    bool wrap;
    String expected;
  };
  const String block = u"begin\r\n  P1(1);\r\nend;";
  const Case cases[] = {
      {u"new.ID := old.ID;", false, u":new.ID := :old.ID;"},
      {u"NEW.ID := OLD.ID;", false, u":new.ID := :old.ID;"},
      // A line already in Oracle form keeps its other texts.
      {u":old.A = old.B", false, u":old.A = old.B"},
      {u":new.A = new.B + old.C", false, u":new.A = new.B + :old.C"},
      {u"x = gold.A or old.B", false, u"x = gold.A or old.B"},
      {u"x = gnew.A or new.B", false, u"x = gnew.A or new.B"},
      // Any word ending so is hit; stored SQL is written for it.
      {u"hold.X", false, u"h:old.X"},
      {u"when exception E_X do", false, u"when E_X do"},
      {u"end /*end if*/", false, u"end end if;"},
      {u"x /*:*/= 1", false, u"x := 1"},
      {u"execute procedure P1(1)", false, block},
      {u"EXECUTE PROCEDURE P1(1);   ", false, block},
      {u"execute procedure P1(1)", true,
       u"#SET TERM \\\\\r\n\r\n" + block + u"\r\n\\\\\r\n\r\n#SET TERM ;"},
      {u"SELECT 1", true, u"SELECT 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(TranslateSQL(stOracle, c.line, c.wrap), c.expected) << Shown(c.line);
}

TEST_F(DBFuncTest, InterBaseAndMSSQLDropTheOracleComments) {
  for (TKxDBServerType server : {stInterBase, stMSSQL}) {
    EXPECT_EQ(TranslateSQL(server, u"IF (x) THEN y; /*end if*/", false), u"IF (x) THEN y; ");
    EXPECT_EQ(TranslateSQL(server, u"x /*:*/= 1 /*END IF*/", false), u"x = 1 ");
    // The Oracle rewrites do not apply.
    EXPECT_EQ(TranslateSQL(server, u"new.ID = old.ID", false), u"new.ID = old.ID");
    EXPECT_EQ(TranslateSQL(server, u"execute procedure P1(1)", true), u"execute procedure P1(1)");
  }
}

// ---------------------------------------------------------------------------------------------
// Collations

struct MacroCase {
  StringView macro;
  StringView interBase, oracle, msSQL;
};

const MacroCase kSlovakMacros[] = {
    {u"#COLLATION_ANSI_MS_ORA", u"", u"COLLATE USING_NLS_COMP", u"COLLATE Slovak_CS_AS"},
    {u"#COLLATION_CS", u"COLLATE UNICODE_LOCALE_CS", u"COLLATE XSLOVAK", u"COLLATE Slovak_CS_AS"},
    {u"#COLLATION_MS_ORA", u"", u"COLLATE XSLOVAK_CI", u"COLLATE Slovak_CI_AS"},
    {u"#COLLATION_IB_MS", u"COLLATE UNICODE_LOCALE_CI", u"", u"COLLATE Slovak_CI_AS"},
    {u"#COLLATION", u"COLLATE UNICODE_LOCALE_CI", u"COLLATE XSLOVAK_CI", u"COLLATE Slovak_CI_AS"},
};

TEST_F(DBFuncTest, CollationMacrosOfTheSlovakLocalization) {
  for (const MacroCase& c : kSlovakMacros) {
    const String sql = u"NAME VARCHAR(10) " + String(c.macro) + u" NOT NULL";
    const StringView expected[] = {c.interBase, c.oracle, c.msSQL};
    for (TKxDBServerType server : kServers) {
      // A removed macro leaves the spaces around it.
      const String wanted = u"NAME VARCHAR(10) " + String(expected[server]) + u" NOT NULL";
      EXPECT_EQ(TranslateSQL(server, sql, false), wanted) << Shown(c.macro) << " " << int(server);
      EXPECT_EQ(ReplaceCollationMacros(sql, server, CFxLocalization::lkSlovak), wanted);
      SetCurrentServerType(server);
      EXPECT_EQ(ApplyCollationMacros(sql), wanted);
    }
  }
}

TEST_F(DBFuncTest, CollationMacrosAreFoundWithoutRegardToCaseAndEveryTime) {
  EXPECT_EQ(ReplaceCollationMacros(u"a #collation b #Collation_CS c #COLLATION", stMSSQL, CFxLocalization::lkSlovak),
            u"a COLLATE Slovak_CI_AS b COLLATE Slovak_CS_AS c COLLATE Slovak_CI_AS");
}

TEST_F(DBFuncTest, CollationMacrosOfOtherLocalizations) {
  EXPECT_EQ(ReplaceCollationMacros(u"#COLLATION #COLLATION_CS", stMSSQL, CFxLocalization::lkSwitzer),
            u"COLLATE Latin1_General_CI_AS COLLATE Latin1_General_CS_AS");
  EXPECT_EQ(ReplaceCollationMacros(u"#COLLATION_ANSI_MS_ORA", stMSSQL, CFxLocalization::lkCzech),
            u"COLLATE Czech_CS_AS");
  EXPECT_EQ(ReplaceCollationMacros(u"#COLLATION", stOracle, CFxLocalization::lkSwitzer), u"COLLATE XGERMAN_CI");
}

TEST_F(DBFuncTest, TheCzechCollationSettingWinsOverTheKindAsked) {
  UseCzechCollate(true);
  for (CFxLocalization::TKind kind : {CFxLocalization::lkCzech, CFxLocalization::lkSlovak, CFxLocalization::lkSwitzer}) {
    EXPECT_EQ(ReplaceCollationMacros(u"#COLLATION", stMSSQL, kind), u"COLLATE Czech_CI_AS");
    EXPECT_EQ(ReplaceCollationMacros(u"#COLLATION_CS", stOracle, kind), u"COLLATE XCZECH");
    EXPECT_EQ(ReplaceCollationMacros(u"#COLLATION_CS", stInterBase, kind), u"COLLATE UNICODE_LOCALE_CS");
  }
  EXPECT_EQ(TranslateSQL(stMSSQL, u"#COLLATION_ANSI_MS_ORA", false), u"COLLATE Czech_CS_AS");
  // Switched off, the kind asked for holds again.
  UseCzechCollate(false);
  EXPECT_EQ(ReplaceCollationMacros(u"#COLLATION", stMSSQL, CFxLocalization::lkSlovak), u"COLLATE Slovak_CI_AS");
}

TEST_F(DBFuncTest, CollationClauses) {
  struct Case {
    TKxCollationKind kind;
    TKxDBServerType server;
    StringView expected;
  };
  const Case cases[] = {
      {collUnicodeCaseInsensitive, stInterBase, u"COLLATE UNICODE_LOCALE_CI"},
      {collUnicodeCaseSensitive, stInterBase, u"COLLATE UNICODE_LOCALE_CS"},
      {collAnsi, stInterBase, u"COLLATE PXW_CSY"},
      {collUnicodeCaseInsensitive, stOracle, u"COLLATE XSLOVAK_CI"},
      {collUnicodeCaseSensitive, stOracle, u"COLLATE XSLOVAK"},
      {collAnsi, stOracle, u""},
      {collUnicodeCaseInsensitive, stMSSQL, u"COLLATE Slovak_CI_AS"},
      {collUnicodeCaseSensitive, stMSSQL, u"COLLATE Slovak_CS_AS"},
      {collAnsi, stMSSQL, u"COLLATE Slovak_CS_AS"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetCollationClause(c.kind, c.server, CFxLocalization::lkSlovak), c.expected)
        << int(c.kind) << " " << int(c.server);
  EXPECT_EQ(GetCollationClause(collAnsi, stInterBase, CFxLocalization::lkSwitzer), u"COLLATE PXW_INTL850");
  EXPECT_THROW(GetCollationClause(3, stMSSQL, CFxLocalization::lkSlovak), EAssertionFailed);
  EXPECT_THROW(GetCollationClause(collAnsi, 3, CFxLocalization::lkSlovak), EAssertionFailed);
  EXPECT_THROW(GetCollationClause(collAnsi, stMSSQL, static_cast<CFxLocalization::TKind>(3)), EAssertionFailed);
}

// ---------------------------------------------------------------------------------------------
// National types and prefixes

TEST_F(DBFuncTest, NationalTypesFollowTheServerTranslatedFor) {
  struct Case {
    TKxDBServerType server;
    StringView expected;
  };
  const Case cases[] = {
      {stInterBase, u"A VARCHAR(20), B CHAR(1)"},
      {stOracle, u"A NVARCHAR2(20), B NCHAR(1)"},
      {stMSSQL, u"A NVARCHAR(20), B NCHAR(1)"},
  };
  for (const Case& c : cases) {
    // The running system's server is another one: the translation never mixes the two.
    SetCurrentServerType(c.server == stInterBase ? stOracle : stInterBase);
    EXPECT_EQ(TranslateSQL(c.server, u"A #nvarchar(20), B #NCHAR(1)", false), c.expected) << int(c.server);
    EXPECT_EQ(TranslateSQL(c.server, u"#COLLATION", false), GetCollationClause(0, c.server, CFxLocalization::Kind()));
    SetCurrentServerType(c.server);
    EXPECT_EQ(TranslateSQLForCurrentServer(u"A #nvarchar(20), B #NCHAR(1)", false), c.expected);
  }
}

TEST_F(DBFuncTest, TranslationForTheCurrentServer) {
  SetCurrentServerType(stOracle);
  EXPECT_EQ(TranslateSQLForCurrentServer(u"#IB\r\nA\r\n#ORA\r\nexecute procedure P1(1)", true),
            u"#SET TERM \\\\\r\n\r\nbegin\r\n  P1(1);\r\nend;\r\n\\\\\r\n\r\n#SET TERM ;");
  SetCurrentServerType(stMSSQL);
  EXPECT_EQ(TranslateSQLForCurrentServer(u"#IB\r\nA\r\n#ORAMS\r\nB", false), u"B");
}

TEST_F(DBFuncTest, NationalPrefixes) {
  struct Case {
    std::uint8_t kind;
    StringView interBase, oracle, msSQL;
  };
  const Case cases[] = {
      {0, u"", u"", u""},   {5, u"", u"", u""},    {10, u"", u"", u""},
      {11, u"", u"N", u"N"}, {12, u"", u"N", u"N"}, {13, u"", u"N", u"N"},
  };
  for (const Case& c : cases) {
    const StringView expected[] = {c.interBase, c.oracle, c.msSQL};
    for (TKxDBServerType server : kServers) {
      SetCurrentServerType(server);
      EXPECT_EQ(GetNationalPrefix(c.kind), expected[server]) << int(c.kind) << " " << int(server);
    }
  }
  SetCurrentServerType(stMSSQL);
  EXPECT_THROW(GetNationalPrefix(14), EAssertionFailed);
  SetCurrentServerType(3);
  EXPECT_THROW(GetNationalPrefix(11), EAssertionFailed);
  EXPECT_EQ(GetNationalPrefix(10), u"");
}

// ---------------------------------------------------------------------------------------------
// Names of the localizations and the server of the running system

TEST_F(DBFuncTest, DatabaseLocalizationNames) {
  using L = CFxDatabaseLocalization;
  struct Case {
    String (*name)(CFxLocalization::TKind);
    StringView czech, slovak, swiss;
  };
  const Case cases[] = {
      {L::FB_Ansi_Charset, u"WIN1250", u"WIN1250", u"WIN1252"},
      {L::FB_Unicode_Charset, u"UTF8", u"UTF8", u"UTF8"},
      {L::FB_Ansi_Collation, u"PXW_CSY", u"PXW_CSY", u"PXW_INTL850"},
      {L::FB_Unicode_Collation_Case_Insensitive, u"UNICODE_LOCALE_CI", u"UNICODE_LOCALE_CI", u"UNICODE_LOCALE_CI"},
      {L::FB_Unicode_Collation_Case_Sensitive, u"UNICODE_LOCALE_CS", u"UNICODE_LOCALE_CS", u"UNICODE_LOCALE_CS"},
      {L::FB_Unicode_Collation_Locale, u"cs_CZ", u"sk_SK", u"de_CH"},
      {L::MSSQL_Ansi_Collation, u"Czech_CS_AS", u"Slovak_CS_AS", u"Latin1_General_CS_AS"},
      {L::MSSQL_Unicode_Collation_Case_Insensitive, u"Czech_CI_AS", u"Slovak_CI_AS", u"Latin1_General_CI_AS"},
      {L::MSSQL_Unicode_Collation_Case_Sensitive, u"Czech_CS_AS", u"Slovak_CS_AS", u"Latin1_General_CS_AS"},
      {L::ORA_Unicode_Collation_Case_Insensitive, u"XCZECH_CI", u"XSLOVAK_CI", u"XGERMAN_CI"},
      {L::ORA_Unicode_Collation_Case_Sensitive, u"XCZECH", u"XSLOVAK", u"XGERMAN"},
      {L::ORA_NLS_SORT_SessionParameter, u"CZECH", u"SLOVAK", u"SWISS"},
  };
  // Without an application context, and with one whose client configuration leaves the
  // Czech collation off, every column is its own.
  for (bool withContext : {false, true}) {
    if (withContext) UseCzechCollate(false);
    for (const Case& c : cases) {
      EXPECT_EQ(c.name(CFxLocalization::lkCzech), c.czech);
      EXPECT_EQ(c.name(CFxLocalization::lkSlovak), c.slovak);
      EXPECT_EQ(c.name(CFxLocalization::lkSwitzer), c.swiss);
    }
  }
  UseCzechCollate(true);
  for (const Case& c : cases) {
    EXPECT_EQ(c.name(CFxLocalization::lkSlovak), c.czech);
    EXPECT_EQ(c.name(CFxLocalization::lkSwitzer), c.czech);
  }
}

TEST_F(DBFuncTest, TheRunningProductFixesTheServer) {
  // This build is neither product 2 (Oracle) nor product 4 (MS SQL).
  SetCurrentServerType(stMSSQL);
  InitializeKxBackend();
  EXPECT_EQ(CurrentServerType(), stInterBase);
  FinalizeKxBackend();
}

}  // namespace
}  // namespace kx
