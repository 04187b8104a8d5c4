/*
 * Builds token records, makes working contexts and holds the caption tables. The context routines
 * keep no state of their own. The tables are one shared instance that InitializeCoreInterfaces
 * fills and FinalizeCoreInterfaces empties, so captions have to be read between those two calls.
 */
#include "bo/iKxCore.h"

#include "bo/iBusinessServices.h"
#include "platform/rtl/Exceptions.h"

namespace kx {

namespace {

constexpr StringView SCoreUnit = u"iKxCore";

struct TCaptionTables {
  std::vector<String> editorStyles;
  std::vector<String> valueKinds;
  std::vector<String> signatureVisibility;
};

// The instance is created on first use, so it does not depend on the initialization order of other
// units.
TCaptionTables& Tables() {
  static TCaptionTables tables;
  return tables;
}

}  // namespace

TJWTExpirationData TJWTExpirationData::Create(const String& AToken, std::int32_t AExpiration) {
  TJWTExpirationData result;
  result.fToken = AToken;
  result.fExpiration = AExpiration;
  return result;
}

TJWTAccessData TJWTAccessData::Create(const String& AAccess, std::int32_t AAccessExp) {
  TJWTAccessData result;
  result.fAccess = TJWTExpirationData::Create(AAccess, AAccessExp);
  // The flag true goes with an empty record, for no refresh token; the overload with a refresh
  // token passes false and the filled record.
  result.fRefresh = TMaybe<TJWTExpirationData>::Create(true, {});
  return result;
}

TJWTAccessData TJWTAccessData::Create(const String& AAccess, std::int32_t AAccessExp, const String& ARefresh,
                                      std::int32_t ARefreshExp) {
  TJWTAccessData result;
  result.fAccess = TJWTExpirationData::Create(AAccess, AAccessExp);
  result.fRefresh = TMaybe<TJWTExpirationData>::Create(false, TJWTExpirationData::Create(ARefresh, ARefreshExp));
  return result;
}

Ref<IKxContext> CloneCompanyContext(const Ref<IKxContext>& AContext) {
  Assert(static_cast<bool>(AContext), SCoreUnit, __LINE__);
  Ref<IKxContext> result = AContext->Clone(clCompany);
  // The identifier is set before the clone is returned, so a failing cast raises here and no clone
  // without it reaches the caller.
  As<IKxContextSetup>(result)->SetContextGUID(GUID_CompanyContextClone);
  return result;
}

Ref<IKxContext> CreateContextFromCache(const Ref<IInterface>& AObject) {
  // An object that offers both caches gets the company's context. If what the company cache
  // creates is not an IKxContext, the result is nil and the central cache is not tried.
  if (Ref<IKxCompanyCache> company; Supports<IKxCompanyCache>(AObject.get(), company)) {
    Ref<IKxContext> context;
    Supports<IKxContext>(company->CreateContext().get(), context);
    return context;
  }
  if (Ref<IKxCentralCache> central; Supports<IKxCentralCache>(AObject.get(), central)) return central->CreateContext();
  return nullptr;
}

const std::vector<String>& EditorStyleCaptions() { return Tables().editorStyles; }
const std::vector<String>& ValueKindCaptions() { return Tables().valueKinds; }
const std::vector<String>& SignatureVisibilityCaptions() { return Tables().signatureVisibility; }

// Each list is assigned whole, so a second call replaces the captions instead of appending them.
// Order matters to callers that index: ValueKindCaptions()[2] is "Suma v mene".
void InitializeCoreInterfaces() {
  auto& tables = Tables();
  tables.editorStyles = {u"Východiskové",
                         u"Skrytý zoznam (combo box)",
                         u"Zvislý prepínač (radio button)",
                         u"Vodorovný prepínač (radio button)",
                         u"Číselník",
                         u"Adresárová cesta",
                         u"Voľby"};
  tables.valueKinds = {u"Nedefinované", u"Prostá hodnota", u"Suma v mene", u"Suma v lokálnej mene"};
  tables.signatureVisibility = {u"Viditeľný elektronický podpis", u"Neviditeľný elektronický podpis"};
}

// References handed out earlier still refer to the same vectors, which are now empty; references
// to single captions no longer hold.
void FinalizeCoreInterfaces() { Tables() = TCaptionTables(); }

}  // namespace kx
