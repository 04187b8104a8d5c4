// Sparse storage behind the string grid: TSparsePointerArray, a two-level array of pointers
// that takes memory only for the sections that hold items; TSparseList, a counted list with
// insertion, deletion and moves over it; and TStringSparseList, a string list of
// text-and-object items over a sparse list, streamed as the "List" property.
//
// Choices of this build: the pointer array refuses to make a slot for a negative index with
// the list error (an index taken as unsigned would grow the directory to billions of entries);
// reading one answers nil. The string sparse list owns its text-and-object records, never the
// objects.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Events.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/Filer.h"

namespace kx {

enum TSPAQuantum : std::uint8_t { SPASmall, SPALarge };

// Called for each stored item in index order; a non-zero answer stops the walk and becomes its
// result.
using TSPAApply = std::function<int(int Index, void* Item)>;

class TSparsePointerArray {
 public:
  explicit TSparsePointerArray(TSPAQuantum AQuantum);
  TSparsePointerArray(const TSparsePointerArray&) = delete;
  TSparsePointerArray& operator=(const TSparsePointerArray&) = delete;
  ~TSparsePointerArray();

  void* GetAt(int Index);
  void PutAt(int Index, void* Item);
  int ForAll(const TSPAApply& ApplyFunction) const;
  // The largest index not above the present high bound that holds an item; -1 when none.
  void ResetHighBound();
  int HighBound() const { return FHighBound; }

  // What the storage holds: directory entries and allocated sections.
  std::uint32_t SlotsInDir() const { return slotsInDir; }
  int SectionCount() const;
  std::uint16_t SectionSize() const { return FSectionSize; }

 private:
  void** MakeAt(int Index);
  void** SlotAt(int Index) const;

  std::vector<void**> secDir;
  std::uint32_t slotsInDir = 0;
  std::uint16_t indexMask;
  std::uint16_t secShift;
  int FHighBound = -1;
  std::uint16_t FSectionSize;
  int cachedIndex = -1;
  void* cachedValue = nullptr;
};

class TSparseList {
 public:
  explicit TSparseList(TSPAQuantum AQuantum);
  TSparseList(const TSparseList&) = delete;
  TSparseList& operator=(const TSparseList&) = delete;
  ~TSparseList();

  void Clear();
  // An index outside 0..Count-1 does nothing.
  void Delete(int Index);
  void Exchange(int Index1, int Index2);
  int ForAll(const TSPAApply& ApplyFunction) const;
  // A negative index raises EListError "List index out of bounds (%d)"; beyond the count: nil.
  void* Get(int Index);
  void Insert(int Index, void* Item);
  void Move(int CurIndex, int NewIndex);
  // The count becomes the array's high bound + 1, so nil at the end shrinks it.
  void Put(int Index, void* Item);
  int Count() const { return FCount; }
  TSPAQuantum Quantum() const { return FQuantum; }
  const TSparsePointerArray& Array() const { return *FList; }

 private:
  void CheckIndex(int Index) const;
  std::unique_ptr<TSparsePointerArray> FList;
  int FCount = 0;
  TSPAQuantum FQuantum;
};

class TStringSparseList : public TStrings, public TDefinesProperties {
 public:
  explicit TStringSparseList(TSPAQuantum AQuantum);
  ~TStringSparseList() override;
  String ClassName() const override { return u"TStringSparseList"; }

  String Get(int Index) const override;
  int GetCount() const override;
  TStringsObject GetObject(int Index) const override;
  void Put(int Index, StringView S) override;
  void PutObject(int Index, TStringsObject AObject) override;
  void Delete(int Index) override;
  void Exchange(int Index1, int Index2) override;
  void Insert(int Index, StringView S) override;
  void Clear() override;

  void ReadData(TComponentReader& Reader);
  void WriteData(TComponentWriter& Writer);
  void DefineProperties(TPropertyFiler& AFiler) override;
  // The sparse list of items as stored.
  const TSparseList& List() const { return *FList; }
  // Moves an item within the sparse list (the items between shift by one); no empty item is
  // stored for an index that holds none.
  void MoveItem(int CurIndex, int NewIndex);

  TNotifyEvent OnChange;

 private:
  struct TStrItem {
    TStringsObject FObject;
    String FString;
  };
  TStrItem* Item(int Index) const;
  void Changed();
  std::unique_ptr<TSparseList> FList;
};

}  // namespace kx
