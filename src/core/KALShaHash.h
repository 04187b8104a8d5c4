// Message digests (SHA-1, SHA-2, MD5 and SHA-3) of bytes, texts and streams, returned as the raw
// digest bytes. A business-object extension stores such a digest to notice changed contents.
// The digests are computed by the cryptography stand-in; the HMAC kinds are named but not offered.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr StringView SKALShaHashUnsupported = u"Nepodporovaný algoritmus(%d)";

KX_EXCEPTION_CLASS(EKALShaHash, Exception);

enum TShaHashAlgoritm : std::uint8_t {
  aSHA1,
  aSHA256,
  aSHA384,
  aSHA512,
  aMD5,
  aSHA3_224,
  aSHA3_256,
  aSHA3_384,
  aSHA3_512,
  aHMAC_SHA256,
  aHMAC_SHA512
};

class KALShaHash {
 public:
  KALShaHash() = delete;

  // One digest computation: Initialize, any number of Hash calls, then Finalize.
  class TSHAHash {
   public:
    virtual ~TSHAHash() = default;
    virtual void Initialize() = 0;
    virtual void Hash(const void* ABuffer, std::size_t ACount) = 0;
    virtual TBytes Finalize() = 0;
  };

  // An unsupported algorithm (the HMAC kinds, or a value outside the enumeration) raises
  // EKALShaHash "Nepodporovaný algoritmus(<ordinal>)".
  static TBytes HashOfBytes(const TBytes& ABytes, TShaHashAlgoritm AAlgorithm);
  // The digest of the text's code page 1250 bytes.
  static TBytes HashOfString(StringView AString, TShaHashAlgoritm AAlgorithm);
  // The digest of the whole stream: read from position 0 in blocks until a read comes back short;
  // the stream is left at its end.
  static TBytes HashOfStream(TStream& AStream, TShaHashAlgoritm AAlgorithm);

  // Streams are read in blocks of this many bytes.
  static constexpr int StreamBlockSize() { return 65536; }

 private:
  static std::unique_ptr<TSHAHash> CreateHasher(TShaHashAlgoritm AAlgorithm);
  static TBytes HashOf(const void* ABuffer, std::size_t ACount, TShaHashAlgoritm AAlgorithm);
};

}  // namespace kx
