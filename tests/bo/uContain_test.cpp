/*
 * Exercises TKxBucket, which holds one typed value, and the containers that own buckets. The first
 * tests build buckets from each TVarRec kind and check the readers, the private copies, the keys
 * and the notices. The later ones put heap buckets into TKxBasicCollection and follow ownership: a
 * bucket names its owner, an owner change is reported to the containers concerned, and the
 * collection frees what it holds. Recorder gathers these reports, so it has to outlive a
 * collection that still holds buckets when it ends.
 */
#include "bo/uContain.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/KxCoreStartup.h"
#include "fakes/ExceptionText.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/TypInfo.h"

namespace kx {
namespace {

// Narrow text lets messages be compared with plain literals and keeps failure output readable.
std::string Utf8Text(StringView s) { return StringToUtf8(s); }

// The class name matters here: the text reader answers it for an object element.
class TSampleObject : public TObject {
 public:
  String ClassName() const override { return u"TSampleObject"; }
};

// Being reference counted, it lets a test see through RefCount whether a reader took a reference
// or gave one back.
class TSampleInterface : public TInterfacedObject {
 public:
  String ClassName() const override { return u"TSampleInterface"; }
};

// A bucket class of its own: counts its ends and makes buckets of its class.
class TCountingBucket : public TKxBucket {
 public:
  using TKxBucket::TKxBucket;
  ~TCountingBucket() override { ++destroyed; }
  String ClassName() const override { return u"TCountingBucket"; }
  // Returns the derived class through the base pointer type; the tests expect Clone to give a
  // TCountingBucket as well.
  std::unique_ptr<TKxBucket> Create(const TVarRec& AValue) const override {
    return std::make_unique<TCountingBucket>(AValue);
  }
  // Makes NotifyContainer callable from a test, so events can be sent that no change of owner
  // would cause.
  void Send(TKxBucketEventType AEvent) { NotifyContainer(AEvent); }
  // One count serves all instances and is not reset by the fixture, so a test sets it to 0 just
  // before the step it measures.
  static inline int destroyed = 0;
};

// Differs from its base only in the class name, which is enough for the clone test to tell the two
// apart.
class TDerivedCollection : public TKxBasicCollection {
 public:
  String ClassName() const override { return u"TDerivedCollection"; }
};

// What a container tells its handlers.
struct Recorder {
  // Holds the events in the order of arrival. The bucket pointers are not owned and may outlive
  // their buckets, so tests only compare them.
  std::vector<std::pair<TKxBucket*, TKxBucketEventType>> notices;
  int changes = 0;
  // Filled by a bucket's own OnNotify handler, not by the container, so Watch does not connect it.
  std::vector<std::pair<TObject*, std::int32_t>> bucketNotices;

  void OnBucketNotify(TKxBucket* ABucket, TKxBucketEventType AEvent) { notices.emplace_back(ABucket, AEvent); }
  void OnChange(void*) { ++changes; }
  void OnNotify(TObject* ASender, std::int32_t ACode) { bucketNotices.emplace_back(ASender, ACode); }

  // The handlers are bound to this recorder's address, so it must neither move nor end while the
  // container can still send. Calling Watch after the collection is filled leaves those first
  // additions out of the record.
  void Watch(TKxContainer& AContainer) {
    AContainer.SetOnBucketNotify(TKxContainerNotifyEvent::Of<&Recorder::OnBucketNotify>(this));
    AContainer.SetOnChange(TNotifyEvent::Of<&Recorder::OnChange>(this));
  }
};

class Buckets : public ::testing::Test {
 protected:
  void SetUp() override { InitializeKxCore(); }
  void TearDown() override { FinalizeKxCore(); }
};

// The caller's values for an element of every kind; they live as long as the fixture.
struct Samples {
  TSampleObject object;
  TClassInfo classInfo{u"TSampleClass", nullptr};
  Ref<TSampleInterface> intf = MakeRef<TSampleInterface>();
  double extended = 2.5;
  ShortString shortString{"short"};
  AnsiString ansi{"ansi"};
  // Currency counts ten-thousandths, so 12345 stands for 1.2345.
  Currency currency = Currency::FromScaled(12345);
  Variant variant{1};
  std::int64_t int64 = 1;
  String wide = u"wide";
  String text = u"text";

  // Gives the element whose type code is AKind, so a test can loop over the codes from vtInteger
  // to vtUnicodeString.
  TVarRec Of(std::uint8_t AKind) {
    switch (AKind) {
      case vtInteger: return TVarRec(std::int32_t{7});
      case vtBoolean: return TVarRec(true);
      case vtChar: return TVarRec('A');
      case vtExtended: return TVarRec(extended);
      case vtString: return TVarRec(shortString);
      // The cast to IInterface comes before the cast to void*, because GetAsInterface also accepts
      // this kind and must find the interface part of the object at that address.
      case vtPointer: return TVarRec(static_cast<void*>(static_cast<IInterface*>(intf.get())));
      case vtPChar: return TVarRec("pchar");
      case vtObject: return TVarRec(static_cast<TObject*>(&object));
      case vtClass: return TVarRec(static_cast<TClass>(&classInfo));
      case vtWideChar: return TVarRec(u'Ž');
      case vtPWideChar: return TVarRec(u"pwide");
      case vtAnsiString: return TVarRec(ansi);
      case vtCurrency: return TVarRec(currency);
      case vtVariant: return TVarRec(variant);
      case vtInterface: return TVarRec(static_cast<IInterface*>(intf.get()));
      // A String passed to the constructor becomes vtUnicodeString, as in the last case, so the
      // wide string kind needs its own factory function.
      case vtWideString: return TVarRec::WideString(wide);
      case vtInt64: return TVarRec(int64);
      case vtUnicodeString: return TVarRec(text);
    }
    // Reached only for a code outside the eighteen handled above.
    return {};
  }
};

// Tries each reader on each kind. A kind in the reader's accepted set must be read without an
// exception, and one outside it must raise error 1001 and leave the bucket as it was.
TEST_F(Buckets, EachReaderAcceptsItsKindsAndRaisesTheConversionErrorForTheRest) {
  Samples samples;
  const struct {
    const char* reader;
    std::function<void(const TKxBucket&)> read;
    // Type codes of the kinds the reader takes, for example 0 for vtInteger and 13 for vtVariant.
    // Code 16, vtInt64, appears in none of the sets, so every reader here refuses it.
    std::set<int> accepted;
  } cases[] = {
      {"AsInteger", [](const TKxBucket& b) { b.GetAsInteger(); }, {0, 2, 3, 13}},
      {"AsBoolean", [](const TKxBucket& b) { b.GetAsBoolean(); }, {1, 13}},
      {"AsChar", [](const TKxBucket& b) { b.GetAsChar(); }, {2}},
      {"AsExtended", [](const TKxBucket& b) { b.GetAsExtended(); }, {0, 3, 12, 13}},
      {"AsString", [](const TKxBucket& b) { b.GetAsString(); }, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 17}},
      {"AsPointer", [](const TKxBucket& b) { b.GetAsPointer(); }, {5, 6, 7, 8, 10, 11, 14, 15, 17}},
      {"AsPChar", [](const TKxBucket& b) { b.GetAsPChar(); }, {5, 6, 11, 17}},
      {"AsObject", [](const TKxBucket& b) { b.GetAsObject(); }, {5, 7}},
      {"AsClass", [](const TKxBucket& b) { b.GetAsClass(); }, {8}},
      {"AsWideChar", [](const TKxBucket& b) { b.GetAsWideChar(); }, {9}},
      {"AsWideString", [](const TKxBucket& b) { b.GetAsWideString(); }, {9, 10, 13, 15}},
      {"AsCurrency", [](const TKxBucket& b) { b.GetAsCurrency(); }, {0, 3, 12, 13}},
      {"AsVariant", [](const TKxBucket& b) { b.GetAsVariant(); }, {0, 1, 2, 3, 4, 9, 11, 12, 13, 14, 15, 17}},
      {"AsInterface", [](const TKxBucket& b) { b.GetAsInterface(); }, {5, 14}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reader);
    for (std::uint8_t kind = 0; kind <= vtUnicodeString; ++kind) {
      SCOPED_TRACE(static_cast<int>(kind));
      // A new bucket for each pair keeps one reader from influencing the result of the next.
      TKxBucket bucket(samples.Of(kind));
      EXPECT_EQ(bucket.GetDataType(), kind);
      // These two kinds are the ones missing from the AsString set, so no key text is asked of
      // them.
      const bool hasText = kind != vtInt64 && kind != vtInterface;
      const String before = hasText ? bucket.GetKey() : String();
      if (c.accepted.count(kind) != 0) {
        EXPECT_NO_THROW(c.read(bucket));
        continue;
      }
      // The exception is caught by hand because its code, severity and message are checked, not
      // just its type. The failure inside the try covers a reader that returns normally.
      try {
        c.read(bucket);
        ADD_FAILURE() << "no conversion error";
      } catch (const KxError& e) {
        EXPECT_EQ(e.ErrorCode(), 1001);
        EXPECT_EQ(e.Severity(), esFatal);
        // Reading an integer as a pointer is the one pair with a longer message; the other refused
        // pairs give the bare word.
        EXPECT_EQ(Utf8Text(e.Message()), kind == vtInteger && std::string(c.reader) == "AsPointer"
                                             ? "BucketConvert not possible to have pointers coded as variant integer"
                                             : "BucketConvert");
      }
      // A refused conversion must not alter the stored value: both the kind and the key text are
      // the same as before the call.
      EXPECT_EQ(bucket.GetDataType(), kind);
      if (hasText) {
        EXPECT_EQ(bucket.GetKey(), before);
      }
    }
  }
}

// Spot checks of the values themselves, where the test above only asked whether a conversion is
// allowed.
TEST_F(Buckets, WhatTheReadersAnswer) {
  Samples samples;
  // The expected number texts are put together with the current separator, so the test does not
  // depend on the regional settings.
  const String decimal(1, FormatSettings().DecimalSeparator);
  // Each call makes a temporary bucket that ends with the full expression, so nothing that points
  // into it may be kept longer.
  auto bucket = [&](std::uint8_t kind) { return TKxBucket(samples.Of(kind)); };
  EXPECT_EQ(bucket(vtInteger).GetAsString(), u"7");
  // Currency has four decimal places: 7 becomes 7 * 10000 = 70000.
  EXPECT_EQ(bucket(vtInteger).GetAsCurrency().Scaled, 70000);
  EXPECT_EQ(VarToInteger(bucket(vtInteger).GetAsVariant()), 7);
  // A character reads as its code, 65 for A, and its variant is a byte rather than a text.
  EXPECT_EQ(bucket(vtChar).GetAsInteger(), 65);
  EXPECT_EQ(bucket(vtChar).GetAsString(), u"A");
  EXPECT_EQ(bucket(vtChar).GetAsVariant().VType(), varByte);
  EXPECT_EQ(bucket(vtString).GetAsString(), u"short");
  EXPECT_EQ(bucket(vtPChar).GetAsString(), u"pchar");
  EXPECT_EQ(bucket(vtObject).GetAsString(), u"TSampleObject");
  EXPECT_EQ(bucket(vtObject).GetAsObject(), &samples.object);
  EXPECT_EQ(bucket(vtObject).GetAsPointer(), static_cast<void*>(&samples.object));
  // For a class reference the text is the name of the class, just as for an object it is the name
  // of the object's class.
  EXPECT_EQ(bucket(vtClass).GetAsString(), u"TSampleClass");
  EXPECT_EQ(bucket(vtClass).GetAsClass(), &samples.classInfo);
  EXPECT_EQ(bucket(vtWideChar).GetAsWideString(), u"Ž");
  EXPECT_EQ(bucket(vtWideChar).GetAsWideChar(), u'Ž');
  EXPECT_EQ(bucket(vtPWideChar).GetAsString(), u"pwide");
  EXPECT_EQ(bucket(vtAnsiString).GetAsString(), u"ansi");
  EXPECT_EQ(bucket(vtCurrency).GetAsString(), u"1" + decimal + u"2345");
  EXPECT_DOUBLE_EQ(bucket(vtCurrency).GetAsExtended(), 1.2345);
  EXPECT_EQ(bucket(vtVariant).GetAsString(), u"1");
  EXPECT_TRUE(bucket(vtVariant).GetAsBoolean());
  EXPECT_EQ(bucket(vtWideString).GetAsWideString(), u"wide");
  // The two string kinds stay distinct as variants: a wide string gives varOleStr, while a Unicode
  // string gives varUString.
  EXPECT_EQ(bucket(vtWideString).GetAsVariant().VType(), varOleStr);
  EXPECT_EQ(bucket(vtUnicodeString).GetAsString(), u"text");
  EXPECT_EQ(bucket(vtUnicodeString).GetAsVariant().VType(), varUString);
  EXPECT_EQ(bucket(vtPointer).GetAsString(), Format(u"%p", {static_cast<const void*>(
                                                                 static_cast<IInterface*>(samples.intf.get()))}));
  // The interface readers hand out a reference of the caller's own.
  {
    Ref<IInterface> intf = bucket(vtInterface).GetAsInterface();
    EXPECT_EQ(intf.get(), static_cast<IInterface*>(samples.intf.get()));
    // One reference belongs to samples and one to intf. The temporary bucket that handed it out is
    // already gone.
    EXPECT_EQ(samples.intf->RefCount(), 2);
    // The interface variant holds one more, until it is cleared.
    Variant v = bucket(vtInterface).GetAsVariant();
    EXPECT_EQ(v.VType(), varUnknown);
    EXPECT_EQ(VarToInterface(v).get(), intf.get());
    EXPECT_EQ(samples.intf->RefCount(), 3);
    VarClear(v);
    EXPECT_EQ(samples.intf->RefCount(), 2);
  }
  // Leaving the block released the reader's reference, so only the one in samples remains.
  EXPECT_EQ(samples.intf->RefCount(), 1);
  // The characters are copied into a string within the same expression, while the temporary bucket
  // still exists.
  EXPECT_EQ(std::string(static_cast<const char*>(bucket(vtAnsiString).GetAsPChar())), "ansi");
  EXPECT_EQ(String(static_cast<const char16_t*>(bucket(vtUnicodeString).GetAsPChar())), u"text");
}

TEST_F(Buckets, AnExtendedValueOfTwoAndAHalf) {
  const double value = 2.5;
  TKxBucket bucket{TVarRec(value)};
  // Halves go to the even neighbour: 2.5 gives 2 here and 3.5 gives 4 below. Cutting off the
  // fraction would give 3 for the second, and rounding halves up would give 3 for the first.
  EXPECT_EQ(bucket.GetAsInteger(), 2);
  EXPECT_EQ(bucket.GetAsCurrency().Scaled, 25000);
  const Variant v = bucket.GetAsVariant();
  // The variant of a floating value is an integer, so the fraction is lost on this path: 2.5
  // arrives as 2. Callers that need it must use GetAsExtended, GetAsCurrency or GetAsString.
  EXPECT_EQ(v.VType(), varInteger);
  EXPECT_EQ(VarToInteger(v), 2);
  // The stored value, fraction and all.
  EXPECT_EQ(bucket.GetAsExtended(), 2.5);
  EXPECT_EQ(bucket.GetAsString(), u"2" + String(1, FormatSettings().DecimalSeparator) + u"5");
  const double odd = 3.5;
  EXPECT_EQ(TKxBucket{TVarRec(odd)}.GetAsInteger(), 4);
}

TEST_F(Buckets, BooleansReadAsLowerCaseText) {
  EXPECT_EQ(TKxBucket{TVarRec(true)}.GetAsString(), u"true");
  EXPECT_EQ(TKxBucket{TVarRec(false)}.GetAsString(), u"false");
  EXPECT_EQ(VarToBoolean(TKxBucket{TVarRec(true)}.GetAsVariant()), true);
}

TEST_F(Buckets, PrivateCopiesOutliveTheCallersValues) {
  // The values live on the heap so that they can be freed while their buckets remain. Two of them
  // are overwritten first, so that a bucket still tied to the caller's variable would not show the
  // old text.
  auto extended = std::make_unique<double>(1.25);
  auto shortString = std::make_unique<ShortString>("first");
  auto ansi = std::make_unique<AnsiString>("ansi");
  auto currency = std::make_unique<Currency>(Currency::FromScaled(5));
  auto variant = std::make_unique<Variant>(String(u"variant"));
  auto wide = std::make_unique<String>(u"wide");
  auto text = std::make_unique<String>(u"text");
  TKxBucket buckets[] = {TKxBucket(TVarRec(*extended)), TKxBucket(TVarRec(*shortString)), TKxBucket(TVarRec(*ansi)),
                         TKxBucket(TVarRec(*currency)), TKxBucket(TVarRec(*variant)),
                         TKxBucket(TVarRec::WideString(*wide)), TKxBucket(TVarRec(*text))};
  *shortString = ShortString("changed");
  *text = u"changed";
  extended.reset();
  shortString.reset();
  ansi.reset();
  currency.reset();
  variant.reset();
  wide.reset();
  text.reset();
  const String decimal(1, FormatSettings().DecimalSeparator);
  // The floating value 1.25 and the currency of 5 ten-thousandths, 0.0005, are written with the
  // current separator and without padding.
  const String expected[] = {u"1" + decimal + u"25", u"first", u"ansi", u"0" + decimal + u"0005", u"variant",
                             u"wide", u"text"};
  for (std::size_t i = 0; i < std::size(buckets); ++i) {
    EXPECT_EQ(Utf8Text(buckets[i].GetAsString()), Utf8Text(expected[i])) << i;
    std::unique_ptr<TKxBucket> clone = buckets[i].Clone();
    EXPECT_EQ(clone->GetDataType(), buckets[i].GetDataType());
    // A clone has a copy of its own at another address, so either bucket can end first without
    // harming the other.
    EXPECT_NE(clone->GetData(), buckets[i].GetData());
    EXPECT_EQ(clone->GetAsString(), buckets[i].GetAsString());
  }
  // What is not owned is shared.
  TSampleObject object;
  TKxBucket objectBucket{TVarRec(static_cast<TObject*>(&object))};
  // Both buckets point to the same object. It lives on the stack, so neither the clone, which ends
  // here, nor the original may free it.
  EXPECT_EQ(objectBucket.Clone()->GetData(), objectBucket.GetData());
}

// The key is always the text of the value. SetKey and the key arguments of the constructor and of
// CreateKey leave it unchanged, so the value 6 gives the key "6" although "key" was passed.
TEST_F(Buckets, KeysAndNotices) {
  TKxBucket bucket{TVarRec(std::int32_t{5})};
  EXPECT_EQ(bucket.GetKey(), u"5");
  bucket.SetKey(u"other");
  EXPECT_EQ(bucket.GetKey(), u"5");
  EXPECT_EQ(bucket.GetAsString(), u"5");
  EXPECT_EQ(TKxBucket(u"key", TVarRec(std::int32_t{6})).GetKey(), u"6");
  EXPECT_EQ(bucket.CreateKey(u"key", TVarRec(std::int32_t{8}))->GetKey(), u"8");

  Recorder recorder;
  bucket.Notify(&bucket, 3);  // nothing assigned: nothing happens
  bucket.SetOnNotify(TKxBucketNotifyEvent::Of<&Recorder::OnNotify>(&recorder));
  TSampleObject sender;
  // Sender and code reach the handler unchanged; the sender need not be the bucket itself.
  bucket.Notify(&sender, 42);
  ASSERT_EQ(recorder.bucketNotices.size(), 1u);
  EXPECT_EQ(recorder.bucketNotices[0].first, &sender);
  EXPECT_EQ(recorder.bucketNotices[0].second, 42);
  // The handler belongs to the one bucket it was set on, and a clone starts without it.
  EXPECT_FALSE(static_cast<bool>(bucket.Clone()->GetOnNotify()));
}

TEST_F(Buckets, NewBuildsTheClassFromTheFirstElement) {
  TSampleObject object;
  std::unique_ptr<TCountingBucket> bucket =
      TKxBucket::New<TCountingBucket>({TVarRec(static_cast<TObject*>(&object)), TVarRec(std::int32_t{1})});
  EXPECT_EQ(bucket->ClassName(), u"TCountingBucket");
  EXPECT_EQ(bucket->GetAsObject(), &object);
  EXPECT_EQ(bucket->Clone()->ClassName(), u"TCountingBucket");
  EXPECT_EQ(TKxBucket::New({TVarRec(std::int32_t{3})})->ClassName(), u"TKxBucket");
  EXPECT_EQ(TKxBucket::New({}), nullptr);
}

// ---- Containers

using Collections = Buckets;

// The caller owns the returned bucket until a collection takes it; one that is never added has to
// be deleted by the test.
TKxBucket* IntegerBucket(std::int32_t AValue) { return new TCountingBucket(TVarRec(AValue)); }
TKxBucket* TextBucket(const String& AValue) { return new TCountingBucket(TVarRec(AValue)); }

// Joins the keys in list order, so one comparison checks both content and order. The list must
// hold no null entry, since each bucket is asked for its key.
String Keys(TKxContainer& AContainer) {
  String result;
  for (std::int32_t i = 0; i < AContainer.GetCount(); ++i) {
    if (i > 0) result += u",";
    result += AContainer.GetBucket(i)->GetKey();
  }
  return result;
}

TEST_F(Collections, MovingABucketBetweenCollectionsTellsBothAndFreesNothing) {
  // The recorders outlive the collections, which still notify them while they are freed.
  Recorder ra;
  Recorder rb;
  TKxBasicCollection a;
  TKxBasicCollection b;
  ra.Watch(a);
  rb.Watch(b);
  TKxBucket* bucket = IntegerBucket(1);
  a.Add(IntegerBucket(0));
  a.Add(bucket);
  EXPECT_EQ(bucket->GetOwner(), &a);
  // Clears the notice of the second Add, so that what follows records the move alone.
  ra.notices.clear();
  TCountingBucket::destroyed = 0;

  // The result is the index in the new collection, 0 because b was empty. The old collection gives
  // the bucket up without freeing it, and each side gets exactly one notice.
  EXPECT_EQ(b.Add(bucket), 0);
  EXPECT_EQ(a.GetCount(), 1);
  EXPECT_EQ(b.GetCount(), 1);
  EXPECT_EQ(bucket->GetOwner(), &b);
  EXPECT_EQ(TCountingBucket::destroyed, 0);
  ASSERT_EQ(ra.notices.size(), 1u);
  EXPECT_EQ(ra.notices[0], std::make_pair(bucket, beRemove));
  ASSERT_EQ(rb.notices.size(), 1u);
  EXPECT_EQ(rb.notices[0], std::make_pair(bucket, beInsert));
}

TEST_F(Collections, SettingTheOwnerDirectly) {
  TKxBasicCollection a;
  TKxBasicCollection b;
  Recorder rb;
  rb.Watch(b);
  TKxBucket* bucket = IntegerBucket(1);
  a.Add(bucket);
  // SetOwner takes the bucket out of the list of a, but does not enter it in the list of b.
  bucket->SetOwner(&b);
  EXPECT_EQ(a.GetCount(), 0);
  // The new owner is told, but a container's list is filled only by Add and Insert.
  EXPECT_EQ(b.GetCount(), 0);
  EXPECT_EQ(bucket->GetOwner(), &b);
  EXPECT_EQ(rb.notices.size(), 1u);
  bucket->SetOwner(nullptr);
  EXPECT_EQ(bucket->GetOwner(), nullptr);
  EXPECT_EQ(rb.notices.size(), 2u);
  EXPECT_EQ(rb.notices[1].second, beRemove);
  // The bucket is in no list and has no owner any more, so the test has to free it.
  delete bucket;
}

TEST_F(Collections, FreeingAnOwnedBucketShrinksItsCollectionButDeleteTellsNobody) {
  Recorder recorder;  // outlives the collection, whose end still notifies it
  TKxBasicCollection collection;
  for (std::int32_t v : {1, 2, 3}) collection.Add(IntegerBucket(v));
  recorder.Watch(collection);
  TKxBucket* middle = collection.GetBucket(1);
  // An owned bucket reports its end to its owner, which drops it from the list: 1,2,3 becomes 1,3.
  // Otherwise the collection would keep a pointer to freed memory.
  delete middle;
  EXPECT_EQ(collection.GetCount(), 2);
  EXPECT_EQ(Keys(collection), u"1,3");
  ASSERT_EQ(recorder.notices.size(), 1u);
  EXPECT_EQ(recorder.notices[0].second, beRemove);

  recorder.notices.clear();
  TCountingBucket::destroyed = 0;
  // Delete frees the bucket but sends no beRemove, so a handler that keeps its own list of buckets
  // cannot rely on notices alone.
  collection.Delete(0);
  EXPECT_EQ(TCountingBucket::destroyed, 1);
  EXPECT_TRUE(recorder.notices.empty());
  EXPECT_EQ(Keys(collection), u"3");
}

TEST_F(Collections, EveryChangeButAnEmptyClearTellsOnChange) {
  Recorder recorder;  // outlives the collection, whose end still notifies it
  TKxBasicCollection collection;
  recorder.Watch(collection);
  // The steps build on each other and must run in this order. Adding and inserting give 2,3,1;
  // Exchange makes 1,3,2; Move makes 3,2,1; Sort makes 1,2,3. The null entry goes in at index 1
  // and Pack takes it out, Remove drops the 1, and Clear reports 2 changes for the two buckets
  // left.
  const struct {
    const char* name;
    std::function<void()> run;
    int changes;
  } cases[] = {
      {"Add", [&] { collection.Add(IntegerBucket(3)); }, 1},
      {"Add again", [&] { collection.Add(IntegerBucket(1)); }, 1},
      {"Insert", [&] { collection.Insert(0, IntegerBucket(2)); }, 1},
      {"Exchange", [&] { collection.Exchange(0, 2); }, 1},
      {"Move", [&] { collection.Move(0, 2); }, 1},
      {"Sort", [&] { collection.Sort(); }, 1},
      {"Insert nil", [&] { collection.Insert(1, nullptr); }, 1},
      {"Pack", [&] { collection.Pack(); }, 1},
      {"Remove", [&] { collection.Remove(collection.First()); }, 1},
      {"First, Last and IndexOf", [&] { collection.IndexOf(collection.Last()); }, 0},
      {"Clear", [&] { collection.Clear(); }, 2},
      {"Clear empty", [&] { collection.Clear(); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the changes of the current step count, since the recorder is shared by all steps.
    recorder.changes = 0;
    c.run();
    EXPECT_EQ(recorder.changes, c.changes);
  }
}

TEST_F(Collections, ListOperations) {
  TKxBasicCollection collection;
  for (const char16_t* key : {u"b", u"B", u"a", u"c"}) collection.Add(TextBucket(key));
  EXPECT_EQ(Keys(collection), u"b,B,a,c");
  collection.Sort();
  // Case does not separate the keys: b and B stay together between a and c. Ordering by character
  // code would put B first.
  EXPECT_EQ(Keys(collection), u"a,b,B,c");
  // Move gives the index the bucket has afterwards: a goes from 0 to 3 and the others each shift
  // down by one.
  collection.Move(0, 3);
  EXPECT_EQ(Keys(collection), u"b,B,c,a");
  collection.Exchange(0, 1);
  EXPECT_EQ(Keys(collection), u"B,b,c,a");
  EXPECT_EQ(collection.First()->GetKey(), u"B");
  EXPECT_EQ(collection.Last()->GetKey(), u"a");
  TKxBucket* c = collection.GetBucket(2);
  EXPECT_EQ(collection.IndexOf(c), 2);
  // Remove answers the index the bucket had, and a search for it afterwards gives -1.
  EXPECT_EQ(collection.Remove(c), 2);
  EXPECT_EQ(collection.IndexOf(c), -1);
  EXPECT_FALSE(collection.IsEmpty());
  // Three buckets are left, with indexes 0 to 2, so 3 is the first index out of range for reading
  // and moving.
  EXPECT_THROW(collection.GetBucket(3), EArgumentOutOfRangeException);
  EXPECT_THROW(collection.Delete(-1), EArgumentOutOfRangeException);
  EXPECT_THROW(collection.Move(0, 3), EArgumentOutOfRangeException);
  std::unique_ptr<TKxBucket> outsider(IntegerBucket(1));
  EXPECT_THROW(collection.Insert(4, outsider.get()), EArgumentOutOfRangeException);
  // The index is refused before the owner changes. If the collection had taken the bucket first,
  // both it and the unique_ptr would claim it.
  EXPECT_EQ(outsider->GetOwner(), nullptr);
  collection.Clear();
  EXPECT_TRUE(collection.IsEmpty());
}

// Searching is stricter than sorting: the exact spelling must match. With two equal keys the one
// nearer the start is found, here at index 1.
TEST_F(Collections, ItemByKeyIsCaseSensitiveAndFindsTheFirst) {
  TKxBasicCollection collection;
  collection.Add(TextBucket(u"x"));
  TKxBucket* first = TextBucket(u"Key");
  collection.Add(first);
  collection.Add(TextBucket(u"Key"));
  EXPECT_EQ(collection.ItemByKey(u"Key"), first);
  EXPECT_EQ(collection.ItemByKey(u"KEY"), nullptr);
  EXPECT_EQ(collection.ItemByKey(u"key"), nullptr);
  EXPECT_EQ(collection.ItemByKey(u"missing"), nullptr);
}

TEST_F(Collections, CloneIsAlwaysAPlainBasicCollectionOfClones) {
  TDerivedCollection derived;
  derived.Add(IntegerBucket(1));
  derived.Add(TextBucket(u"two"));
  std::unique_ptr<TKxCollection> clone = derived.Clone();
  // Clone does not carry on the class of the collection, yet the buckets inside keep theirs and
  // are owned by the new collection.
  EXPECT_EQ(clone->ClassName(), u"TKxBasicCollection");
  EXPECT_EQ(dynamic_cast<TDerivedCollection*>(clone.get()), nullptr);
  EXPECT_EQ(Keys(*clone), u"1,two");
  EXPECT_NE(clone->GetBucket(0), derived.GetBucket(0));
  EXPECT_EQ(clone->GetBucket(0)->ClassName(), u"TCountingBucket");
  EXPECT_EQ(clone->GetBucket(0)->GetOwner(), clone.get());

  TKxBasicCollection imported;
  imported.Add(IntegerBucket(0));
  imported.ImportContainer(&derived);
  // Importing a collection into itself must take only the buckets present at the start, or it
  // would chase its own growing end. Three entries become six.
  imported.ImportContainer(&imported);
  EXPECT_EQ(Keys(imported), u"0,1,two,0,1,two");
  // Importing copies the buckets, so the source keeps both of its own.
  EXPECT_EQ(derived.GetCount(), 2);
}

TEST_F(Collections, TheKeyComparerIsMadeOnlyByNew) {
  // Creating the comparer directly raises an exception, so callers have to go through New.
  EXPECT_EQ(Utf8Text(MessageOf<Exception>([] { MakeRef<TKxBasicCollection::TKxBucketKeyComparer>(); })),
            "TKxBasicCollection.TKxBucketKeyComparer cannot be created directly");
  Ref<IComparer<TKxBucket*>> comparer = TKxBasicCollection::TKxBucketKeyComparer::New();
  TKxBucket a{TVarRec(u"a")};
  TKxBucket b{TVarRec(u"B")};
  // The comparer ignores case when it orders letters: a comes before B, although B has the smaller
  // character code.
  EXPECT_LT(comparer->Compare(&a, &b), 0);
  EXPECT_GT(comparer->Compare(&b, &a), 0);
  EXPECT_EQ(comparer->Compare(&a, &a), 0);
}

// Holds no buckets and leaves IndexOf to the base class, so a test can see what TKxContainer does
// by itself.
class TBareContainer : public TKxContainer {
 public:
  std::int32_t GetCount() override { return 0; }
  TKxBucket* GetBucket(std::int32_t) override { return nullptr; }
  void Clear() override {}
  void ImportContainer(TKxContainer*) override {}
};

TEST_F(Collections, AContainerWithoutIndexOf) {
  TBareContainer container;
  EXPECT_TRUE(container.IsEmpty());
  EXPECT_EQ(Utf8Text(MessageOf<ENotImplemented>([&] { container.IndexOf(nullptr); })), "not implemented");
  container.SetTag(7);
  EXPECT_EQ(container.GetTag(), 7);
  // Events other than attach and detach change no owner.
  TCountingBucket bucket{TVarRec(std::int32_t{1})};
  Recorder recorder;
  recorder.Watch(container);
  // Sent straight to the container for a bucket it does not own: the handler still hears of it,
  // but the bucket gets no owner.
  container.DoBucketNotify(&bucket, beChangeData);
  EXPECT_EQ(bucket.GetOwner(), nullptr);
  EXPECT_EQ(recorder.notices.size(), 1u);
}

TEST_F(Collections, DescendantsSendTheirOwnNotices) {
  Recorder recorder;  // outlives the collection, whose end still notifies it
  TKxBasicCollection collection;
  // The cast is valid because IntegerBucket creates a TCountingBucket, and Send exists only in
  // that class.
  auto* bucket = static_cast<TCountingBucket*>(IntegerBucket(1));
  collection.Add(bucket);
  recorder.Watch(collection);
  bucket->Send(beChangeData);
  bucket->Send(beChangeState);
  ASSERT_EQ(recorder.notices.size(), 2u);
  EXPECT_EQ(recorder.notices[1].second, beChangeState);
  // Data and state events only pass through; the bucket stays in the list with the same owner.
  EXPECT_EQ(collection.GetCount(), 1);
  EXPECT_EQ(bucket->GetOwner(), &collection);
}

// A bucket added twice would be freed twice; one removed by a collection that does not hold it
// would be freed under its real owner.
TEST_F(Collections, ABucketIsHeldOnceAndFreedOnlyByItsCollection) {
  TKxBasicCollection collection;
  TKxBucket* bucket = IntegerBucket(1);
  collection.Add(bucket);
  collection.Add(IntegerBucket(2));
  // Adding a bucket that is already held moves it to the end, so 1,2 becomes 2,1 and the result is
  // its new index, 1. Insert likewise moves it back to the front.
  EXPECT_EQ(collection.Add(bucket), 1);
  EXPECT_EQ(Keys(collection), u"2,1");
  collection.Insert(0, bucket);
  EXPECT_EQ(Keys(collection), u"1,2");

  TKxBasicCollection other;
  TCountingBucket::destroyed = 0;
  // A collection that does not hold the bucket answers -1 and must not free it.
  EXPECT_EQ(other.Remove(bucket), -1);
  EXPECT_EQ(TCountingBucket::destroyed, 0);
  EXPECT_EQ(collection.GetCount(), 2);
  collection.Clear();
  // Two buckets, two ends: the repeated Add and Insert left no second entry for the first one.
  EXPECT_EQ(TCountingBucket::destroyed, 2);
}

TEST_F(Collections, DestroyingACollectionFreesItsBuckets) {
  TCountingBucket::destroyed = 0;
  {
    TKxBasicCollection collection;
    // The buckets are never freed by the test itself; the end of the block has to do it.
    for (std::int32_t v : {1, 2, 3}) collection.Add(IntegerBucket(v));
  }
  EXPECT_EQ(TCountingBucket::destroyed, 3);
}

// A bucket may name a container that does not hold it (its owner set directly); the container's
// end must not leave it naming freed memory, which its next owner change or its own end reaches.
TEST_F(Collections, AFreedContainerLeavesNoBucketNamingIt) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<TKxContainer>()> make;
  };
  // The bare container has no list and an empty Clear, so in its case the base class alone must
  // reset the buckets that name it.
  const Case cases[] = {
      {"basic collection", [] { return std::make_unique<TKxBasicCollection>(); }},
      {"bare container", [] { return std::make_unique<TBareContainer>(); }},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TKxBucket> moved(IntegerBucket(1));
    std::unique_ptr<TKxBucket> freed(IntegerBucket(2));
    auto container = c.make();
    // Setting the owner directly puts the bucket in no list, so the unique_ptr remains the one to
    // free it.
    moved->SetOwner(container.get());
    freed->SetOwner(container.get());
    EXPECT_EQ(moved->GetOwner(), container.get()) << c.name;
    container.reset();
    EXPECT_EQ(moved->GetOwner(), nullptr) << c.name;
    EXPECT_EQ(freed->GetOwner(), nullptr) << c.name;
    // The first bucket changes owner after the container is gone, a step that would notify the old
    // owner if it were still named.
    TKxBasicCollection next;
    moved->SetOwner(&next);
    EXPECT_EQ(moved->GetOwner(), &next) << c.name;
    // Detaches the bucket before next ends with this pass of the loop.
    moved->SetOwner(nullptr);
    // The second bucket ends without any change of owner in between, which covers the report a
    // bucket makes from its own destructor.
    freed.reset();
  }
}

// Stands for a handler that refuses every change, whatever the sender.
struct RaisingHandler {
  void OnChange(void*) { throw EInvalidOperation(u"busy"); }
};

TEST_F(Collections, AChangeHandlerThatRaisesCannotKeepBucketsAliveAtTheCollectionsEnd) {
  TCountingBucket::destroyed = 0;
  RaisingHandler handler;
  {
    TKxBasicCollection collection;
    for (std::int32_t v : {1, 2, 3}) collection.Add(IntegerBucket(v));
    // Set only after the buckets are in, because Add reports a change too and would raise here.
    collection.SetOnChange(TNotifyEvent::Of<&RaisingHandler::OnChange>(&handler));
  }
  // All three are freed although the handler raises during the cleanup. The exception must also
  // stay inside the destructor, since one that leaves it would end the program.
  EXPECT_EQ(TCountingBucket::destroyed, 3);
}

}  // namespace
}  // namespace kx
