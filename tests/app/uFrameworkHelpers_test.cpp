/*
 * Pins two small text helpers: which field names count as ID fields, judged by their spelling
 * alone, and which Slovak word stands for each boolean.
 */
#include "app/uFrameworkHelpers.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(FrameworkHelpers, IsIDFieldNameByItsEnding) {
  const struct {
    const char16_t* name;
    // _ID may stand alone or follow a prefix, but OBJID has to be the whole name: AOBJID is
    // refused. Case is ignored for both.
    bool expected;
  } cases[] = {
      {u"_ID", true},   {u"FIRM_ID", true}, {u"firm_Id", true}, {u"ObjId", true},   {u"OBJID", true},
      {u"ID", false},   {u"OBJIDS", false}, {u"X_IDS", false},  {u"OBJ", false},    {u"", false},
      {u"X_IĎ", false}, {u"AOBJID", false}, {u"_Ix", false},    {u"FIRMID", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsIDFieldName(c.name), c.expected) << StringToUtf8(c.name);
}

TEST(FrameworkHelpers, BoolToLocalizedText) {
  EXPECT_EQ(BoolToLocalizedText(true), u"Áno");
  EXPECT_EQ(BoolToLocalizedText(false), u"Nie");
}

}  // namespace
}  // namespace kx
