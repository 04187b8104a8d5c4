// The platform's small sets over an enumeration: bit n stands for the member of ordinal n, so a
// set keeps the bit positions that stored, streamed and compared values rely on. The storage
// type fixes the set's size (one byte, two bytes ...).
#pragma once

#include <initializer_list>
#include <type_traits>

namespace kx {

template <typename E, typename Storage>
class TSet {
  static_assert(std::is_enum_v<E> && std::is_unsigned_v<Storage>);

 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> AMembers) {
    for (E member : AMembers) Include(member);
  }
  static constexpr TSet FromBits(Storage ABits) {
    TSet set;
    set.bits_ = ABits;
    return set;
  }

  constexpr bool Contains(E AMember) const { return (bits_ & Bit(AMember)) != 0; }
  constexpr TSet& Include(E AMember) {
    bits_ = static_cast<Storage>(bits_ | Bit(AMember));
    return *this;
  }
  constexpr TSet& Exclude(E AMember) {
    bits_ = static_cast<Storage>(bits_ & ~Bit(AMember));
    return *this;
  }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr Storage Bits() const { return bits_; }
  friend constexpr bool operator==(TSet A, TSet B) { return A.bits_ == B.bits_; }

 private:
  static constexpr Storage Bit(E AMember) { return static_cast<Storage>(Storage{1} << static_cast<unsigned>(AMember)); }
  Storage bits_ = 0;
};

}  // namespace kx
