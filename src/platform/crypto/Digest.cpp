/*
 * Computes message digests through OpenSSL's EVP interface, in one call or piece by piece. The
 * constructor picks the algorithm and starts the first message, Update adds bytes, and Final
 * returns the digest and starts the next message with the same algorithm. Failed EVP calls end in
 * an ECryptoError.
 */
#include "platform/crypto/Digest.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <string>

namespace kx {

namespace {

const EVP_MD* MessageDigestOf(TDigestAlgorithm algorithm) {
  switch (algorithm) {
    case TDigestAlgorithm::SHA1:
      return EVP_sha1();
    case TDigestAlgorithm::SHA256:
      return EVP_sha256();
    case TDigestAlgorithm::SHA384:
      return EVP_sha384();
    case TDigestAlgorithm::SHA512:
      return EVP_sha512();
    case TDigestAlgorithm::MD5:
      return EVP_md5();
    case TDigestAlgorithm::SHA3_224:
      return EVP_sha3_224();
    case TDigestAlgorithm::SHA3_256:
      return EVP_sha3_256();
    case TDigestAlgorithm::SHA3_384:
      return EVP_sha3_384();
    case TDigestAlgorithm::SHA3_512:
      return EVP_sha3_512();
  }
  // Reached only by a value outside the enumeration; the constructor turns the null into an
  // exception.
  return nullptr;
}

// The library's text of its most recent error, or a plain one when it left none.
[[noreturn]] void RaiseCryptoError(const char* operation) {
  const unsigned long code = ERR_get_error();
  // Empties the thread's error queue so that leftovers cannot be reported by a later, unrelated
  // failure.
  ERR_clear_error();
  std::string text = operation;
  if (code != 0) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    text += ": ";
    text += buffer;
  }
  throw ECryptoError(Utf8ToString(text));
}

}  // namespace

struct TDigest::Impl {
  const EVP_MD* md = nullptr;
  EVP_MD_CTX* ctx = nullptr;
};

TDigest::TDigest(TDigestAlgorithm algorithm) : impl_(new Impl) {
  impl_->md = MessageDigestOf(algorithm);
  impl_->ctx = EVP_MD_CTX_new();
  if (impl_->md == nullptr || impl_->ctx == nullptr) {
    EVP_MD_CTX_free(impl_->ctx);
    delete impl_;
    RaiseCryptoError("digest not available");
  }
  // A constructor that throws gets no destructor call, so the context and impl_ are released here.
  try {
    Reset();
  } catch (...) {
    EVP_MD_CTX_free(impl_->ctx);
    delete impl_;
    throw;
  }
}

TDigest::~TDigest() {
  EVP_MD_CTX_free(impl_->ctx);
  delete impl_;
}

int TDigest::Size() const { return EVP_MD_get_size(impl_->md); }

void TDigest::Reset() {
  if (EVP_DigestInit_ex(impl_->ctx, impl_->md, nullptr) != 1) RaiseCryptoError("digest start failed");
}

void TDigest::Update(const void* data, std::size_t count) {
  // An empty piece adds nothing, so Of with a count of 0 gives the digest of the empty message.
  if (count == 0) return;
  if (EVP_DigestUpdate(impl_->ctx, data, count) != 1) RaiseCryptoError("digest update failed");
}

TBytes TDigest::Final() {
  // Sized for the longest digest, then cut to the length written: SHA256 leaves 32 bytes.
  TBytes out(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(impl_->ctx, out.data(), &length) != 1) RaiseCryptoError("digest end failed");
  out.resize(length);
  // A finalized context takes no more data until it is initialized again.
  Reset();
  return out;
}

TBytes TDigest::Of(TDigestAlgorithm algorithm, const void* data, std::size_t count) {
  TDigest digest(algorithm);
  digest.Update(data, count);
  return digest.Final();
}

}  // namespace kx
