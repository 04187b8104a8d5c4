// A small container library: a bucket holds one element of an open list of typed values and
// converts it on demand; containers and collections hold buckets and keep the ownership between
// the two consistent from either side. TKxBasicCollection is the one concrete collection.
//
// Choices made here where the behaviour is left open:
// - Floats print with FloatToStr and the process-wide format settings, pointers with "%p".
// - AsPChar answers the characters: the caller's pointer for the pointer kinds, the bucket's own
//   characters for an ANSI string (8-bit) and a string (UTF-16).
// - A bucket ends by its destructor; the beRemove notice goes out before anything is released.
// Sound behaviour where the original was not:
// - AsExtended of an extended value answers the stored value, fraction and all.
// - Adding or inserting a bucket that the collection already holds moves its one entry instead of
//   holding it twice (which would free it twice).
// - Remove of a bucket the collection does not hold frees nothing and answers -1.
// - A nil entry is held as it is (Pack drops it); it has no owner to set.
// - A container knows every bucket that names it as owner, also one whose owner was set directly
//   without being added; freed, it clears their owner, so none is left naming a freed container.
//   A collection freed while a change handler raises still frees all its buckets.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>

#include "core/KxCollections.h"
#include "core/uKxError.h"
#include "platform/db/DB.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/Events.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Objects.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/VarRec.h"
#include "platform/rtl/Variants.h"

namespace kx {

inline constexpr std::int32_t KxBucketConvertError = 1001;
inline constexpr StringView SKxBucketConvert = u"BucketConvert";
inline constexpr StringView SKxBucketConvertPointer = u"BucketConvert not possible to have pointers coded as variant integer";
inline constexpr StringView SKxBucketKeyComparerCreate =
    u"TKxBasicCollection.TKxBucketKeyComparer cannot be created directly";

class TKxBucket;
class TKxContainer;

enum TKxBucketEventType : std::uint8_t { beInsert = 0, beRemove = 1, beChangeData = 2, beChangeState = 3 };

using TKxBucketNotifyEvent = TMethodEvent<TObject*, std::int32_t>;
using TKxContainerNotifyEvent = TMethodEvent<TKxBucket*, TKxBucketEventType>;

class TKxBucket : public TObject {
 public:
  // Copies kind and data word, then makes the private copies the kind asks for.
  explicit TKxBucket(const TVarRec& AValue);
  // The key is not kept.
  TKxBucket(StringView AKey, const TVarRec& AValue);
  // Tells the owner beRemove first, then releases the private copies.
  ~TKxBucket() override;
  TKxBucket(const TKxBucket&) = delete;
  TKxBucket& operator=(const TKxBucket&) = delete;

  String ClassName() const override { return u"TKxBucket"; }

  // A bucket of class T from the first element (nil for an empty list).
  template <typename T = TKxBucket>
  static std::unique_ptr<T> New(TVarRecs AValues) {
    if (AValues.size() == 0) return nullptr;
    return std::make_unique<T>(*AValues.begin());
  }

  // The virtual constructors: a new bucket of this bucket's class.
  virtual std::unique_ptr<TKxBucket> Create(const TVarRec& AValue) const;
  virtual std::unique_ptr<TKxBucket> CreateKey(StringView AKey, const TVarRec& AValue) const;
  // A new bucket of the same class from this kind and data word, with private copies of its
  // own; no owner and no OnNotify.
  virtual std::unique_ptr<TKxBucket> Clone() const;

  TKxContainer* GetOwner() const { return fOwner; }
  virtual void SetOwner(TKxContainer* AContainer);
  std::uint8_t GetDataType() const { return fData.VType; }
  std::uint64_t GetData() const { return fData.VData; }

  virtual std::int32_t GetAsInteger() const;
  virtual bool GetAsBoolean() const;
  virtual char GetAsChar() const;
  virtual double GetAsExtended() const;
  virtual String GetAsString() const;
  virtual void* GetAsPointer() const;
  virtual const void* GetAsPChar() const;
  virtual TObject* GetAsObject() const;
  virtual TClass GetAsClass() const;
  virtual char16_t GetAsWideChar() const;
  virtual String GetAsWideString() const;
  virtual Currency GetAsCurrency() const;
  virtual Variant GetAsVariant() const;
  virtual Ref<IInterface> GetAsInterface() const;
  // The value as text; assigning a key changes nothing.
  virtual String GetKey() const;
  virtual void SetKey(StringView AValue);

  TKxBucketNotifyEvent GetOnNotify() const { return fOnNotify; }
  void SetOnNotify(TKxBucketNotifyEvent AValue) { fOnNotify = AValue; }
  virtual void Notify(TObject* ASender, std::int32_t AEventCode);

 protected:
  // Tells the owner, when there is one.
  void NotifyContainer(TKxBucketEventType AEvent);

 private:
  friend class TKxContainer;
  [[noreturn]] void ConvertError() const;
  // Every write of fOwner goes through here, so that each container knows who names it.
  void AttachTo(TKxContainer* AOwner);

  TVarRec fData;
  TKxContainer* fOwner = nullptr;
  TKxBucketNotifyEvent fOnNotify;
};

class TKxContainer : public TObject {
 public:
  TKxContainer();
  // Clears the owner of every bucket that still names this container.
  ~TKxContainer() override;
  TKxContainer(const TKxContainer&) = delete;
  TKxContainer& operator=(const TKxContainer&) = delete;

  String ClassName() const override { return u"TKxContainer"; }

  virtual std::int32_t GetCount() = 0;
  virtual TKxBucket* GetBucket(std::int32_t AIndex) = 0;
  // OnBucketNotify first; then beInsert sets the bucket's owner to BucketOwner and beRemove
  // clears it, both without telling anyone.
  virtual void DoBucketNotify(TKxBucket* ABucket, TKxBucketEventType AEvent);
  virtual void SetOnBucketNotify(TKxContainerNotifyEvent AValue) { fOnBucketNotify = AValue; }
  virtual void DoChange();
  virtual void Clear() = 0;
  virtual void ImportContainer(TKxContainer* AContainer) = 0;
  // Not implemented unless overridden.
  virtual std::int32_t IndexOf(TKxBucket* ABucket);

  bool IsEmpty() { return GetCount() <= 0; }
  TKxContainerNotifyEvent GetOnBucketNotify() const { return fOnBucketNotify; }
  TNotifyEvent GetOnChange() const { return fOnChange; }
  void SetOnChange(TNotifyEvent AValue) { fOnChange = AValue; }
  std::int32_t GetTag() const { return fTag; }
  void SetTag(std::int32_t AValue) { fTag = AValue; }

 protected:
  // Frees a bucket without any notice reaching a container.
  void FreeBucket(TKxBucket* ABucket);
  static void SetBucketOwner(TKxBucket* ABucket, TKxContainer* AOwner) { ABucket->AttachTo(AOwner); }

  TKxContainerNotifyEvent fOnBucketNotify;
  TNotifyEvent fOnChange;
  std::int32_t fTag = 0;
  TKxContainer* fBucketOwner;

 private:
  friend class TKxBucket;
  std::unordered_set<TKxBucket*> fNamedBy;
};

class TKxCollection : public TKxContainer {
 public:
  String ClassName() const override { return u"TKxCollection"; }

  virtual std::unique_ptr<TKxCollection> Clone() = 0;
  // The collection owns the bucket from then on.
  virtual std::int32_t Add(TKxBucket* ABucket) = 0;
  virtual void Delete(std::int32_t AIndex) = 0;
  virtual void Exchange(std::int32_t AIndex1, std::int32_t AIndex2) = 0;
  virtual TKxBucket* First() = 0;
  virtual TKxBucket* Last() = 0;
  virtual void Insert(std::int32_t AIndex, TKxBucket* ABucket) = 0;
  virtual void Move(std::int32_t ACurIndex, std::int32_t ANewIndex) = 0;
  virtual TKxBucket* ItemByKey(StringView AKey) = 0;
  virtual void Pack() = 0;
  virtual std::int32_t Remove(TKxBucket* ABucket) = 0;
};

class TKxBasicCollection : public TKxCollection {
 public:
  // Orders buckets by key, with the locale's case-sensitive comparison.
  class TKxBucketKeyComparer : public TInterfacedObject, public IComparer<TKxBucket*> {
    KX_IMPLEMENTS(TInterfacedObject, IComparer<TKxBucket*>)
    struct TPrivate {};
    explicit TKxBucketKeyComparer(TPrivate) {}

   public:
    // Blocked: New makes the comparer.
    TKxBucketKeyComparer();
    String ClassName() const override { return u"TKxBucketKeyComparer"; }
    static Ref<IComparer<TKxBucket*>> New();
    int Compare(TKxBucket* const& Left, TKxBucket* const& Right) override;
  };

  TKxBasicCollection();
  // Clears (freeing every bucket), then releases the list.
  ~TKxBasicCollection() override;

  String ClassName() const override { return u"TKxBasicCollection"; }

  std::int32_t GetCount() override { return fItems->GetCount(); }
  TKxBucket* GetBucket(std::int32_t AIndex) override { return fItems->GetItem(AIndex); }
  void DoBucketNotify(TKxBucket* ABucket, TKxBucketEventType AEvent) override;
  void Clear() override;
  void ImportContainer(TKxContainer* AContainer) override;
  std::int32_t IndexOf(TKxBucket* ABucket) override { return fItems->IndexOf(ABucket); }

  // Always a plain TKxBasicCollection, whatever this collection's class.
  std::unique_ptr<TKxCollection> Clone() override;
  std::int32_t Add(TKxBucket* ABucket) override;
  void Delete(std::int32_t AIndex) override;
  void Exchange(std::int32_t AIndex1, std::int32_t AIndex2) override;
  TKxBucket* First() override { return fItems->First(); }
  TKxBucket* Last() override { return fItems->Last(); }
  void Insert(std::int32_t AIndex, TKxBucket* ABucket) override;
  void Move(std::int32_t ACurIndex, std::int32_t ANewIndex) override;
  TKxBucket* ItemByKey(StringView AKey) override;
  void Pack() override;
  std::int32_t Remove(TKxBucket* ABucket) override;
  virtual void Sort();

 private:
  // Takes out an entry the list already holds for ABucket, so it is never held twice.
  void Detach(TKxBucket* ABucket);

  Ref<IKxObjectList<TKxBucket>> fItems;
};

}  // namespace kx
