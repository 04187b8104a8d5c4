// The platform's interface model: GUIDs, IInterface with an intrusive, atomic reference count,
// the Ref<T> smart pointer and queries by GUID (Supports/As). Objects handed out as interfaces
// are freed with their last reference. Interfaces form single-inheritance chains from
// IInterface; each names its GUID and its parent with KX_INTERFACE so that an implementation
// can answer queries for the whole chain without any registry.
//
// A generic interface (KX_GENERIC_INTERFACE) keeps one GUID for all its element types, as its
// callers know it, and adds a tag of its own instantiation (a GUID derived from that GUID and
// the element types). A query by the plain GUID finds the interface whatever its element type;
// the typed queries (Supports, As) ask by the tag, so a list of strings answers "no interface"
// to a query for a list of integers instead of handing out a pointer of the wrong type.
// Objects made by MakeRef are constructed with a count of one that MakeRef hands over, so a
// constructor may pass itself to code that takes and drops a reference.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Objects.h"
#include "platform/rtl/Strings.h"

namespace kx {

using HRESULT = std::int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);

// The GUID record with the Windows memory layout (Data1..Data3 little-endian when stored).
struct TGUID {
  std::uint32_t D1 = 0;
  std::uint16_t D2 = 0;
  std::uint16_t D3 = 0;
  std::uint8_t D4[8] = {};

  friend constexpr bool operator==(const TGUID& a, const TGUID& b) {
    if (a.D1 != b.D1 || a.D2 != b.D2 || a.D3 != b.D3) return false;
    for (int i = 0; i < 8; ++i)
      if (a.D4[i] != b.D4[i]) return false;
    return true;
  }
  constexpr bool IsEmpty() const { return *this == TGUID{}; }

  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" at compile time; a malformed literal does not compile.
  static consteval TGUID FromLiteral(const char (&text)[39]) {
    TGUID g;
    if (text[0] != '{' || text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-' || text[37] != '}')
      throw "malformed GUID literal";
    auto hex = [&](int pos, int count) {
      std::uint64_t v = 0;
      for (int i = pos; i < pos + count; ++i) {
        const char c = text[i];
        int d;
        if (c >= '0' && c <= '9')
          d = c - '0';
        else if (c >= 'A' && c <= 'F')
          d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
          d = c - 'a' + 10;
        else
          throw "malformed GUID literal";
        v = v * 16 + static_cast<std::uint64_t>(d);
      }
      return v;
    };
    g.D1 = static_cast<std::uint32_t>(hex(1, 8));
    g.D2 = static_cast<std::uint16_t>(hex(10, 4));
    g.D3 = static_cast<std::uint16_t>(hex(15, 4));
    g.D4[0] = static_cast<std::uint8_t>(hex(20, 2));
    g.D4[1] = static_cast<std::uint8_t>(hex(22, 2));
    for (int i = 0; i < 6; ++i) g.D4[2 + i] = static_cast<std::uint8_t>(hex(25 + 2 * i, 2));
    return g;
  }

  // The registry form, upper-case: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
  String ToString() const;

  // The tag of one instantiation of a generic interface: Guid mixed with the text that names
  // the instantiation (two FNV-1a hashes).
  static consteval TGUID Tag(const TGUID& guid, const char* instantiation) {
    std::uint64_t h1 = 14695981039346656037ull;
    std::uint64_t h2 = 1099511628211ull ^ guid.D1;
    auto mix = [&](std::uint8_t b) {
      h1 = (h1 ^ b) * 1099511628211ull;
      h2 = (h2 ^ b) * 0x100000001B3ull + 0x9E3779B97F4A7C15ull;
    };
    for (int i = 0; i < 4; ++i) mix(static_cast<std::uint8_t>(guid.D1 >> (8 * i)));
    for (int i = 0; i < 2; ++i) mix(static_cast<std::uint8_t>(guid.D2 >> (8 * i)));
    for (int i = 0; i < 2; ++i) mix(static_cast<std::uint8_t>(guid.D3 >> (8 * i)));
    for (std::uint8_t b : guid.D4) mix(b);
    for (const char* c = instantiation; *c != 0; ++c) mix(static_cast<std::uint8_t>(*c));
    TGUID g;
    g.D1 = static_cast<std::uint32_t>(h1 >> 32);
    g.D2 = static_cast<std::uint16_t>(h1 >> 16);
    g.D3 = static_cast<std::uint16_t>(h1);
    for (int i = 0; i < 8; ++i) g.D4[i] = static_cast<std::uint8_t>(h2 >> (8 * i));
    return g;
  }
};

// The platform's parse of the braced form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (hexadecimal
// digits in either case); anything else raises EConvertError "'%s' is not a valid GUID value".
TGUID StringToGUID(StringView text);
// A new random GUID (version 4) from the operating system's random source.
TGUID CreateGUID();

struct TGUIDHash {
  std::size_t operator()(const TGUID& g) const noexcept;
};

// Declares an interface's GUID and its parent in the chain to IInterface.
#define KX_INTERFACE(ParentInterface, guid)                          \
  static constexpr ::kx::TGUID IID = ::kx::TGUID::FromLiteral(guid); \
  static consteval ::kx::TGUID InstantiationTag() { return IID; }    \
  using InterfaceParent = ParentInterface

// The same for an interface template: one GUID for every element type, and a tag that tells
// the instantiations apart (the function's name text carries the template arguments).
#define KX_GENERIC_INTERFACE(ParentInterface, guid)                                                      \
  static constexpr ::kx::TGUID IID = ::kx::TGUID::FromLiteral(guid);                                     \
  static consteval ::kx::TGUID InstantiationTag() { return ::kx::TGUID::Tag(IID, __PRETTY_FUNCTION__); } \
  using InterfaceParent = ParentInterface

// The GUID a typed query asks by: the instantiation's tag, or the GUID of an interface that
// declares none.
template <typename T>
consteval TGUID QueryIIDOf() {
  if constexpr (requires { T::InstantiationTag(); })
    return T::InstantiationTag();
  else
    return T::IID;
}

class IInterface {
 public:
  static constexpr TGUID IID = TGUID::FromLiteral("{00000000-0000-0000-C000-000000000046}");

  virtual HRESULT QueryInterface(const TGUID& iid, void** obj) = 0;
  virtual std::int32_t _AddRef() = 0;
  virtual std::int32_t _Release() = 0;

 protected:
  // Never deleted through an interface: the last _Release frees the object.
  ~IInterface() = default;
};

// Intrusive smart pointer over an interface (or an implementing class).
template <typename T>
class Ref {
 public:
  Ref() noexcept = default;
  Ref(std::nullptr_t) noexcept {}
  Ref(T* p) noexcept : p_(p) {
    if (p_) p_->_AddRef();
  }
  Ref(const Ref& o) noexcept : Ref(o.p_) {}
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& o) noexcept : Ref(static_cast<T*>(o.get())) {}
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(Ref<U>&& o) noexcept : p_(static_cast<T*>(o.Detach())) {}
  ~Ref() { reset(); }

  Ref& operator=(const Ref& o) {
    Ref(o).swap(*this);
    return *this;
  }
  Ref& operator=(Ref&& o) noexcept {
    Ref(std::move(o)).swap(*this);
    return *this;
  }
  Ref& operator=(std::nullptr_t) {
    reset();
    return *this;
  }

  // Takes over a reference the caller already owns (no _AddRef).
  static Ref Adopt(T* p) noexcept {
    Ref r;
    r.p_ = p;
    return r;
  }
  // Gives up the reference without releasing it.
  T* Detach() noexcept { return std::exchange(p_, nullptr); }

  // The variable is cleared before the release runs, so code reached from the release
  // never sees a pointer to an object that is going away.
  void reset() {
    if (T* p = std::exchange(p_, nullptr)) p->_Release();
  }
  void swap(Ref& o) noexcept { std::swap(p_, o.p_); }

  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

  template <typename U>
  friend bool operator==(const Ref& a, const Ref<U>& b) {
    return a.get() == b.get();
  }
  friend bool operator==(const Ref& a, std::nullptr_t) { return a.p_ == nullptr; }

 private:
  T* p_ = nullptr;
};

// Asks Source for interface T by its GUID (by its instantiation's tag for a generic interface);
// true and a counted reference in Out when it answers.
template <typename T>
bool Supports(IInterface* source, Ref<T>& out) {
  out = nullptr;
  if (source == nullptr) return false;
  void* p = nullptr;
  constexpr TGUID iid = QueryIIDOf<T>();
  if (source->QueryInterface(iid, &p) != S_OK || p == nullptr) return false;
  out = Ref<T>::Adopt(static_cast<T*>(p));
  return true;
}
template <typename T, typename S>
bool Supports(const Ref<S>& source, Ref<T>& out) {
  return Supports<T>(static_cast<IInterface*>(source.get()), out);
}
template <typename T, typename S>
bool Supports(const Ref<S>& source) {
  Ref<T> out;
  return Supports<T>(static_cast<IInterface*>(source.get()), out);
}

// The interface cast: raises EIntfCastError ("Interface not supported") when Source does not
// answer T; a nil source gives nil, as the platform's "as" does.
template <typename T>
Ref<T> As(IInterface* source) {
  Ref<T> out;
  if (source == nullptr) return out;
  if (!Supports<T>(source, out)) throw EIntfCastError(SIntfCastError);
  return out;
}
template <typename T, typename S>
Ref<T> As(const Ref<S>& source) {
  return As<T>(static_cast<IInterface*>(source.get()));
}

namespace detail {
template <typename Self, typename I>
bool FindInChain(Self* self, const TGUID& iid, void** obj) {
  I* p = static_cast<I*>(self);
  if (iid == I::IID || iid == QueryIIDOf<I>()) {
    *obj = p;
    return true;
  }
  if constexpr (!std::is_same_v<I, IInterface>) {
    return FindInChain<I, typename I::InterfaceParent>(p, iid, obj);
  } else {
    return false;
  }
}
}  // namespace detail

// Answers a query for any interface of the listed chains; used by implementations in
// GetInterface. Returns true and a pointer (not yet counted) when found.
template <typename Self, typename... Is>
bool FindInterface(Self* self, const TGUID& iid, void** obj) {
  return (detail::FindInChain<Self, Is>(self, iid, obj) || ...);
}

namespace detail {
// The storage MakeRef is constructing an object in. The counted base found inside it starts
// with the count that MakeRef hands over; objects that its constructor makes elsewhere do not.
struct TPendingConstruction {
  std::uintptr_t begin = 0;
  std::uintptr_t end = 0;
  const void* claimedBy = nullptr;
  TPendingConstruction* outer = nullptr;
};
TPendingConstruction*& CurrentConstruction();
}  // namespace detail

// The platform's counted base object. The count starts at 0 and the first Ref takes it to 1,
// except for an object that MakeRef makes: that one starts at 1, which MakeRef hands over.
// Implementations list their interfaces with KX_IMPLEMENTS so queries find them.
class TInterfacedObject : public TObject, public IInterface {
 public:
  TInterfacedObject();
  TInterfacedObject(const TInterfacedObject&) = delete;
  TInterfacedObject& operator=(const TInterfacedObject&) = delete;
  ~TInterfacedObject() override = default;

  HRESULT QueryInterface(const TGUID& iid, void** obj) override;
  std::int32_t _AddRef() override;
  std::int32_t _Release() override;

  std::int32_t RefCount() const { return refCount_.load(); }
  String ClassName() const override { return u"TInterfacedObject"; }

 protected:
  // Not registered as a live instance (Objects.h).
  explicit TInterfacedObject(TUnregisteredObject ATag);
  // Finds Iid among the object's interfaces; overridden by KX_IMPLEMENTS.
  virtual bool GetInterface(const TGUID& iid, void** obj);
  std::atomic<std::int32_t> refCount_{0};

 private:
  // Takes over the count of one that MakeRef holds for the object under construction.
  void ClaimPendingCount();
};

// Makes a T and returns the first reference. A counted T is constructed with a count of one
// that is handed over to the result, so a constructor that passes the object to something
// taking a Ref (a registry, HoldSelf) cannot free it before it is returned.
template <typename T, typename... Args>
Ref<T> MakeRef(Args&&... args) {
  if constexpr (std::is_base_of_v<TInterfacedObject, T>) {
    constexpr bool overAligned = alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__;
    void* memory = overAligned ? ::operator new (sizeof(T), std::align_val_t{alignof(T)}) : ::operator new(sizeof(T));
    detail::TPendingConstruction pending{reinterpret_cast<std::uintptr_t>(memory),
                                         reinterpret_cast<std::uintptr_t>(memory) + sizeof(T), nullptr,
                                         detail::CurrentConstruction()};
    detail::CurrentConstruction() = &pending;
    T* object = nullptr;
    try {
      object = ::new (memory) T(std::forward<Args>(args)...);
    } catch (...) {
      detail::CurrentConstruction() = pending.outer;
      if constexpr (overAligned)
        ::operator delete (memory, std::align_val_t{alignof(T)});
      else
        ::operator delete(memory);
      throw;
    }
    detail::CurrentConstruction() = pending.outer;
    const bool handedOver = pending.claimedBy == static_cast<const TInterfacedObject*>(object);
    return handedOver ? Ref<T>::Adopt(object) : Ref<T>(object);
  } else {
    return Ref<T>(new T(std::forward<Args>(args)...));
  }
}

// Inside an implementing class: the interfaces (besides IInterface) it answers, and the base
// whose interfaces it answers as well. Each listed interface brings its own IInterface part;
// the forwarding members make the base's counting and query serve all of them.
#define KX_IMPLEMENTS(BaseClass, ...)                                                        \
 protected:                                                                                  \
  bool GetInterface(const ::kx::TGUID& iid, void** obj) override {                           \
    using Self = std::remove_pointer_t<decltype(this)>;                                      \
    return ::kx::FindInterface<Self, __VA_ARGS__>(this, iid, obj) || BaseClass::GetInterface(iid, obj); \
  }                                                                                          \
                                                                                             \
 public:                                                                                     \
  ::kx::HRESULT QueryInterface(const ::kx::TGUID& iid, void** obj) override {                \
    return BaseClass::QueryInterface(iid, obj);                                              \
  }                                                                                          \
  std::int32_t _AddRef() override { return BaseClass::_AddRef(); }                          \
  std::int32_t _Release() override { return BaseClass::_Release(); }                        \
                                                                                             \
 private:

}  // namespace kx
