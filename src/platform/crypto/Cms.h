// The cryptography stand-in for certificates and signed or encrypted messages: X.509
// certificates and private keys read from PEM or DER bytes, and CMS (PKCS #7) messages signed,
// verified, encrypted and decrypted by OpenSSL's libcrypto. Verification checks the signature
// only, never a chain of trust. Algorithms are named as OpenSSL names them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/crypto/Digest.h"

namespace kx {

// A CMS failure with a numeric code: OpenSSL's packed error code, or the one the caller gives
// for an algorithm OpenSSL does not offer.
class ECmsError : public ECryptoError {
 public:
  ECmsError(std::int32_t code, const String& message) : ECryptoError(message), code_(code) {}
  String ClassName() const override { return u"ECmsError"; }
  std::unique_ptr<Exception> Clone() const override { return std::make_unique<ECmsError>(*this); }
  [[noreturn]] void Raise() const override { throw *this; }
  std::int32_t Code() const { return code_; }

 private:
  std::int32_t code_;
};

// Broken-down UTC time of a certificate's validity bounds.
struct TCertTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

class TX509Certificate {
 public:
  // PEM or DER; nothing (an empty pointer) when the bytes hold no certificate.
  static std::shared_ptr<TX509Certificate> FromBytes(const TBytes& bytes);
  ~TX509Certificate();
  TX509Certificate(const TX509Certificate&) = delete;
  TX509Certificate& operator=(const TX509Certificate&) = delete;

  TBytes Der() const;
  // The common name, or the whole name in one line when there is none (UTF-8).
  std::string SubjectName() const;
  std::string IssuerName() const;
  TCertTime NotBefore() const;
  TCertTime NotAfter() const;
  // The serial number's bytes as its DER integer holds them: most significant first, with the
  // leading zero byte of a number whose high bit is set.
  TBytes SerialNumber() const;
  bool Equals(const TX509Certificate& other) const;

  void* Handle() const { return cert_; }

 private:
  explicit TX509Certificate(void* cert) : cert_(cert) {}
  void* cert_;
};

class TPrivateKey {
 public:
  // PEM or DER, unencrypted; nothing when the bytes hold no key.
  static std::shared_ptr<TPrivateKey> FromBytes(const TBytes& bytes);
  ~TPrivateKey();
  TPrivateKey(const TPrivateKey&) = delete;
  TPrivateKey& operator=(const TPrivateKey&) = delete;

  bool Matches(const TX509Certificate& cert) const;
  void* Handle() const { return key_; }

 private:
  explicit TPrivateKey(void* key) : key_(key) {}
  void* key_;
};

// Whether OpenSSL offers a digest or cipher by this name (the default provider only).
bool CmsDigestAvailable(const char* name);
bool CmsCipherAvailable(const char* name);

// DER of a signed message carrying the signer's certificate; the content is left out when detached.
TBytes CmsSign(const TBytes& content, const TX509Certificate& cert, const TPrivateKey& key, const char* digest,
               bool detached);
// Checks the first signer's signature only. Detached: over `content`; otherwise the message's
// own content is handed back in `decoded`. A malformed message answers false.
bool CmsVerify(const TBytes& message, const TBytes& content, bool detached, TBytes* decoded);
TBytes CmsEncrypt(const TBytes& content, const TX509Certificate& recipient, const char* cipher);
// Tries each certificate with its key as the recipient.
TBytes CmsDecrypt(const TBytes& message,
                  const std::vector<std::pair<std::shared_ptr<TX509Certificate>, std::shared_ptr<TPrivateKey>>>& keys);

}  // namespace kx
