/*
 * Turns token purposes into their short codes and builds verification results. Each New starts
 * from a default result, so whatever it does not set keeps the header's defaults.
 */
#include "backend/KALJWTAPI.h"

#include "platform/rtl/Format.h"

namespace kx {

StringView KALJWTAPIPurposeCode(TKALJWTAPIPurpose APurpose) {
  switch (APurpose) {
    case TKALJWTAPIPurpose::None:
      return u"";
    case TKALJWTAPIPurpose::AccessToken:
      return u"at";
    case TKALJWTAPIPurpose::RefreshToken:
      return u"rt";
  }
  // Reached only by a value outside the enumerators, which gets the same empty code as None.
  return u"";
}

TKALVerification TKALVerification::New() { return TKALVerification(); }

TKALVerification TKALVerification::New(bool AIsVerified, const String& AIssuer, const String& ALogin,
                                       TKALJWTAPIPurpose APurpose, TDateTime AIssuedAt, TDateTime AExpiration) {
  TKALVerification result;
  result.fIsVerified = AIsVerified;
  result.fIssuer = AIssuer;
  result.fLogin = ALogin;
  result.fPurpose = APurpose;
  result.fIssuedAt = AIssuedAt;
  result.fExpiration = AExpiration;
  return result;
}

TKALVerification TKALVerification::New(const Exception& AException) {
  // fIsVerified stays false here, so a failure does not read as a verified token.
  TKALVerification result;
  result.fError = Format(u"%0:s %1:s", {AException.ClassName(), AException.Message()});
  return result;
}

}  // namespace kx
