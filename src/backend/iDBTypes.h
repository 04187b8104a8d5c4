// The database servers the framework's SQL text is written for, the server of the running
// system, and the charset and collation names each national localization uses on them.
// Choice of this build: CurrentServerType is fixed by InitializeDBTypes from the product
// identity, and tests may set it (SetCurrentServerType) to run the translation for any server.
#pragma once

#include <cstdint>

#include "core/KxLocalization.h"
#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr StringView SDBTypesUnit = u"base/lib/Core/iDBTypes";

// The server type: one byte, so a value outside the three servers can reach the checks.
using TKxDBServerType = std::uint8_t;
inline constexpr TKxDBServerType stInterBase = 0;  // InterBase / Firebird
inline constexpr TKxDBServerType stOracle = 1;
inline constexpr TKxDBServerType stMSSQL = 2;

// The collation kind: one byte, for the same reason.
using TKxCollationKind = std::uint8_t;
inline constexpr TKxCollationKind collUnicodeCaseInsensitive = 0;
inline constexpr TKxCollationKind collUnicodeCaseSensitive = 1;
inline constexpr TKxCollationKind collAnsi = 2;

// The server of the running system: Oracle for product 2, MS SQL for product 4, else
// InterBase / Firebird.
TKxDBServerType CurrentServerType();
void SetCurrentServerType(TKxDBServerType AValue);

// AKind itself, or lkCzech when the client configuration of the application context asks for
// the Czech collation ("UseCzechCollate"). A kind outside the three is a programming error.
CFxLocalization::TKind EffectiveLocalizationKind(CFxLocalization::TKind AKind);

// Each name is taken for the effective kind of AKind.
class CFxDatabaseLocalization {
 public:
  CFxDatabaseLocalization() = delete;

  static String FB_Ansi_Charset(CFxLocalization::TKind AKind);
  static String FB_Unicode_Charset(CFxLocalization::TKind AKind);
  static String FB_Ansi_Collation(CFxLocalization::TKind AKind);
  static String FB_Unicode_Collation_Case_Insensitive(CFxLocalization::TKind AKind);
  static String FB_Unicode_Collation_Case_Sensitive(CFxLocalization::TKind AKind);
  static String FB_Unicode_Collation_Locale(CFxLocalization::TKind AKind);
  static String MSSQL_Ansi_Collation(CFxLocalization::TKind AKind);
  static String MSSQL_Unicode_Collation_Case_Insensitive(CFxLocalization::TKind AKind);
  static String MSSQL_Unicode_Collation_Case_Sensitive(CFxLocalization::TKind AKind);
  static String ORA_Unicode_Collation_Case_Insensitive(CFxLocalization::TKind AKind);
  static String ORA_Unicode_Collation_Case_Sensitive(CFxLocalization::TKind AKind);
  static String ORA_NLS_SORT_SessionParameter(CFxLocalization::TKind AKind);
};

// Start-up of the unit: fixes CurrentServerType from the product identity.
void InitializeDBTypes();

}  // namespace kx
