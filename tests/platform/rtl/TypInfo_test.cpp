/*
 * Reads and writes published properties through run-time class information and checks lookup,
 * conversion, refusals and the texts of enumerations and sets. GetPropInfo turns a name into a
 * property record, which the typed getters and setters take together with the object; GetPropValue
 * and SetPropValue take the name itself and carry the value in a Variant. After a write, a test
 * reads the value back or looks at the control's field, and after a refusal that the old value is
 * still there.
 */
#include "platform/rtl/TypInfo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "fakes/ExceptionText.h"
#include "fakes/FakePublished.h"

namespace kx {
namespace {

using fakes::faClient;
using fakes::FakeSidesType;
using fakes::faNone;
using fakes::TFakeControl;

// Publishes Caption again with a getter of its own.
class TRelabelled : public TFakeControl {
  KX_PUBLISHED(TRelabelled)
 public:
  using TFakeControl::TFakeControl;
  // The prefix makes it visible which getter ran, the derived one or the inherited one.
  String GetCaption() const { return u"derived:" + caption; }
  void SetCaption(const String& v) { caption = v; }
};

// Built once, on the first call. It lists only Caption and points to the ancestor's information,
// through which inherited properties such as Width are found.
const TClassInfo& TRelabelled::StaticClassInfo() {
  static const TClassInfo info(u"TRelabelled", &TFakeControl::StaticClassInfo(),
                               {Published(u"Caption", &TRelabelled::GetCaption, &TRelabelled::SetCaption)});
  return info;
}

// Has no published properties, so it serves as the object on which a lookup fails and as the wrong
// class for an object property.
class TPlain : public TObject {};

TEST(TypInfo, LookupIgnoresCaseAndPrefersTheClassOverItsAncestors) {
  TRelabelled derived(nullptr);
  TPlain plain;
  EXPECT_EQ(derived.ClassName(), u"TRelabelled");
  // Has to stop the test on failure, because the next line dereferences the result. The record
  // carries the declared spelling, not the one asked for.
  ASSERT_NE(GetPropInfo(&derived, u"wIDTH"), nullptr);
  EXPECT_EQ(GetPropInfo(&derived, u"wIDTH")->Name, u"Width");
  derived.caption = u"x";
  EXPECT_EQ(GetStrProp(&derived, GetPropInfo(&derived, u"caption")), u"derived:x");
  EXPECT_EQ(GetPropInfo(&derived, u"Missing"), nullptr);
  EXPECT_EQ(GetPropInfo(&plain, u"Width"), nullptr);
  // The cast gives the null pointer a type, so that the call picks the overload for objects.
  EXPECT_EQ(GetPropInfo(static_cast<const TObject*>(nullptr), u"Width"), nullptr);

  EXPECT_TRUE(derived.ClassInfo()->InheritsFrom(u"tfakecontrol"));
  EXPECT_TRUE(derived.ClassInfo()->InheritsFrom(&TComponent::StaticClassInfo()));
  EXPECT_FALSE(TFakeControl::StaticClassInfo().InheritsFrom(u"TRelabelled"));
}

TEST(TypInfo, ValuesGoThroughVariantsByKind) {
  TFakeControl other(nullptr);
  // Converts to TObject* before taking the number, since a base part need not share the address of
  // the whole object.
  const auto otherAddress = static_cast<long long>(reinterpret_cast<std::intptr_t>(static_cast<TObject*>(&other)));
  struct Case {
    const char16_t* property;
    Variant written;
    Variant read;
  };
  // What is read can differ in type from what was written. Text "42" comes back from Width as a
  // number, and 2 comes back from Align as the name faClient. For Sides the same 2 is a bit mask
  // and means fsTop. 5000000000 does not fit 32 bits, so it shows that Big is not cut.
  const Case cases[] = {
      {u"Width", Variant(u"42"), Variant(42)},
      {u"Big", Variant(5000000000LL), Variant(5000000000LL)},
      {u"Align", Variant(u"FATOP"), Variant(u"faTop")},
      {u"Align", Variant(2), Variant(u"faClient")},
      {u"Sides", Variant(u"[fsLeft, fsRight]"), Variant(u"fsLeft,fsRight")},
      {u"Sides", Variant(2), Variant(u"fsTop")},
      {u"Enabled", Variant(true), Variant(true)},
      {u"Enabled", Variant(u"True"), Variant(true)},
      {u"Accel", Variant(u"K"), Variant(u"K")},
      {u"Ratio", Variant(1.25), Variant(1.25)},
      {u"Caption", Variant(7), Variant(u"7")},
      {u"Buddy", Variant(otherAddress), Variant(otherAddress)},
      {u"Data", Variant(u"any"), Variant(u"any")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.property));
    // A new control for each case keeps one write from hiding the failure of the next.
    TFakeControl sample(nullptr);
    SetPropValue(&sample, c.property, c.written);
    const Variant read = GetPropValue(&sample, c.property);
    EXPECT_EQ(VarType(read), VarType(c.read));
    EXPECT_TRUE(VarSameValue(read, c.read)) << StringToUtf8(VarToStr(read));
  }
}

TEST(TypInfo, TypedAccessCarriesEachKind) {
  TFakeControl sample(nullptr);
  TFakeControl buddy(nullptr);
  TPlain plain;
  auto prop = [&](StringView name) { return GetPropInfo(&sample, name); };

  SetOrdProp(&sample, prop(u"Width"), -3);
  EXPECT_EQ(sample.width, -3);
  SetEnumProp(&sample, prop(u"Align"), u"faclient");
  EXPECT_EQ(sample.align, faClient);
  EXPECT_EQ(GetEnumProp(&sample, prop(u"Align")), u"faClient");
  SetSetProp(&sample, prop(u"Sides"), u"fsTop,fsRight");
  // Each element is one bit: fsTop is 2 and fsRight is 4, together 6.
  EXPECT_EQ(sample.sides, 6);
  EXPECT_EQ(GetSetProp(&sample, prop(u"Sides"), true), u"[fsTop,fsRight]");
  SetFloatProp(&sample, prop(u"Ratio"), 0.5);
  EXPECT_EQ(GetFloatProp(&sample, prop(u"Ratio")), 0.5);

  int clicks = 0;
  struct Counter {
    int* clicks;
    void Click(void*) { ++*clicks; }
  } counter{&clicks};
  const TNotifyEvent handler = TNotifyEvent::Of<&Counter::Click>(&counter);
  // Copying the unset handler onto itself must leave it unset, not turn it into a handler that
  // calls nothing.
  SetMethodProp(&sample, prop(u"OnChange"), GetMethodProp(&sample, prop(u"OnChange")));
  EXPECT_FALSE(sample.onChange);
  sample.onChange = handler;
  // The handler is taken out as a TMethod, cleared on the control and put back from that copy. The
  // call through onChange then shows that both the code and the object it belongs to survived.
  const TMethod method = GetMethodProp(&sample, prop(u"OnChange"));
  EXPECT_EQ(method.Data, &counter);
  sample.onChange = nullptr;
  SetMethodProp(&sample, prop(u"OnChange"), method);
  sample.onChange(nullptr);
  EXPECT_EQ(clicks, 1);

  SetObjectProp(&sample, prop(u"Buddy"), &buddy);
  EXPECT_EQ(GetObjectProp(&sample, prop(u"Buddy")), &buddy);
  // An object of another class is ignored, as the platform does.
  SetObjectProp(&sample, prop(u"Buddy"), &plain);
  EXPECT_EQ(sample.buddy, &buddy);
  SetObjectProp(&sample, prop(u"Buddy"), nullptr);
  EXPECT_EQ(sample.buddy, nullptr);
}

TEST(TypInfo, PropertyErrors) {
  TFakeControl sample(nullptr);
  auto prop = [&](StringView name) { return GetPropInfo(&sample, name); };
  EXPECT_EQ(MessageOf<EPropertyError>([&] { GetPropValue(&sample, u"Color"); }), u"Property Color does not exist");
  EXPECT_EQ(MessageOf<EPropertyError>([&] { SetPropValue(&sample, u"Color", Variant(1)); }),
            u"Property Color does not exist");
  EXPECT_EQ(MessageOf<EPropertyConvertError>([&] { SetEnumProp(&sample, prop(u"Align"), u"faLeft"); }),
            u"Invalid property element: faLeft");
  EXPECT_EQ(MessageOf<EPropertyConvertError>([&] { SetSetProp(&sample, prop(u"Sides"), u"fsLeft,fsDown"); }),
            u"Invalid property element: fsDown");
  // The enumeration runs from 0 to 2, so 3 is the first value beyond it. The field must still hold
  // faNone afterwards.
  EXPECT_EQ(MessageOf<EPropertyConvertError>([&] { SetOrdProp(&sample, prop(u"Align"), 3); }),
            u"Invalid property value");
  EXPECT_EQ(sample.align, faNone);
  // The message names the type the property has, not the one the caller asked for.
  EXPECT_EQ(MessageOf<EPropertyConvertError>([&] { GetStrProp(&sample, prop(u"Width")); }),
            u"Invalid property type: Integer");
  EXPECT_EQ(MessageOf<EPropertyConvertError>([&] { GetOrdProp(&sample, prop(u"Caption")); }),
            u"Invalid property type: string");
  // Only writing is refused; the next check still reads the value.
  EXPECT_EQ(MessageOf<EPropReadOnly>([&] { SetStrProp(&sample, prop(u"Version"), u"2"); }),
            u"Property Version is read-only");
  EXPECT_EQ(GetStrProp(&sample, prop(u"Version")), u"1.0");
  EXPECT_THROW(SetPropValue(&sample, u"Width", Variant(u"x")), EVariantTypeCastError);
}

// A class property given a number takes it only as the address of an object that lives now.
TEST(TypInfo, AClassPropertyTakesOnlyLiveObjects) {
  TFakeControl sample(nullptr);
  TFakeControl buddy(nullptr);
  sample.buddy = &buddy;
  const auto address = [](const void* AObject) { return static_cast<long long>(reinterpret_cast<std::intptr_t>(AObject)); };
  // The object is destroyed when the lambda returns, so the number is an address where an object
  // used to live.
  const std::int64_t gone = [&] {
    auto temporary = std::make_unique<TFakeControl>(nullptr);
    return address(temporary.get());
  }();
  int notAnObject = 0;
  // Covers small numbers, the address of something that is no object, that of a destroyed object
  // and a negative value. Each is tried through the Variant route and the ordinal one, and neither
  // may disturb the buddy already set.
  const std::int64_t refused[] = {1, 0x1000, address(&notAnObject), gone, -8};
  for (const std::int64_t value : refused) {
    EXPECT_EQ(MessageOf<EPropertyConvertError>([&] { SetPropValue(&sample, u"Buddy", Variant(static_cast<long long>(value))); }),
              u"Invalid property value")
        << value;
    EXPECT_EQ(MessageOf<EPropertyConvertError>([&] { SetOrdProp(&sample, GetPropInfo(&sample, u"Buddy"), value); }),
              u"Invalid property value")
        << value;
    EXPECT_EQ(sample.buddy, &buddy);
  }
  // Zero is the one number accepted without a live object, and it clears the property.
  SetPropValue(&sample, u"Buddy", Variant(0LL));
  EXPECT_EQ(sample.buddy, nullptr);
  SetPropValue(&sample, u"Buddy", Variant(address(&buddy)));
  EXPECT_EQ(sample.buddy, &buddy);
}

TEST(TypInfo, EnumerationAndSetTexts) {
  const PTypeInfo align = TypeInfoOf<fakes::TFakeAlign>();
  EXPECT_EQ(GetEnumName(align, 1), u"faTop");
  // A value outside the enumeration gives empty text instead of an error, on either side of the
  // range.
  EXPECT_EQ(GetEnumName(align, 3), u"");
  EXPECT_EQ(GetEnumName(align, -1), u"");
  EXPECT_EQ(GetEnumValue(align, u"FACLIENT"), 2);
  // The whole name has to match; a prefix yields -1, which is no valid value here.
  EXPECT_EQ(GetEnumValue(align, u"fa"), -1);
  EXPECT_EQ(GetEnumName(TypeInfoOf<bool>(), 1), u"True");

  EXPECT_EQ(SetToString(FakeSidesType(), 0), u"");
  EXPECT_EQ(SetToString(FakeSidesType(), 0, true), u"[]");
  EXPECT_EQ(SetToString(FakeSidesType(), 5), u"fsLeft,fsRight");
  // Brackets, blanks, case and order do not matter: fsRight (4) and fsLeft (1) give 5.
  EXPECT_EQ(StringToSet(FakeSidesType(), u" [ fsright , FSLEFT ] "), 5);
  EXPECT_EQ(StringToSet(FakeSidesType(), u"[]"), 0);
}

}  // namespace
}  // namespace kx
