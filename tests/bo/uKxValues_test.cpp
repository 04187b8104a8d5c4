/*
 * Pins down the behaviour of typed values and of the lists that hold them. Tables of cases push
 * each value type through its readers, writers, comparison, cloning and its stream, XML and tree
 * forms, and compare the results as text or bytes. Listeners that record events show which
 * operations notify and which stay silent. The list tests build on this, because a sorted list
 * listens to its items and moves one when it reports a change. Most tests run between the start-up
 * and shut-down of the core done by their fixture, so every value is created and released inside
 * that span.
 */
#include "bo/uKxValues.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/KxCoreStartup.h"
#include "core/iKRLBuffers.h"
#include "core/iKRLSystem.h"
#include "fakes/ExceptionText.h"
#include "fakes/StreamContent.h"
#include "fakes/ScopedEnvironment.h"
#include "platform/rtl/StringList.h"

namespace kx {
namespace {

// Comparing as UTF-8 lets a failed check print readable text.
std::string Utf8Of(StringView s) { return StringToUtf8(s); }

constexpr TGUID KGuid = TGUID::FromLiteral("{886101ED-3F53-405D-88B7-7A79D4FEC256}");

TBytes Hex(std::string_view AHex) {
  TBytes result;
  // Takes two digits per byte, so 0c01 gives the bytes 0x0c and 0x01. A single digit left over at
  // the end is dropped.
  for (std::size_t i = 0; i + 1 < AHex.size(); i += 2)
    result.push_back(static_cast<std::uint8_t>(std::stoi(std::string(AHex.substr(i, 2)), nullptr, 16)));
  return result;
}

// Records every event it receives; an optional action runs inside Receive.
class RecordingListener : public TKRLInterfacedObject, public IKxValueEventListener {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxValueEventListener)
 public:
  void Receive(const Ref<IKxValueEvent>& AEvent) override {
    // Stored before the action runs, so the event is on record even if the action changes the
    // value's listeners or frees objects.
    events.push_back(AEvent);
    if (action) action();
  }
  // Holding references keeps the events alive, so that their addresses can be compared after the
  // notification has ended.
  std::vector<Ref<IKxValueEvent>> events;
  std::function<void()> action;
};

Ref<IKxValueEventListener> AsListener(const Ref<RecordingListener>& AListener) {
  // The cast picks the interface part of the object. The strong reference returned here is a
  // temporary that ends with the calling statement and does not keep the listener alive.
  return Ref<IKxValueEventListener>(static_cast<IKxValueEventListener*>(AListener.get()));
}

class Values : public ::testing::Test {
 protected:
  // Done for each test and undone in TearDown, so that no test depends on what an earlier one left
  // in the core.
  void SetUp() override { InitializeKxCore(); }
  void TearDown() override { FinalizeKxCore(); }
};

// The returned value shares the list built here instead of copying it, so later reads as a list
// give this same object.
Ref<IKxValue> ListValueOf(std::initializer_list<std::int32_t> AItems) {
  Ref<IKxValueList> list = NewValueList();
  for (std::int32_t item : AItems) list->Add(item);
  return NewValue(list);
}

Ref<IKxValue> BytesValue(const TBytes& ABytes) {
  Ref<IKxValue> value = NewValue(valBinaryData);
  value->SetAsBytes(ABytes);
  return value;
}

TEST_F(Values, TypeNamesAndTheirLookupWithoutCase) {
  const struct {
    TKxValueType type;
    const char16_t* name;
    const char16_t* otherCase;
  } cases[] = {{valInteger, u"Integer", u"INTEGER"}, {valFloat, u"Float", u"float"},
               {valBoolean, u"Boolean", u"bOOLEAN"}, {valString, u"String", u"string"},
               {valGUID, u"GUID", u"guid"},          {valTextData, u"TextData", u"textdata"},
               {valBinaryData, u"BinaryData", u"binarydata"}, {valList, u"List", u"LIST"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8Of(c.name));
    EXPECT_EQ(ValueTypeToText(c.type), c.name);
    EXPECT_EQ(TextToValueType(c.name), c.type);
    EXPECT_EQ(TextToValueType(c.otherCase), c.type);
    EXPECT_EQ(NewValue(c.type)->GetDataType(), c.type);
  }
  // The whole name has to match apart from case; one more letter or an empty text is refused
  // rather than mapped to some default type.
  EXPECT_THROW(TextToValueType(u"Integers"), EAssertionFailed);
  EXPECT_THROW(TextToValueType(u""), EAssertionFailed);
  EXPECT_THROW(NewValue(static_cast<TKxValueType>(8)), EAssertionFailed);
}

TEST_F(Values, TheTypedConstructorsSetTheDatum) {
  EXPECT_EQ(NewValue(42)->GetDataType(), valInteger);
  EXPECT_EQ(NewValue(42)->GetAsInteger(), 42);
  EXPECT_EQ(NewValue(2.5)->GetAsFloat(), 2.5);
  EXPECT_TRUE(NewValue(true)->GetAsBoolean());
  // A pointer converts to bool by a standard conversion, which beats a user-defined conversion to
  // a string type. This check would catch a literal that ended up as a Boolean.
  EXPECT_EQ(NewValue(u"abc")->GetDataType(), valString);
  EXPECT_EQ(NewValue(u"abc")->GetAsString(), u"abc");
  EXPECT_EQ(NewValue(KGuid)->GetAsGUID(), KGuid);
  Ref<IKxValueList> list = NewValueList();
  // The value hands back the very list it was given, not a copy.
  EXPECT_EQ(NewValue(list)->GetAsList().get(), list.get());
}

// Each class read through every reader.
TEST_F(Values, ReadingAsEveryType) {
  // The packed text is computed rather than written out, so the table follows whatever form Pack
  // produces.
  const String packed = KRLGuid::Pack(KGuid);
  Ref<IKxValue> text = NewValue(u"12");
  Ref<IKxValue> textData = NewValue(valTextData);
  textData->SetAsString(u"{886101ED-3F53-405D-88B7-7A79D4FEC256}");
  // Each row is one stored value and what the six readers must give for it. A conversion without a
  // sensible result gives the zero, empty or null answer and does not raise an error.
  const struct {
    const char* name;
    Ref<IKxValue> value;
    // Floats are cut towards zero, so 3.99 gives 3 and -3.99 gives -3. Beyond 32 bits the low part
    // is kept: 4294967298 is 2 to the power of 32 plus 2 and reads as 2. A text such as 2.5 is no
    // integer and gives 0.
    std::int32_t asInteger;
    double asFloat;
    // A text is true when it spells true in any case, so 12 is false. A float as near to zero as
    // 0.0000004 is false although it is not zero. A GUID is true unless it is null.
    bool asBoolean;
    // A float is written with a point and, when tiny, with an exponent. Binary data has no text
    // form and reads as empty.
    String asString;
    // Text is accepted in both the packed and the braced form; other contents give the null GUID.
    TGUID asGUID;
    // In this table the binary value is the one that yields bytes; texts and numbers are not
    // turned into their raw images.
    TBytes asBytes;
  } cases[] = {
      {"integer", NewValue(-7), -7, -7.0, true, u"-7", {}, {}},
      {"integer zero", NewValue(0), 0, 0.0, false, u"0", {}, {}},
      {"float", NewValue(3.99), 3, 3.99, true, u"3.99", {}, {}},
      {"negative float", NewValue(-3.99), -3, -3.99, true, u"-3.99", {}, {}},
      {"float beyond 32 bits", NewValue(4294967298.5), 2, 4294967298.5, true, u"4294967298.5", {}, {}},
      {"tiny float", NewValue(0.0000004), 0, 0.0000004, false, u"4E-7", {}, {}},
      {"boolean", NewValue(true), 1, 1.0, true, u"True", {}, {}},
      {"false", NewValue(false), 0, 0.0, false, u"False", {}, {}},
      {"string", text, 12, 12.0, false, u"12", {}, {}},
      {"string true", NewValue(u"tRUE"), 0, 0.0, true, u"tRUE", {}, {}},
      {"string unparsable", NewValue(u"12x"), 0, 0.0, false, u"12x", {}, {}},
      {"string decimal", NewValue(u"2.5"), 0, 2.5, false, u"2.5", {}, {}},
      {"string packed GUID", NewValue(StringView(packed)), 0, 0.0, false, packed, KGuid, {}},
      {"text data braced GUID", textData, 0, 0.0, false, u"{886101ED-3F53-405D-88B7-7A79D4FEC256}", KGuid, {}},
      {"GUID", NewValue(KGuid), 0, 0.0, true, packed, KGuid, {}},
      {"null GUID", NewValue(TGUID{}), 0, 0.0, false, KRLGuid::NullPacked(), {}, {}},
      {"binary", BytesValue({1, 2, 3}), 0, 0.0, false, u"", {}, {1, 2, 3}},
      {"list", ListValueOf({5, 9}), 5, 5.0, true, u"5", {}, {}},
      {"empty list", NewValue(valList), 0, 0.0, false, u"", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.value->GetAsInteger(), c.asInteger);
    // Allows a few units in the last place, which the detour through text may cost.
    EXPECT_DOUBLE_EQ(c.value->GetAsFloat(), c.asFloat);
    EXPECT_EQ(c.value->GetAsBoolean(), c.asBoolean);
    EXPECT_EQ(Utf8Of(c.value->GetAsString()), Utf8Of(c.asString));
    EXPECT_EQ(c.value->GetAsGUID(), c.asGUID);
    EXPECT_EQ(c.value->GetAsBytes(), c.asBytes);
  }
}

// The table above covers numbers and text; this adds the two readers that need a GUID or a binary
// item in front.
TEST_F(Values, AListValueReadsThroughItsFirstItem) {
  Ref<IKxValueList> list = NewValueList();
  list->Add(KGuid);
  list->Add(1);
  EXPECT_EQ(NewValue(list)->GetAsGUID(), KGuid);
  // The list is emptied so that the binary item becomes the first one, as the GUID would otherwise
  // still answer.
  list->Clear();
  list->Add(valBinaryData)->SetAsBytes({7, 8});
  EXPECT_EQ(NewValue(list)->GetAsBytes(), (TBytes{7, 8}));
}

TEST_F(Values, AScalarReadAsAListGivesANewListWithACopy) {
  const TKxValueType types[] = {valInteger, valFloat,    valBoolean,    valString,
                                valGUID,    valTextData, valBinaryData};
  for (TKxValueType type : types) {
    SCOPED_TRACE(Utf8Of(ValueTypeToText(type)));
    Ref<IKxValue> value = NewValue(type);
    // Gives types that accept it something other than their default, so that the copy in the list
    // can be told from a fresh value.
    value->SetAsString(u"1");
    Ref<IKxValueList> list = value->GetAsList();
    ASSERT_EQ(list->GetCount(), 1);
    Ref<IKxValue> item = list->GetItems(0);
    // The item must be a copy, or a write to it through the list would change the scalar.
    EXPECT_NE(item.get(), value.get());
    EXPECT_EQ(item->GetDataType(), type);
    EXPECT_EQ(item->GetAsString(), value->GetAsString());
    // The first list is still referenced here, so a newly built one cannot reuse its address and
    // the comparison is reliable.
    EXPECT_NE(value->GetAsList().get(), list.get());
  }
  Ref<IKxValue> listValue = ListValueOf({1});
  // A list value in contrast hands out its own list on each call.
  EXPECT_EQ(listValue->GetAsList().get(), listValue->GetAsList().get());
}

// Each writer into every class; the result read back as text (and as bytes for binary).
TEST_F(Values, WritingFromEveryType) {
  const String packed = KRLGuid::Pack(KGuid);
  const String null = KRLGuid::NullPacked();
  // These lists are built once and captured by reference in the table, so they must live until the
  // loops have finished.
  Ref<IKxValueList> five = NewValueList();
  five->Add(5);
  Ref<IKxValueList> bytesList = NewValueList();
  bytesList->Add(valBinaryData)->SetAsBytes({9});
  Ref<IKxValueList> guidList = NewValueList();
  guidList->Add(KGuid);
  // Each row is one write, applied to a fresh value of every target type. The target converts what
  // it is given, so the stored result depends on both sides: 3.99 becomes 3 in an integer and True
  // in a Boolean.
  const struct {
    const char* name;
    std::function<void(IKxValue&)> write;
    // Integer, Float, Boolean, String, GUID, TextData
    std::vector<String> texts;
    // Expected bytes of a binary target. Writers that bring no bytes empty it, so this stays empty
    // except for a bytes write and a list whose first item is binary.
    TBytes binary;
  } cases[] = {
      {"AsInteger -7", [](IKxValue& v) { v.SetAsInteger(-7); }, {u"-7", u"-7", u"True", u"-7", null, u"-7"}, {}},
      {"AsInteger 0", [](IKxValue& v) { v.SetAsInteger(0); }, {u"0", u"0", u"False", u"0", null, u"0"}, {}},
      {"AsFloat 3.99", [](IKxValue& v) { v.SetAsFloat(3.99); }, {u"3", u"3.99", u"True", u"3.99", null, u"3.99"}, {}},
      {"AsFloat -3.99", [](IKxValue& v) { v.SetAsFloat(-3.99); },
       {u"-3", u"-3.99", u"True", u"-3.99", null, u"-3.99"}, {}},
      {"AsFloat 0.0000004", [](IKxValue& v) { v.SetAsFloat(0.0000004); },
       {u"0", u"4E-7", u"False", u"4E-7", null, u"4E-7"}, {}},
      {"AsBoolean", [](IKxValue& v) { v.SetAsBoolean(true); }, {u"1", u"1", u"True", u"True", null, u"True"}, {}},
      {"AsString 12x", [](IKxValue& v) { v.SetAsString(u"12x"); }, {u"0", u"0", u"False", u"12x", null, u"12x"}, {}},
      {"AsString 2.5", [](IKxValue& v) { v.SetAsString(u"2.5"); }, {u"0", u"2.5", u"False", u"2.5", null, u"2.5"}, {}},
      {"AsString true", [](IKxValue& v) { v.SetAsString(u"true"); },
       {u"0", u"0", u"True", u"true", null, u"true"}, {}},
      {"AsString yes", [](IKxValue& v) { v.SetAsString(u"yes"); }, {u"0", u"0", u"False", u"yes", null, u"yes"}, {}},
      {"AsString braced GUID", [](IKxValue& v) { v.SetAsString(u"{886101ED-3F53-405D-88B7-7A79D4FEC256}"); },
       {u"0", u"0", u"False", u"{886101ED-3F53-405D-88B7-7A79D4FEC256}", packed,
        u"{886101ED-3F53-405D-88B7-7A79D4FEC256}"},
       {}},
      {"AsString packed GUID", [&](IKxValue& v) { v.SetAsString(StringView(packed)); },
       {u"0", u"0", u"False", packed, packed, packed}, {}},
      {"AsGUID", [](IKxValue& v) { v.SetAsGUID(KGuid); }, {u"0", u"0", u"False", packed, packed, packed}, {}},
      {"AsGUID null", [](IKxValue& v) { v.SetAsGUID(TGUID{}); }, {u"0", u"0", u"False", null, null, null}, {}},
      {"AsBytes", [](IKxValue& v) { v.SetAsBytes({1, 2}); }, {u"0", u"0", u"False", u"", null, u""}, {1, 2}},
      {"AsList 5", [&](IKxValue& v) { v.SetAsList(five); }, {u"5", u"5", u"True", u"5", null, u"5"}, {}},
      {"AsList GUID", [&](IKxValue& v) { v.SetAsList(guidList); },
       {u"0", u"0", u"True", packed, packed, packed}, {}},
      {"AsList bytes", [&](IKxValue& v) { v.SetAsList(bytesList); }, {u"0", u"0", u"False", u"", null, u""}, {9}},
      {"AsList empty", [](IKxValue& v) { v.SetAsList(NewValueList()); }, {u"0", u"0", u"False", u"", null, u""}, {}},
  };
  // The order must match the columns of the texts, and each row needs six of them, since both are
  // read with the same index. Note the Boolean column: a GUID written directly gives False, while
  // the same GUID inside a list gives True.
  const TKxValueType targets[] = {valInteger, valFloat, valBoolean, valString, valGUID, valTextData};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t t = 0; t < std::size(targets); ++t) {
      SCOPED_TRACE(Utf8Of(ValueTypeToText(targets[t])));
      // A new value for each cell keeps one write from influencing the next.
      Ref<IKxValue> value = NewValue(targets[t]);
      value->SetAsString(u"1");  // a datum to be replaced
      c.write(*value);
      EXPECT_EQ(Utf8Of(value->GetAsString()), Utf8Of(c.texts[t]));
    }
    // Starts with bytes in place, so a writer that left the old datum alone would be noticed.
    Ref<IKxValue> binary = BytesValue({4, 4});
    c.write(*binary);
    EXPECT_EQ(binary->GetAsBytes(), c.binary);
  }
}

// A list value accepts nil and empties itself; a scalar has nothing to read from it and asserts
// instead.
TEST_F(Values, AScalarWrittenWithANilListIsAProgrammingError) {
  const TKxValueType types[] = {valInteger, valFloat, valBoolean, valString, valGUID, valBinaryData};
  for (TKxValueType type : types) EXPECT_THROW(NewValue(type)->SetAsList(nullptr), EAssertionFailed);
}

TEST_F(Values, AListValueWrittenWithAScalarHoldsOneItemOfThatType) {
  const struct {
    const char* name;
    std::function<void(IKxValue&)> write;
    TKxValueType type;
    String text;
  } cases[] = {
      {"integer", [](IKxValue& v) { v.SetAsInteger(5); }, valInteger, u"5"},
      {"float", [](IKxValue& v) { v.SetAsFloat(1.25); }, valFloat, u"1.25"},
      {"boolean", [](IKxValue& v) { v.SetAsBoolean(true); }, valBoolean, u"True"},
      {"string", [](IKxValue& v) { v.SetAsString(u"x"); }, valString, u"x"},
      {"GUID", [](IKxValue& v) { v.SetAsGUID(KGuid); }, valGUID, KRLGuid::Pack(KGuid)},
      {"bytes", [](IKxValue& v) { v.SetAsBytes({3}); }, valBinaryData, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Three items to begin with, so that a count of one proves the write replaced them and was not
    // added to them.
    Ref<IKxValue> value = ListValueOf({1, 2, 3});
    c.write(*value);
    Ref<IKxValueList> list = value->GetAsList();
    ASSERT_EQ(list->GetCount(), 1);
    EXPECT_EQ(list->GetItems(0)->GetDataType(), c.type);
    EXPECT_EQ(list->GetItems(0)->GetAsString(), c.text);
    // A list counts as changed from its default as soon as it holds an item, whatever that item
    // contains.
    EXPECT_FALSE(value->HasDefaultValue());
  }
  Ref<IKxValue> value = ListValueOf({1});
  // The text of a binary item is empty and proves little, so the bytes are read back here through
  // the list.
  value->SetAsBytes({3, 4});
  EXPECT_EQ(value->GetAsBytes(), (TBytes{3, 4}));
}

TEST_F(Values, AListValueWrittenWithAListSharesItAndWithNilClearsItsOwn) {
  Ref<IKxValue> value = ListValueOf({1, 2});
  // Kept aside to show later that the value let go of this list without emptying it.
  Ref<IKxValueList> own = value->GetAsList();
  Ref<IKxValueList> other = NewValueList();
  other->Add(7);
  value->SetAsList(other);
  EXPECT_EQ(value->GetAsList().get(), other.get());
  // Added through the outside reference and seen through the value, which proves that the list is
  // shared.
  other->Add(8);
  EXPECT_EQ(value->GetAsList()->GetCount(), 2);
  // Nil does not detach the shared list. It is emptied in place, so its other holders see it empty
  // too.
  value->SetAsList(nullptr);
  EXPECT_EQ(value->GetAsList().get(), other.get());
  EXPECT_EQ(other->GetCount(), 0);
  EXPECT_EQ(own->GetCount(), 2);
}

TEST_F(Values, CompareWith) {
  // The left side decides the type and the right side is read as that type: 3 equals the text 3,
  // and true equals 5 because 5 reads as true. Unequal bytes give 1 in these rows whichever side
  // is larger. Lists compare by count alone, so 9,9 equals 1,2, and a scalar counts as a list of
  // one.
  const struct {
    const char* name;
    Ref<IKxValue> left;
    Ref<IKxValue> right;
    // The far-apart rows guard against comparing by subtraction: 2147483647 minus -1 does not fit
    // into 32 bits and would come out with the wrong sign. The text rows need a locale order,
    // since by code a would follow A and č would follow d.
    int sign;
  } cases[] = {
      {"integers", NewValue(1), NewValue(2), -1},
      {"equal integers", NewValue(2), NewValue(2), 0},
      {"integers far apart", NewValue(2147483647), NewValue(-1), 1},
      {"integers far apart reversed", NewValue(-2147483647 - 1), NewValue(1), -1},
      {"integer with text", NewValue(3), NewValue(u"3"), 0},
      {"floats within 6 places", NewValue(1.0000001), NewValue(1.0), 0},
      {"floats", NewValue(1.5), NewValue(1.25), 1},
      {"float with integer", NewValue(1.5), NewValue(2), -1},
      {"booleans", NewValue(false), NewValue(true), -1},
      {"boolean with integer", NewValue(true), NewValue(5), 0},
      {"texts", NewValue(u"a"), NewValue(u"b"), -1},
      {"texts by case", NewValue(u"a"), NewValue(u"A"), -1},
      {"texts by locale", NewValue(u"č"), NewValue(u"d"), -1},
      {"equal texts", NewValue(u"abc"), NewValue(u"abc"), 0},
      {"GUID with its text", NewValue(KGuid), NewValue(StringView(KRLGuid::Pack(KGuid))), 0},
      {"GUID with null GUID", NewValue(TGUID{}), NewValue(KGuid), -1},
      {"equal bytes", BytesValue({1, 2}), BytesValue({1, 2}), 0},
      {"other bytes", BytesValue({1, 2}), BytesValue({1, 3}), 1},
      {"shorter bytes", BytesValue({1}), BytesValue({1, 2}), 1},
      {"larger bytes", BytesValue({2}), BytesValue({1}), 1},
      {"lists by count", ListValueOf({9}), ListValueOf({1, 2}), -1},
      {"lists of equal count", ListValueOf({9, 9}), ListValueOf({1, 2}), 0},
      {"list with scalar", ListValueOf({1, 2}), NewValue(5), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int result = c.left->CompareWith(c.right);
    // Reduces the result to -1, 0 or 1, so the table does not depend on how large a number the
    // comparison returns.
    EXPECT_EQ((result > 0) - (result < 0), c.sign);
  }
  EXPECT_EQ(NewValue(1)->CompareWith(NewValue(2)), -1);
  EXPECT_THROW(NewValue(1)->CompareWith(nullptr), EAssertionFailed);
}

TEST_F(Values, DefaultsAreExactAndResetKeepsListenersSilent) {
  const TKxValueType types[] = {valInteger, valFloat,    valBoolean,    valString,
                                valGUID,    valTextData, valBinaryData, valList};
  for (TKxValueType type : types) {
    SCOPED_TRACE(Utf8Of(ValueTypeToText(type)));
    Ref<IKxValue> value = NewValue(type);
    EXPECT_TRUE(value->HasDefaultValue());
    // The write has to leave something other than the default. Text empties a binary value, and a
    // Boolean becomes true from the word and not from a digit, so these types get writers of their
    // own.
    if (type == valBinaryData)
      value->SetAsBytes({1});
    else if (type == valGUID)
      value->SetAsGUID(KGuid);
    else if (type == valBoolean)
      value->SetAsBoolean(true);
    else
      value->SetAsString(u"1");
    EXPECT_FALSE(value->HasDefaultValue());
    // Registered after the write, so an event seen below could come from the reset alone.
    auto listener = MakeRef<RecordingListener>();
    value->AddListener(AsListener(listener));
    value->ResetToDefaultValue();
    EXPECT_TRUE(value->HasDefaultValue());
    EXPECT_TRUE(listener->events.empty());
  }
  // Truth allows for a small tolerance but the default check does not: this number reads as false
  // and is still not the default.
  Ref<IKxValue> tiny = NewValue(0.0000004);
  EXPECT_FALSE(tiny->GetAsBoolean());
  EXPECT_FALSE(tiny->HasDefaultValue());
}

TEST_F(Values, CloneCopiesTypeAndDatumButNoListeners) {
  Ref<IKxValue> text = NewValue(valTextData);
  text->SetAsString(u"memo");
  // One listener is shared by all the originals; it must hear nothing when a clone is written.
  auto listener = MakeRef<RecordingListener>();
  const Ref<IKxValue> originals[] = {NewValue(-5), NewValue(2.5), NewValue(true), NewValue(u"a"),
                                     NewValue(KGuid), text, BytesValue({1, 2})};
  for (const Ref<IKxValue>& original : originals) {
    SCOPED_TRACE(Utf8Of(ValueTypeToText(original->GetDataType())));
    // Registered before cloning, so that a clone which copied its listeners would give itself
    // away.
    original->AddListener(AsListener(listener));
    Ref<IKxValue> clone = original->Clone();
    EXPECT_NE(clone.get(), original.get());
    EXPECT_EQ(clone->GetDataType(), original->GetDataType());
    EXPECT_EQ(clone->GetAsString(), original->GetAsString());
    EXPECT_EQ(clone->GetAsBytes(), original->GetAsBytes());
    // Cleared right before the write, so that whatever is recorded afterwards must come from the
    // clone.
    listener->events.clear();
    clone->SetAsString(u"7");
    EXPECT_TRUE(listener->events.empty());
  }
  Ref<IKxValue> list = ListValueOf({1, 2});
  Ref<IKxValue> listClone = list->Clone();
  // The clone gets a list of its own, and its items are copies as well: writing 10 into the first
  // one leaves the original at 1.
  EXPECT_NE(listClone->GetAsList().get(), list->GetAsList().get());
  ASSERT_EQ(listClone->GetAsList()->GetCount(), 2);
  listClone->GetAsList()->GetItems(0)->SetAsInteger(10);
  EXPECT_EQ(list->GetAsList()->GetItems(0)->GetAsInteger(), 1);
}

// The raw images; the expected bytes come from Python's struct.pack and str.encode('utf-16-le').
TEST_F(Values, StreamImages) {
  Ref<IKxValue> text = NewValue(u"Čaj€");
  Ref<IKxValue> textData = NewValue(valTextData);
  textData->SetAsString(u"Čaj€");
  // Numbers are stored with the low byte first: 305419896 is hexadecimal 12345678 and is written
  // as 78 56 34 12. Texts are plain UTF-16 without a length or an end mark, so an empty one writes
  // nothing. A list writes nothing either.
  const struct {
    const char* name;
    Ref<IKxValue> value;
    TBytes image;
  } cases[] = {
      {"integer", NewValue(-2), Hex("feffffff")},
      {"integer order", NewValue(305419896), Hex("78563412")},
      {"float", NewValue(1.5), Hex("000000000000f83f")},
      {"negative float", NewValue(-0.1), Hex("9a9999999999b9bf")},
      {"true", NewValue(true), Hex("01")},
      {"false", NewValue(false), Hex("00")},
      {"GUID", NewValue(KGuid), Hex("ed016188533f5d4088b77a79d4fec256")},
      {"string", text, Hex("0c0161006a00ac20")},
      {"text data", textData, Hex("0c0161006a00ac20")},
      {"empty string", NewValue(u""), {}},
      {"binary", BytesValue({0, 1, 255}), Hex("0001ff")},
      {"list", ListValueOf({1, 2}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream stream;
    c.value->SaveToStream(&stream);
    EXPECT_EQ(ContentOf(stream), c.image);

    // Loaded back behind a prefix: the load starts at the current position.
    TMemoryStream source;
    // Three foreign bytes stand in front of the image; a load that went back to the start of the
    // stream would take them for data.
    source.WriteBuffer("\x55\x55\x55", 3);
    if (!c.image.empty()) source.WriteBuffer(c.image.data(), static_cast<std::int64_t>(c.image.size()));
    // Writing left the position at the end, so it has to be put back to just behind the prefix.
    source.SetPosition(3);
    Ref<IKxValue> loaded = NewValue(c.value->GetDataType());
    auto listener = MakeRef<RecordingListener>();
    loaded->AddListener(AsListener(listener));
    loaded->LoadFromStream(&source);
    // No list content was stored, so all that can be checked is that loading leaves the list
    // empty.
    if (c.value->GetDataType() == valList) {
      EXPECT_TRUE(loaded->HasDefaultValue());
    } else {
      EXPECT_EQ(loaded->CompareWith(c.value), 0);
      EXPECT_EQ(loaded->GetAsString(), c.value->GetAsString());
    }
    // The load must use up the image completely. Texts and binary data carry no length and take
    // everything up to the end of the stream.
    EXPECT_EQ(source.Position(), source.Size());
    // Loading from a stream is silent, unlike a load from a tree, which goes through an ordinary
    // write.
    EXPECT_TRUE(listener->events.empty());
  }
}

TEST_F(Values, AShortStreamIsAReadError) {
  // These are the types with a fixed size. Text and binary data accept whatever is left in the
  // stream and so have no short form to test here.
  const TKxValueType types[] = {valInteger, valFloat, valBoolean, valGUID};
  for (TKxValueType type : types) {
    SCOPED_TRACE(Utf8Of(ValueTypeToText(type)));
    TMemoryStream stream;
    Ref<IKxValue> value = NewValue(type);
    // Three bytes are too few for an integer, a float or a GUID. One byte is enough for a Boolean,
    // which therefore gets an empty stream.
    if (type != valBoolean) stream.WriteBuffer("\1\2\3", 3);
    // Without going back to the start the load would find nothing at all, and the case of a partly
    // filled stream would go untested.
    stream.SetPosition(0);
    EXPECT_THROW(value->LoadFromStream(&stream), EReadError);
  }
  EXPECT_THROW(NewValue(1)->SaveToStream(nullptr), EAssertionFailed);
  EXPECT_THROW(NewValue(u"")->LoadFromStream(nullptr), EAssertionFailed);
}

TEST_F(Values, ATextOfThreeCharactersTakesSixBytes) {
  TMemoryStream stream;
  NewValue(u"abc")->SaveToStream(&stream);
  EXPECT_EQ(stream.Size(), 6);
  // Saving leaves the position behind the last byte, where a text load would find an empty text.
  stream.SetPosition(0);
  Ref<IKxValue> loaded = NewValue(valString);
  loaded->LoadFromStream(&stream);
  EXPECT_EQ(loaded->GetAsString(), u"abc");
}

TEST_F(Values, XMLFormIsTheTrimmedText) {
  TKxXMLTree tree;
  tree.NewRootElement(u"Value");
  NewValue(u"  padded\t")->SaveToXML(&tree);
  // Saving keeps the blanks; it is the load that trims them, so a padded text does not survive the
  // round trip.
  EXPECT_EQ(tree.ElementText(), u"  padded\t");
  Ref<IKxValue> loaded = NewValue(valString);
  loaded->LoadFromXML(&tree);
  EXPECT_EQ(loaded->GetAsString(), u"padded");

  NewValue(-12)->SaveToXML(&tree);
  EXPECT_EQ(tree.ElementText(), u"-12");
  Ref<IKxValue> number = NewValue(valInteger);
  // Line breaks around a number, as indented XML has them, must not keep it from being parsed.
  tree.SetElementText(u"\r\n 34 \r\n");
  number->LoadFromXML(&tree);
  EXPECT_EQ(number->GetAsInteger(), 34);

  BytesValue({1, 2})->SaveToXML(&tree);
  EXPECT_EQ(tree.ElementText(), u"");
  // Starts with a byte so that the load can be seen to empty it. Binary data has no text form in
  // XML, and digits found there are not read as hexadecimal.
  Ref<IKxValue> bytes = BytesValue({5});
  tree.SetElementText(u"0102");
  bytes->LoadFromXML(&tree);
  EXPECT_TRUE(bytes->GetAsBytes().empty());
}

TEST_F(Values, TreeFormIsTheTextAndBytesForBinary) {
  Ref<IKxDataTreeNode> node = NewBinaryDataTree();
  NewValue(u" x ")->SaveToTree(node);
  EXPECT_EQ(node->GetAsString(), u" x ");
  Ref<IKxValue> loaded = NewValue(valString);
  loaded->LoadFromTree(node);
  // Blanks survive here, in contrast to the XML form.
  EXPECT_EQ(loaded->GetAsString(), u" x ");

  NewValue(KGuid)->SaveToTree(node);
  Ref<IKxValue> guid = NewValue(valGUID);
  guid->LoadFromTree(node);
  EXPECT_EQ(guid->GetAsGUID(), KGuid);

  // Goes through the node's data and not its text, which would be empty for binary. The same node
  // is used again, so each save has to replace what the previous one stored.
  BytesValue({0, 7, 255})->SaveToTree(node);
  EXPECT_EQ(node->GetAsData(), (TBytes{0, 7, 255}));
  Ref<IKxValue> bytes = NewValue(valBinaryData);
  bytes->LoadFromTree(node);
  EXPECT_EQ(bytes->GetAsBytes(), (TBytes{0, 7, 255}));

  EXPECT_THROW(NewValue(1)->SaveToTree(nullptr), EAssertionFailed);
  EXPECT_THROW(NewValue(valBinaryData)->LoadFromTree(nullptr), EAssertionFailed);
}

TEST_F(Values, EveryWriteNotifiesOnce) {
  // One writer for each reader type. Together with the loop over the types this covers every pair,
  // including writes that need a conversion.
  const std::function<void(IKxValue&)> writes[] = {
      [](IKxValue& v) { v.SetAsInteger(1); },    [](IKxValue& v) { v.SetAsFloat(1.5); },
      [](IKxValue& v) { v.SetAsBoolean(true); }, [](IKxValue& v) { v.SetAsString(u"a"); },
      [](IKxValue& v) { v.SetAsGUID(KGuid); },   [](IKxValue& v) { v.SetAsBytes({1}); },
      [](IKxValue& v) { v.SetAsList(NewValueList()); },
  };
  const TKxValueType types[] = {valInteger, valFloat,    valBoolean,    valString,
                                valGUID,    valTextData, valBinaryData, valList};
  for (TKxValueType type : types) {
    SCOPED_TRACE(Utf8Of(ValueTypeToText(type)));
    Ref<IKxValue> value = NewValue(type);
    auto listener = MakeRef<RecordingListener>();
    value->AddListener(AsListener(listener));
    for (const auto& write : writes) {
      listener->events.clear();
      write(*value);
      // Stops the test here if the count is wrong, since the lines below read the first event. For
      // a list, replacing its items and adding the new one must still add up to a single event.
      ASSERT_EQ(listener->events.size(), 1u);
      // The event names the value that changed, which is how a listener on several values tells
      // them apart.
      EXPECT_EQ(listener->events[0]->GetValue().get(), value.get());
      // Code 1 marks a changed datum, and a sorted list moves an item for this code.
      EXPECT_EQ(listener->events[0]->GetCode(), 1);
    }
    // XML and tree loads write through the text.
    listener->events.clear();
    Ref<IKxDataTreeNode> node = NewBinaryDataTree();
    value->LoadFromTree(node);
    // The node is empty, so a scalar is written with an empty text and notifies once. A list reads
    // child nodes instead, finds none and stays silent.
    EXPECT_EQ(listener->events.size(), type == valList ? 0u : 1u);
  }
}

TEST_F(Values, ListenersRegisteredTwiceHearTwiceAndAreRemovedTogether) {
  Ref<IKxValue> value = NewValue(0);
  auto first = MakeRef<RecordingListener>();
  auto second = MakeRef<RecordingListener>();
  value->AddListener(AsListener(first));
  value->AddListener(AsListener(second));
  // The same listener a second time: registrations are not merged, so one write reaches it twice.
  value->AddListener(AsListener(first));
  value->SetAsInteger(1);
  EXPECT_EQ(first->events.size(), 2u);
  EXPECT_EQ(second->events.size(), 1u);
  // Each registration gets an event object of its own rather than a shared one.
  EXPECT_NE(first->events[0].get(), first->events[1].get());

  // One call takes out both registrations, so the count below stays at 2 after the next write.
  value->RemoveListener(AsListener(first));
  value->SetAsInteger(2);
  EXPECT_EQ(first->events.size(), 2u);
  EXPECT_EQ(second->events.size(), 2u);
  EXPECT_THROW(value->AddListener(nullptr), EAssertionFailed);
  // Weak: the value does not keep a listener alive.
  EXPECT_EQ(first->RefCount(), 1);
}

TEST_F(Values, ListenersChangedDuringANotificationTakeEffectFromTheNextOne) {
  Ref<IKxValue> value = NewValue(0);
  auto late = MakeRef<RecordingListener>();
  auto removed = MakeRef<RecordingListener>();
  auto changer = MakeRef<RecordingListener>();
  // The lambda captures by reference, so the variables it uses must outlive the writes below. It
  // alters the listeners from inside Receive, while the value is still busy notifying.
  changer->action = [&] {
    value->AddListener(AsListener(late));
    value->RemoveListener(AsListener(removed));
    // This was the last strong reference. The value must not go on to call the freed object.
    removed = nullptr;  // freed while the notification still runs
  };
  value->AddListener(AsListener(changer));
  value->AddListener(AsListener(removed));
  value->SetAsInteger(1);
  // A listener added during a notification does not hear of the change that was under way.
  EXPECT_TRUE(late->events.empty());
  // Turned off so that the second write does not add the late listener once more, which would
  // spoil its count.
  changer->action = nullptr;
  value->SetAsInteger(2);
  EXPECT_EQ(late->events.size(), 1u);
  EXPECT_EQ(changer->events.size(), 2u);
}

TEST_F(Values, AWeakReferenceAnswersForWhatItStandsFor) {
  auto listener = MakeRef<RecordingListener>();
  // The inner cast goes through the listener interface and so settles which IInterface part of the
  // object is passed on.
  Ref<IKxWeakRef> weak = NewWeakRef(static_cast<IInterface*>(static_cast<IKxValueEventListener*>(listener.get())));
  // The weak reference must not count as an owner, so the number stays at one.
  EXPECT_EQ(listener->RefCount(), 1);
  Ref<IKxValueEventListener> found;
  // The question is put to the weak reference, but the answer is the object behind it.
  ASSERT_TRUE(Supports<IKxValueEventListener>(static_cast<IInterface*>(weak.get()), found));
  EXPECT_EQ(found.get(), static_cast<IKxValueEventListener*>(listener.get()));
  // Let go of here, because the variable is used again for the last query below.
  found = nullptr;
  Ref<IKxWeakRef> self;
  // Asked for its own interface, it answers for itself and does not pass the question on.
  EXPECT_TRUE(Supports<IKxWeakRef>(static_cast<IInterface*>(weak.get()), self));
  EXPECT_EQ(self.get(), weak.get());
  EXPECT_TRUE(static_cast<bool>(weak->GetObj()));
  // Once cleared, it has nothing to pass the question to, and the query fails instead of returning
  // a stale object.
  weak->SetObj(nullptr);
  EXPECT_FALSE(static_cast<bool>(weak->GetObj()));
  EXPECT_FALSE(Supports<IKxValueEventListener>(static_cast<IInterface*>(weak.get()), found));
  EXPECT_THROW(MakeRef<TKxValueEvent>(nullptr, 1), EAssertionFailed);
}


// ---- Value lists

std::vector<String> Texts(const Ref<IKxValueList>& AList) {
  // Collects the items one by one, which keeps empty texts and separators inside a text distinct,
  // unlike a joined string.
  std::vector<String> result;
  for (std::int32_t i = 0; i < AList->GetCount(); ++i) result.push_back(AList->GetItems(i)->GetAsString());
  return result;
}

Ref<IKxValueList> SortedList(TDuplicates ADuplicates) {
  Ref<IKxValueList> list = NewValueList();
  // Set while the list is still empty, so the items added later are placed by order and the
  // duplicates rule applies to them from the first one on.
  list->SetSorted(true);
  list->SetDuplicates(ADuplicates);
  return list;
}

using ValueLists = Values;

TEST_F(ValueLists, ANewListIsEmptyUnsortedAndIgnoresDuplicates) {
  Ref<IKxValueList> list = NewValueList();
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_FALSE(list->GetSorted());
  // The rule is set from the start but has no effect until the list is sorted; the next test keeps
  // three equal texts under it.
  EXPECT_EQ(list->GetDuplicates(), dupIgnore);
  EXPECT_EQ(list->AsString(u", "), u"");
}

TEST_F(ValueLists, AnUnsortedListKeepsEveryValueInTheOrderAdded) {
  Ref<IKxValueList> list = NewValueList();
  list->Add(u"b");
  list->Add(u"a");
  list->Add(u"b");
  list->Add(u"b");
  EXPECT_EQ(Texts(list), (std::vector<String>{u"b", u"a", u"b", u"b"}));
  EXPECT_EQ(list->AsString(u", "), u"b, a, b, b");
}

TEST_F(ValueLists, TypedAddsAndInsertsMakeValuesOfTheirType) {
  // Overloads tell a type from a datum: the enumerator makes an empty value of that type, a number
  // makes a value holding it.
  Ref<IKxValueList> list = NewValueList();
  Ref<IKxValue> made = list->Add(valTextData);
  list->Add(std::int32_t{1});
  list->Add(2.5);
  list->Add(true);
  list->Add(u"s");
  list->Add(KGuid);
  list->Add(NewValueList());
  // Every insert goes to position 0 and pushes the earlier ones back, so the inserted values end
  // up in reverse order. Seven more follow this one, which puts it at index 7 and the first added
  // value at index 8.
  Ref<IKxValue> inserted = list->Insert(valBinaryData, 0);
  list->Insert(std::int32_t{3}, 0);
  list->Insert(0.5, 0);
  list->Insert(false, 0);
  list->Insert(u"t", 0);
  list->Insert(TGUID{}, 0);
  list->Insert(NewValueList(), 0);
  list->Insert(NewValue(u"v"), 0);
  const TKxValueType expected[] = {valString,  valList,      valGUID,  valString, valBoolean,
                                   valFloat,   valInteger,   valBinaryData, valTextData, valInteger,
                                   valFloat,   valBoolean,   valString, valGUID, valList};
  ASSERT_EQ(list->GetCount(), static_cast<std::int32_t>(std::size(expected)));
  for (std::int32_t i = 0; i < list->GetCount(); ++i) EXPECT_EQ(list->GetItems(i)->GetDataType(), expected[i]) << i;
  EXPECT_EQ(list->GetItems(7).get(), inserted.get());
  EXPECT_EQ(list->GetItems(8).get(), made.get());
  // Lists, binary data and the unset text data contribute empty texts, which is why separators
  // stand side by side.
  EXPECT_EQ(list->AsString(u"|"), u"v||" + KRLGuid::NullPacked() + u"|t|False|0.5|3|||1|2.5|True|s|" +
                                      KRLGuid::Pack(KGuid) + u"|");
}

TEST_F(ValueLists, ASortedAddFollowsTheDuplicatesRule) {
  // Each row adds B, A and a second A to a sorted list. Ignoring drops the second A, accepting
  // keeps both, and the error rule raises and leaves the list as it was.
  const struct {
    TDuplicates duplicates;
    std::vector<String> after;
    const char16_t* error;
  } cases[] = {
      {dupIgnore, {u"A", u"B"}, u"<no exception>"},
      {dupAccept, {u"A", u"A", u"B"}, u"<no exception>"},
      {dupError, {u"A", u"B"}, u"Duplicitná hodnota \"A\" v zozname"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.duplicates));
    Ref<IKxValueList> list = SortedList(c.duplicates);
    list->Add(u"B");
    Ref<IKxValue> first = NewValue(u"A");
    list->Add(first);
    // A separate object with an equal datum, so the address checks below can tell which of the two
    // was kept.
    Ref<IKxValue> second = NewValue(u"A");
    EXPECT_EQ(Utf8Of(MessageOf<Exception>([&] { list->Add(second); })), Utf8Of(c.error));
    EXPECT_EQ(Texts(list), c.after);
    // An accepted duplicate goes before the first equal item.
    if (c.duplicates == dupAccept) {
      EXPECT_EQ(list->GetItems(0).get(), second.get());
    }
    // An accepted duplicate takes index 0 and moves the first A to 1; otherwise the first A stays
    // at 0.
    EXPECT_EQ(list->GetItems(c.duplicates == dupAccept ? 1 : 0).get(), first.get());
  }
}

TEST_F(ValueLists, ASortedListSortsAsItsValuesChange) {
  Ref<IKxValueList> list = SortedList(dupIgnore);
  list->Add(std::int32_t{9});
  list->Add(std::int32_t{1});
  list->Add(std::int32_t{5});
  EXPECT_EQ(list->AsString(u","), u"1,5,9");
  // The list hears the item's own notification: 1 turns into 10 and moves from the front to the
  // end.
  list->GetItems(0)->SetAsInteger(10);
  EXPECT_EQ(list->AsString(u","), u"5,9,10");
  // The search relies on the order, so it succeeds only if the move above was carried through.
  EXPECT_EQ(list->IndexOf(NewValue(9)), 1);
  // A change onto an equal value goes before the first equal one, whatever the rule.
  Ref<IKxValue> last = list->GetItems(2);
  last->SetAsInteger(5);
  EXPECT_EQ(list->AsString(u","), u"5,5,9");
  EXPECT_EQ(list->GetItems(0).get(), last.get());
  // Only the change code moves a value.
  Ref<IKxValue> nine = list->GetItems(2);
  // A reset is silent, so the list does not hear of it and the item keeps its place with the value
  // 0. The following calls send events by hand.
  nine->ResetToDefaultValue();
  EXPECT_EQ(list->AsString(u","), u"5,5,0");
  Ref<IKxValueEventListener> listener = As<IKxValueEventListener>(list);
  // Code 2 concerns an item that the list holds but does not report a change, so nothing moves.
  listener->Receive(MakeRef<TKxValueEvent>(nine, 2));
  EXPECT_EQ(list->AsString(u","), u"5,5,0");
  // The code is right, but this value is not in the list even though an equal one is. Items are
  // matched by object, not by datum.
  listener->Receive(MakeRef<TKxValueEvent>(NewValue(0), 1));
  EXPECT_EQ(list->AsString(u","), u"5,5,0");
  // Item and code both fit now, and the 0 finally moves to the front.
  listener->Receive(MakeRef<TKxValueEvent>(nine, 1));
  EXPECT_EQ(list->AsString(u","), u"0,5,5");
  // Unsorted lists keep their order.
  list->SetSorted(false);
  // After turning sorting off, 100 stays in front where it was written.
  list->GetItems(0)->SetAsInteger(100);
  EXPECT_EQ(list->AsString(u","), u"100,5,5");
}

TEST_F(ValueLists, SortedOnDemand) {
  Ref<IKxValueList> list = NewValueList();
  for (const char16_t* text : {u"c", u"a", u"B", u"b"}) list->Add(text);
  // Turning the sorting on orders the existing items at once. The order is that of the locale,
  // with b before B.
  list->SetSorted(true);
  EXPECT_EQ(list->AsString(u","), u"a,b,B,c");
  list->SetSorted(false);
  EXPECT_EQ(list->AsString(u","), u"a,b,B,c");
  // Allowed again because sorting was turned off; a sorted list asserts on it.
  list->Exchange(0, 3);
  EXPECT_EQ(list->AsString(u","), u"c,b,B,a");
  // Orders the items of a list whose sorting is off, without the need to turn it on.
  list->Sort();
  EXPECT_EQ(list->AsString(u","), u"a,b,B,c");
}

TEST_F(ValueLists, IndexOfAndBinarySearch) {
  Ref<IKxValueList> unsorted = NewValueList();
  for (std::int32_t v : {7, 3, 7}) unsorted->Add(v);
  EXPECT_EQ(unsorted->IndexOf(NewValue(7)), 0);
  // The text 3 finds the integer 3, because the search compares values across types.
  EXPECT_EQ(unsorted->IndexOf(NewValue(u"3")), 1);
  EXPECT_EQ(unsorted->IndexOf(NewValue(4)), -1);
  EXPECT_EQ(unsorted->IndexOf(nullptr), -1);

  Ref<IKxValueList> sorted = SortedList(dupAccept);
  for (std::int32_t v : {5, 1, 5, 9, 5}) sorted->Add(v);
  EXPECT_EQ(sorted->AsString(u","), u"1,5,5,5,9");
  // A hit gives the first of several equal items: 5 stands at 1, 2 and 3 and gives 1. A miss gives
  // the place where the value would go: 6 belongs before 9 at 4, and 10 behind the last item at 5.
  const struct {
    std::int32_t value;
    bool found;
    std::int32_t index;
  } cases[] = {{5, true, 1}, {1, true, 0}, {9, true, 4}, {0, false, 0}, {6, false, 4}, {10, false, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // Starts with the wrong answer, so a search that forgot to set it would fail the check.
    bool found = !c.found;
    EXPECT_EQ(sorted->BinarySearch(NewValue(c.value), found), c.index);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(sorted->IndexOf(NewValue(c.value)), c.found ? c.index : -1);
  }
  // An empty sorted list has no middle element to look at and must answer with -1.
  EXPECT_EQ(SortedList(dupIgnore)->IndexOf(NewValue(1)), -1);
}

TEST_F(ValueLists, ProgrammingErrorsAndIndexErrors) {
  Ref<IKxValueList> sorted = SortedList(dupAccept);
  sorted->Add(std::int32_t{1});
  sorted->Add(std::int32_t{2});
  // Both calls would set a position by hand and could break the order the search depends on, so a
  // sorted list refuses them.
  EXPECT_THROW(sorted->Insert(NewValue(0), 0), EAssertionFailed);
  EXPECT_THROW(sorted->Exchange(0, 1), EAssertionFailed);
  EXPECT_THROW(sorted->Add(Ref<IKxValue>()), EAssertionFailed);
  Ref<IKxValueList> list = NewValueList();
  EXPECT_THROW(list->Insert(Ref<IKxValue>(), 0), EAssertionFailed);
  // With no items, 0 is the one valid place to insert; 1 would leave a gap.
  EXPECT_THROW(list->Insert(std::int32_t{1}, 1), EArgumentOutOfRangeException);
  EXPECT_THROW(list->GetItems(0), EArgumentOutOfRangeException);
  EXPECT_THROW(list->Remove(0), EArgumentOutOfRangeException);
  EXPECT_THROW(list->SaveToTree(nullptr), EAssertionFailed);
  EXPECT_THROW(As<IKxValueEventListener>(list)->Receive(nullptr), EAssertionFailed);
  // The refused inserts must not have left anything behind.
  EXPECT_EQ(list->GetCount(), 0);
}

TEST_F(ValueLists, RemoveAndClearLetGoOfTheirValues) {
  Ref<IKxValueList> list = SortedList(dupIgnore);
  for (std::int32_t v : {1, 5, 9}) list->Add(v);
  Ref<IKxValue> removed = list->Remove(0);
  EXPECT_EQ(removed->GetAsInteger(), 1);
  // The removed value is written to show that the list no longer listens: 7 does not come back
  // between 5 and 9.
  removed->SetAsInteger(7);
  EXPECT_EQ(list->AsString(u","), u"5,9");

  // A reference taken before clearing keeps the value alive, so that it can be written afterwards.
  Ref<IKxValue> kept = list->GetItems(0);
  list->Clear();
  EXPECT_EQ(list->GetCount(), 0);
  kept->SetAsInteger(1);
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_EQ(kept->GetAsInteger(), 1);
}

// A value the list holds twice keeps moving in a sorted list while the list still holds it.
TEST_F(ValueLists, RemovingOneOfTwoPlacesOfAValueKeepsTheOther) {
  struct Case {
    const char* name;
    std::function<void(const Ref<IKxValueList>&)> remove;
    const char16_t* afterChange;
  } cases[] = {
      {"remove the first place", [](const Ref<IKxValueList>& AList) { AList->Remove(1); }, u"1,9,20"},
      {"remove the second place", [](const Ref<IKxValueList>& AList) { AList->Remove(2); }, u"1,9,20"},
      {"clear", [](const Ref<IKxValueList>& AList) { AList->Clear(); }, u""},
  };
  for (const Case& c : cases) {
    Ref<IKxValueList> list = SortedList(dupAccept);
    Ref<IKxValue> twice = NewValue(5);
    list->Add(std::int32_t{1});
    list->Add(twice);
    list->Add(twice);
    list->Add(std::int32_t{9});
    ASSERT_EQ(list->AsString(u","), u"1,5,5,9") << c.name;
    // Takes away one place, or all of them. If the first removal also ended the registration, the
    // later change to 20 would leave 1,20,9 in place of 1,9,20.
    c.remove(list);
    // The change is made from outside through the value itself, so the list can learn of it only
    // by listening.
    twice->SetAsInteger(20);
    EXPECT_EQ(list->AsString(u","), c.afterChange) << c.name;
  }
}

TEST_F(ValueLists, ValuesThatOutliveTheirListNeverReachIt) {
  Ref<IKxValue> held = NewValue(1);
  // Equal to the value before it and thus dropped by the list, so it must not stay registered with
  // it either.
  Ref<IKxValue> ignored = NewValue(1);
  Ref<IKxValue> replaced = NewValue(3);
  Ref<IKxValue> twice = NewValue(4);
  auto listener = MakeRef<RecordingListener>();
  held->AddListener(AsListener(listener));
  {
    Ref<IKxValueList> list = SortedList(dupIgnore);
    list->Add(held);
    list->Add(ignored);
    list->Add(replaced);
    // Turned off so that the same value can be added twice; under the ignore rule the second one
    // would have been dropped.
    list->SetSorted(false);
    list->Add(twice);
    list->Add(twice);
    // Overwrites the value 3, which then leaves the list without a call to Remove.
    list->SetItems(1, NewValue(2));
  }
  // The list has ended with the block above. Had one of the four values kept it as a listener, its
  // write would now reach a freed object.
  held->SetAsInteger(10);
  ignored->SetAsInteger(11);
  replaced->SetAsInteger(12);
  twice->SetAsInteger(13);
  // Other listeners stay.
  EXPECT_EQ(listener->events.size(), 1u);
}

TEST_F(ValueLists, AnItemsWriteReplacesTheReferenceAsItIs) {
  Ref<IKxValueList> list = SortedList(dupIgnore);
  for (std::int32_t v : {1, 5}) list->Add(v);
  Ref<IKxValue> outsider = NewValue(100);
  // Puts the reference into the slot without sorting or comparing, so 100 stands before 5 even
  // though the list is sorted.
  list->SetItems(0, outsider);
  EXPECT_EQ(list->AsString(u","), u"100,5");
  EXPECT_EQ(list->GetItems(0).get(), outsider.get());
  // Not registered: its change does not move it.
  outsider->SetAsInteger(101);
  EXPECT_EQ(list->AsString(u","), u"101,5");
}

TEST_F(ValueLists, StringListForms) {
  TStringList lines;
  lines.Add(u"one");
  lines.Add(u"");
  lines.Add(u"3");
  Ref<IKxValueList> list = NewValueList();
  // An item that is already there shows that loading replaces the content instead of adding to it.
  list->Add(std::int32_t{9});
  list->LoadFromStrings(&lines);
  // Each line becomes a text value, the empty one included, and 3 is not turned into a number.
  EXPECT_EQ(Texts(list), (std::vector<String>{u"one", u"", u"3"}));
  for (std::int32_t i = 0; i < list->GetCount(); ++i) EXPECT_EQ(list->GetItems(i)->GetDataType(), valString);

  TStringList out;
  out.Add(u"kept");
  list->SaveToStrings(&out);
  // Nil is accepted here and changes nothing, as the count of four below confirms.
  list->SaveToStrings(nullptr);
  // Three items were appended behind the line that was already there.
  ASSERT_EQ(out.Count(), 4);
  EXPECT_EQ(out.Get(0), u"kept");
  EXPECT_EQ(out.Get(3), u"3");

  // Loading from nil leaves the list empty; the old items do not survive it.
  list->LoadFromStrings(nullptr);
  EXPECT_EQ(list->GetCount(), 0);
}

Ref<IKxValueList> MixedList() {
  // A list inside the list makes the save and load code call itself. The padded text and the
  // binary item are there because XML and tree treat them differently.
  Ref<IKxValueList> inner = NewValueList();
  inner->Add(u"x");
  inner->Add(2.25);
  Ref<IKxValueList> list = NewValueList();
  list->Add(std::int32_t{-4});
  list->Add(u" padded ");
  list->Add(inner);
  list->Add(KGuid);
  list->Add(valTextData)->SetAsString(u"memo");
  list->Add(true);
  list->Add(valBinaryData)->SetAsBytes({1, 2});
  return list;
}

// The two parameters carry what differs between the forms: XML trims the text and loses the bytes,
// the tree keeps both.
void ExpectMixed(const Ref<IKxValueList>& AList, StringView APadded, const TBytes& ABytes) {
  const TKxValueType types[] = {valInteger, valString, valList, valGUID, valTextData, valBoolean, valBinaryData};
  // Ends this helper alone on a failure and the calling test goes on, but the indexed reads below
  // are skipped.
  ASSERT_EQ(AList->GetCount(), 7);
  for (std::int32_t i = 0; i < 7; ++i) EXPECT_EQ(AList->GetItems(i)->GetDataType(), types[i]) << i;
  EXPECT_EQ(AList->GetItems(0)->GetAsInteger(), -4);
  EXPECT_EQ(AList->GetItems(1)->GetAsString(), APadded);
  Ref<IKxValueList> inner = AList->GetItems(2)->GetAsList();
  ASSERT_EQ(inner->GetCount(), 2);
  EXPECT_EQ(inner->GetItems(0)->GetDataType(), valString);
  EXPECT_EQ(inner->GetItems(1)->GetDataType(), valFloat);
  EXPECT_EQ(inner->AsString(u";"), u"x;2.25");
  EXPECT_EQ(AList->GetItems(3)->GetAsGUID(), KGuid);
  EXPECT_EQ(AList->GetItems(4)->GetAsString(), u"memo");
  EXPECT_TRUE(AList->GetItems(5)->GetAsBoolean());
  EXPECT_EQ(AList->GetItems(6)->GetAsBytes(), ABytes);
}

TEST_F(ValueLists, XMLRoundTripWithANestedList) {
  TKxXMLTree tree;
  tree.NewRootElement(u"List");
  MixedList()->SaveToXML(&tree);
  // Saving must leave the tree on the element it started from, as the steps down to the first
  // child rely on it.
  EXPECT_EQ(tree.ElementName(), u"List");
  ASSERT_TRUE(tree.GoToFirstChildElement());
  EXPECT_EQ(tree.ElementName(), u"Item");
  EXPECT_EQ(tree.GetAttribute(u"type"), u"Integer");
  EXPECT_EQ(tree.ElementText(), u"-4");
  // Loading reads the children of the current element, so the tree has to be back on the list
  // element first.
  tree.GoToRootElement();

  Ref<IKxValueList> loaded = NewValueList();
  loaded->Add(std::int32_t{1});
  loaded->LoadFromXML(&tree);
  loaded->LoadFromXML(&tree);  // replaces, never appends
  EXPECT_EQ(tree.ElementName(), u"List");
  ExpectMixed(loaded, u"padded", {});

  ScopedTempFolder folder;
  const String path = folder.Name() + u"/list.xml";
  // Written to a file so that an independent parser can judge the output, and not just the code
  // that produced it.
  tree.SaveToFile(path);
  String output;
  try {
    // The third item is the inner list and its second item is 2.25, so the type must be Float.
    KRLSystem::RunConsoleApp(u"xmllint --xpath \"string(/List/Item[3]/Item[2]/@type)\" " + path, output, false);
  } catch (const Exception&) {
    GTEST_SKIP() << "xmllint is not installed";
  }
  // The tool ends its output with a line break, which has to go before comparing.
  EXPECT_EQ(Utf8Of(Trim(output)), "Float");
}

TEST_F(ValueLists, XMLLoadNeedsAKnownType) {
  TKxXMLTree tree;
  tree.NewRootElement(u"List");
  tree.NewChildElement(u"Anything");
  // The type name is accepted in lower case here too, since it goes through the lookup without
  // case.
  tree.SetAttribute(u"type", u"integer");
  tree.SetElementText(u"5");
  // This element carries no type, so the load fails after the first item has already been added.
  tree.NewSiblingElement(u"Item");
  tree.SetElementText(u"6");
  tree.GoToRootElement();
  Ref<IKxValueList> list = NewValueList();
  EXPECT_THROW(list->LoadFromXML(&tree), EAssertionFailed);
  // Any element name is read; the tree is back where it was.
  EXPECT_EQ(list->AsString(u","), u"5");
  EXPECT_EQ(tree.ElementName(), u"List");
}

TEST_F(ValueLists, TreeRoundTripAppends) {
  Ref<IKxDataTreeNode> node = NewBinaryDataTree();
  // A child from before; the first child below is a Value, so saving has cleared the node.
  node->AddChild(u"Stale");
  MixedList()->SaveToTree(node);
  Ref<IKxDataTreeNode> first = node->GetFirstChild();
  ASSERT_TRUE(static_cast<bool>(first));
  EXPECT_EQ(first->GetName(), u"Value");
  EXPECT_EQ(first->ReadStringAttribute(u"type", u"?"), u"Integer");

  Ref<IKxValueList> loaded = NewValueList();
  loaded->LoadFromTree(node);
  ExpectMixed(loaded, u" padded ", {1, 2});
  loaded->LoadFromTree(node);
  // A second load appends its 7 items to the 7 already there, where the XML form replaces them.
  EXPECT_EQ(loaded->GetCount(), 14);
  loaded->LoadFromTree(nullptr);
  EXPECT_EQ(loaded->GetCount(), 0);

  Ref<IKxDataTreeNode> untyped = NewBinaryDataTree();
  untyped->AddChild(u"Value")->SetAsString(u"1");
  // A child without a type is refused and not taken as text.
  EXPECT_THROW(loaded->LoadFromTree(untyped), EAssertionFailed);
}

TEST_F(ValueLists, CloneIsAPlainCopyOfEveryItem) {
  Ref<IKxValueList> list = SortedList(dupAccept);
  // Holds 3 twice, so a clone that was sorted under the ignore rule would come out one item short.
  for (std::int32_t v : {3, 1, 3}) list->Add(v);
  Ref<IKxValueList> clone = list->Clone();
  EXPECT_FALSE(clone->GetSorted());
  EXPECT_EQ(clone->GetDuplicates(), dupIgnore);
  EXPECT_EQ(clone->AsString(u","), u"1,3,3");
  // The clone does not sort, so 50 stays in front, and the original does not change since the
  // items are copies.
  clone->GetItems(0)->SetAsInteger(50);
  EXPECT_EQ(list->AsString(u","), u"1,3,3");
  EXPECT_EQ(clone->AsString(u","), u"50,3,3");
}

TEST_F(ValueLists, AssignAppliesTheTargetsOwnRules) {
  Ref<IKxValueList> source = NewValueList();
  for (std::int32_t v : {3, 1, 3}) source->Add(v);
  Ref<IKxValueList> target = SortedList(dupIgnore);
  target->Add(std::int32_t{7});
  // The old 7 goes, and the copies enter through the target's own rules: 3, then 1 in front of it,
  // and the second 3 is dropped as a duplicate.
  target->Assign(source);
  EXPECT_EQ(target->AsString(u","), u"1,3");
  EXPECT_TRUE(target->GetSorted());
  EXPECT_FALSE(source->GetSorted());
  // Both are the value 1, yet different objects, so a change in one list cannot show in the other.
  EXPECT_NE(target->GetItems(0).get(), source->GetItems(1).get());

  Ref<IKxValueList> unsorted = NewValueList();
  unsorted->Assign(target);
  EXPECT_EQ(unsorted->AsString(u","), u"1,3");
  EXPECT_FALSE(unsorted->GetSorted());
  // Assigning a list to itself must keep the items; clearing the target first would destroy the
  // source as well.
  unsorted->Assign(unsorted);
  EXPECT_EQ(unsorted->AsString(u","), u"1,3");
  unsorted->Assign(nullptr);
  EXPECT_EQ(unsorted->GetCount(), 0);
  // The error rule applies while copying, and the second 3 in the source triggers it.
  EXPECT_THROW(SortedList(dupError)->Assign(source), Exception);
}

}  // namespace
}  // namespace kx
