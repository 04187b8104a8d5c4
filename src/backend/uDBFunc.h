// The framework's SQL text is written once for every server and translated for the one in use:
// sections of lines kept or dropped by server, Oracle trigger and procedure syntax adapted, and
// the collation and national-type macros replaced by the server's own words.
// Choice of this build: TranslateSQL takes the collations and the national types from
// AServerType, as it takes the sections, so one call never mixes two servers' SQL.
#pragma once

#include <cstdint>

#include "backend/iDBTypes.h"
#include "core/KxLocalization.h"
#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr StringView SDBFuncUnit = u"base/lib/Core/uDBFunc";

// Section markers: a line that, trimmed, is exactly one of these.
inline constexpr StringView SSQLSectionAll = u"#ALL";
inline constexpr StringView SSQLSectionInterBase = u"#IB";
inline constexpr StringView SSQLSectionOracle = u"#ORA";
inline constexpr StringView SSQLSectionMSSQL = u"#MS";
inline constexpr StringView SSQLSectionOracleMSSQL = u"#ORAMS";

// A server type other than the three is a programming error (at the first marker line, and in
// the national types).
String TranslateSQL(TKxDBServerType AServerType, StringView ASQL, bool AWrap);
String TranslateSQLForCurrentServer(StringView ASQL, bool AWrap);

// The collation macros for CurrentServerType and the build's own localization.
String ApplyCollationMacros(StringView ASQL);
String ReplaceCollationMacros(StringView ASQL, TKxDBServerType AServerType, CFxLocalization::TKind AKind);

// "COLLATE " and the server's collation name of that kind; empty for the ANSI kind on Oracle.
String GetCollationClause(TKxCollationKind ACollationKind, TKxDBServerType AServerType, CFxLocalization::TKind AKind);

// "N" before quoted text literals of the national kinds 11 to 13 on Oracle and MS SQL.
String GetNationalPrefix(std::uint8_t AKind);

}  // namespace kx
