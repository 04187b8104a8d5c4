/*
 * Checks reading and writing of published properties by name through KRLProperty, with the fake
 * button and control as targets. Three outcomes are kept apart: an existing property works in both
 * directions whatever the letter case of its name, a missing one reads as an empty value and
 * swallows writes, and a null object raises an assertion.
 */
#include "core/iKRLProperties.h"

#include <gtest/gtest.h>

#include "fakes/ExceptionText.h"
#include "fakes/FakePublished.h"

namespace kx {
namespace {

using fakes::TFakeButton;
using fakes::TFakeControl;

TEST(KRLProperty, HasPropertyIgnoresCaseAndAssertsAnObjectWithTypeInformation) {
  TFakeButton button(nullptr);
  EXPECT_TRUE(KRLProperty::HasProperty(&button, u"caption"));
  EXPECT_TRUE(KRLProperty::HasProperty(&button, u"NAME"));
  EXPECT_FALSE(KRLProperty::HasProperty(&button, u"Color"));

  const String assertion = u"Assertion failure (kx/krl/iKRLProperties, line 37)";
  TObject plain;
  EXPECT_EQ(MessageOf<EAssertionFailed>([] { KRLProperty::HasProperty(nullptr, u"Caption"); }), assertion);
  // HasProperty raises for an object without type information just as for null, while GetStrProp
  // on the same object returns an empty string.
  EXPECT_EQ(MessageOf<EAssertionFailed>([&] { KRLProperty::HasProperty(&plain, u"Caption"); }), assertion);
  EXPECT_EQ(MessageOf<EAssertionFailed>([] { KRLProperty::GetStrProp(nullptr, u"Caption"); }), assertion);
  // A class without type information has no properties: the quiet operations stay quiet.
  EXPECT_EQ(KRLProperty::GetStrProp(&plain, u"Caption"), u"");
}

TEST(KRLProperty, AMissingPropertyReadsEmptyAndIgnoresWrites) {
  TFakeControl control(nullptr);
  // A real second object, so that a write wrongly landing on Buddy or OnChange would show up as a
  // non-null field below.
  TFakeControl other(nullptr);
  const StringView missing = u"Missing";
  EXPECT_EQ(KRLProperty::GetOrdProp(&control, missing), 0);
  EXPECT_EQ(KRLProperty::GetStrProp(&control, missing), u"");
  EXPECT_FALSE(KRLProperty::GetBooleanProp(&control, missing));
  EXPECT_EQ(KRLProperty::GetEnumProp(&control, missing), u"");
  EXPECT_EQ(KRLProperty::GetFloatProp(&control, missing), 0.0);
  EXPECT_EQ(KRLProperty::GetObjectProp(&control, missing), nullptr);
  const TMethod method = KRLProperty::GetMethodProp(&control, missing);
  EXPECT_EQ(method.Code, nullptr);
  EXPECT_EQ(method.Data, nullptr);

  KRLProperty::SetOrdProp(&control, missing, 5);
  KRLProperty::SetStrProp(&control, missing, u"x");
  KRLProperty::SetBooleanProp(&control, missing, true);
  KRLProperty::SetEnumProp(&control, missing, u"faTop");
  KRLProperty::SetFloatProp(&control, missing, 1.5);
  KRLProperty::SetObjectProp(&control, missing, &other);
  KRLProperty::SetMethodProp(&control, missing, TMethod{nullptr, &other});
  // The fields must still hold their initial values: none of the writes above may reach another
  // property of a matching kind.
  EXPECT_EQ(control.caption, u"");
  EXPECT_EQ(control.width, 0);
  EXPECT_FALSE(control.enabled);
  EXPECT_EQ(control.align, fakes::faNone);
  EXPECT_EQ(control.ratio, 0.0);
  EXPECT_EQ(control.buddy, nullptr);
  EXPECT_FALSE(control.onChange);
}

TEST(KRLProperty, ReadsAndWritesEachKindByName) {
  TFakeButton button(nullptr);
  TFakeControl buddy(nullptr);

  KRLProperty::SetBooleanProp(&button, u"enabled", true);
  EXPECT_EQ(KRLProperty::GetOrdProp(&button, u"Enabled"), 1);
  EXPECT_TRUE(KRLProperty::GetBooleanProp(&button, u"Enabled"));
  KRLProperty::SetBooleanProp(&button, u"Enabled", false);
  EXPECT_EQ(KRLProperty::GetOrdProp(&button, u"Enabled"), 0);

  // A negative width checks that the sign survives the trip through the ordinal value.
  KRLProperty::SetOrdProp(&button, u"Width", -120);
  EXPECT_EQ(button.width, -120);
  EXPECT_EQ(KRLProperty::GetOrdProp(&button, u"width"), -120);

  KRLProperty::SetStrProp(&button, u"Caption", u"Účet");
  EXPECT_EQ(KRLProperty::GetStrProp(&button, u"CAPTION"), u"Účet");

  // The enumeration name is matched without case but read back as faClient, and the same value is
  // 2 as an ordinal.
  KRLProperty::SetEnumProp(&button, u"Align", u"faclient");
  EXPECT_EQ(button.align, fakes::faClient);
  EXPECT_EQ(KRLProperty::GetEnumProp(&button, u"Align"), u"faClient");
  EXPECT_EQ(KRLProperty::GetOrdProp(&button, u"Align"), 2);
  // An unknown element name for an existing property raises instead of being ignored like a write
  // to a missing property.
  EXPECT_EQ(MessageOf<EPropertyConvertError>([&] { KRLProperty::SetEnumProp(&button, u"Align", u"faLeft"); }),
            u"Invalid property element: faLeft");

  KRLProperty::SetFloatProp(&button, u"Ratio", 0.75);
  EXPECT_EQ(KRLProperty::GetFloatProp(&button, u"Ratio"), 0.75);

  KRLProperty::SetObjectProp(&button, u"Buddy", &buddy);
  EXPECT_EQ(KRLProperty::GetObjectProp(&button, u"Buddy"), &buddy);

  struct Sink {
    void Changed(void*) {}
  } sink;
  // Sink only supplies an address and is not called: the code and data pointers read from the
  // button are written to another control, and both events must then compare equal.
  button.onChange = TNotifyEvent::Of<&Sink::Changed>(&sink);
  const TMethod method = KRLProperty::GetMethodProp(&button, u"OnChange");
  EXPECT_EQ(method.Data, &sink);
  KRLProperty::SetMethodProp(&buddy, u"OnChange", method);
  EXPECT_TRUE(buddy.onChange == button.onChange);
}

}  // namespace
}  // namespace kx
