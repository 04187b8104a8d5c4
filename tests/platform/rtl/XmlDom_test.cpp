/*
 * Checks that vendors are looked up by exact, case-sensitive description, that a vendor's factory
 * runs at each lookup, and that an empty registry and an unknown name give different messages.
 */
#include "platform/rtl/XmlDom.h"

#include <gtest/gtest.h>

#include "fakes/ExceptionText.h"

namespace kx {
namespace {

TEST(DOMVendorRegistry, FindsVendorsByDescription) {
  EXPECT_EQ(MessageOf<DOMException>([] { GetDOMImplementation(u"A"); }), u"No DOM Vendor selected");
  int madeA = 0, madeB = 0;
  RegisterDOMVendor(u"A", [&] {
    ++madeA;
    return Ref<IDOMImplementation>();
  });
  RegisterDOMVendor(u"B", [&] {
    ++madeB;
    return Ref<IDOMImplementation>();
  });
  GetDOMImplementation(u"A");
  GetDOMImplementation(u"A");
  EXPECT_EQ(madeA, 2);
  EXPECT_EQ(madeB, 0);
  EXPECT_EQ(MessageOf<DOMException>([] { GetDOMImplementation(u"a"); }), u"No matching DOM Vendor: \"a\"");

  // The registry outlives the test, so both vendors are taken out again; with none left, the first
  // message comes back.
  UnRegisterDOMVendor(u"A");
  EXPECT_FALSE(IsDOMVendorRegistered(u"A"));
  EXPECT_TRUE(IsDOMVendorRegistered(u"B"));
  UnRegisterDOMVendor(u"B");
  EXPECT_EQ(MessageOf<DOMException>([] { GetDOMImplementation(u"B"); }), u"No DOM Vendor selected");
}

}  // namespace
}  // namespace kx
