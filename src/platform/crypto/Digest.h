// The cryptography stand-in: message digests computed by OpenSSL's libcrypto (EVP interface).
// It offers only the digests the framework's hash helpers name; certificates and CMS messages are
// in Cms.h. It is not a general cryptography layer.
#pragma once

#include <cstddef>

#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"

namespace kx {

// A failure inside the cryptography library, with the library's own text.
KX_EXCEPTION_CLASS(ECryptoError, Exception);

enum class TDigestAlgorithm { SHA1, SHA256, SHA384, SHA512, MD5, SHA3_224, SHA3_256, SHA3_384, SHA3_512 };

// One running digest: Update feeds bytes, Final gives the digest and makes the object ready for
// a new message. Not shared between threads.
class TDigest {
 public:
  explicit TDigest(TDigestAlgorithm algorithm);
  ~TDigest();
  TDigest(const TDigest&) = delete;
  TDigest& operator=(const TDigest&) = delete;

  // The digest length in bytes (16 for MD5, 20 for SHA-1, 28 to 64 for SHA-2 and SHA-3).
  int Size() const;
  // Starts a new message; what was fed before is discarded.
  void Reset();
  void Update(const void* data, std::size_t count);
  TBytes Final();

  // The digest of one buffer.
  static TBytes Of(TDigestAlgorithm algorithm, const void* data, std::size_t count);

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace kx
