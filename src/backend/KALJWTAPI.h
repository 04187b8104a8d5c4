// The result of verifying a web token of the API: whether it holds, who issued it for which login
// and purpose, when it was issued and when it expires, or why the verification failed.
#pragma once

#include "platform/rtl/Clock.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace kx {

// What a token is for; the text codes are "", "at" and "rt".
enum class TKALJWTAPIPurpose { None, AccessToken, RefreshToken };

StringView KALJWTAPIPurposeCode(TKALJWTAPIPurpose APurpose);

struct TKALVerification {
  bool fIsVerified = false;
  String fIssuer;
  String fLogin;
  TKALJWTAPIPurpose fPurpose = TKALJWTAPIPurpose::None;
  TDateTime fIssuedAt = 0;
  String fError;
  TDateTime fExpiration = 0;

  // Everything empty, false or 0.
  static TKALVerification New();
  static TKALVerification New(bool AIsVerified, const String& AIssuer, const String& ALogin,
                              TKALJWTAPIPurpose APurpose, TDateTime AIssuedAt, TDateTime AExpiration);
  // Only the error: the exception's class name and message.
  static TKALVerification New(const Exception& AException);
};

}  // namespace kx
