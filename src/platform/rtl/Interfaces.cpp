/*
 * Turns GUIDs into text and back, makes and hashes them, and runs the life of counted objects.
 * MakeRef announces the storage it is filling through CurrentConstruction, where the
 * TInterfacedObject constructor finds it and starts with a count of one. From then on _AddRef and
 * _Release move the count, and a successful QueryInterface adds one for the pointer it gives out.
 */
#include "platform/rtl/Interfaces.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace kx {

String TGUID::ToString() const {
  String r = u"{" + IntToHex(D1, 8) + u"-" + IntToHex(D2, 4) + u"-" + IntToHex(D3, 4) + u"-";
  for (int i = 0; i < 8; ++i) {
    if (i == 2) r += u"-";
    r += IntToHex(D4[i], 2);
  }
  return r + u"}";
}

namespace {

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

}  // namespace

TGUID StringToGUID(StringView text) {
  const auto fail = [&]() { throw EConvertError(SInvalidGUID, {text}); };
  // 38 is two braces, 32 digits and four hyphens; with the length settled here, text[at] stays in
  // range below.
  if (text.size() != 38 || text[0] != u'{' || text[37] != u'}') fail();
  std::size_t at = 1;
  // Moves the cursor it shares with hyphen, so the calls below must follow the order of the text.
  // Digits build from the left: "1F" gives 1 * 16 + 15 = 31.
  const auto hex = [&](int digits) {
    std::uint64_t v = 0;
    for (int i = 0; i < digits; ++i, ++at) {
      const int d = HexDigit(text[at]);
      if (d < 0) fail();
      v = v * 16 + static_cast<std::uint64_t>(d);
    }
    return v;
  };
  const auto hyphen = [&]() {
    if (text[at++] != u'-') fail();
  };
  TGUID g;
  g.D1 = static_cast<std::uint32_t>(hex(8));
  hyphen();
  g.D2 = static_cast<std::uint16_t>(hex(4));
  hyphen();
  g.D3 = static_cast<std::uint16_t>(hex(4));
  hyphen();
  g.D4[0] = static_cast<std::uint8_t>(hex(2));
  g.D4[1] = static_cast<std::uint8_t>(hex(2));
  hyphen();
  for (int i = 2; i < 8; ++i) g.D4[i] = static_cast<std::uint8_t>(hex(2));
  return g;
}

TGUID CreateGUID() {
  std::uint8_t raw[16];
  std::size_t got = 0;
  while (got < sizeof raw) {
    // May deliver fewer bytes than asked or be interrupted by a signal; the loop then carries on
    // from got.
    const ssize_t n = getrandom(raw + got, sizeof raw - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      // No kernel source (very old kernels, seccomp): the C++ library's device still serves.
      std::random_device device;
      for (; got < sizeof raw; ++got) raw[got] = static_cast<std::uint8_t>(device());
    }
  }
  TGUID g;
  std::memcpy(&g.D1, raw, 4);
  std::memcpy(&g.D2, raw + 4, 2);
  std::memcpy(&g.D3, raw + 6, 2);
  std::memcpy(g.D4, raw + 8, 8);
  // Just the top four bits are replaced: 0xABCD becomes 0x4BCD.
  g.D3 = static_cast<std::uint16_t>((g.D3 & 0x0FFF) | 0x4000);   // version 4: random
  g.D4[0] = static_cast<std::uint8_t>((g.D4[0] & 0x3F) | 0x80);  // the standard variant
  return g;
}

std::size_t TGUIDHash::operator()(const TGUID& g) const noexcept {
  std::uint64_t h = g.D1;
  // Multiplication binds tighter than ^, so a step is (h * 1000003) ^ field, and unsigned overflow
  // wraps.
  h = h * 1000003u ^ g.D2;
  h = h * 1000003u ^ g.D3;
  for (auto b : g.D4) h = h * 1000003u ^ b;
  return static_cast<std::size_t>(h);
}

namespace detail {
// Returned by reference so that MakeRef can set the pointer and later restore the outer one; it is
// per thread, so parallel constructions do not see each other.
TPendingConstruction*& CurrentConstruction() {
  thread_local TPendingConstruction* current = nullptr;
  return current;
}
}  // namespace detail

TInterfacedObject::TInterfacedObject() { ClaimPendingCount(); }

TInterfacedObject::TInterfacedObject(TUnregisteredObject ATag) : TObject(ATag) { ClaimPendingCount(); }

void TInterfacedObject::ClaimPendingCount() {
  detail::TPendingConstruction* pending = detail::CurrentConstruction();
  const auto self = reinterpret_cast<std::uintptr_t>(this);
  // Bases are built before members, so a counted member inside the same storage finds claimedBy
  // set and keeps its count of 0.
  if (pending != nullptr && pending->claimedBy == nullptr && self >= pending->begin && self < pending->end) {
    refCount_ = 1;
    pending->claimedBy = this;
  }
}

HRESULT TInterfacedObject::QueryInterface(const TGUID& iid, void** obj) {
  if (obj == nullptr) return E_NOINTERFACE;
  *obj = nullptr;
  if (!GetInterface(iid, obj)) return E_NOINTERFACE;
  // The answer may point into a virtually inherited part; count through the object itself.
  _AddRef();
  return S_OK;
}

// The last resort of a query: KX_IMPLEMENTS overrides try their listed interfaces first and come
// here when none answers.
bool TInterfacedObject::GetInterface(const TGUID& iid, void** obj) {
  if (iid == IInterface::IID) {
    *obj = static_cast<IInterface*>(this);
    return true;
  }
  return false;
}

std::int32_t TInterfacedObject::_AddRef() { return ++refCount_; }

std::int32_t TInterfacedObject::_Release() {
  // Kept in a local because refCount_ is gone after the delete; the decrement is atomic, so just
  // one thread sees 0.
  const std::int32_t r = --refCount_;
  if (r == 0) delete this;
  return r;
}

}  // namespace kx
