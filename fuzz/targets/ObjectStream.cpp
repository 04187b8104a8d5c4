// A properties blob as the host stores it: one persistent object of whatever registered class its
// tag names, read from the object stream.
#include <memory>

#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "persist/uKxPersistent.h"

namespace kx::fuzz {

int FuzzObjectStream(const std::uint8_t* AData, std::size_t ASize) {
  StartFramework();
  return Guarded([&] {
    TBytesStream stream(TBytes(AData, AData + ASize));
    TKxReader reader(stream, 4096);
    std::unique_ptr<TKxPersistent> root(reader.ReadRootObject(nullptr));
  });
}

}  // namespace kx::fuzz
