// The platform's Bob Jenkins hash: lookup3's hashlittle over a byte buffer, and the running
// hash object whose update re-seeds hashlittle with the hash so far. Parameters hash their
// names, kinds and values through it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kx {

// hashlittle of lookup3: the same value on every machine, whatever the buffer's alignment.
std::uint32_t HashLittle(const void* AData, std::size_t ALength, std::uint32_t AInitVal);

class THashBobJenkins {
 public:
  explicit THashBobJenkins(std::uint32_t AHash = 0) : fHash(AHash) {}
  void Update(const void* AData, std::size_t ALength) { fHash = HashLittle(AData, ALength, fHash); }
  std::uint32_t HashValue() const { return fHash; }

 private:
  std::uint32_t fHash;
};

}  // namespace kx
