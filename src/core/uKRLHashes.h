// The hash index that answers IndexOf of an unsorted string list without walking the list, and
// the framework string list that keeps such an index in step with every change. Containers,
// repository lists and dialogs look texts up in long unsorted lists through it.
#pragma once

#include <cstdint>
#include <forward_list>
#include <memory>
#include <vector>

#include "core/KRLStringList.h"

namespace kx {

inline constexpr StringView SKRLHashesUnit = u"kx/krl/uKRLHashes";

// A hash index over a string list it does not own. Each bucket is a chain of item indexes, the
// most recently added first. Texts compare ordinally when case-sensitive, otherwise after
// upper-casing both by the locale.
class TKxSLHash {
 public:
  // Indexes every current item of the list with ASize buckets.
  TKxSLHash(const TStrings& AStringList, int ASize);

  void Add(int AIndex);
  // Removes the entry of item AIndex (nothing when it has none).
  void Remove(int AIndex);
  // The entry of item AOldIndex now says ANewIndex.
  void Modify(int AOldIndex, int ANewIndex);
  void Exchange(int AIndex1, int AIndex2);
  // The index in the first matching entry (the most recently added equal item); -1 when none.
  int IndexOf(StringView Key) const;
  // Frees every entry; the buckets stay.
  void Clear();
  void ResetHash();
  // Chooses the bucket count by the list's size (37, 151, 1,031 or 2,017) and rebuilds on a change.
  void Grow();

  int BucketCount() const { return static_cast<int>(fBuckets.size()); }
  void SetBucketCount(int AValue);
  bool CaseSensitive() const { return fCaseSensitive; }
  void SetCaseSensitive(bool AValue);

  // The hash of a key as the buckets use it: h = (h rotated left by 2) xor each UTF-16 unit.
  static std::uint32_t HashOf(StringView AKey);

 private:
  using TChain = std::forward_list<int>;

  String KeyOf(StringView AText) const;
  TChain& BucketOf(StringView AKey);
  // The entry of item AIndex in its chain, checked against the list's count; end() when none.
  TChain::iterator FindEntry(int AIndex, TChain*& AChain);

  const TStrings* fStringList;
  std::vector<TChain> fBuckets;
  bool fCaseSensitive = false;
};

// The framework string list with a hash index behind IndexOf while it is unsorted. The index is
// made on first use with 37 buckets and then follows every change; sorting frees it, and while
// the list is sorted every operation is the platform's own. The duplicates setting applies to the
// unsorted list too.
class TKRLHashedStringList : public TKRLStringList {
 public:
  TKRLHashedStringList();
  ~TKRLHashedStringList() override;

  String ClassName() const override { return u"TKRLHashedStringList"; }

  int IndexOf(StringView S) const override;
  int AddObject(StringView S, TStringsObject AObject) override;
  void Delete(int AIndex) override;
  void Put(int AIndex, StringView S) override;
  void Exchange(int AIndex1, int AIndex2) override;
  void Clear() override;
  void CustomSort(const TStringListSortCompare& ACompare) override;

  // The index as it stands: none while sorted or before it is first needed.
  const TKxSLHash* Hash() const { return fHash.get(); }

 protected:
  void InsertItem(int AIndex, StringView S, TStringsObject AObject) override;

 private:
  TKxSLHash& HashIndex() const;
  // Runs a change of the list and its index; when the change fails half-way the index is dropped
  // and made again from the list on the next use.
  template <typename F>
  void Maintain(F&& AChange);

  mutable std::unique_ptr<TKxSLHash> fHash;
};

}  // namespace kx
