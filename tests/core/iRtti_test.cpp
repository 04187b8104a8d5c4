/*
 * Reads and writes published properties by name, turns enumeration ordinals into names and looks
 * up class attributes. The property cases set values through variants and then compare the fields
 * of the fake button directly, so both directions are covered. The attribute cases start either
 * from a class or from an interface whose object publishes a class table.
 */
#include "core/iRtti.h"

#include <gtest/gtest.h>

#include "core/KxInterfacedObjects.h"
#include "fakes/ExceptionText.h"
#include "fakes/FakePublished.h"

namespace kx {
namespace {

using fakes::TFakeButton;
using fakes::TFakeControl;
using fakes::TFakeMarker;
using fakes::TFakeSpecialMarker;

TEST(CFxRTTI, EnumNames) {
  EXPECT_EQ(CFxRTTI::EnumName(TypeInfoOf<fakes::TFakeAlign>(), 1), u"faTop");
  EXPECT_EQ(CFxRTTI::EnumName(TypeInfoOf<TOperation>(), opRemove), u"opRemove");
  EXPECT_EQ(CFxRTTI::EnumName(TypeInfoOf<bool>(), 0), u"False");
}

TEST(CFxRTTI, PropertiesAsVariants) {
  TFakeButton button(nullptr);
  // Property names are matched without regard to case.
  EXPECT_TRUE(CFxRTTI::HasProp(&button, u"ALIGN"));
  EXPECT_FALSE(CFxRTTI::HasProp(&button, u"Color"));
  // A null object has no properties; asking is not an error.
  EXPECT_FALSE(CFxRTTI::HasProp(nullptr, u"Align"));

  // Values are converted to the type of the property: an enumeration accepts its name and an
  // integer accepts digits as text.
  CFxRTTI::SetPropValue(&button, u"Align", Variant(u"faTop"));
  CFxRTTI::SetPropValue(&button, u"Width", Variant(u"80"));
  CFxRTTI::SetPropValue(&button, u"Enabled", Variant(true));
  EXPECT_EQ(button.align, fakes::faTop);
  EXPECT_EQ(button.width, 80);
  EXPECT_TRUE(button.enabled);
  // An enumeration reads back as its name, not as its ordinal.
  EXPECT_EQ(VarToStr(CFxRTTI::GetPropValue(&button, u"Align")), u"faTop");
  EXPECT_EQ(VarType(CFxRTTI::GetPropValue(&button, u"Width")), varInteger);
  EXPECT_EQ(VarType(CFxRTTI::GetPropValue(&button, u"Enabled")), varBoolean);

  // Unlike the query above, reading or writing an absent property raises.
  EXPECT_EQ(MessageOf<EPropertyError>([&] { CFxRTTI::GetPropValue(&button, u"Color"); }),
            u"Property Color does not exist");
  EXPECT_EQ(MessageOf<EPropertyError>([&] { CFxRTTI::SetPropValue(&button, u"Color", Variant(1)); }),
            u"Property Color does not exist");
}

// A framework object that publishes a table with the attribute.
class TMarkedObject : public TKRLInterfacedObject {
  KX_PUBLISHED(TMarkedObject)
};

const TClassInfo& TMarkedObject::StaticClassInfo() {
  // A function-local static is built once, on the first call, and keeps its address, which serves
  // as the class reference.
  static const TClassInfo info(u"TMarkedObject", nullptr, {}, {&TFakeMarker::StaticClassInfo()});
  return info;
}

TEST(CFxRTTI, HasAttributeSeesTheClassOwnAttributesAndTheirDescendants) {
  const TClass control = &TFakeControl::StaticClassInfo();
  // The control carries the special marker, which also answers for its ancestors, up to the base
  // attribute class.
  EXPECT_TRUE(CFxRTTI::HasAttribute(control, &TFakeSpecialMarker::StaticClassInfo()));
  EXPECT_TRUE(CFxRTTI::HasAttribute(control, &TFakeMarker::StaticClassInfo()));
  EXPECT_TRUE(CFxRTTI::HasAttribute(control, &TCustomAttribute::StaticClassInfo()));
  // Declared on the ancestor only.
  EXPECT_FALSE(CFxRTTI::HasAttribute(&TFakeButton::StaticClassInfo(), &TFakeMarker::StaticClassInfo()));
  // The attribute's ancestor does not carry the descendant.
  const TClass marked = &TMarkedObject::StaticClassInfo();
  EXPECT_FALSE(CFxRTTI::HasAttribute(marked, &TFakeSpecialMarker::StaticClassInfo()));
  // A null class reference carries no attribute.
  EXPECT_FALSE(CFxRTTI::HasAttribute(TClass{}, &TFakeMarker::StaticClassInfo()));

  // Here the search starts from an interface and has to reach the class table of the object behind
  // it.
  Ref<IInterface> object(static_cast<IInterface*>(new TMarkedObject));
  EXPECT_TRUE(CFxRTTI::HasAttribute(object.get(), &TFakeMarker::StaticClassInfo()));
  // This object adds no attribute of its own, so the answer is false.
  Ref<IInterface> plain(static_cast<IInterface*>(new TKRLInterfacedObject));
  EXPECT_FALSE(CFxRTTI::HasAttribute(plain.get(), &TFakeMarker::StaticClassInfo()));
  // The cast picks the interface form, as a bare null would not say which overload is meant.
  EXPECT_FALSE(CFxRTTI::HasAttribute(static_cast<IInterface*>(nullptr), &TFakeMarker::StaticClassInfo()));
}

}  // namespace
}  // namespace kx
