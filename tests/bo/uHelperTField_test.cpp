/*
 * Checks that the field text helpers respect the data protection of the field's dataset. The
 * fixture opens a dataset with two rows, and a test names the hidden fields in Hidden before it
 * reads or writes through the helpers. A hidden field reads as stars and ignores writes, while an
 * accessible one goes through its own text handlers.
 */
#include "bo/uHelperTField.h"

#include <gtest/gtest.h>

#include "bo/ProtectedArrayDataSet.h"

namespace kx {
namespace {

using test::TProtectedArrayDataSet;

// "Price" (integer) and "Note" (wide string of 10), one row (5, "five") and one of nulls.
class FieldProtection : public ::testing::Test {
 public:
  // The prefix shows in the result which of the two kinds of text the helper asked for.
  void OnGet(TField* AField, String& AText, bool ADisplayText) {
    AText = (ADisplayText ? u"shown " : u"edited ") + AField->AsString();
  }
  void OnSet(TField* AField, const String& AText) { AField->SetAsString(AText + u"!"); }

 protected:
  FieldProtection() {
    data.FieldDefs().Add(u"Price", ftInteger);
    data.FieldDefs().Add(u"Note", ftWideString, 10);
    data.Open();
    data.AppendRecord({5, String(u"five")});
    data.AppendRecord({Null(), Null()});
    data.First();
    price = data.FieldByName(u"Price");
    note = data.FieldByName(u"Note");
  }

  TProtectedArrayDataSet data;
  // Both pointers are looked up after opening and belong to the dataset.
  TField* price;
  TField* note;
};

TEST_F(FieldProtection, AHiddenFieldReadsStarsEvenWhenNull) {
  data.Hidden = {u"Price"};
  // Row 0 holds 5 and row 1 holds null; both must read alike, so that the stars do not reveal a
  // missing value.
  for (int row = 0; row < 2; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(StringToUtf8(GetAsString(price)), "*****");
    EXPECT_EQ(StringToUtf8(kx::GetText(price)), "*****");
    EXPECT_EQ(StringToUtf8(GetDisplayText(price)), "*****");
    data.Next();
  }
  EXPECT_TRUE(price->IsNull());
}

TEST_F(FieldProtection, WritingTheTextOfAHiddenFieldIsIgnoredWithoutError) {
  data.Hidden = {u"Price"};
  data.Edit();
  SetText(price, u"77");
  data.Post();
  // The protection is lifted and the stored value read directly: still 5, though edit and post
  // went through.
  data.Hidden.clear();
  EXPECT_EQ(price->AsInteger(), 5);
}

TEST_F(FieldProtection, AnAccessibleFieldGoesThroughItsTextHandlers) {
  data.Hidden = {u"Price"};
  note->OnGetText = TFieldGetTextEvent::Of<&FieldProtection::OnGet>(this);
  note->OnSetText = TFieldSetTextEvent::Of<&FieldProtection::OnSet>(this);
  EXPECT_EQ(StringToUtf8(GetAsString(note)), "five");
  EXPECT_EQ(StringToUtf8(GetDisplayText(note)), "shown five");
  EXPECT_EQ(StringToUtf8(kx::GetText(note)), "edited five");
  data.Edit();
  SetText(note, u"six");
  // The added "!" proves that the text went through OnSetText.
  EXPECT_EQ(StringToUtf8(note->AsString()), "six!");
  data.Cancel();
  // Without a handler, the field's own text.
  note->OnGetText = nullptr;
  EXPECT_EQ(StringToUtf8(GetDisplayText(note)), "five");
}

TEST_F(FieldProtection, TheProtectionIsAskedByFieldNameWithoutObjectLink) {
  data.Asked.clear();
  GetAsString(price);
  // The second argument, after the comma, is empty.
  EXPECT_EQ(data.Asked, (std::vector<std::string>{"Accessible(Price,)"}));
}

TEST(FieldProtectionWithoutDataSet, AFieldWithoutDatasetIsAccessible) {
  TIntegerField field(nullptr);
  EXPECT_TRUE(FieldAccessible(&field));
}

}  // namespace
}  // namespace kx
