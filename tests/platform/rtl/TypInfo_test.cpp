#include "platform/rtl/TypInfo.h"

#include <gtest/gtest.h>

#include "fakes/ExceptionText.h"

namespace kx {
namespace {

enum TShade { shLight, shDark, shNone };
enum TSide { sdLeft, sdTop, sdRight };

}  // namespace

template <>
PTypeInfo TypeInfoOf<TShade>() {
  static const TTypeInfo info = EnumTypeInfo(u"TShade", {u"shLight", u"shDark", u"shNone"});
  return &info;
}

namespace {

PTypeInfo SidesType() {
  static const TTypeInfo elements = EnumTypeInfo(u"TSide", {u"sdLeft", u"sdTop", u"sdRight"});
  static const TTypeInfo sides = SetTypeInfo(u"TSides", &elements);
  return &sides;
}

// One property of every kind the tables carry.
class TSample : public TObject {
  KX_PUBLISHED(TSample)
 public:
  int GetCount() const { return count; }
  void SetCount(int v) { count = v; }
  std::int64_t GetBig() const { return big; }
  void SetBig(std::int64_t v) { big = v; }
  TShade GetShade() const { return shade; }
  void SetShade(TShade v) { shade = v; }
  int GetSides() const { return sides; }
  void SetSides(int v) { sides = v; }
  bool GetVisible() const { return visible; }
  void SetVisible(bool v) { visible = v; }
  char16_t GetAccel() const { return accel; }
  void SetAccel(char16_t v) { accel = v; }
  double GetRatio() const { return ratio; }
  void SetRatio(double v) { ratio = v; }
  String GetCaption() const { return caption; }
  void SetCaption(const String& v) { caption = v; }
  TNotifyEvent GetOnClick() const { return onClick; }
  void SetOnClick(TNotifyEvent v) { onClick = v; }
  TSample* GetBuddy() const { return buddy; }
  void SetBuddy(TSample* v) { buddy = v; }
  Variant GetData() const { return data; }
  void SetData(const Variant& v) { data = v; }
  String GetVersion() const { return u"1.0"; }

  int count = 0;
  std::int64_t big = 0;
  TShade shade = shLight;
  int sides = 0;
  bool visible = false;
  char16_t accel = 0;
  double ratio = 0;
  String caption;
  TNotifyEvent onClick;
  TSample* buddy = nullptr;
  Variant data;
};

class TMarker : public TCustomAttribute {
  KX_PUBLISHED(TMarker)
};

class TDerivedSample : public TSample {
  KX_PUBLISHED(TDerivedSample)
 public:
  String GetCaption() const { return u"derived:" + caption; }
  void SetCaption(const String& v) { caption = v; }
};

class TPlain : public TObject {};

const TClassInfo& TSample::StaticClassInfo() {
  static const TClassInfo info(
      u"TSample", nullptr,
      {Published(u"Count", &TSample::GetCount, &TSample::SetCount),
       Published(u"Big", &TSample::GetBig, &TSample::SetBig),
       Published(u"Shade", &TSample::GetShade, &TSample::SetShade),
       Published(u"Sides", &TSample::GetSides, &TSample::SetSides, SidesType()),
       Published(u"Visible", &TSample::GetVisible, &TSample::SetVisible),
       Published(u"Accel", &TSample::GetAccel, &TSample::SetAccel),
       Published(u"Ratio", &TSample::GetRatio, &TSample::SetRatio),
       Published(u"Caption", &TSample::GetCaption, &TSample::SetCaption),
       Published(u"OnClick", &TSample::GetOnClick, &TSample::SetOnClick),
       Published(u"Buddy", &TSample::GetBuddy, &TSample::SetBuddy),
       Published(u"Data", &TSample::GetData, &TSample::SetData), Published(u"Version", &TSample::GetVersion)});
  return info;
}

const TClassInfo& TMarker::StaticClassInfo() {
  static const TClassInfo info(u"TMarker", &TCustomAttribute::StaticClassInfo());
  return info;
}

const TClassInfo& TDerivedSample::StaticClassInfo() {
  static const TClassInfo info(u"TDerivedSample", &TSample::StaticClassInfo(),
                               {Published(u"Caption", &TDerivedSample::GetCaption, &TDerivedSample::SetCaption)},
                               {&TMarker::StaticClassInfo()});
  return info;
}

TEST(TypInfo, LookupIgnoresCaseAndPrefersTheClassOverItsAncestors) {
  TDerivedSample derived;
  TPlain plain;
  EXPECT_EQ(derived.ClassName(), u"TDerivedSample");
  ASSERT_NE(GetPropInfo(&derived, u"cOUNT"), nullptr);
  EXPECT_EQ(GetPropInfo(&derived, u"cOUNT")->Name, u"Count");
  derived.caption = u"x";
  EXPECT_EQ(GetStrProp(&derived, GetPropInfo(&derived, u"caption")), u"derived:x");
  EXPECT_EQ(GetPropInfo(&derived, u"Missing"), nullptr);
  EXPECT_EQ(GetPropInfo(&plain, u"Count"), nullptr);
  EXPECT_EQ(GetPropInfo(static_cast<const TObject*>(nullptr), u"Count"), nullptr);

  EXPECT_TRUE(derived.ClassInfo()->InheritsFrom(u"tsample"));
  EXPECT_TRUE(derived.ClassInfo()->InheritsFrom(&TSample::StaticClassInfo()));
  EXPECT_FALSE(TSample::StaticClassInfo().InheritsFrom(u"TDerivedSample"));
}

TEST(TypInfo, ValuesGoThroughVariantsByKind) {
  TSample other;
  const auto otherAddress = static_cast<long long>(reinterpret_cast<std::intptr_t>(static_cast<TObject*>(&other)));
  struct Case {
    const char16_t* property;
    Variant written;
    Variant read;
  };
  const Case cases[] = {
      {u"Count", Variant(u"42"), Variant(42)},
      {u"Big", Variant(5000000000LL), Variant(5000000000LL)},
      {u"Shade", Variant(u"SHDARK"), Variant(u"shDark")},
      {u"Shade", Variant(2), Variant(u"shNone")},
      {u"Sides", Variant(u"[sdLeft, sdRight]"), Variant(u"sdLeft,sdRight")},
      {u"Sides", Variant(2), Variant(u"sdTop")},
      {u"Visible", Variant(true), Variant(true)},
      {u"Visible", Variant(u"True"), Variant(true)},
      {u"Accel", Variant(u"K"), Variant(u"K")},
      {u"Ratio", Variant(1.25), Variant(1.25)},
      {u"Caption", Variant(7), Variant(u"7")},
      {u"Buddy", Variant(otherAddress), Variant(otherAddress)},
      {u"Data", Variant(u"any"), Variant(u"any")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.property));
    TSample sample;
    SetPropValue(&sample, c.property, c.written);
    const Variant read = GetPropValue(&sample, c.property);
    EXPECT_EQ(VarType(read), VarType(c.read));
    EXPECT_TRUE(VarSameValue(read, c.read)) << StringToUtf8(VarToStr(read));
  }
}

TEST(TypInfo, TypedAccessCarriesEachKind) {
  TSample sample;
  TSample buddy;
  TPlain plain;
  auto prop = [&](StringView name) { return GetPropInfo(&sample, name); };

  SetOrdProp(&sample, prop(u"Count"), -3);
  EXPECT_EQ(sample.count, -3);
  SetEnumProp(&sample, prop(u"Shade"), u"shnone");
  EXPECT_EQ(sample.shade, shNone);
  EXPECT_EQ(GetEnumProp(&sample, prop(u"Shade")), u"shNone");
  SetSetProp(&sample, prop(u"Sides"), u"sdTop,sdRight");
  EXPECT_EQ(sample.sides, 6);
  EXPECT_EQ(GetSetProp(&sample, prop(u"Sides"), true), u"[sdTop,sdRight]");
  SetFloatProp(&sample, prop(u"Ratio"), 0.5);
  EXPECT_EQ(GetFloatProp(&sample, prop(u"Ratio")), 0.5);

  int clicks = 0;
  struct Counter {
    int* clicks;
    void Click(void*) { ++*clicks; }
  } counter{&clicks};
  const TNotifyEvent handler = TNotifyEvent::Of<&Counter::Click>(&counter);
  SetMethodProp(&sample, prop(u"OnClick"), GetMethodProp(&sample, prop(u"OnClick")));
  EXPECT_FALSE(sample.onClick);
  sample.onClick = handler;
  const TMethod method = GetMethodProp(&sample, prop(u"OnClick"));
  EXPECT_EQ(method.Data, &counter);
  sample.onClick = nullptr;
  SetMethodProp(&sample, prop(u"OnClick"), method);
  sample.onClick(nullptr);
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
  TSample sample;
  auto prop = [&](StringView name) { return GetPropInfo(&sample, name); };
  EXPECT_EQ(MessageOf<EPropertyError>([&] { GetPropValue(&sample, u"Width"); }), u"Property Width does not exist");
  EXPECT_EQ(MessageOf<EPropertyError>([&] { SetPropValue(&sample, u"Width", Variant(1)); }),
            u"Property Width does not exist");
  EXPECT_EQ(MessageOf<EPropertyConvertError>([&] { SetEnumProp(&sample, prop(u"Shade"), u"shGrey"); }),
            u"Invalid property element: shGrey");
  EXPECT_EQ(MessageOf<EPropertyConvertError>([&] { SetSetProp(&sample, prop(u"Sides"), u"sdLeft,sdDown"); }),
            u"Invalid property element: sdDown");
  EXPECT_EQ(MessageOf<EPropertyConvertError>([&] { SetOrdProp(&sample, prop(u"Shade"), 3); }),
            u"Invalid property value");
  EXPECT_EQ(sample.shade, shLight);
  EXPECT_EQ(MessageOf<EPropertyConvertError>([&] { GetStrProp(&sample, prop(u"Count")); }),
            u"Invalid property type: Integer");
  EXPECT_EQ(MessageOf<EPropertyConvertError>([&] { GetOrdProp(&sample, prop(u"Caption")); }),
            u"Invalid property type: string");
  EXPECT_EQ(MessageOf<EPropReadOnly>([&] { SetStrProp(&sample, prop(u"Version"), u"2"); }),
            u"Property Version is read-only");
  EXPECT_EQ(GetStrProp(&sample, prop(u"Version")), u"1.0");
  EXPECT_THROW(SetPropValue(&sample, u"Count", Variant(u"x")), EVariantTypeCastError);
}

TEST(TypInfo, EnumerationAndSetTexts) {
  const PTypeInfo shade = TypeInfoOf<TShade>();
  EXPECT_EQ(GetEnumName(shade, 1), u"shDark");
  EXPECT_EQ(GetEnumName(shade, 3), u"");
  EXPECT_EQ(GetEnumName(shade, -1), u"");
  EXPECT_EQ(GetEnumValue(shade, u"SHNONE"), 2);
  EXPECT_EQ(GetEnumValue(shade, u"sh"), -1);
  EXPECT_EQ(GetEnumName(TypeInfoOf<bool>(), 1), u"True");

  EXPECT_EQ(SetToString(SidesType(), 0), u"");
  EXPECT_EQ(SetToString(SidesType(), 0, true), u"[]");
  EXPECT_EQ(SetToString(SidesType(), 5), u"sdLeft,sdRight");
  EXPECT_EQ(StringToSet(SidesType(), u" [ sdright , SDLEFT ] "), 5);
  EXPECT_EQ(StringToSet(SidesType(), u"[]"), 0);
}

}  // namespace
}  // namespace kx
