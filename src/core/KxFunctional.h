// Small value types of the functional style that the business rules and backend commands are
// written in: optional values, shared immutable vectors, pairs, two-way results, lazily computed
// values, the unit type and function references, with the static helpers that build and combine
// them. None of them owns anything beyond its captured state; copies share what they hold.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace kx {

// Function references. A reference keeps its captured state and frees it with its last copy;
// state that several copies must see change (a debounce stamp, a counter) lives behind a
// shared pointer in the capture, as a method reference of the original shares its frame.
template <typename... A>
using TProcRef = std::function<void(A...)>;

namespace functional_detail {
// TFuncRef<R>, TFuncRef<A, R>, TFuncRef<A, B, R>: the result type comes last.
template <typename... Ts>
struct FuncRefOf;
template <typename R>
struct FuncRefOf<R> {
  using type = std::function<R()>;
};
template <typename A, typename R>
struct FuncRefOf<A, R> {
  using type = std::function<R(A)>;
};
template <typename A, typename B, typename R>
struct FuncRefOf<A, B, R> {
  using type = std::function<R(A, B)>;
};
template <typename A, typename B, typename C, typename R>
struct FuncRefOf<A, B, C, R> {
  using type = std::function<R(A, B, C)>;
};
}  // namespace functional_detail

template <typename... Ts>
using TFuncRef = typename functional_detail::FuncRefOf<Ts...>::type;

// The value of operations without a result: every two values are equal.
struct TVoid {
  friend constexpr bool operator==(TVoid, TVoid) { return true; }
  friend constexpr bool operator<(TVoid, TVoid) { return false; }
  friend constexpr bool operator>(TVoid, TVoid) { return false; }
};

// An optional value. A nothing still carries a value: the default of T.
template <typename T>
struct TMaybe {
  bool fIsJust = false;
  T fValue{};

  static TMaybe Create(bool AIsNothing, T AValue) {
    TMaybe m;
    m.fIsJust = !AIsNothing;
    m.fValue = std::move(AValue);
    return m;
  }
  bool GetIsJust() const { return fIsJust; }
  bool GetIsNothing() const { return !fIsJust; }
  bool IsJust() const { return fIsJust; }
  bool IsNothing() const { return !fIsJust; }
};

// An immutable vector. Copies share one array; nothing changes that array in place, so a
// vector handed to another holder can never change under it.
template <typename T>
struct TVec {
  std::shared_ptr<const std::vector<T>> fItems;

  // Shares the array.
  static TVec Create(std::shared_ptr<const std::vector<T>> AItems) {
    TVec v;
    v.fItems = std::move(AItems);
    return v;
  }
  static TVec Create(std::vector<T> AItems) {
    return Create(std::make_shared<const std::vector<T>>(std::move(AItems)));
  }
  // Copies the elements into a new array.
  static TVec FromArray(std::initializer_list<T> AItems) { return Create(std::vector<T>(AItems)); }
  template <typename It>
  static TVec FromArray(It first, It last) {
    return Create(std::vector<T>(first, last));
  }

  int GetCount() const { return fItems ? static_cast<int>(fItems->size()) : 0; }
  int Count() const { return GetCount(); }

  // An index outside the vector raises the platform's range error instead of reading past
  // the array.
  typename std::vector<T>::const_reference GetItem(int AIndex) const {
    if (AIndex < 0 || AIndex >= GetCount()) throw ERangeError(SRangeError);
    return (*fItems)[static_cast<std::size_t>(AIndex)];
  }
  typename std::vector<T>::const_reference Items(int AIndex) const { return GetItem(AIndex); }
  typename std::vector<T>::const_reference operator[](int AIndex) const { return GetItem(AIndex); }

  class TEnumerator {
   public:
    explicit TEnumerator(std::shared_ptr<const std::vector<T>> AItems) : fItems(std::move(AItems)) {}
    bool MoveNext() {
      const int count = fItems ? static_cast<int>(fItems->size()) : 0;
      if (fIndex + 1 >= count) return false;
      ++fIndex;
      return true;
    }
    typename std::vector<T>::const_reference GetCurrent() const { return (*fItems)[static_cast<std::size_t>(fIndex)]; }
    typename std::vector<T>::const_reference Current() const { return GetCurrent(); }

   private:
    std::shared_ptr<const std::vector<T>> fItems;
    int fIndex = -1;
  };
  TEnumerator GetEnumerator() const { return TEnumerator(fItems); }

  // Range-for over the items.
  using const_iterator = typename std::vector<T>::const_iterator;
  const_iterator begin() const { return AllItems().begin(); }
  const_iterator end() const { return AllItems().end(); }

 private:
  const std::vector<T>& AllItems() const {
    static const std::vector<T> empty;
    return fItems ? *fItems : empty;
  }
};

// Two values.
template <typename A, typename B>
struct TPair {
  A Key{};
  B Value{};

  static TPair Create(A AFirst, B ASecond) {
    TPair p;
    p.Key = std::move(AFirst);
    p.Value = std::move(ASecond);
    return p;
  }
  friend bool operator==(const TPair&, const TPair&) = default;
};

// A two-way result: the left side (fIsLeft true) or the right side.
template <typename L, typename R>
struct TEither {
  bool fIsLeft = false;
  L fLeft{};
  R fRight{};

  bool IsLeft() const { return fIsLeft; }
  bool IsRight() const { return !fIsLeft; }
};

// A value computed by its function on the first read and kept for later reads.
template <typename T>
struct TThunk {
  TFuncRef<T> fFunc;
  T fValue{};
  bool fComputed = false;

  static TThunk Create(TFuncRef<T> AFunc) {
    TThunk t;
    t.fFunc = std::move(AFunc);
    return t;
  }
  const T& GetValue() {
    if (!fComputed) {
      fValue = fFunc();
      fComputed = true;
      fFunc = nullptr;  // the captured state is not needed any more
    }
    return fValue;
  }
};

// The framework's 32-bit millisecond tick count: the clock's, so tests can pin it (wraps after about 49.7 days).
std::uint32_t KxTickCount();

struct Func {
  using TTickSource = std::function<std::uint32_t()>;

  // A reference that runs AProc only when AInterval milliseconds have passed since the reference
  // was made or since AProc last returned. A wrapped tick count runs it as well. The stamp is
  // shared by all copies of the reference and is meant for use from one thread.
  static TProcRef<> Debounce(TProcRef<> AProc, std::uint32_t AInterval, TTickSource ATicks = {});
};

struct Maybe {
  template <typename T>
  static TMaybe<T> Just(T AValue) {
    return TMaybe<T>::Create(false, std::move(AValue));
  }
  template <typename T>
  static TMaybe<T> Nothing() {
    return TMaybe<T>::Create(true, T{});
  }
  template <typename T, typename FJust, typename FNothing>
  static auto Match(const TMaybe<T>& AMaybe, FJust AJust, FNothing ANothing) -> decltype(ANothing()) {
    if (AMaybe.fIsJust) return AJust(AMaybe.fValue);
    return ANothing();
  }
  template <typename T, typename P>
  static void IfJust(const TMaybe<T>& AMaybe, P AProc) {
    if (AMaybe.fIsJust) AProc(AMaybe.fValue);
  }
};

struct Pair {
  template <typename A, typename B>
  static TPair<A, B> Create(A AFirst, B ASecond) {
    return TPair<A, B>::Create(std::move(AFirst), std::move(ASecond));
  }
};

struct Either {
  template <typename L, typename R>
  static TEither<L, R> Left(L AValue) {
    TEither<L, R> e;
    e.fIsLeft = true;
    e.fLeft = std::move(AValue);
    return e;
  }
  template <typename L, typename R>
  static TEither<L, R> Right(R AValue = R{}) {
    TEither<L, R> e;
    e.fIsLeft = false;
    e.fRight = std::move(AValue);
    return e;
  }
};

struct Thunk {
  template <typename T>
  static TThunk<T> Create(TFuncRef<T> AFunc) {
    return TThunk<T>::Create(std::move(AFunc));
  }
};

struct Vec {
  // True when every element is true; stops at the first false.
  static bool All(const TVec<bool>& AVec) {
    for (bool b : AVec)
      if (!b) return false;
    return true;
  }
  // True when some element is true; stops at the first true.
  static bool Any(const TVec<bool>& AVec) {
    for (bool b : AVec)
      if (b) return true;
    return false;
  }
  template <typename T>
  static TVec<T> CopyItems(const TVec<T>& AVec) {
    return TVec<T>::FromArray(AVec.begin(), AVec.end());
  }
  template <typename T, typename Test>
  static TVec<T> Filter(const TVec<T>& AVec, Test ATest) {
    std::vector<T> out;
    for (const T& item : AVec)
      if (ATest(item)) out.push_back(item);
    return TVec<T>::Create(std::move(out));
  }
  template <typename T, typename F>
  static auto Map(const TVec<T>& AVec, F AFunc) -> TVec<std::decay_t<decltype(AFunc(std::declval<const T&>()))>> {
    using R = std::decay_t<decltype(AFunc(std::declval<const T&>()))>;
    std::vector<R> out;
    out.reserve(static_cast<std::size_t>(AVec.GetCount()));
    for (const T& item : AVec) out.push_back(AFunc(item));
    return TVec<R>::Create(std::move(out));
  }
  // Ascending by the run time's default string comparison (ordinal, by UTF-16 code unit).
  static TVec<String> Sorted(const TVec<String>& AVec) {
    std::vector<String> out(AVec.begin(), AVec.end());
    std::stable_sort(out.begin(), out.end());
    return TVec<String>::Create(std::move(out));
  }
  // Splits the vector where ATest(item, previous item) answers false.
  template <typename Test>
  static TVec<TVec<String>> Runs(const TVec<String>& AVec, Test ATest) {
    std::vector<TVec<String>> runs;
    if (AVec.GetCount() < 2) {
      runs.push_back(AVec);
      return TVec<TVec<String>>::Create(std::move(runs));
    }
    std::vector<String> current{AVec[0]};
    for (int i = 1; i < AVec.GetCount(); ++i) {
      if (!ATest(AVec[i], AVec[i - 1])) {
        runs.push_back(TVec<String>::Create(std::move(current)));
        current.clear();
      }
      current.push_back(AVec[i]);
    }
    runs.push_back(TVec<String>::Create(std::move(current)));
    return TVec<TVec<String>>::Create(std::move(runs));
  }
};

}  // namespace kx
