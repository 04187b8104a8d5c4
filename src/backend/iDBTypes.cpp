/*
 * Keeps the server type of the running system and looks up charset and collation names.
 * InitializeDBTypes sets the type at start-up. Each name method gives Pick one row of three names;
 * Pick asks EffectiveLocalizationKind for the kind and returns that column, so the client's wish
 * for Czech collation is handled in one place.
 */
#include "backend/iDBTypes.h"

#include <atomic>

#include "core/KxAppServices.h"
#include "core/iTollanSystem.h"
#include "platform/rtl/Exceptions.h"

namespace kx {

namespace {

// Atomic, so that one thread may read the type while another sets it; until it is set it is
// stInterBase.
std::atomic<TKxDBServerType> gCurrentServerType{stInterBase};

// One row of the names table: the Czech, Slovak and Swiss columns.
struct TNames {
  StringView czech, slovak, swiss;
};

String Pick(const TNames& ANames, CFxLocalization::TKind AKind) {
  switch (EffectiveLocalizationKind(AKind)) {
    case CFxLocalization::lkCzech:
      return String(ANames.czech);
    case CFxLocalization::lkSlovak:
      return String(ANames.slovak);
    case CFxLocalization::lkSwitzer:
      return String(ANames.swiss);
  }
  // The switch has no default, so a kind without a column of its own ends here.
  AssertionFailure(StringView(), SDBTypesUnit, __LINE__);
}

}  // namespace

TKxDBServerType CurrentServerType() { return gCurrentServerType.load(); }

void SetCurrentServerType(TKxDBServerType AValue) { gCurrentServerType.store(AValue); }

void InitializeDBTypes() {
  if (KRLTollanSystem::IsActualSystem(2))
    SetCurrentServerType(stOracle);
  else if (KRLTollanSystem::IsActualSystem(4))
    SetCurrentServerType(stMSSQL);
  else
    SetCurrentServerType(stInterBase);
}

CFxLocalization::TKind EffectiveLocalizationKind(CFxLocalization::TKind AKind) {
  // Checked before the client's setting, so a wrong kind fails even where Czech would be returned
  // anyway.
  Assert(AKind == CFxLocalization::lkCzech || AKind == CFxLocalization::lkSlovak ||
             AKind == CFxLocalization::lkSwitzer,
         SDBTypesUnit, __LINE__);
  // Without a context, or when it offers no such client, AKind passes through unchanged.
  if (Ref<IKxApplicationContext> context = ApplicationContext()) {
    Ref<IKxKestrelClientACe> client;
    if (TryGetExtension<IKxKestrelClientACe>(context.get(), client) && client && client->GetUseCzechCollate())
      return CFxLocalization::lkCzech;
  }
  return AKind;
}

String CFxDatabaseLocalization::FB_Ansi_Charset(CFxLocalization::TKind AKind) {
  // For lkSwitzer this gives "WIN1252", but "WIN1250" when the client asks for Czech collation.
  return Pick({u"WIN1250", u"WIN1250", u"WIN1252"}, AKind);
}
String CFxDatabaseLocalization::FB_Unicode_Charset(CFxLocalization::TKind AKind) {
  return Pick({u"UTF8", u"UTF8", u"UTF8"}, AKind);
}
String CFxDatabaseLocalization::FB_Ansi_Collation(CFxLocalization::TKind AKind) {
  return Pick({u"PXW_CSY", u"PXW_CSY", u"PXW_INTL850"}, AKind);
}
String CFxDatabaseLocalization::FB_Unicode_Collation_Case_Insensitive(CFxLocalization::TKind AKind) {
  return Pick({u"UNICODE_LOCALE_CI", u"UNICODE_LOCALE_CI", u"UNICODE_LOCALE_CI"}, AKind);
}
String CFxDatabaseLocalization::FB_Unicode_Collation_Case_Sensitive(CFxLocalization::TKind AKind) {
  return Pick({u"UNICODE_LOCALE_CS", u"UNICODE_LOCALE_CS", u"UNICODE_LOCALE_CS"}, AKind);
}
String CFxDatabaseLocalization::FB_Unicode_Collation_Locale(CFxLocalization::TKind AKind) {
  return Pick({u"cs_CZ", u"sk_SK", u"de_CH"}, AKind);
}
String CFxDatabaseLocalization::MSSQL_Ansi_Collation(CFxLocalization::TKind AKind) {
  // The same names serve case-sensitive Unicode text: CS means case-sensitive, AS
  // accent-sensitive.
  return Pick({u"Czech_CS_AS", u"Slovak_CS_AS", u"Latin1_General_CS_AS"}, AKind);
}
String CFxDatabaseLocalization::MSSQL_Unicode_Collation_Case_Insensitive(CFxLocalization::TKind AKind) {
  return Pick({u"Czech_CI_AS", u"Slovak_CI_AS", u"Latin1_General_CI_AS"}, AKind);
}
String CFxDatabaseLocalization::MSSQL_Unicode_Collation_Case_Sensitive(CFxLocalization::TKind AKind) {
  return Pick({u"Czech_CS_AS", u"Slovak_CS_AS", u"Latin1_General_CS_AS"}, AKind);
}
String CFxDatabaseLocalization::ORA_Unicode_Collation_Case_Insensitive(CFxLocalization::TKind AKind) {
  // Oracle's linguistic sorts ignore case when their name ends in "_CI"; without the suffix, as in
  // the next method, they respect it.
  return Pick({u"XCZECH_CI", u"XSLOVAK_CI", u"XGERMAN_CI"}, AKind);
}
String CFxDatabaseLocalization::ORA_Unicode_Collation_Case_Sensitive(CFxLocalization::TKind AKind) {
  return Pick({u"XCZECH", u"XSLOVAK", u"XGERMAN"}, AKind);
}
String CFxDatabaseLocalization::ORA_NLS_SORT_SessionParameter(CFxLocalization::TKind AKind) {
  // The Swiss column is "SWISS" here, while the two Oracle collations above use the German sort.
  return Pick({u"CZECH", u"SLOVAK", u"SWISS"}, AKind);
}

}  // namespace kx
