/*
 * Computes message digests by passing data through a hasher chosen by algorithm. CreateHasher maps
 * the algorithm to a small class that fixes the digest kind, and the hashing methods then run
 * Initialize, Hash and Finalize on it. Bytes and texts go through HashOf in one piece, while
 * streams are fed block by block. Each call makes its own hasher, so no digest state is shared
 * between calls.
 */
#include "core/KALShaHash.h"

#include <vector>

#include "core/iKRLEncodings.h"
#include "platform/crypto/Digest.h"

namespace kx {

namespace {

// Every hasher is a digest of the cryptography stand-in; they differ only in which one.
class TDigestHash : public KALShaHash::TSHAHash {
 public:
  // The algorithm is fixed here for the object's life; Initialize restarts the digest but cannot
  // change its kind.
  explicit TDigestHash(TDigestAlgorithm AAlgorithm) : fDigest(AAlgorithm) {}
  void Initialize() override { fDigest.Reset(); }
  void Hash(const void* ABuffer, std::size_t ACount) override { fDigest.Update(ABuffer, ACount); }
  TBytes Finalize() override { return fDigest.Final(); }

 private:
  TDigest fDigest;
};

class TSHA1Hash : public TDigestHash {
 public:
  TSHA1Hash() : TDigestHash(TDigestAlgorithm::SHA1) {}
};

class TMD5Hash : public TDigestHash {
 public:
  TMD5Hash() : TDigestHash(TDigestAlgorithm::MD5) {}
};

// AHashVersion: 256, 384 or 512.
class TSHA2Hash : public TDigestHash {
 public:
  // A value other than 512 or 384 falls to SHA-256, so a new length needs its own branch.
  explicit TSHA2Hash(int AHashVersion)
      : TDigestHash(AHashVersion == 512   ? TDigestAlgorithm::SHA512
                    : AHashVersion == 384 ? TDigestAlgorithm::SHA384
                                          : TDigestAlgorithm::SHA256) {}
};

// AHashLength: the digest length in bytes, 28, 32, 48 or 64.
class TSHA3Hash : public TDigestHash {
 public:
  // Lengths are in bytes here, not bits as in TSHA2Hash: 48 selects SHA3_384, and a length not
  // tested for selects SHA3_224.
  explicit TSHA3Hash(int AHashLength)
      : TDigestHash(AHashLength == 64   ? TDigestAlgorithm::SHA3_512
                    : AHashLength == 48 ? TDigestAlgorithm::SHA3_384
                    : AHashLength == 32 ? TDigestAlgorithm::SHA3_256
                                        : TDigestAlgorithm::SHA3_224) {}
};

}  // namespace

std::unique_ptr<KALShaHash::TSHAHash> KALShaHash::CreateHasher(TShaHashAlgoritm AAlgorithm) {
  switch (AAlgorithm) {
    case aSHA1:
      return std::make_unique<TSHA1Hash>();
    case aSHA256:
      return std::make_unique<TSHA2Hash>(256);
    case aSHA384:
      return std::make_unique<TSHA2Hash>(384);
    case aSHA512:
      return std::make_unique<TSHA2Hash>(512);
    case aMD5:
      return std::make_unique<TMD5Hash>();
    case aSHA3_224:
      return std::make_unique<TSHA3Hash>(28);
    case aSHA3_256:
      return std::make_unique<TSHA3Hash>(32);
    case aSHA3_384:
      return std::make_unique<TSHA3Hash>(48);
    case aSHA3_512:
      return std::make_unique<TSHA3Hash>(64);
    // The HMAC kinds leave the switch and reach the throw below, as does a value outside the
    // enumeration, so the function never returns a null hasher.
    case aHMAC_SHA256:
    case aHMAC_SHA512:
      break;
  }
  throw EKALShaHash(SKALShaHashUnsupported, {static_cast<int>(AAlgorithm)});
}

TBytes KALShaHash::HashOf(const void* ABuffer, std::size_t ACount, TShaHashAlgoritm AAlgorithm) {
  // Created before any data is touched, so an unsupported algorithm raises first; the hasher is
  // released on return or exception.
  const std::unique_ptr<TSHAHash> hasher = CreateHasher(AAlgorithm);
  hasher->Initialize();
  hasher->Hash(ABuffer, ACount);
  return hasher->Finalize();
}

TBytes KALShaHash::HashOfBytes(const TBytes& ABytes, TShaHashAlgoritm AAlgorithm) {
  return HashOf(ABytes.data(), ABytes.size(), AAlgorithm);
}

TBytes KALShaHash::HashOfStream(TStream& AStream, TShaHashAlgoritm AAlgorithm) {
  const std::unique_ptr<TSHAHash> hasher = CreateHasher(AAlgorithm);
  hasher->Initialize();
  // Rewinds so that the digest covers the whole stream wherever the caller left it.
  AStream.SetPosition(0);
  std::vector<std::uint8_t> block(static_cast<std::size_t>(StreamBlockSize()));
  for (;;) {
    const std::int64_t read = AStream.Read(block.data(), StreamBlockSize());
    if (read > 0) hasher->Hash(block.data(), static_cast<std::size_t>(read));
    // A short read counts as the end, so the stream must fill each block until then. 150000 bytes
    // are read as 65536, 65536 and 18928; exactly 65536 bytes need a second read, which returns 0
    // and hashes nothing.
    if (read < StreamBlockSize()) break;
  }
  return hasher->Finalize();
}

TBytes KALShaHash::HashOfString(StringView AString, TShaHashAlgoritm AAlgorithm) {
  // The digest depends on this code page: the same text hashed as UTF-8 would differ once it holds
  // accented letters.
  const TBytes bytes = KRLEncoding::Convert(AString, 1250);
  return HashOf(bytes.data(), bytes.size(), AAlgorithm);
}

}  // namespace kx
