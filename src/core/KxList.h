// The framework's general-purpose list and its thread-safe wrapper.
// TKxList reports every element that enters or leaves it to DoNotify, which descendants
// override (the owning object list frees objects there), and compares with the comparer its
// class chooses through GetComparer. TKxThreadList shares a list between threads behind one
// reentrant lock; for anything beyond Add, Remove and Clear a caller locks it and works on the
// inner list until it unlocks.
#pragma once

#include <algorithm>
#include <utility>

#include "core/KxCollections.h"

namespace kx {

// Source location of the list's programming-error checks.
inline constexpr StringView KxListUnit = u"core/KxList.h";

// DoNotify runs after items_ has changed, so a handler sees the list in its new state. Exchange,
// Move, Reverse and Sort only reorder elements and report nothing, and growing through SetCount
// appends default elements without a report. Add, Insert and SetItem copy their argument first,
// because the reference may point into items_.
template <typename T>
class TKxList : public KxCollectionObject, public virtual IKxList<T> {
  KX_IMPLEMENTS(KxCollectionObject, IKxList<T>)
 public:
  TKxList() = default;
  String ClassName() const override { return u"TKxList"; }

  // ---- IKxList<T>
  int Add(const T& Value) override {
    T value = Value;  // Value may be an element of this very list
    items_.push_back(value);
    Notify(value, cnAdded);
    return static_cast<int>(items_.size()) - 1;
  }

  void AddList(const Ref<IKxList<T>>& List) override {
    Assert(static_cast<bool>(List), KxListUnit, __LINE__);
    // The count is taken once, before the first Add, so adding a list to itself ends: three
    // elements become six.
    const int count = List->GetCount();
    for (int i = 0; i < count; ++i) Add(List->GetItem(i));
  }

  void AddRange(const TArray<T>& Values) override { InsertRange(GetCount(), Values); }
  void AddRange(const Ref<IEnumerable<T>>& Collection) override { InsertRange(GetCount(), Collection); }

  void Insert(int Index, const T& Value) override {
    if (Index < 0 || Index > GetCount()) RaiseOutOfRange();
    T value = Value;
    items_.insert(items_.begin() + Index, value);
    Notify(value, cnAdded);
  }

  void InsertRange(int Index, const TArray<T>& Values) override {
    if (Index < 0 || Index > GetCount()) RaiseOutOfRange();
    const TArray<T> values = Values;  // Values may be this list's own array
    items_.insert(items_.begin() + Index, values.begin(), values.end());
    // The whole block is in place before the first report, so a handler called for the first value
    // already finds the final count.
    for (const T& v : values) Notify(v, cnAdded);
  }

  void InsertRange(int Index, const Ref<IEnumerable<T>>& Collection) override {
    if (Index < 0 || Index > GetCount()) RaiseOutOfRange();
    // The collection is read to its end before items_ changes, so enumerating this very list sees
    // it unaltered. A null collection inserts nothing, but a bad index has already raised by then.
    TArray<T> values;
    if (Collection) {
      Ref<IEnumerator<T>> e = Collection->GetEnumerator();
      while (e && e->MoveNext()) values.push_back(e->GetCurrent());
    }
    InsertRange(Index, values);
  }

  // Takes out the first equal element only and returns the index it had, or -1 when there is none.
  int Remove(const T& Value) override {
    const int index = IndexOf(Value);
    if (index >= 0) Delete(index);
    return index;
  }

  void Delete(int Index) override {
    if (Index < 0 || Index >= GetCount()) RaiseOutOfRange();
    // Moved out before the erase, because the notification still needs the element after its slot
    // is gone.
    T old = std::move(items_[static_cast<std::size_t>(Index)]);
    items_.erase(items_.begin() + Index);
    Notify(old, cnRemoved);
  }

  void DeleteRange(int AIndex, int ACount) override {
    // The sum is formed in 64 bits: AIndex 1 with ACount 2147483647 would overflow an int, but
    // here gives 2147483648, exceeds the count and raises.
    if (AIndex < 0 || ACount < 0 || static_cast<std::int64_t>(AIndex) + ACount > GetCount()) RaiseOutOfRange();
    if (ACount == 0) return;
    // The removed elements are kept aside until the list has closed up, so a handler that looks at
    // the list no longer finds them there.
    TArray<T> removed(std::make_move_iterator(items_.begin() + AIndex),
                      std::make_move_iterator(items_.begin() + AIndex + ACount));
    items_.erase(items_.begin() + AIndex, items_.begin() + AIndex + ACount);
    for (const T& v : removed) Notify(v, cnRemoved);
  }

  T Extract(const T& Value) override {
    const int index = IndexOf(Value);
    // A missing value gives T{}, a null pointer in a list of pointers, and no report. A found one
    // is reported as cnExtracted, not cnRemoved, which is what keeps an owning list from freeing
    // it.
    if (index < 0) return T{};
    T old = std::move(items_[static_cast<std::size_t>(index)]);
    items_.erase(items_.begin() + index);
    Notify(old, cnExtracted);
    return old;
  }

  void Exchange(int Index1, int Index2) override {
    CheckIndex(Index1);
    CheckIndex(Index2);
    std::swap(items_[static_cast<std::size_t>(Index1)], items_[static_cast<std::size_t>(Index2)]);
  }

  void Move(int CurIndex, int NewIndex) override {
    // Equal indexes return before the range checks, so such a call does nothing even when the
    // index is outside the list.
    if (CurIndex == NewIndex) return;
    CheckIndex(CurIndex);
    CheckIndex(NewIndex);
    T item = std::move(items_[static_cast<std::size_t>(CurIndex)]);
    // NewIndex is the final position, counted after the removal: moving 0 to 2 in a, b, c, d
    // leaves b, c, d and then b, c, a, d. The last valid NewIndex equals the shortened size, so
    // the insertion can land at the end.
    items_.erase(items_.begin() + CurIndex);
    items_.insert(items_.begin() + NewIndex, std::move(item));
  }

  T First() override { return GetItem(0); }
  // On an empty list this asks for index -1 and raises the out-of-range error, as First does with
  // index 0.
  T Last() override { return GetItem(GetCount() - 1); }

  void Clear() override { DeleteRange(0, GetCount()); }

  bool Contains(const T& Value) override { return IndexOf(Value) >= 0; }

  int IndexOf(const T& Value) override {
    IComparer<T>& comparer = Comparer();
    const int count = GetCount();
    for (int i = 0; i < count; ++i)
      if (comparer.Compare(items_[static_cast<std::size_t>(i)], Value) == 0) return i;
    return -1;
  }

  // The first index whose item AComparer finds equal to Value (item first, Value second).
  int IndexOf(const T& Value, const Ref<IComparer<T>>& AComparer) {
    const int count = GetCount();
    for (int i = 0; i < count; ++i)
      if (AComparer->Compare(GetItem(i), Value) == 0) return i;
    return -1;
  }

  int LastIndexOf(const T& Value) override {
    IComparer<T>& comparer = Comparer();
    for (int i = GetCount() - 1; i >= 0; --i)
      if (comparer.Compare(items_[static_cast<std::size_t>(i)], Value) == 0) return i;
    return -1;
  }

  void Reverse() override { std::reverse(items_.begin(), items_.end()); }

  void Sort() override { QuickSort(Comparer(), 0, GetCount() - 1); }
  void Sort(const Ref<IComparer<T>>& AComparer) override {
    if (!AComparer) return Sort();
    QuickSort(*AComparer, 0, GetCount() - 1);
  }

  // The list must already be ordered by the same comparer; nothing here checks that, and in
  // another order a present item can be missed.
  bool BinarySearch(const T& Item, int& Index) override { return Search(Comparer(), Item, Index); }
  bool BinarySearch(const T& Item, int& Index, const Ref<IComparer<T>>& AComparer) override {
    if (!AComparer) return BinarySearch(Item, Index);
    return Search(*AComparer, Item, Index);
  }

  void TrimExcess() override { Reallocate(items_.size()); }

  TArray<T> ToArray() override { return items_; }

  int GetCapacity() override { return static_cast<int>(items_.capacity()); }

  void SetCapacity(int AValue) override {
    // Shrinking below the count deletes the tail with its reports. A negative value also takes
    // this branch and raises in SetCount, before the cast below could turn it into a huge size.
    if (AValue < GetCount()) SetCount(AValue);
    Reallocate(static_cast<std::size_t>(AValue));
  }

  int GetCount() override { return static_cast<int>(items_.size()); }

  void SetCount(int AValue) override {
    if (AValue < 0) RaiseOutOfRange();
    if (AValue < GetCount())
      DeleteRange(AValue, GetCount() - AValue);
    else
      items_.resize(static_cast<std::size_t>(AValue));
  }

  std::unique_ptr<TEnumerator<T>> GetEnumerator() override {
    return std::make_unique<Enumerator>(Ref<IKxList<T>>(this));
  }

  T GetItem(int AIndex) override {
    CheckIndex(AIndex);
    return items_[static_cast<std::size_t>(AIndex)];
  }

  void SetItem(int AIndex, const T& AValue) override {
    CheckIndex(AIndex);
    T value = AValue;
    // Both reports come after the exchange, so the slot already holds the new value while the old
    // one is being reported removed.
    T old = std::exchange(items_[static_cast<std::size_t>(AIndex)], value);
    Notify(old, cnRemoved);
    Notify(value, cnAdded);
  }

 protected:
  // Called for every element that enters or leaves the list, after the change.
  virtual void DoNotify(const T& Value, TCollectionNotification Action) {
    (void)Value;
    (void)Action;
  }
  // The order of elements; none means the default order of T.
  virtual Ref<IComparer<T>> GetComparer() { return nullptr; }

  // Removing the remaining elements here, not in the destructor, lets a descendant's DoNotify
  // still see them (an owning list frees them).
  void BeforeDestruction() noexcept override {
    // The function is noexcept, so an exception leaving it would end the process; failures raised
    // while clearing stop here.
    try {
      Clear();
    } catch (const Exception& e) {
      ReportCollectionReleaseFailure(e);
    } catch (...) {
    }
  }

  [[noreturn]] static void RaiseOutOfRange() { throw EArgumentOutOfRangeException(SArgumentOutOfRange); }
  void CheckIndex(int index) {
    if (index < 0 || index >= GetCount()) RaiseOutOfRange();
  }

  IComparer<T>& Comparer() {
    // Asked on first use: a constructor cannot reach a descendant's GetComparer.
    if (!comparer_) {
      comparer_ = GetComparer();
      if (!comparer_) comparer_ = TComparer<T>::Default();
    }
    return *comparer_;
  }

 private:
  class Enumerator : public TEnumerator<T> {
   public:
    explicit Enumerator(Ref<IKxList<T>> list) : list_(std::move(list)) {}
    bool MoveNext() override {
      // Once past the end the index stays there instead of growing with further calls. With two
      // elements it goes from -1 to 0, 1 and then 2, where the result is false.
      if (index_ >= list_->GetCount()) return false;
      ++index_;
      return index_ < list_->GetCount();
    }
    T GetCurrent() override { return list_->GetItem(index_); }

   private:
    Ref<IKxList<T>> list_;
    int index_ = -1;
  };

  void Notify(const T& value, TCollectionNotification action) { DoNotify(value, action); }

  void Reallocate(std::size_t capacity) {
    if (capacity == items_.capacity()) return;
    // A vector's reserve never shrinks its storage, so the elements move into a new vector of the
    // wanted capacity, which is never less than their number.
    std::vector<T> fresh;
    fresh.reserve(std::max(capacity, items_.size()));
    for (auto& v : items_) fresh.push_back(std::move(v));
    items_.swap(fresh);
  }

  bool Search(IComparer<T>& comparer, const T& item, int& index) {
    // On a miss, low ends at the place where the item would keep the order. Looking for 25 in 10,
    // 20, 30 tests 20, then 30, and gives index 2 with false.
    int low = 0;
    int high = GetCount() - 1;
    while (low <= high) {
      const int mid = low + (high - low) / 2;
      const int c = comparer.Compare(items_[static_cast<std::size_t>(mid)], item);
      if (c < 0) {
        low = mid + 1;
      } else if (c > 0) {
        high = mid - 1;
      } else {
        // The halving may hit the middle of a run of equal items, so it steps back to the first:
        // in 7, 7, 7 it hits index 1 and reports 0.
        int first = mid;
        while (first > 0 && comparer.Compare(items_[static_cast<std::size_t>(first - 1)], item) == 0) --first;
        index = first;
        return true;
      }
    }
    index = low;
    return false;
  }

  // Quicksort on the middle element, the smaller part first. The scans stop at the ends of the
  // range, so a comparer that contradicts itself yields some order but never leaves the list.
  void QuickSort(IComparer<T>& comparer, int left, int right) {
    while (left < right) {
      if (right - left == 1) {
        if (comparer.Compare(At(left), At(right)) > 0) std::swap(At(left), At(right));
        return;
      }
      int i = left;
      int j = right;
      // A copy, because the swaps below may move the pivot element to another index.
      const T pivot = At(left + (right - left) / 2);
      do {
        while (i < right && comparer.Compare(At(i), pivot) < 0) ++i;
        while (j > left && comparer.Compare(At(j), pivot) > 0) --j;
        if (i <= j) {
          if (i != j) std::swap(At(i), At(j));
          ++i;
          --j;
        }
      } while (i <= j);
      // Recursing only into the smaller part and looping on the larger keeps the recursion depth
      // logarithmic even when the pivots split badly.
      if (j - left > right - i) {
        if (i < right) QuickSort(comparer, i, right);
        right = j;
      } else {
        if (left < j) QuickSort(comparer, left, j);
        left = i;
      }
    }
  }
  T& At(int i) { return items_[static_cast<std::size_t>(i)]; }

  std::vector<T> items_;
  Ref<IComparer<T>> comparer_;
};

template <typename T>
class TKxThreadList : public TKxThreadWrapper<IKxThreadList<T>, IKxList<T>, T> {
  using Wrapper = TKxThreadWrapper<IKxThreadList<T>, IKxList<T>, T>;

 public:
  explicit TKxThreadList(TDuplicates ADuplicates) : Wrapper(MakeRef<TKxList<T>>(), ADuplicates) {}
  String ClassName() const override { return u"TKxThreadList"; }

  int Add(const T& Value) override {
    typename Wrapper::TLockGuard guard(*this);
    // The search and the insertion run under the same guard, so two threads cannot both find the
    // value missing and both add it.
    return this->AddChecked([&] { return this->fInnerList->IndexOf(Value) != -1; },
                            [&] { return this->fInnerList->Add(Value); });
  }
  int Remove(const T& Value) override {
    typename Wrapper::TLockGuard guard(*this);
    return this->fInnerList->Remove(Value);
  }
};

}  // namespace kx
