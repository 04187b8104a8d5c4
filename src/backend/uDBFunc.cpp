/*
 * Turns SQL written once for several database servers into the dialect of one. TranslateSQL splits
 * the text into lines, drops those in sections for other servers, rewrites the rest line by line
 * and joins them; collation macros and then national type macros are replaced over the joined
 * text. The collation step decides per macro and server between a clause and nothing, and
 * GetCollationClause builds the clause from the localization kind. No state is kept between calls.
 */
#include "backend/uDBFunc.h"

#include <functional>
#include <vector>

#include "core/iKRLStrings.h"
#include "platform/rtl/Exceptions.h"

namespace kx {

namespace {

constexpr StringView CRLF = u"\r\n";

// Every search of the translation: letter case ignored, anywhere in the text, every occurrence.
const TKRLSROptions kAll{srAll};

bool Contains(StringView AText, StringView ASearch) { return KRLString::Search(AText, ASearch, kAll) > 0; }

String ReplaceAll(StringView AText, StringView ASearch, StringView AReplace) {
  return KRLString::SearchReplace(AText, ASearch, AReplace, kAll);
}

// The replacement is asked for only when the macro is there, so a macro the text does not use
// never reaches the checks of the clause.
void ReplaceMacro(String& AText, StringView AMacro, const std::function<String()>& AReplacement) {
  if (Contains(AText, AMacro)) AText = ReplaceAll(AText, AMacro, AReplacement());
}

// CR, LF and the pair CRLF each end one line: "a", CRLF, CRLF, "b" gives "a", "" and "b". A break
// at the very end adds no empty last line, and empty text gives no lines.
std::vector<String> SplitLines(StringView AText) {
  std::vector<String> lines;
  String line;
  for (std::size_t i = 0; i < AText.size(); ++i) {
    const char16_t c = AText[i];
    if (c == u'\r' || c == u'\n') {
      lines.push_back(std::move(line));
      // A moved-from string has no guaranteed content, so it is emptied before the next line is
      // gathered.
      line.clear();
      if (c == u'\r' && i + 1 < AText.size() && AText[i + 1] == u'\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

// The whole trimmed line must equal a marker; a marker that shares its line with other text counts
// as ordinary SQL.
bool IsMarker(StringView ATrimmed) {
  for (StringView marker :
       {SSQLSectionAll, SSQLSectionInterBase, SSQLSectionOracle, SSQLSectionMSSQL, SSQLSectionOracleMSSQL})
    if (ATrimmed == marker) return true;
  return false;
}

// Whether the section a marker opens belongs to AServerType.
bool SectionActive(TKxDBServerType AServerType, StringView AMarker) {
  switch (AServerType) {
    case stInterBase:
      return AMarker == SSQLSectionAll || AMarker == SSQLSectionInterBase;
    case stOracle:
      return AMarker == SSQLSectionAll || AMarker == SSQLSectionOracle || AMarker == SSQLSectionOracleMSSQL;
    case stMSSQL:
      return AMarker == SSQLSectionAll || AMarker == SSQLSectionMSSQL || AMarker == SSQLSectionOracleMSSQL;
    default:
      AssertionFailure(StringView(), SDBFuncUnit, __LINE__);
  }
}

// Answers one line, or for a procedure call a whole block whose lines are already joined by CRLF.
String OracleLine(String ALine, bool AWrap) {
  // Trigger bodies are written with the InterBase "old." and "new."; stored SQL relies on the
  // rewrite hitting any word that ends so, unless the line is already in Oracle form.
  if (!Contains(ALine, u":old.") && !Contains(ALine, u"gold.")) ALine = ReplaceAll(ALine, u"old.", u":old.");
  // Judged apart from "old.", so ":old.X <> new.X" still becomes ":old.X <> :new.X".
  if (!Contains(ALine, u":new.") && !Contains(ALine, u"gnew.")) ALine = ReplaceAll(ALine, u"new.", u":new.");
  ALine = ReplaceAll(ALine, u"exception ", u"");
  // Oracle gets the text that these SQL comments carry; TranslateSQL blanks them for the other
  // servers.
  ALine = ReplaceAll(ALine, u"/*end if*/", u"end if;");
  ALine = ReplaceAll(ALine, u"/*:*/", u":");
  if (Contains(ALine, u"execute procedure ")) {
    ALine = ReplaceAll(ALine, u"execute procedure ", u"");
    // "execute procedure P(1)" becomes "begin", "  P(1);" and "end;" on three lines. Trailing
    // spaces go first so that the test below sees a semicolon already there and adds no second
    // one.
    String block = KRLString::TrimR(u"begin" + String(CRLF) + u"  " + ALine, u" ");
    if (block.empty() || block.back() != u';') block += u';';
    block += String(CRLF) + u"end;";
    // The block contains semicolons of its own, so the statement terminator is switched to two
    // backslashes around it and back to ";" afterwards.
    if (AWrap) {
      block = u"#SET TERM \\\\" + String(CRLF) + String(CRLF) + block + String(CRLF) + u"\\\\" + String(CRLF) +
              String(CRLF) + u"#SET TERM ;";
    }
    ALine = std::move(block);
  }
  return ALine;
}

// "#NVARCHAR(20)" becomes VARCHAR(20) on InterBase, NVARCHAR2(20) on Oracle and NVARCHAR(20) on
// MSSQL. Neither macro contains the other, so their order is free.
String NationalTypes(String ASQL, TKxDBServerType AServerType) {
  switch (AServerType) {
    case stInterBase:
      ASQL = ReplaceAll(ASQL, u"#NVARCHAR", u"VARCHAR");
      return ReplaceAll(ASQL, u"#NCHAR", u"CHAR");
    case stOracle:
      ASQL = ReplaceAll(ASQL, u"#NVARCHAR", u"NVARCHAR2");
      return ReplaceAll(ASQL, u"#NCHAR", u"NCHAR");
    case stMSSQL:
      ASQL = ReplaceAll(ASQL, u"#NVARCHAR", u"NVARCHAR");
      return ReplaceAll(ASQL, u"#NCHAR", u"NCHAR");
    default:
      AssertionFailure(StringView(), SDBFuncUnit, __LINE__);
  }
}

}  // namespace

String TranslateSQL(TKxDBServerType AServerType, StringView ASQL, bool AWrap) {
  String result;
  // Lines before the first marker belong to every server.
  bool active = true;
  for (String& line : SplitLines(ASQL)) {
    // Trimmed only for the marker test, so markers may be indented while kept lines retain their
    // own indentation.
    const String trimmed = Trim(line);
    if (IsMarker(trimmed)) {
      // The choice holds until the next marker; the marker lines themselves never reach the
      // result.
      active = SectionActive(AServerType, trimmed);
      continue;
    }
    // Empty lines are dropped, but a line of spaces is kept.
    if (line.empty() || !active) continue;
    if (AServerType == stOracle) {
      line = OracleLine(std::move(line), AWrap);
    } else {
      line = ReplaceAll(line, u"/*end if*/", u"");
      line = ReplaceAll(line, u"/*:*/", u"");
    }
    // Breaks come out as CRLF whatever the input used, with none added after the last line.
    if (!result.empty()) result += CRLF;
    result += line;
  }
  result = ReplaceCollationMacros(result, AServerType, CFxLocalization::Kind());
  return NationalTypes(std::move(result), AServerType);
}

String TranslateSQLForCurrentServer(StringView ASQL, bool AWrap) {
  return TranslateSQL(CurrentServerType(), ASQL, AWrap);
}

// Replaces the collation macros alone; section markers, line breaks and national type macros stay
// as they are.
String ApplyCollationMacros(StringView ASQL) {
  return ReplaceCollationMacros(ASQL, CurrentServerType(), CFxLocalization::Kind());
}

String ReplaceCollationMacros(StringView ASQL, TKxDBServerType AServerType, CFxLocalization::TKind AKind) {
  String sql(ASQL);
  using TReplacement = std::function<String()>;
  auto clause = [&](TKxCollationKind ACollation) -> TReplacement {
    // Captured by value, because ACollation is gone by the time ReplaceMacro calls the function.
    return [=] { return GetCollationClause(ACollation, AServerType, AKind); };
  };
  const TReplacement removed = [] { return String(); };
  // Each longer macro before "#COLLATION", which begins them all.
  switch (AServerType) {
    case stOracle:
      // Spelled out here because GetCollationClause answers an empty text for the ANSI collation
      // on Oracle.
      ReplaceMacro(sql, u"#COLLATION_ANSI_MS_ORA", [] { return String(u"COLLATE USING_NLS_COMP"); });
      break;
    case stMSSQL:
      ReplaceMacro(sql, u"#COLLATION_ANSI_MS_ORA", clause(collAnsi));
      break;
    default:
      ReplaceMacro(sql, u"#COLLATION_ANSI_MS_ORA", removed);
  }
  ReplaceMacro(sql, u"#COLLATION_CS", clause(collUnicodeCaseSensitive));
  const bool oracleOrMS = AServerType == stOracle || AServerType == stMSSQL;
  // On InterBase the macro is removed, leaving the expression without a clause; "#COLLATION_IB_MS"
  // below does the same on Oracle.
  ReplaceMacro(sql, u"#COLLATION_MS_ORA", oracleOrMS ? clause(collUnicodeCaseInsensitive) : removed);
  const bool interBaseOrMS = AServerType == stInterBase || AServerType == stMSSQL;
  ReplaceMacro(sql, u"#COLLATION_IB_MS", interBaseOrMS ? clause(collUnicodeCaseInsensitive) : removed);
  // The suffixed macros are gone by now. Run earlier, this would turn "#COLLATION_CS" into a
  // clause with "_CS" stuck to it.
  ReplaceMacro(sql, u"#COLLATION", clause(collUnicodeCaseInsensitive));
  return sql;
}

String GetCollationClause(TKxCollationKind ACollationKind, TKxDBServerType AServerType, CFxLocalization::TKind AKind) {
  // Kinds past collAnsi are refused, since the last return of each case takes whatever its two
  // tests leave over.
  Assert(ACollationKind <= collAnsi, SDBFuncUnit, __LINE__);
  const String prefix = u"COLLATE ";
  using L = CFxDatabaseLocalization;
  switch (AServerType) {
    case stInterBase:
      if (ACollationKind == collUnicodeCaseInsensitive) return prefix + L::FB_Unicode_Collation_Case_Insensitive(AKind);
      if (ACollationKind == collUnicodeCaseSensitive) return prefix + L::FB_Unicode_Collation_Case_Sensitive(AKind);
      return prefix + L::FB_Ansi_Collation(AKind);
    case stOracle:
      if (ACollationKind == collUnicodeCaseInsensitive) return prefix + L::ORA_Unicode_Collation_Case_Insensitive(AKind);
      if (ACollationKind == collUnicodeCaseSensitive) return prefix + L::ORA_Unicode_Collation_Case_Sensitive(AKind);
      // The prefix is left out too, as a bare COLLATE would not be valid SQL.
      return String();
    case stMSSQL:
      if (ACollationKind == collUnicodeCaseInsensitive)
        return prefix + L::MSSQL_Unicode_Collation_Case_Insensitive(AKind);
      if (ACollationKind == collUnicodeCaseSensitive) return prefix + L::MSSQL_Unicode_Collation_Case_Sensitive(AKind);
      return prefix + L::MSSQL_Ansi_Collation(AKind);
    default:
      AssertionFailure(StringView(), SDBFuncUnit, __LINE__);
  }
}

// Kinds 0 to 10 give an empty prefix without asking for the server; 11 to 13 give "N" on Oracle
// and MSSQL and nothing on InterBase. Larger values fail the assertion.
String GetNationalPrefix(std::uint8_t AKind) {
  Assert(AKind <= 13, SDBFuncUnit, __LINE__);
  if (AKind <= 10) return String();
  switch (CurrentServerType()) {
    case stInterBase:
      return String();
    case stOracle:
    case stMSSQL:
      return u"N";
    default:
      AssertionFailure(StringView(), SDBFuncUnit, __LINE__);
  }
}

}  // namespace kx
