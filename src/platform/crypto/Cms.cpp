/*
 * Reads X.509 certificates and private keys, and signs, verifies, encrypts and decrypts CMS
 * messages through OpenSSL. Input bytes are wrapped in memory BIOs, and finished messages are
 * copied out of them. Failure is reported in two ways: signing, encrypting and decrypting throw
 * ECmsError, while the loaders answer null and verification answers false. OpenSSL keeps one error
 * queue per thread, so code that swallows a failure clears the queue; otherwise a later exception
 * could report a stale cause.
 */
#include "platform/crypto/Cms.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <ctime>

#include "platform/rtl/Strings.h"

namespace kx {

namespace {

// The cast is unchecked, so a certificate handle may only go through AsCert and a key handle only
// through AsKey.
X509* AsCert(void* p) { return static_cast<X509*>(p); }
EVP_PKEY* AsKey(void* p) { return static_cast<EVP_PKEY*>(p); }

// Takes the newest queued error and formats it before the queue is emptied. With nothing queued
// the exception carries code 0 and "unknown failure".
[[noreturn]] void RaiseLast() {
  unsigned long code = ERR_peek_last_error();
  char text[256] = "unknown failure";
  if (code != 0) ERR_error_string_n(code, text, sizeof text);
  ERR_clear_error();
  throw ECmsError(static_cast<std::int32_t>(code), Utf8ToString(text));
}

struct BioDeleter {
  void operator()(BIO* b) const { BIO_free(b); }
};
using BioPtr = std::unique_ptr<BIO, BioDeleter>;
struct CmsDeleter {
  void operator()(CMS_ContentInfo* c) const { CMS_ContentInfo_free(c); }
};
using CmsPtr = std::unique_ptr<CMS_ContentInfo, CmsDeleter>;

BioPtr ReadBio(const TBytes& bytes) {
  return BioPtr(
      BIO_new_mem_buf(bytes.empty() ? "" : static_cast<const void*>(bytes.data()), static_cast<int>(bytes.size())));
}

// The pointer obtained here still belongs to the BIO, so the bytes are copied before the BIO is
// freed.
TBytes BioBytes(BIO* bio) {
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  return TBytes(reinterpret_cast<std::uint8_t*>(data), reinterpret_cast<std::uint8_t*>(data) + size);
}

// The marker may stand anywhere, so a PEM block preceded by other text is still read as PEM;
// everything else is parsed as DER.
bool LooksPem(const TBytes& bytes) {
  static constexpr std::string_view kMark = "-----BEGIN";
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()).find(kMark) !=
         std::string_view::npos;
}

// Prefers the first common name, converted to UTF-8. A name without one, or one that fails to
// convert, falls back to the whole name on one line.
std::string NameText(const X509_NAME* name) {
  int index = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
  if (index >= 0) {
    ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
    unsigned char* utf8 = nullptr;
    int length = ASN1_STRING_to_UTF8(&utf8, data);
    if (length >= 0) {
      std::string text(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(length));
      OPENSSL_free(utf8);
      return text;
    }
  }
  // A null buffer makes OpenSSL allocate the line, so it has to be freed here.
  char* line = X509_NAME_oneline(name, nullptr, 0);
  std::string text = line ? line : "";
  OPENSSL_free(line);
  return text;
}

TCertTime TimeOf(const ASN1_TIME* time) {
  std::tm tm{};
  ASN1_TIME_to_tm(time, &tm);
  // tm counts years from 1900 and months from 0: tm_year 125 with tm_mon 0 becomes 2025, month 1.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace

// Answers null when the bytes don't parse. On success the new object owns the X509 and its
// destructor frees it.
std::shared_ptr<TX509Certificate> TX509Certificate::FromBytes(const TBytes& bytes) {
  BioPtr bio = ReadBio(bytes);
  X509* cert =
      LooksPem(bytes) ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : d2i_X509_bio(bio.get(), nullptr);
  ERR_clear_error();
  if (!cert) return nullptr;
  return std::shared_ptr<TX509Certificate>(new TX509Certificate(cert));
}

TX509Certificate::~TX509Certificate() { X509_free(AsCert(cert_)); }

TBytes TX509Certificate::Der() const {
  unsigned char* der = nullptr;
  // With der null, i2d_X509 allocates the output itself, which is why it is released after the
  // copy.
  int length = i2d_X509(AsCert(cert_), &der);
  if (length < 0) RaiseLast();
  TBytes result(der, der + length);
  OPENSSL_free(der);
  return result;
}

std::string TX509Certificate::SubjectName() const { return NameText(X509_get_subject_name(AsCert(cert_))); }
std::string TX509Certificate::IssuerName() const { return NameText(X509_get_issuer_name(AsCert(cert_))); }
TCertTime TX509Certificate::NotBefore() const { return TimeOf(X509_get0_notBefore(AsCert(cert_))); }
TCertTime TX509Certificate::NotAfter() const { return TimeOf(X509_get0_notAfter(AsCert(cert_))); }

TBytes TX509Certificate::SerialNumber() const {
  BIGNUM* number = ASN1_INTEGER_to_BN(X509_get0_serialNumber(AsCert(cert_)), nullptr);
  TBytes result(static_cast<std::size_t>(BN_num_bytes(number)));
  BN_bn2bin(number, result.data());
  BN_free(number);
  // The integer's own encoding: a zero byte leads when the high bit is set, so the number stays positive.
  if (result.empty() || result.front() >= 0x80) result.insert(result.begin(), 0);
  return result;
}

bool TX509Certificate::Equals(const TX509Certificate& other) const {
  return X509_cmp(AsCert(cert_), AsCert(other.cert_)) == 0;
}

std::shared_ptr<TPrivateKey> TPrivateKey::FromBytes(const TBytes& bytes) {
  BioPtr bio = ReadBio(bytes);
  EVP_PKEY* key = LooksPem(bytes) ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                                  : d2i_PrivateKey_bio(bio.get(), nullptr);
  ERR_clear_error();
  if (!key) return nullptr;
  return std::shared_ptr<TPrivateKey>(new TPrivateKey(key));
}

TPrivateKey::~TPrivateKey() { EVP_PKEY_free(AsKey(key_)); }

bool TPrivateKey::Matches(const TX509Certificate& cert) const {
  // A mismatch is an ordinary answer here, yet it queues an error, so the queue is cleared.
  bool result = X509_check_private_key(AsCert(cert.Handle()), AsKey(key_)) == 1;
  ERR_clear_error();
  return result;
}

bool CmsDigestAvailable(const char* name) {
  // Fetching asks the loaded providers for a working implementation; a lookup by name could
  // succeed for a digest that no provider offers.
  EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  ERR_clear_error();
  EVP_MD_free(md);
  return md != nullptr;
}

bool CmsCipherAvailable(const char* name) {
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
  ERR_clear_error();
  EVP_CIPHER_free(cipher);
  return cipher != nullptr;
}

TBytes CmsSign(const TBytes& content, const TX509Certificate& cert, const TPrivateKey& key, const char* digest,
               bool detached) {
  const EVP_MD* md = EVP_get_digestbyname(digest);
  if (!md) RaiseLast();
  BioPtr in = ReadBio(content);
  // CMS_PARTIAL holds the structure open so that a signer with the chosen digest can be added
  // before CMS_final processes the content. CMS_BINARY keeps the content byte for byte, without
  // line-end conversion.
  unsigned flags = CMS_BINARY | CMS_PARTIAL | (detached ? CMS_DETACHED : 0u);
  CmsPtr cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, flags));
  if (!cms || !CMS_add1_signer(cms.get(), AsCert(cert.Handle()), AsKey(key.Handle()), md, CMS_BINARY) ||
      !CMS_final(cms.get(), in.get(), nullptr, flags))
    RaiseLast();
  BioPtr out(BIO_new(BIO_s_mem()));
  if (!i2d_CMS_bio(out.get(), cms.get())) RaiseLast();
  return BioBytes(out.get());
}

// True means the signature fits the content. The signer's certificate chain is not checked, so
// judging the certificate is left to the caller. An unparsable message answers false.
bool CmsVerify(const TBytes& message, const TBytes& content, bool detached, TBytes* decoded) {
  BioPtr in = ReadBio(message);
  CmsPtr cms(d2i_CMS_bio(in.get(), nullptr));
  if (!cms) {
    ERR_clear_error();
    return false;
  }
  // The detached content is read through a buffering filter: CMS_verify copies content that it is
  // handed in a memory BIO, and OpenSSL 3.0 loses that copy when the message cannot be set up for
  // verification (an unknown digest, for one).
  BioPtr source = detached ? ReadBio(content) : nullptr;
  BioPtr data = detached ? BioPtr(BIO_new(BIO_f_buffer())) : nullptr;
  if (data) BIO_push(data.get(), source.get());
  BioPtr out(BIO_new(BIO_s_mem()));
  // No certificates are passed in, so the signer's must be inside the message. A null data BIO
  // makes OpenSSL use the embedded content.
  bool ok = CMS_verify(cms.get(), nullptr, nullptr, data.get(), out.get(), CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) == 1;
  // Each BIO has its own owner, so the chain is taken apart before the two are freed separately.
  if (data) BIO_pop(data.get());
  ERR_clear_error();
  // decoded stays untouched after a failure and for detached messages.
  if (ok && decoded && !detached) *decoded = BioBytes(out.get());
  return ok;
}

TBytes CmsEncrypt(const TBytes& content, const TX509Certificate& recipient, const char* cipher) {
  const EVP_CIPHER* algorithm = EVP_get_cipherbyname(cipher);
  if (!algorithm) RaiseLast();
  STACK_OF(X509)* recipients = sk_X509_new_null();
  sk_X509_push(recipients, AsCert(recipient.Handle()));
  BioPtr in = ReadBio(content);
  CmsPtr cms(CMS_encrypt(recipients, in.get(), algorithm, CMS_BINARY));
  // Frees the list alone; the certificate in it still belongs to recipient.
  sk_X509_free(recipients);
  if (!cms) RaiseLast();
  BioPtr out(BIO_new(BIO_s_mem()));
  if (!i2d_CMS_bio(out.get(), cms.get())) RaiseLast();
  return BioBytes(out.get());
}

// Tries the pairs in order and returns the first successful decryption. Both pointers of every
// pair tried must be set.
TBytes CmsDecrypt(const TBytes& message,
                  const std::vector<std::pair<std::shared_ptr<TX509Certificate>, std::shared_ptr<TPrivateKey>>>& keys) {
  BioPtr in = ReadBio(message);
  CmsPtr cms(d2i_CMS_bio(in.get(), nullptr));
  if (!cms) RaiseLast();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // A fresh output for each attempt keeps bytes written by a failed one out of the result.
    BioPtr out(BIO_new(BIO_s_mem()));
    // CMS_DEBUG_DECRYPT makes a key that doesn't fit fail openly. By default OpenSSL hides this by
    // carrying on with a random content key.
    if (CMS_decrypt(cms.get(), AsKey(keys[i].second->Handle()), AsCert(keys[i].first->Handle()), nullptr, out.get(),
                    CMS_BINARY | CMS_DEBUG_DECRYPT) == 1) {
      ERR_clear_error();
      return BioBytes(out.get());
    }
    // The last attempt's error is kept for RaiseLast: with three pairs, the queue is cleared after
    // the first and second failures but not the third.
    if (i + 1 < keys.size()) ERR_clear_error();
  }
  if (keys.empty()) throw ECmsError(0, u"no recipient certificate with a private key");
  RaiseLast();
}

}  // namespace kx
