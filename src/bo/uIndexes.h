// An in-memory index of (key text, data reference) pairs in the order of a typed key comparison.
// It is filled in bulk and sorted once, then answers exact, prefix and nearest-key seeks, steps
// from a current position, takes single changes in sorted position and iterates all pairs with a
// progress hint for a wait window. The data reference is the owner's own number; -1 means none.
// Choices of this build: EndBuild without a BeginBuild is an assertion like the other misuses,
// and a ChangeKey whose new key is refused puts the old pair back before the error goes on, so a
// refused change never loses the pair.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "bo/uKeyStringsCollections.h"
#include "platform/rtl/Objects.h"
#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr StringView SIndexesUnit = u"base/lib/Core/uIndexes";

// Called for every pair of an iteration with copies of the key and the data reference (changing
// them changes nothing in the index). AWaitWinPos is the number of pairs visited so far when the
// wait window should move on, -1 otherwise.
using TKxIndexIterateProc =
    std::function<void(String& AKey, std::intptr_t& ADataRef, void* AData, int AWaitWinPos)>;

// The current position of an index: -1 for none.
class TIndexPosition : public TObject {
 public:
  String ClassName() const override { return u"TIndexPosition"; }
  int Position() const { return fPosition; }
  void SetPosition(int AValue) { fPosition = AValue; }
  void Reset() { fPosition = -1; }
  bool IsValid() const { return fPosition >= 0; }

 private:
  int fPosition = -1;
};

class TKxIndex : public TObject {
 public:
  // The pairs: keys as strings, data references as their data values. Equal keys are sorted by
  // ascending data reference while duplicates are accepted.
  class TKxStore : public TKxKeyStrings<std::intptr_t> {
   public:
    String ClassName() const override { return u"TKxStore"; }

    class TKxStoreComparer : public TInterfacedObject, public IKxKeyStringsDataComparer {
      KX_IMPLEMENTS(TInterfacedObject, IKxKeyStringsDataComparer)
     public:
      explicit TKxStoreComparer(TKxStore* AStore) : fStore(AStore) {}
      String ClassName() const override { return u"TKxStoreComparer"; }
      int Compare(int AIndex1, int AIndex2) override;

     private:
      TKxStore* fStore;
    };

   protected:
    Ref<IKxKeyStringsDataComparer> CreateDataComparer() override;
  };

  explicit TKxIndex(bool ACaseSensitive);
  ~TKxIndex() override = default;
  TKxIndex(const TKxIndex&) = delete;
  TKxIndex& operator=(const TKxIndex&) = delete;
  String ClassName() const override { return u"TKxIndex"; }

  // Building: pairs added between BeginBuild and EndBuild are appended, and sorted once at the
  // end. A built index refuses another build until Clear.
  void BeginBuild();
  void EndBuild();
  // Appended before and during a build; in sorted position on a built index, where a key equal
  // to existing ones goes in front of them, or raises the platform's duplicate-string error when
  // duplicates are not allowed.
  virtual void AddKey(const String& AKey, std::intptr_t ADataRef);
  // The pair of the key and the data reference (any pair of the key when duplicates are not
  // allowed); False when there is none.
  bool DeleteKey(const String& AKey, std::intptr_t ADataRef);
  bool ChangeKey(const String& AKey, std::intptr_t ADataRef, const String& ANewKey);
  // Empties the index: not built, no position (a running build stays running).
  void Clear();

  // Seeks on a built index. Found: the pair's data reference (and key), the position moves
  // there. Not found: -1 (and an empty key), the position stays.
  bool SeekKey(const String& AKey, std::intptr_t& ADataRef);
  bool SeekKeyEx(const String& AKey, String& AFindedKey, std::intptr_t& ADataRef, TKxSeekFlags AFlags);
  // The next pair when it still matches AKey as the seek did (any next pair with sfApprox).
  bool SeekNextKey(const String& AKey, String& AFindedKey, std::intptr_t& ADataRef, TKxSeekFlags AFlags);

  bool FirstKey(String& AKey, std::intptr_t& ADataRef);
  bool PrevKey(String& AKey, std::intptr_t& ADataRef);
  bool NextKey(String& AKey, std::intptr_t& ADataRef);
  bool LastKey(String& AKey, std::intptr_t& ADataRef);

  // Visits every pair, ascending or descending, without moving the position. The progress hint
  // starts once 5000 pairs (or a multiple) took more than 500 ms, and then comes every as many
  // pairs.
  void Iterate(const TKxIndexIterateProc& AProc, bool ADescending, void* AData);

  bool AllowDuplicates() const;
  void SetAllowDuplicates(bool AValue);
  TKxKeyDataType KeyDataType() const;
  void SetKeyDataType(TKxKeyDataType AValue);
  bool Builded() const { return fBuilded; }
  void SetCapacity(int AValue);

  int Count() const;
  int Position() const { return fPosition->Position(); }

 protected:
  virtual void DoBeginBuild();
  virtual void DoEndBuild();

  TKxStore& Store() const { return *fStrIndex; }

 private:
  bool ReturnPair(int AIndex, String& AKey, std::intptr_t& ADataRef);
  void PutBack(const String& AKey, std::intptr_t ADataRef);
  static bool NotFound(String& AKey, std::intptr_t& ADataRef);

  Ref<TKxStore> fStrIndex;
  bool fAllowDuplicates = true;
  bool fBuilded = false;
  int fBuilding = 0;
  std::unique_ptr<TIndexPosition> fPosition;
};

}  // namespace kx
