// A signed message from a bank checked by the CMS verifier: attached, or detached over content
// taken from the front of the input.
#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "platform/crypto/Cms.h"

namespace kx::fuzz {

int FuzzCmsVerify(const std::uint8_t* AData, std::size_t ASize) {
  TFuzzInput input(AData, ASize);
  const std::uint8_t mode = input.Byte();
  const bool detached = (mode & 1) != 0;
  const TBytes content = detached ? input.Bytes(mode >> 1) : TBytes();
  const TBytes message = input.Rest();
  return Guarded([&] {
    TBytes decoded;
    (void)CmsVerify(message, content, detached, &decoded);
  });
}

}  // namespace kx::fuzz
