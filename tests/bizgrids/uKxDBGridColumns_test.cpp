/*
 * Checks how grid columns get their identifier, their settings and the text of their cells. Where
 * data is needed, a data set is opened and joined to the source before the grid is made; a
 * column's extender is then activated and given a kind, a display type and a field or expression.
 * Asking it for a display value reads the data set's current row, so the order of First(), Next()
 * and the reads matters. Results may come from a cache kept per business object, and the tests
 * change objects or count evaluations to see which values were really computed again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BizGridsTestSupport.h"
#include "controls/ProtectedDataSet.h"
#include "core/iKRLBuffers.h"
#include "data/uKxMemoryData.h"
#include "data/uKxObjectDataSet.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/TypInfo.h"
#include "script/uEvalObj.h"
#include "fakes/SeededObjectDataSet.h"

namespace kx::test {
namespace {

using fakes::TFakeBusinessObject;
using fakes::TFakeMoniker;

const TGUID kOrderClass = KRLGuid::ToGuid(u"{3C1F7B20-95D4-4E6A-8B2C-71E0A4D9F516}");
const TGUID kFirmClass = KRLGuid::ToGuid(u"{9A4E0C63-2B7D-4F18-A5E9-0C3D6B1F8E27}");

// Comparing as UTF-8 lets a failed check print readable text.
std::string Text(const String& AText) { return StringToUtf8(AText); }

// ---- Columns ----

class KxColumns : public BizGridTest {
 protected:
  void SetUp() override {
    BizGridTest::SetUp();
    MakeGrid();
  }
};

TEST_F(KxColumns, IdentifierFromExtenderFieldOrCaption) {
  // Without a field the caption serves as identifier, marked by a leading ^, and its = becomes ^
  // as well: "Sum=Total" gives "^Sum^Total".
  TKxColumn& sum = AddColumn(String(), u"Sum=Total");
  TKxColumn& amount = AddColumn(u"AMOUNT");
  TKxColumn& user = AddColumn(String());
  user.ColExtender()->SetActive(true);
  user.ColExtender()->SetColumnID(u"X1");
  // Set after activation, which clears the column's field. The field is there to compete with the
  // column ID: the identifier must be X1 and not AMOUNT.
  user.SetFieldName(u"AMOUNT");
  TKxColumn& plainCaption = AddColumn(String(), u"Plain");
  EXPECT_EQ(Text(sum.GetIdentificator()), "^Sum^Total");
  EXPECT_EQ(Text(amount.GetIdentificator()), "AMOUNT");
  EXPECT_EQ(Text(user.GetIdentificator()), "X1");
  EXPECT_EQ(Text(plainCaption.GetIdentificator()), "^Plain");

  TKxDBGridColumns& columns = fGrid->Columns();
  // A second column with the same identifier. The lookup returns the first match, so this one
  // cannot be reached by identifier.
  TKxColumn& second = AddColumn(u"AMOUNT");
  EXPECT_EQ(columns.GetColumnByIdentificator(u"AMOUNT"), &amount);
  EXPECT_NE(columns.GetColumnByIdentificator(u"AMOUNT"), &second);
  EXPECT_EQ(columns.GetColumnByIdentificator(u"X1"), &user);
  // Identifiers are compared with case and as a whole; neither "amount" nor the beginning "^Sum"
  // finds a column.
  EXPECT_EQ(columns.GetColumnByIdentificator(u"amount"), nullptr);
  EXPECT_EQ(columns.GetColumnByIdentificator(u"^Sum"), nullptr);
}

// While the extender is inactive the column's own field decides and the column counts as a system
// one. Only activation brings the extender's settings into force.
TEST_F(KxColumns, DataAccessNameAndSystemFlagFollowTheExtender) {
  TKxColumn& column = AddColumn(u"AMOUNT");
  EXPECT_EQ(Text(column.CookFieldName()), "AMOUNT");
  EXPECT_TRUE(column.IsSystem());
  TKxColExtender& extender = *column.ColExtender();
  // Has no effect yet: the column stays a system one until the extender is active.
  extender.SetIsSystem(false);
  EXPECT_TRUE(column.IsSystem());
  extender.SetActive(true);
  extender.SetColumnType(udtExpression);
  extender.SetExpression(u"PARTNER");
  extender.SetDisplayType(uddtRol);
  extender.SetDisplayLinkedField(u"NAME");
  EXPECT_FALSE(column.IsSystem());
  // The role display adds the linked field to the expression with a dot: PARTNER and NAME give
  // PARTNER.NAME.
  EXPECT_EQ(Text(column.CookFieldName()), "PARTNER.NAME");
  extender.SetIsSystem(true);
  EXPECT_TRUE(column.IsSystem());
}

// Field, expression and linked field are all filled in beforehand, so a path built from the wrong
// one shows up.
TEST_F(KxColumns, DataPathByKindAndDisplay) {
  TKxColExtender& extender = *AddColumn(String()).ColExtender();
  extender.SetFieldName(u"FIRM");
  extender.SetExpression(u"FIRM.CITY");
  extender.SetDisplayLinkedField(u"NAME");
  // The linked kind takes the field, while the counted and expression kinds take the expression.
  // Only the uddtRol display appends the linked field, so FIRM.CITY becomes FIRM.CITY.NAME; check
  // and percent leave the path as it is.
  const struct {
    TKxUserDefColType type;
    TKxUserDefColDisplayType display;
    const char* path;
  } cases[] = {
      {udtLinked, uddtDefault, "FIRM"},           {udtLinked, uddtRol, "FIRM.NAME"},
      {udtCounted, uddtCheck, "FIRM.CITY"},       {udtCounted, uddtRol, "FIRM.CITY.NAME"},
      {udtExpression, uddtPercent, "FIRM.CITY"},  {udtExpression, uddtRol, "FIRM.CITY.NAME"},
  };
  for (const auto& c : cases) {
    extender.SetColumnType(c.type);
    extender.SetDisplayType(c.display);
    EXPECT_EQ(Text(extender.GetProperDBMeaning()), c.path);
  }
}

TEST_F(KxColumns, AssigningCopiesTheExtenderOnlyFromBusinessColumns) {
  TKxColumn& target = AddColumn(u"AMOUNT");
  target.ColExtender()->SetCondition(u"kept");

  // A collection of ordinary columns with no grid and no extenders, to act as a foreign source.
  TDBGridColumns plainColumns(nullptr, TCollection::ItemClassOf<TColumn>());
  TColumn* plain = plainColumns.Add();
  plain->SetFieldName(u"NAME");
  // The field name is taken over but there is no extender to copy, so the target's condition must
  // survive.
  target.Assign(plain);
  EXPECT_EQ(Text(target.FieldName()), "NAME");
  EXPECT_EQ(Text(target.ColExtender()->GetCondition()), "kept");

  TKxColumn& source = AddColumn(String());
  source.ColExtender()->SetActive(true);
  // Has to follow SetActive(true), which turns this flag on by itself.
  source.ColExtender()->SetIsDesign(false);
  source.ColExtender()->SetColumnID(u"C7");
  source.ColExtender()->SetCondition(u"copied");
  target.Assign(&source);
  EXPECT_TRUE(target.ColExtender()->GetActive());
  // Activating marked the copy as designed; the source's flag came after it.
  EXPECT_FALSE(target.ColExtender()->GetIsDesign());
  EXPECT_EQ(Text(target.ColExtender()->GetColumnID()), "C7");
  EXPECT_EQ(Text(target.ColExtender()->GetCondition()), "copied");
}

// The column keeps its own extender object and takes over only the values, so the caller still
// owns the one it passed in, which may even be a local variable.
TEST_F(KxColumns, WritingTheExtenderCopiesItsProperties) {
  TKxColumn& column = AddColumn(u"AMOUNT");
  TKxColExtender own(nullptr);
  own.SetExpression(u"1+1");
  own.SetBold(true);
  column.SetColExtender(&own);
  EXPECT_NE(column.ColExtender(), &own);
  EXPECT_EQ(Text(column.ColExtender()->GetExpression()), "1+1");
  EXPECT_TRUE(column.ColExtender()->GetBold());
  EXPECT_EQ(Text(own.GetExpression()), "1+1");
}

TEST_F(KxColumns, TheManagerReadsEveryExtenderPropertyThroughTheColumn) {
  TKxColumn& column = AddColumn(String());
  TKxColExtender& e = *column.ColExtender();
  // Must come before SetActive(true), because this flag can be set only while the extender is
  // inactive.
  e.SetActiveOnSystem(true);
  e.SetActive(true);
  e.SetIsSystem(true);
  e.SetColumnType(udtCounted);
  e.SetDisplayType(uddtDateTime);
  // Every text below is a different letter and every colour a different number, so a getter that
  // reads a neighbouring property fails its check.
  e.SetFieldName(u"F");
  e.SetExpression(u"E");
  e.SetDisplayLinkedField(u"L");
  e.SetConditionalFormat(true);
  e.SetCondition(u"C");
  e.SetIsCondForeColor(true);
  e.SetCondForeColor(0x000011);
  e.SetIsCondBackColor(true);
  e.SetCondBackColor(0x000022);
  e.SetExpressionBackColor(u"B");
  e.SetBackFillRectangle(true);
  e.SetCondBold(true);
  e.SetCondItalic(true);
  e.SetIsForeColor(true);
  e.SetForeColor(0x000033);
  e.SetIsBackColor(true);
  e.SetBackColor(0x000044);
  e.SetBold(true);
  e.SetItalic(true);
  e.SetDisplayMask(u"M");
  e.SetDisplayPercent(true);
  column.Title()->SetCaption(u"Title");
  column.SetWidth(77);

  void* found = nullptr;
  // The interface comes back as an untyped pointer, so the cast below must name exactly the
  // interface that was asked for.
  ASSERT_EQ(column.QueryInterface(IKxGridColumn::IID, &found), S_OK);
  IKxGridColumn& c = *static_cast<IKxGridColumn*>(found);
  // Overwriting found does no harm here, as c is already bound to the interface obtained above.
  EXPECT_EQ(column.QueryInterface(IKxGrid::IID, &found), E_NOINTERFACE);
  // The result -1 says that the column is not reference counted. Holding the interface does not
  // keep the column alive, and no release is owed for it.
  EXPECT_EQ(column._AddRef(), -1);
  EXPECT_TRUE(c.GetVisible());
  EXPECT_EQ(c.GetRealWidth(), 77);
  EXPECT_EQ(Text(c.GetTitleCaption()), "Title");
  EXPECT_FALSE(c.GetIsFixed());
  EXPECT_TRUE(c.GetActive());
  EXPECT_TRUE(c.GetActiveOnSystem());
  EXPECT_TRUE(c.GetIsSystem());
  EXPECT_TRUE(c.GetIsDesign());
  EXPECT_EQ(c.GetColumnType(), udtCounted);
  EXPECT_EQ(c.GetDisplayType(), uddtDateTime);
  EXPECT_EQ(Text(c.GetExtenderFieldName()), "F");
  EXPECT_EQ(Text(c.GetExpression()), "E");
  EXPECT_EQ(Text(c.GetDisplayLinkedField()), "L");
  EXPECT_TRUE(c.GetConditionalFormat());
  EXPECT_EQ(Text(c.GetCondition()), "C");
  EXPECT_TRUE(c.GetIsCondForeColor());
  EXPECT_EQ(c.GetCondForeColor(), 0x000011);
  EXPECT_TRUE(c.GetIsCondBackColor());
  EXPECT_EQ(c.GetCondBackColor(), 0x000022);
  EXPECT_EQ(Text(c.GetExpressionBackColor()), "B");
  EXPECT_TRUE(c.GetBackFillRectangle());
  EXPECT_TRUE(c.GetCondBold());
  EXPECT_TRUE(c.GetCondItalic());
  EXPECT_TRUE(c.GetIsForeColor());
  EXPECT_EQ(c.GetForeColor(), 0x000033);
  EXPECT_TRUE(c.GetIsBackColor());
  EXPECT_EQ(c.GetBackColor(), 0x000044);
  EXPECT_TRUE(c.GetBold());
  EXPECT_TRUE(c.GetItalic());
  EXPECT_EQ(Text(c.GetDisplayMask()), "M");
  EXPECT_TRUE(c.GetDisplayPercent());
  // The counted kind uses the expression, and since the display is a date and not uddtRol, the
  // linked field L is not appended.
  EXPECT_EQ(Text(c.CookFieldName()), "E");
}

// ---- Extender settings ----

TEST_F(KxColumns, ActivatingClearsTheFieldAndMarksTheDesign) {
  TKxColumn& column = AddColumn(u"AMOUNT");
  TKxColExtender& extender = *column.ColExtender();
  // Activation moves the column from its own field to the extender: the field is cleared and the
  // column marked as designed. Outside the designer no column ID is given.
  extender.SetActive(true);
  EXPECT_EQ(Text(column.FieldName()), "");
  EXPECT_TRUE(extender.GetIsDesign());
  EXPECT_EQ(Text(extender.GetColumnID()), "");
  // A second activation changes nothing.
  column.SetFieldName(u"NAME");
  // The field and this flag are both set to what a real activation would overwrite, so they show
  // whether the second call did anything.
  extender.SetIsDesign(false);
  extender.SetActive(true);
  EXPECT_EQ(Text(column.FieldName()), "NAME");
  EXPECT_FALSE(extender.GetIsDesign());
  // Settable only while inactive.
  extender.SetActiveOnSystem(true);
  EXPECT_FALSE(extender.GetActiveOnSystem());
  extender.SetActive(false);
  extender.SetActiveOnSystem(true);
  EXPECT_TRUE(extender.GetActiveOnSystem());
}

// Layouts need an ID to recognise a designed column, so in design mode an active column without
// one gets a new packed GUID of 26 characters.
TEST_F(KxColumns, InTheDesignerActivationGivesAPackedColumnId) {
  fGrid->SetDesigning(true);
  TKxColExtender& first = *AddColumn(String()).ColExtender();
  first.SetActive(true);
  EXPECT_EQ(first.GetColumnID().size(), 26u);
  EXPECT_FALSE(KRLGuid::IsNull(first.GetColumnID()));
  TKxColExtender& named = *AddColumn(String()).ColExtender();
  // Set before activation, so that there is already an ID to keep: activation fills in only an
  // empty one.
  named.SetColumnID(u"MINE");
  named.SetActive(true);
  EXPECT_EQ(Text(named.GetColumnID()), "MINE");
}

TEST_F(KxColumns, ExtenderStreamsOnlyWhatIsNotZero) {
  TKxColExtender extender(nullptr);
  // A property without a Stored function counts as written in every case. A property that is not
  // found fails the check and yields false, so it cannot crash the test.
  const auto stored = [&](StringView AName) {
    PPropInfo info = GetPropInfo(&extender, AName);
    EXPECT_NE(info, nullptr) << Text(String(AName));
    return info != nullptr && (!info->Stored || info->Stored(extender));
  };
  for (StringView name : {StringView(u"Active"), StringView(u"ColumnType"), StringView(u"ForeColor"),
                          StringView(u"Expression"), StringView(u"BusinessObjectCLSID")})
    EXPECT_FALSE(stored(name)) << Text(String(name));
  extender.SetColumnType(udtExpression);
  extender.SetForeColor(0x0000FF);
  extender.SetExpression(u"1");
  EXPECT_TRUE(stored(u"ColumnType"));
  EXPECT_TRUE(stored(u"ForeColor"));
  EXPECT_TRUE(stored(u"Expression"));
  // This property is not published at all, so streaming cannot see it, whatever its value.
  EXPECT_EQ(GetPropInfo(&extender, u"ActiveOnSystem"), nullptr);
}

// ---- Display values of linked columns over a plain data set ----

class KxLinkedColumns : public BizGridTest {
 protected:
  void SetUp() override {
    BizGridTest::SetUp();
    fData.FieldDefs().Add(u"DONE", ftBoolean);
    fData.FieldDefs().Add(u"COUNT", ftInteger);
    fData.FieldDefs().Add(u"NAME", ftString, 20);
    fData.FieldDefs().Add(u"SHARE", ftFloat);
    fData.FieldDefs().Add(u"DUE", ftDate);
    fData.Open();
    // The two rows give each display a contrasting pair: true and false, a count of 3 and of 0, a
    // fraction and a number above one, a real date and the null date.
    fData.AppendRecord({true, 3, String(u"Alfa"), 0.256, EncodeDate(2024, 3, 5)});
    fData.AppendRecord({false, 0, String(u"Beta"), 1.5, 0.0});
    fData.First();
    fSource->SetDataSet(&fData);
    MakeGrid();
  }
  // The column kind is left as it was created, so the value comes from the extender's field and
  // not from an expression.
  TKxColExtender& Linked(const String& AField, TKxUserDefColDisplayType ADisplay, const String& AMask = String()) {
    TKxColExtender& extender = *AddColumn(String()).ColExtender();
    extender.SetActive(true);
    extender.SetFieldName(AField);
    extender.SetDisplayType(ADisplay);
    extender.SetDisplayMask(AMask);
    return extender;
  }
  TProtectedDataSet fData;
};

TEST_F(KxLinkedColumns, DisplayTypesOfAField) {
  // Percent multiplies by 100 and rounds to whole numbers: 0.256 gives 25.6 and so 26%, and 1.5
  // gives 150%. A check treats a non-zero number as yes and a text as no. A field type that the
  // display cannot handle shows five question marks; the quantity difference, for one, takes the
  // float SHARE but not the integer COUNT.
  const struct {
    const char* field;
    TKxUserDefColDisplayType display;
    const char* mask;
    const char* first;
    const char* second;
  } cases[] = {
      {"DONE", uddtCheck, "", "Áno", "Nie"},
      {"COUNT", uddtCheck, "", "Áno", "Nie"},
      {"NAME", uddtCheck, "", "Nie", "Nie"},
      {"SHARE", uddtPercent, "", "26%", "150%"},
      {"DUE", uddtPercent, "", "?????", "?????"},
      {"SHARE", uddtDefault, "0.000", "0,256", "1,500"},
      {"NAME", uddtDefault, "0.000", "Alfa", "Beta"},
      {"DUE", uddtDefault, "", "(as the field)", ""},
      {"DUE", uddtDateTime, "yyyy-mm-dd", "2024-03-05", ""},  // the null date shows empty, as in every cell
      {"NAME", uddtDateTime, "yyyy", "?????", "?????"},
      {"SHARE", uddtDifferenceInQuantity, "", "0,256", "1,5"},
      {"COUNT", uddtDifferenceInQuantity, "", "?????", "?????"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.display));
    TKxColExtender& extender = Linked(Utf8ToString(c.field), c.display, Utf8ToString(c.mask));
    fData.First();
    // With a null argument the value is read from the grid's own data set; the second row passes
    // the data set explicitly. Both must read the row the data set stands on.
    TKxEvalDisplayResult first = extender.GetDisplayValue(nullptr);
    fData.Next();
    TKxEvalDisplayResult second = extender.GetDisplayValue(&fData);
    String expectedFirst = Utf8ToString(c.first), expectedSecond = Utf8ToString(c.second);
    // Numbers and dates follow the framework's format settings.
    for (String* text : {&expectedFirst, &expectedSecond})
      for (auto& ch : *text)
        if (ch == u',') ch = FormatSettings().DecimalSeparator;
    // A date shows as the field shows it.
    fData.First();
    // A date without a mask depends on the format settings, so the expected text is taken from the
    // field itself, while the data set stands on the first row.
    if (c.display == uddtDefault && std::string(c.field) == "DUE") expectedFirst = fData.FieldByName(u"DUE")->DisplayText();
    EXPECT_EQ(Text(first.Data), Text(expectedFirst));
    EXPECT_EQ(Text(second.Data), Text(expectedSecond));
    EXPECT_EQ(first.ExceptionType, KxEvETNone);
    // Only the check display ties DataBool to the shown text, so it is not compared for the
    // others.
    if (c.display == uddtCheck) {
      EXPECT_EQ(first.DataBool, Text(first.Data) == "Áno");
    }
  }
}

TEST_F(KxLinkedColumns, AProtectedFieldShowsStarsWithoutAProtectionMark) {
  // From here on the data set treats DONE as protected. Stars replace the value whichever display
  // is chosen, and the result still reports no error.
  fData.Hidden.insert(u"DONE");
  for (TKxUserDefColDisplayType display : {uddtDefault, uddtCheck, uddtPercent}) {
    TKxColExtender& extender = Linked(u"DONE", display);
    const TKxEvalDisplayResult result = extender.GetDisplayValue(nullptr);
    EXPECT_EQ(Text(result.Data), "*****");
    EXPECT_EQ(result.ExceptionType, KxEvETNone);
    // DONE is true in the first row, so a false here shows that the flag does not give away what
    // the stars hide.
    EXPECT_FALSE(result.DataBool);
  }
}

TEST_F(KxLinkedColumns, WithoutAnObjectDataSetLinkedAndCountedValuesCannotBeEvaluated) {
  // The data set has no PARTNER field. The failure becomes the cell's text instead of an
  // exception, so one bad column does not stop the grid from painting.
  TKxColExtender& missing = Linked(u"PARTNER", uddtDefault);
  EXPECT_EQ(Text(missing.GetDisplayValue(nullptr).Data), "Chyba (Výraz nie je možné vyhodnotiť)");
  TKxColExtender& counted = Linked(String(), uddtDefault);
  counted.SetColumnType(udtCounted);
  counted.SetExpression(u"S_STATE");
  EXPECT_EQ(Text(counted.GetDisplayValue(nullptr).Data), "Chyba (Výraz nie je možné vyhodnotiť)");
  // A condition that cannot be evaluated counts as not met.
  EXPECT_FALSE(counted.EvalCondition());
}

// ---- Expression columns ----

class KxExpressionColumns : public BizGridTest {
 protected:
  void SetUp() override {
    BizGridTest::SetUp();
    fCalls = 0;
    // The result is the same 42 each time, so only the counter tells a fresh evaluation from a
    // cached one.
    fFunctions->functions[u"COUNTED"] = [this](const std::vector<TQREvResult>&) {
      ++fCalls;
      return TQREvResult::Int(42);
    };
    fSpace->Dummy(kFirmClass)->AddField(u"NAME", 1, dtString);
  }
  // Field and class are left empty, which means evaluation on the row's own fields. A test that
  // wants a business object sets both afterwards.
  TKxColExtender& Expression(const String& AExpression) {
    TKxColExtender& extender = *AddColumn(String()).ColExtender();
    extender.SetActive(true);
    extender.SetColumnType(udtExpression);
    extender.SetExpression(AExpression);
    return extender;
  }
  // A plain data set whose FIRM field holds the OID of each row's firm.
  void OpenFirms(std::initializer_list<const char16_t*> AOids) {
    // Wider than the ten characters of an OID, so that texts of a wrong length can be stored too.
    fData.FieldDefs().Add(u"FIRM", ftWideString, 12);
    fData.FieldDefs().Add(u"QTY", ftInteger);
    fData.Open();
    int qty = 1;
    // QTY counts the rows from 1, which makes the expected results easy to tell apart: the second
    // row has QTY 2.
    for (const char16_t* oid : AOids) fData.AppendRecord({String(oid), qty++});
    fData.First();
    fSource->SetDataSet(&fData);
  }
  int fCalls = 0;
  test::TArrayDataSet fData;
};

TEST_F(KxExpressionColumns, AnObjectIsLoadedOnlyForAnOidOfTenCharacters) {
  // The first OID has nine characters and the second has ten. The first row therefore loads no
  // object and stays empty, and the second gives 2*10 = 20.
  OpenFirms({u"000000001", u"0000000002"});
  MakeGrid();
  TKxColExtender& extender = Expression(u"QTY*10");
  extender.SetFieldName(u"FIRM");
  extender.SetBusinessObjectCLSID(KRLGuid::Pack(kFirmClass));
  EXPECT_EQ(Text(extender.GetDisplayValueAsString(nullptr)), "");
  EXPECT_TRUE(fSpace->created.empty());
  fData.Next();
  EXPECT_EQ(Text(extender.GetDisplayValueAsString(nullptr)), "20");
  // Every evaluation loads the row's object (the grid may have painted the row as well).
  ASSERT_FALSE(fSpace->created.empty());
  for (const auto& object : fSpace->created) EXPECT_EQ(Text(object->GetOID()), "0000000002");
  // The evaluation opened the grid's report channel.
  EXPECT_EQ(Text(fGrid->Evaluator()->ReportChannel()), "CH1");
}

TEST_F(KxExpressionColumns, WithoutClassOrFieldTheRowIsEvaluatedOnItsFields) {
  OpenFirms({u"x"});
  MakeGrid();
  // Three ways to end up without an object: no field, a field without a class, and a class text
  // that is not a packed GUID. Each falls back to the fields of the row, where QTY is 1 and the
  // result 2.
  const struct {
    const char* field;
    const char* clsid;
  } cases[] = {{"", ""}, {"FIRM", ""}, {"FIRM", "not a packed guid"}};
  for (const auto& c : cases) {
    TKxColExtender& extender = Expression(u"QTY+1");
    extender.SetFieldName(Utf8ToString(c.field));
    extender.SetBusinessObjectCLSID(Utf8ToString(c.clsid));
    EXPECT_EQ(Text(extender.GetDisplayValueAsString(nullptr)), "2");
  }
  EXPECT_TRUE(fSpace->created.empty());
}

TEST_F(KxExpressionColumns, ResultsAreCachedPerObjectUnlessTheCacheIsOff) {
  OpenFirms({u"0000000001", u"0000000002"});
  MakeGrid();
  TKxColExtender& extender = Expression(u"COUNTED()");
  extender.SetFieldName(u"FIRM");
  extender.SetBusinessObjectCLSID(KRLGuid::Pack(kFirmClass));
  // The first read evaluates and the second is served from the cache, so two equal texts cost one
  // call.
  EXPECT_EQ(Text(extender.GetDisplayValueAsString(nullptr)), "42");
  EXPECT_EQ(Text(extender.GetDisplayValueAsString(nullptr)), "42");
  EXPECT_EQ(fCalls, 1);
  ASSERT_NE(extender.Cache(), nullptr);
  EXPECT_EQ(extender.Cache()->Size(), 150);
  // The next row has another OID and so no cached value yet, which brings the count to 2.
  fData.Next();
  extender.GetDisplayValue(nullptr);
  EXPECT_EQ(fCalls, 2);
  // A layout change empties the caches of every column.
  fGrid->LayoutChanged();
  // Back on the first row, whose value was cached before the layout change; the third call proves
  // that it was dropped.
  fData.First();
  extender.GetDisplayValue(nullptr);
  EXPECT_EQ(fCalls, 3);
  // Over a data set without objects the current row cannot be told apart: all goes.
  extender.ClearCacheOnCurrentRow();
  EXPECT_TRUE(extender.Cache()->IsClear());

  // A size of 0 switches caching off: the column gets no cache object, two reads cost two calls,
  // and both clearing methods must cope with there being nothing to clear.
  SetUserDefinedColumnsCache(0);
  TKxColExtender& uncached = Expression(u"COUNTED()");
  uncached.SetFieldName(u"FIRM");
  uncached.SetBusinessObjectCLSID(KRLGuid::Pack(kFirmClass));
  fCalls = 0;
  uncached.GetDisplayValue(nullptr);
  uncached.GetDisplayValue(nullptr);
  uncached.ClearCache();
  uncached.ClearCacheOnCurrentRow();
  EXPECT_EQ(fCalls, 2);
  EXPECT_EQ(uncached.Cache(), nullptr);
  // The size is shared by the whole process, so it has to be put back, or later tests would run
  // without a cache.
  SetUserDefinedColumnsCache(UserDefinedColumnsCacheDefault);
}

TEST_F(KxExpressionColumns, TheCacheSizeComesFromTheClientSection) {
  const std::string folder = ::testing::TempDir() + "kx-bizgrids-cfg/";
  std::filesystem::create_directories(folder);
  // A file that does not exist is no error; the default of 150 applies.
  LoadUserDefinedColumnsCache(Utf8ToString(folder + "missing.cfg"));
  EXPECT_EQ(UserDefinedColumnsCache(), 150);
  // A stored 0 is a valid size and must not be mistaken for a missing entry, which gives 150.
  const struct {
    const char* text;
    std::int32_t size;
  } cases[] = {{"[Client]\nUserDefinedColumnsCache=7\n", 7},
               {"[Client]\nUserDefinedColumnsCache=0\n", 0},
               {"[Client]\nOther=1\n", 150}};
  for (const auto& c : cases) {
    {
      // The inner block closes the file, and so flushes it, before it is loaded below.
      std::ofstream file(folder + "KESTREL.CFG", std::ios::binary | std::ios::trunc);
      file << c.text;
    }
    LoadUserDefinedColumnsCache(Utf8ToString(folder + "KESTREL.CFG"));
    EXPECT_EQ(UserDefinedColumnsCache(), c.size) << c.text;
  }
  SetUserDefinedColumnsCache(UserDefinedColumnsCacheDefault);
}

TEST_F(KxExpressionColumns, MemoryDataSetRowsAreEvaluatedAsFieldLists) {
  TKxMemoryDataset memory(nullptr);
  memory.FieldDefs().Add(u"QTY", ftInteger);
  memory.FieldDefs().Add(u"PRICE", ftFloat);
  memory.Open();
  // The only row gives 3 * 2.5 = 7.5 for the expression and 3 > 2 for the condition further down.
  memory.AppendRecord({3, 2.5});
  memory.First();
  fSource->SetDataSet(&memory);
  MakeGrid();
  TKxColExtender& extender = Expression(u"QTY*PRICE");
  EXPECT_EQ(Text(extender.GetDisplayValueAsString(nullptr)), Text(FloatToStr(7.5)));
  // Rows without business objects need an evaluator that works on a list of fields; the grid picks
  // it by the kind of data set.
  EXPECT_NE(dynamic_cast<TKxFieldListEvaluator*>(fGrid->Evaluator()), nullptr);
  extender.SetCondition(u"QTY>2");
  EXPECT_TRUE(extender.EvalCondition());
  // An incomplete expression makes the condition false and does not raise an error.
  extender.SetCondition(u"QTY>");
  EXPECT_FALSE(extender.EvalCondition());
  extender.SetExpressionBackColor(u"255");
  EXPECT_EQ(extender.EvalExpressionBackColor(), static_cast<TColor>(255));
  // An unknown name cannot be evaluated, so the background falls back to white, 0xFFFFFF.
  extender.SetExpressionBackColor(u"NOSUCHNAME");
  EXPECT_EQ(extender.EvalExpressionBackColor(), static_cast<TColor>(0xFFFFFF));
  // Without objects nothing is cached.
  EXPECT_EQ(extender.Cache(), nullptr);
  // The data set is a local variable and the source belongs to the fixture, so the source must let
  // go of it before it is destroyed.
  fSource->SetDataSet(nullptr);
}

TEST_F(KxExpressionColumns, FailuresBecomeCellTextButALostConnectionPassesThrough) {
  OpenFirms({u"0000000001"});
  MakeGrid();
  // The expression would work by itself; the failure comes from the extender's field, PARTNER,
  // which the data set does not have. The message must name it.
  TKxColExtender& missing = Expression(u"1");
  missing.SetFieldName(u"PARTNER");
  missing.SetBusinessObjectCLSID(KRLGuid::Pack(kFirmClass));
  const String text = missing.GetDisplayValueAsString(nullptr);
  // Searching backwards from position 0 can match only at the start, which makes this a test for
  // the prefix.
  EXPECT_EQ(text.rfind(u"Chyba (", 0), 0u) << Text(text);
  EXPECT_NE(text.find(u"PARTNER"), String::npos) << Text(text);

  TKxColExtender& extender = Expression(u"1");
  extender.SetFieldName(u"FIRM");
  extender.SetBusinessObjectCLSID(KRLGuid::Pack(kFirmClass));
  // True on every row, so when the condition later comes back false, only the swallowed error can
  // be the cause.
  extender.SetCondition(u"1=1");
  fSpace->FailCreate = std::make_unique<EInvalidOperation>(u"refused");
  EXPECT_EQ(Text(extender.GetDisplayValueAsString(nullptr)), "Chyba (refused)");
  // A lost connection concerns the whole program and not one cell, so it must reach the caller and
  // not turn into text.
  fSpace->FailCreate = std::make_unique<ETCPDisconnected>(u"lost");
  EXPECT_THROW(extender.GetDisplayValue(nullptr), ETCPDisconnected);
  // Conditions swallow everything.
  EXPECT_FALSE(extender.EvalCondition());
  fSpace->FailCreate.reset();
  // With the failure gone the condition holds again, so the earlier false was not kept.
  EXPECT_TRUE(extender.EvalCondition());
}

// ---- Counted columns over an object data set ----

class TFakeItemsDef : public TKRLInterfacedObject, public IKxUserFieldItemsDef {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxUserFieldItemsDef)
 public:
  String ClassName() const override { return u"TFakeItemsDef"; }
  std::int32_t GetKind() override { return kind; }
  String GetItemsText() override { return items; }
  std::int32_t GetFirstItemNumber() override { return first; }
  // The default list has kind 1, one item a line and numbers starting at 1: A is 1, B is 2 and C
  // is 3.
  std::int32_t kind = 1;
  String items = u"A\r\nB\r\nC";
  std::int32_t first = 1;
};

class TFakeClassService : public TKRLInterfacedObject, public IKxCountedItemsClassService {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxCountedItemsClassService)
 public:
  String ClassName() const override { return u"TFakeClassService"; }
  // Records every class it is asked for, also when it answers with null, so a test can see that
  // the question was put. The answer is the service itself; being non-null is what matters to
  // these tests.
  Ref<IInterface> FindClassObject(const TGUID& AClass) override {
    asked.push_back(AClass);
    return answer ? Ref<IInterface>(static_cast<IKxCountedItemsClassService*>(this)) : nullptr;
  }
  bool answer = false;
  std::vector<TGUID> asked;
};

using TOrderDataSet = fakes::TSeededObjectDataSet;

class KxCountedColumns : public BizGridTest {
 protected:
  void SetUp() override {
    BizGridTest::SetUp();
    // Registered in both contexts, so the lookup finds the service from whichever one it starts.
    fServices->context->RegisterExtension(IKxCountedItemsClassService::IID,
                                          Ref<IInterface>(static_cast<IKxCountedItemsClassService*>(fClasses.get())));
    fSpace->appContext->RegisterExtension(IKxCountedItemsClassService::IID,
                                          Ref<IInterface>(static_cast<IKxCountedItemsClassService*>(fClasses.get())));
    // All three fields carry the same item list. If one of them shows no items, the reason is its
    // prefix and not a missing definition.
    for (const char16_t* field : {u"S_STATE", u"Q_STATE", u"X_KIND"}) {
      fSpace->Dummy(kOrderClass)->AddField(field, 1, dtString);
      fSpace->Dummy(kOrderClass)->Desc(field)->UserFieldDef2 = Ref<IInterface>(static_cast<IKxUserFieldItemsDef*>(fItems.get()));
    }
    fSpace->Dummy(kFirmClass)->AddField(u"X_KIND", 1, dtString);
    fSpace->Dummy(kFirmClass)->Desc(u"X_KIND")->UserFieldDef2 =
        Ref<IInterface>(static_cast<IKxUserFieldItemsDef*>(fCommonItems.get()));
    fCommonItems->items = u"common";
    fData.SetOnGetObjectSpace(TKxOnGetObjectSpaceEvent::Of<&KxCountedColumns::GiveSpace>(this));
    fData.SetBusinessObjectCLSID(KRLGuid::Pack(kOrderClass));
  }
  // The source is detached while the data set still exists: fData is a member of this class and is
  // destroyed before the members of the base.
  void TearDown() override {
    fSource->SetDataSet(nullptr);
    BizGridTest::TearDown();
  }
  // One order a value, in order.
  void OpenOrders(std::initializer_list<const char16_t*> AValues) {
    int n = 0;
    for (const char16_t* value : AValues) {
      // Nine zeros and one digit make an OID of ten characters, which holds for up to ten orders.
      Ref<TFakeBusinessObject> order = fSpace->Store(kOrderClass, u"000000000" + IntToStr(n++));
      order->AddField(u"S_STATE", 1, dtString).AddField(u"Q_STATE", 2, dtString).AddField(u"X_KIND", 3, dtString);
      // Each order has the same value in all three fields, so a test can switch fields without new
      // data.
      for (const char16_t* field : {u"S_STATE", u"Q_STATE", u"X_KIND"}) order->Value(field)->SetAsString(value);
      fData.seed.push_back(MakeRef<TFakeMoniker>(order));
    }
    fData.Open();
    fData.First();
    fSource->SetDataSet(&fData);
    MakeGrid();
    // Bare field names are resolved through the grid's report channel.
    fGrid->CreateChannel();
  }
  TKxColExtender& Counted(const String& AExpression) {
    TKxColExtender& extender = *AddColumn(String()).ColExtender();
    extender.SetActive(true);
    extender.SetColumnType(udtCounted);
    extender.SetExpression(AExpression);
    return extender;
  }
  // The column's text on every row, in order.
  std::vector<std::string> Texts(TKxColExtender& AExtender) {
    std::vector<std::string> texts;
    for (fData.First(); !fData.Eof(); fData.Next()) texts.push_back(Text(AExtender.GetDisplayValueAsString(nullptr)));
    return texts;
  }
  Ref<TFakeItemsDef> fItems = MakeRef<TFakeItemsDef>();
  Ref<TFakeItemsDef> fCommonItems = MakeRef<TFakeItemsDef>();
  Ref<TFakeClassService> fClasses = MakeRef<TFakeClassService>();
  TOrderDataSet fData;
};

TEST_F(KxCountedColumns, NumbersBecomeItemTexts) {
  OpenOrders({u"1", u"3", u"4", u"0", u"x"});
  TKxColExtender& extender = Counted(u"S_STATE");
  // With numbers starting at 1, "1" is A and "3" is C. 4 lies past the end and x is no number, so
  // both give the message, while 0 means nothing chosen and stays empty.
  const std::vector<std::string> expected = {"A", "C", "Položka vyúčtovania (4) nebola nájdená", "",
                                             "Položka vyúčtovania (x) nebola nájdená"};
  EXPECT_EQ(Texts(extender), expected);
  // The state is 0 before the list is looked for, 1 when the expression has no list, and 2 when
  // one was loaded.
  EXPECT_EQ(extender.HiddenState(), 2);
  EXPECT_EQ(extender.HiddenList().Count(), 3);
}

TEST_F(KxCountedColumns, StartValuesBelowAndAboveZero) {
  OpenOrders({u"-1", u"0", u"2", u"5"});
  // An item's place is the value minus the start. Starting at 0, value 0 is A and 2 is C, while 5
  // lies past the end; starting at 5, value 5 is A. A negative start finds no item, not even for
  // -1. Value 0 is empty except where the list itself starts at 0.
  const struct {
    std::int32_t start;
    std::vector<std::string> texts;
  } cases[] = {
      {0, {"Položka vyúčtovania (-1) nebola nájdená", "A", "C", "Položka vyúčtovania (5) nebola nájdená"}},
      {-1, {"Položka vyúčtovania (-1) nebola nájdená", "", "Položka vyúčtovania (2) nebola nájdená",
            "Položka vyúčtovania (5) nebola nájdená"}},
      {5, {"Položka vyúčtovania (-1) nebola nájdená", "", "Položka vyúčtovania (2) nebola nájdená", "A"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    fItems->first = c.start;
    // A new column for each case, since a column that has loaded its list goes on using it.
    EXPECT_EQ(Texts(Counted(u"S_STATE")), c.texts);
  }
}

TEST_F(KxCountedColumns, OnlySimplePrefixedFieldPathsHaveItems) {
  OpenOrders({u"2"});
  // The item list needs a plain path to a field with a known prefix. Q_STATE has the list but not
  // the prefix, and a trailing space or "+0" already makes the text an expression. An unknown path
  // and an overlong name must end in state 1 as well, without an error.
  const struct {
    const char* expression;
    int state;
  } cases[] = {
      {"S_STATE", 2},
      {"Q_STATE", 1},
      {"S_STATE+0", 1},
      {"S_STATE ", 1},
      {"NOSUCH.PATH.S_STATE", 1},
      {"S_STATE_WITH_A_VERY_LONG_NAME_X", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    TKxColExtender& extender = Counted(Utf8ToString(c.expression));
    // The list is loaded with the first value, so the state means nothing before this call.
    extender.GetDisplayValue(nullptr);
    EXPECT_EQ(extender.HiddenState(), c.state);
  }
  // A definition of another kind is not an item list, so the cell shows the bare value 2.
  fItems->kind = 4;
  TKxColExtender& wrongKind = Counted(u"S_STATE");
  EXPECT_EQ(Text(wrongKind.GetDisplayValueAsString(nullptr)), "2");
  EXPECT_EQ(wrongKind.HiddenState(), 1);
}

TEST_F(KxCountedColumns, XAndYFieldsMayTakeTheCommonList) {
  OpenOrders({u"1"});
  TKxColExtender& own = Counted(u"X_KIND");
  // The service was asked about the order class but gave nothing, so the field's own list applies
  // and 1 is A.
  EXPECT_EQ(Text(own.GetDisplayValueAsString(nullptr)), "A");
  ASSERT_EQ(fClasses->asked.size(), 1u);
  EXPECT_EQ(fClasses->asked[0], kOrderClass);
  // Now the service answers, and the list is taken from the common class. That class must have the
  // X_KIND field and its items before the value is read; its only item has number 1.
  fClasses->answer = true;
  // A second column is needed, as the first one already holds the field's own list.
  TKxColExtender& common = Counted(u"X_KIND");
  fSpace->Dummy(KxCountedItemsCommonClass)->AddField(u"X_KIND", 1, dtString);
  fSpace->Dummy(KxCountedItemsCommonClass)->Desc(u"X_KIND")->UserFieldDef2 =
      Ref<IInterface>(static_cast<IKxUserFieldItemsDef*>(fCommonItems.get()));
  EXPECT_EQ(Text(common.GetDisplayValueAsString(nullptr)), "common");
}

TEST_F(KxCountedColumns, ANewExpressionReloadsTheListButKeepsTheCache) {
  OpenOrders({u"1"});
  TKxColExtender& extender = Counted(u"S_STATE");
  extender.GetDisplayValue(nullptr);
  ASSERT_EQ(extender.HiddenState(), 2);
  ASSERT_NE(extender.Cache(), nullptr);
  EXPECT_FALSE(extender.Cache()->IsClear());
  // Setting the same text again is no change and keeps the loaded list.
  extender.SetExpression(u"S_STATE");
  EXPECT_EQ(extender.HiddenState(), 2);
  // A different expression drops the list and puts the state back to 0, so the next value looks
  // for a list again. The cached values are not touched; clearing them takes a call of its own.
  extender.SetExpression(u"Q_STATE");
  EXPECT_EQ(extender.HiddenState(), 0);
  EXPECT_EQ(extender.HiddenList().Count(), 0);
  EXPECT_FALSE(extender.Cache()->IsClear());
}

TEST_F(KxCountedColumns, TheCurrentRowIsRecomputedAfterAnEdit) {
  OpenOrders({u"1", u"2"});
  TKxColExtender& extender = Counted(u"S_STATE");
  fData.First();
  EXPECT_EQ(Text(extender.GetDisplayValueAsString(nullptr)), "A");
  fData.Next();
  EXPECT_EQ(Text(extender.GetDisplayValueAsString(nullptr)), "B");
  // Changes the first order's object behind the data set's back, so nothing tells the column that
  // its cached text is out of date.
  fSpace->stored.begin()->second->Value(u"S_STATE")->SetAsString(u"3");
  fData.First();
  // Still cached ...
  EXPECT_EQ(Text(extender.GetDisplayValueAsString(nullptr)), "A");
  // ... until the grid tells the columns that the current row's editing ended.
  fGrid->Columns().ClearCacheOnCurrentRow();
  EXPECT_EQ(Text(extender.GetDisplayValueAsString(nullptr)), "C");
  fData.Next();
  EXPECT_EQ(Text(extender.GetDisplayValueAsString(nullptr)), "B");
}

TEST_F(KxCountedColumns, EndingAnEditRecomputesTheRowButScrollingDoesNot) {
  OpenOrders({u"1", u"2"});
  TKxColExtender& extender = Counted(u"S_STATE");
  fData.First();
  EXPECT_EQ(Text(extender.GetDisplayValueAsString(nullptr)), "A");
  fSpace->stored.begin()->second->Value(u"S_STATE")->SetAsString(u"3");
  // Moves away and back without editing; the cached text must survive this, or scrolling would
  // compute every row again.
  fData.Next();
  fData.First();
  EXPECT_EQ(Text(extender.GetDisplayValueAsString(nullptr)), "A");
  // The data link hears the end of the edit and has the row's values computed again.
  fData.Edit();
  // Cancelling is enough. The data set writes nothing, and the end of editing alone drops the
  // row's cached text, so the 3 set above now shows as C.
  fData.Cancel();
  EXPECT_EQ(Text(extender.GetDisplayValueAsString(nullptr)), "C");
  fData.Next();
  EXPECT_EQ(Text(extender.GetDisplayValueAsString(nullptr)), "B");
}

// The business layer's field definitions of the order class: the order identifier of a field.
class TFakeFieldDefs : public TKRLInterfacedObject, public IKxBOFieldDefs {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxBOFieldDefs)
 public:
  String ClassName() const override { return u"TFakeFieldDefs"; }
  // Knows one field, compared with case, and leaves AOrderID alone when it returns false.
  bool FindFieldOrderID(const String& AFieldName, String& AOrderID) override {
    if (AFieldName != u"S_STATE") return false;
    AOrderID = u"OrdState";
    return true;
  }
};

TEST_F(KxCountedColumns, AFieldMatchesItsBusinessOrderIdentifier) {
  OpenOrders({u"1"});
  // The definitions hang on the order class's object, where the grid looks for them. The stored
  // Ref takes its own count before the temporary one is gone, so the object stays alive.
  fSpace->Dummy(kOrderClass)->extensions.push_back(Ref<IInterface>(static_cast<IKxBOFieldDefs*>(MakeRef<TFakeFieldDefs>().get())));
  // The order identifier is compared without case but as a whole: "ordstate" matches OrdState and
  // "OrdStates" does not.
  EXPECT_TRUE(fGrid->IsBusinessFieldOrderID(u"S_STATE", u"ordstate"));
  EXPECT_FALSE(fGrid->IsBusinessFieldOrderID(u"S_STATE", u"OrdStates"));
  EXPECT_FALSE(fGrid->IsBusinessFieldOrderID(u"Q_STATE", u"OrdState"));
  // Only a business-object data set has field definitions.
  TKxMemoryDataset memory(nullptr);
  // The field has the same name as before, so the different answer can come only from the kind of
  // data set.
  memory.FieldDefs().Add(u"S_STATE", ftString, 10);
  memory.Open();
  fSource->SetDataSet(&memory);
  EXPECT_FALSE(fGrid->IsBusinessFieldOrderID(u"S_STATE", u"OrdState"));
  // Puts the fixture's data set back, because the local one is destroyed at the end of the test.
  fSource->SetDataSet(&fData);
}

}  // namespace
}  // namespace kx::test
