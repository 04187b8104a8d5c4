/*
 * Checks how structures of field and key descriptors fill in, refuse, find, clone and share their
 * records. Each test builds fresh structures, registers small hand-made records and reads back
 * what the structure then holds, so the results come through the same interfaces callers use. The
 * fixture starts the core before a test and finalizes it afterwards. Two kinds of structure are
 * used: the manager kind, made with a class text and keeping its clones per filter, and the new
 * kind, which accepts any field name. Later tests depend on who holds a record, so the order of
 * cloning, clearing and releasing matters there.
 */
#include "bo/uKxStructures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/FakeStructures.h"
#include "core/KxCoreStartup.h"
#include "core/iFormatSettings.h"
#include "fakes/ExceptionText.h"
#include "platform/rtl/StringList.h"

namespace kx {
namespace {

// Converts to UTF-8 so that a failed comparison prints the Slovak message text in readable form.
std::string Shown(StringView s) { return StringToUtf8(s); }

// Leaves the rest of the record at its defaults, so whatever else a test reads back was filled in
// by registration. No class is set, so a link kind built this way is refused until the caller adds
// a CLSID.
TKxBusinessFieldDescRecord Field(std::int32_t ACode, StringView AName, TKxDataType AType = dtString,
                                 TKxBusinessFieldKinds AKinds = {}) {
  TKxBusinessFieldDescRecord r;
  r.Code = ACode;
  r.Name = String(AName);
  r.DataType = AType;
  r.Kind = AKinds;
  return r;
}

// Leaves fSQL and Map untouched; the cases that need them set them on the returned record.
TKxBusinessKeyDescRecord Key(StringView AName, TKxBusinessKeyFlags AFlags = {}) {
  TKxBusinessKeyDescRecord r;
  r.fName = String(AName);
  r.Flags = AFlags;
  return r;
}

// Any non-empty class will do, since tests just compare it with itself.
const TGUID kSomeClass = TGUID::FromLiteral("{6B1C2D3E-4F50-4A61-8B72-9C8DAEBFC0D1}");

// A structure under test, reached through its interfaces as callers reach it.
struct Structure {
  // Kept beside the interfaces for calls made on the object itself, such as Clear.
  Ref<TKxStructure> object;
  Ref<IKxStructureDefinition> def;
  Ref<IKxBOFieldsStructure> fields;
  Ref<IKxKeysStructure> keys;
  Ref<IKxFieldsStructureCloneServices> fieldServices;
  Ref<IKxKeysStructureCloneServices> keyServices;

  explicit Structure(Ref<TKxStructure> AObject) : object(std::move(AObject)) {
    // The cast picks one interface base as the way to IInterface; the other interfaces are then
    // asked for from that single pointer.
    IInterface* i = static_cast<IKxFieldsStructure*>(object.get());
    def = As<IKxStructureDefinition>(i);
    fields = As<IKxBOFieldsStructure>(i);
    keys = As<IKxKeysStructure>(i);
    fieldServices = As<IKxFieldsStructureCloneServices>(i);
    keyServices = As<IKxKeysStructureCloneServices>(i);
  }
  // The argument is a copy that dies when this call returns. Defaults written into it are lost to
  // the caller, so tests must look at GetDesc, and what GetDesc returns must be a record the
  // structure holds itself.
  void Register(TKxBusinessFieldDescRecord AField) { def->RegisterField(&AField); }
  void Register(TKxBusinessKeyDescRecord AKey) { def->RegisterKey(&AKey); }
  // Names come in index order, which is the order of registration, so comparing the whole vector
  // checks order and count together.
  std::vector<String> FieldNames() const {
    std::vector<String> names;
    for (std::int32_t i = 0; i < fields->GetCount(); ++i) names.push_back(fields->GetDesc(i)->Name);
    return names;
  }
};

// Does the same as FieldNames for a clone, which is handed out through the plain fields interface.
std::vector<String> NamesOf(const Ref<IKxFieldsStructure>& AFields) {
  std::vector<String> names;
  for (std::int32_t i = 0; i < AFields->GetCount(); ++i) names.push_back(AFields->GetDesc(i)->Name);
  return names;
}

class StructuresTest : public ::testing::Test {
 protected:
  void SetUp() override { InitializeKxCore(); }
  // Runs after the test body has returned, so the structures held in its local variables are
  // released before the core is finalized.
  void TearDown() override { FinalizeKxCore(); }

  // Gives a new structure on each call, so codes and names can be reused from one case to the
  // next.
  static Structure NewManagerStructure() { return Structure(MakeRef<TKxManagerStructure>(KRLPackedClass())); }
  static String KRLPackedClass() { return u"CLASSPACKEDTEXT0000000000A"; }
};

TEST_F(StructuresTest, FieldSizesAndWidthsByDataType) {
  // Taken from the current format settings, because the width expected for dates follows the short
  // date format rather than a fixed number.
  const auto dateLength = static_cast<std::int32_t>(KRLFormatSettings::New().ShortDateFormat.size());
  // The date cases register size 3 and width 3. With a three-character format they would pass even
  // if registration replaced nothing, so the test stops here.
  ASSERT_NE(dateLength, 3);
  struct Case {
    TKxDataType type;
    TKxBusinessFieldKinds kinds;
    bool withClass;
    // Size and width as registered; the want fields below hold what must be read back. For example
    // a boolean goes in as 5 and 7 and comes out as 1 and 1, while a float keeps its 12 and 7.
    std::int32_t size, width;
    TKxDataType wantType;
    std::int32_t wantSize, wantWidth;
  };
  const Case cases[] = {
      {dtString, {}, false, -1, 7, dtString, -1, 7},
      {dtInteger, {}, false, -1, 7, dtInteger, 1, 7},
      {dtFloat, {}, false, 12, 7, dtFloat, 12, 7},
      {dtBoolean, {}, false, 5, 7, dtBoolean, 1, 1},
      {dtDate, {}, false, 3, 3, dtDate, dateLength, dateLength},
      {dtTime, {}, false, -1, 20, dtTime, dateLength, dateLength},
      {dtDateTime, {}, false, 3, 3, dtDateTime, dateLength, dateLength},
      {dtBlob, {}, false, 100, 7, dtBlob, 0, 0},
      {dtMemo, {}, false, -1, 7, dtMemo, 0, 0},
      // A link is a string of ten whatever it was registered as.
      {dtInteger, {fkObjectLink}, true, 4, 4, dtString, 10, 10},
      {dtDate, {fkObjectCollection, fkOwned}, true, -1, 1, dtString, 10, 10},
  };
  // Code 10 and name F repeat in each case, which needs a new structure per case or the second one
  // would be refused as a duplicate.
  for (const Case& c : cases) {
    Structure s = NewManagerStructure();
    TKxBusinessFieldDescRecord f = Field(10, u"F", c.type, c.kinds);
    f.Size = c.size;
    f.DisplayWidth = c.width;
    // A link kind must bring a class or registration raises an error, so the two link cases set
    // one and the others stay empty.
    f.CLSID = c.withClass ? kSomeClass : TGUID{};
    s.Register(f);
    const PKxBusinessFieldDescRecord got = s.fields->GetDesc(0);
    SCOPED_TRACE(static_cast<int>(c.type));
    EXPECT_EQ(got->DataType, c.wantType);
    EXPECT_EQ(got->Size, c.wantSize);
    EXPECT_EQ(got->DisplayWidth, c.wantWidth);
    EXPECT_EQ(got->CLSID, c.withClass ? kSomeClass : TGUID{});
  }

  // A field that is no link forgets a class it was given.
  Structure s = NewManagerStructure();
  TKxBusinessFieldDescRecord f = Field(1, u"Plain", dtInteger);
  f.CLSID = kSomeClass;
  s.Register(f);
  EXPECT_TRUE(s.fields->GetDesc(0)->CLSID.IsEmpty());
}

TEST_F(StructuresTest, ValidCharsAlignmentAndDisplayFormatDefaults) {
  struct Case {
    TKxDataType type;
    StringView validChars;
    TKxFieldAlignment alignment;
  };
  const Case cases[] = {
      {dtString, u".", faLeftJustify},           {dtBoolean, u".", faLeftJustify},
      {dtSmallint, u"[0-9]", faRightJustify},    {dtWord, u"[0-9]", faRightJustify},
      {dtInteger, u"[0-9+-]", faRightJustify},   {dtFloat, u"[0-9+-.,]", faRightJustify},
      {dtCurrency, u"[0-9+-.,]", faRightJustify}, {dtBCD, u"[0-9+-.,]", faRightJustify},
      {dtDate, u"[0-9/.]", faLeftJustify},       {dtTime, u"[0-9/.]", faLeftJustify},
      {dtDateTime, u"[0-9/.]", faLeftJustify},   {dtBlob, u"[\\w\\W]", faLeftJustify},
      {dtInt64, u"[\\w\\W]", faLeftJustify},     {dtGuid, u"[\\w\\W]", faLeftJustify},
  };
  // All cases go into one structure with codes counting from 1, so the record just registered sits
  // at index code - 1: code 3 is at index 2.
  Structure s = NewManagerStructure();
  std::int32_t code = 1;
  for (const Case& c : cases) {
    s.Register(Field(code, u"F" + IntToStr(code), c.type));
    const PKxBusinessFieldDescRecord got = s.fields->GetDesc(code - 1);
    EXPECT_EQ(got->ValidChars, c.validChars) << c.type;
    EXPECT_EQ(got->Alignment, c.alignment) << c.type;
    ++code;
  }

  // What the class sets stays; "<Default>" becomes the data type's format.
  TKxBusinessFieldDescRecord own = Field(100, u"Own", dtInteger);
  // These three values differ from the integer defaults (digits and signs, right-justified, a
  // built number format), so a default written over them would show.
  own.ValidChars = u"[A-Z]";
  own.Alignment = faCenter;
  own.SetDisplayFormat(u"#,##0");
  s.Register(own);
  TKxBusinessFieldDescRecord number = Field(101, u"Number", dtInteger);
  // The size feeds the default format: an integer of size 5 is expected to get
  // BuildNumberFormat(5, 0).
  number.Size = 5;
  s.Register(number);
  TKxBusinessFieldDescRecord date = Field(102, u"Date", dtDate);
  s.Register(date);
  PKxBusinessFieldDescRecord got;
  // Looked up by code because the 14 fields of the table come first, which puts code 100 at index
  // 14.
  ASSERT_TRUE(s.fields->FindDesc(100, got));
  EXPECT_EQ(got->ValidChars, u"[A-Z]");
  EXPECT_EQ(got->Alignment, faCenter);
  EXPECT_EQ(got->fDisplayFormat, u"#,##0");
  ASSERT_TRUE(s.fields->FindDesc(101, got));
  EXPECT_EQ(got->fDisplayFormat, BuildNumberFormat(5, 0));
  ASSERT_TRUE(s.fields->FindDesc(102, got));
  EXPECT_EQ(got->fDisplayFormat, KRLFormatSettings::New().ShortDateFormat);
}

TEST_F(StructuresTest, FieldErrorsInTheirOrderWithExactTexts) {
  struct Case {
    const char* what;
    TKxBusinessFieldDescRecord field;
    bool newStructure;
    std::int32_t code;  // 0: accepted
    // Empty means the text is not compared; the error code still is.
    StringView message;
  };
  TKxBusinessFieldDescRecord link = Field(77, u"Link", dtString, {fkObjectLink});
  TKxBusinessFieldDescRecord collection = Field(78, u"Items", dtString, {fkObjectCollection});
  // Breaks two rules at once, the prefix and the code already used by First. Getting 1544 rather
  // than 1526 shows which check runs first.
  TKxBusinessFieldDescRecord prefixedDuplicate = Field(1, u"X_Dup", dtString);
  const Case cases[] = {
      {"user prefix U_", Field(5, u"U_Note"), false, 1544,
       u"Názov fixnej položky nesmie začínať užívateľským prefixom. Chyba nastala pri položke Name=U_Note."},
      {"user prefix S_", Field(5, u"S_Note"), false, 1544, u""},
      {"user prefix Y_", Field(799999, u"Y_Note"), false, 1544, u""},
      {"user prefix X_", Field(5, u"X_Note"), false, 1544, u""},
      {"prefix is case-sensitive", Field(5, u"u_Note"), false, 0, u""},
      {"extra field may take a prefix", Field(800001, u"U_Note"), false, 0, u""},
      {"a new structure allows any name", Field(5, u"U_Note"), true, 0, u""},
      {"prefix checked before the code", prefixedDuplicate, false, 1544, u""},
      {"duplicate code", Field(1, u"Other"), false, 1526, u"Duplicitný kód položky Code=1"},
      {"code checked before the name", Field(1, u"first"), false, 1526, u""},
      {"duplicate name in any case", Field(9, u"FIRST"), false, 1545, u"Duplicitný názov položky Name=FIRST"},
      {"link without class", link, false, 1532, u"Pre položku typu odkaz chýba identifikácia triedy Code=77"},
      {"collection without class", collection, false, 1532, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The explicit Ref gives both arms of the choice one type. In the manager case the temporary
    // wrapper goes away at once and the object lives on through the reference taken from it.
    Structure s(c.newStructure ? Ref<TKxStructure>(MakeRef<TKxNewStructure>()) : NewManagerStructure().object);
    // The record the duplicate cases collide with: code 1, and a name that matches FIRST when case
    // is ignored.
    s.Register(Field(1, u"First"));
    // The table is const and RegisterField takes a pointer to a record it may change, so it gets a
    // copy.
    TKxBusinessFieldDescRecord f = c.field;
    if (c.code == 0) {
      EXPECT_NO_THROW(s.def->RegisterField(&f));
      EXPECT_EQ(s.fields->GetCount(), 2);
      continue;
    }
    try {
      s.def->RegisterField(&f);
      ADD_FAILURE() << "no error";
    } catch (const KxError& e) {
      EXPECT_EQ(e.ClassName(), u"KxError");
      EXPECT_EQ(e.ErrorCode(), c.code);
      EXPECT_EQ(e.Severity(), esFatal);
      if (!c.message.empty()) {
        EXPECT_EQ(Shown(e.Message()), Shown(c.message));
      }
    }
    // A refused field leaves nothing behind.
    EXPECT_EQ(s.FieldNames(), std::vector<String>{u"First"});
    // Code 1 is left out because First itself answers for it; any other refused code must be
    // unknown.
    EXPECT_FALSE(s.fields->HasField(f.Code) && f.Code != 1);
  }
}

TEST_F(StructuresTest, ExtraFieldsAreCodes800000To999999) {
  Structure s = NewManagerStructure();
  // Two codes on each side of the limits: 800000 and 999999 count as extra, 799999 and 1000000 do
  // not, which gives 2.
  for (std::int32_t code : {799999, 800000, 999999, 1000000}) s.Register(Field(code, u"F" + IntToStr(code)));
  EXPECT_EQ(s.fields->GetExtraFldCount(), 2);
  s.def->UnregisterField(800000);
  EXPECT_EQ(s.fields->GetExtraFldCount(), 1);
  // Neither removing a field outside the range nor asking for an unknown code may change the
  // count, and the unknown code raises no error.
  s.def->UnregisterField(1000000);
  s.def->UnregisterField(4242);
  EXPECT_EQ(s.fields->GetExtraFldCount(), 1);
  EXPECT_EQ(s.FieldNames(), (std::vector<String>{u"F799999", u"F999999"}));
}

// The history flag answers for the fields that remain: it goes with the last history field.
TEST_F(StructuresTest, TheHistoryFlagFollowsTheRemainingFields) {
  Structure s = NewManagerStructure();
  s.Register(Field(1, u"Alpha"));
  s.Register(Field(2, u"Beta", dtInteger, {fkHistory}));
  s.Register(Field(3, u"Gamma", dtInteger, {fkHistory}));
  struct Step {
    std::int32_t unregistered;
    bool hasHistory;
  } steps[] = {{1, true}, {2, true}, {4242, true}, {3, false}};
  for (const Step& step : steps) {
    s.def->UnregisterField(step.unregistered);
    EXPECT_EQ(s.fields->GetHasHistoryField(), step.hasHistory) << step.unregistered;
  }
  // The flag must come back after it has been cleared.
  s.Register(Field(5, u"Delta", dtInteger, {fkHistory}));
  EXPECT_TRUE(s.fields->GetHasHistoryField());
}

TEST_F(StructuresTest, LookupsFollowTheIndexAfterUnregistering) {
  Structure s = NewManagerStructure();
  s.Register(Field(1, u"Alpha"));
  s.Register(Field(2, u"Beta", dtInteger, {fkHistory}));
  s.Register(Field(3, u"Gamma"));
  EXPECT_TRUE(s.fields->GetHasHistoryField());
  // Takes out the middle field, so Gamma moves from index 2 to index 1. The lookups by code and by
  // name must both follow, or they would return the wrong record.
  s.def->UnregisterField(2);

  EXPECT_EQ(s.FieldNames(), (std::vector<String>{u"Alpha", u"Gamma"}));
  PKxBusinessFieldDescRecord desc = nullptr;
  ASSERT_TRUE(s.fields->FindDesc(3, desc));
  EXPECT_EQ(desc, s.fields->GetDesc(1));
  ASSERT_TRUE(s.fields->FindDescByName(u"gamma", desc));
  EXPECT_EQ(desc->Code, 3);
  std::int32_t code = 0;
  EXPECT_TRUE(s.fields->FindCode(u"ALPHA", code));
  EXPECT_EQ(code, 1);
  EXPECT_FALSE(s.fields->FindCode(u"Beta", code));
  EXPECT_FALSE(s.fields->HasField(2));
  EXPECT_FALSE(s.fields->FindDesc(2, desc));
  // The pointer still held Gamma from the search by name, so a failed search has to reset it to
  // null.
  EXPECT_EQ(desc, nullptr);
  // The name is free again.
  s.Register(Field(2, u"BETA"));
  EXPECT_EQ(s.fields->GetDesc(2)->Name, u"BETA");

  // Three fields are registered, so 3 is the first index past the end.
  EXPECT_EQ(Shown(MessageOf<EListError>([&] { s.fields->GetDesc(3); })), "List index out of bounds (3)");
  EXPECT_EQ(Shown(MessageOf<EListError>([&] { s.fields->GetDesc(-1); })), "List index out of bounds (-1)");

  TStringList list;
  list.Add(u"old");
  // With true the names are appended, 1 old line plus 3 names; with false the list is emptied
  // first, leaving 3.
  s.fields->FillNames(&list, true);
  EXPECT_EQ(list.Count(), 4);
  s.fields->FillNames(&list, false);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[0], u"Alpha");
  EXPECT_EQ(list[2], u"BETA");

  const TKxBusinessFieldDescArray copies = s.fields->CreateArray();
  ASSERT_EQ(copies.size(), 3u);
  EXPECT_EQ(copies[1].Name, u"Gamma");
  // The array holds copies, so changing one does not touch the structure's record.
  EXPECT_NE(&copies[1], s.fields->GetDesc(1));
}

TEST_F(StructuresTest, KeyRegistrationErrorsWithExactTexts) {
  struct Case {
    const char* what;
    TKxBusinessKeyDescRecord key;
    StringView exceptionClass;  // empty: accepted
    StringView message;
  };
  // A key flagged kfNoSQLFragment may carry neither SQL nor a map. This record breaks the rule
  // with SQL, the next one with a map.
  TKxBusinessKeyDescRecord withSQL = Key(u"NoFragment", {kfNoSQLFragment});
  withSQL.fSQL = u"A.X";
  TKxBusinessKeyDescRecord withMap = Key(u"NoFragment", {kfNoSQLFragment});
  // One bit is enough to make the map non-empty; which action it stands for does not matter here.
  withMap.Map = TKxBusinessKeyActionMap::FromBits(1);
  const Case cases[] = {
      {"plain name", Key(u"By_Name2"), u"", u""},
      {"duplicate name in any case", Key(u"BYCODE"), u"KxHiddenError", u"Duplicitný kľúč Name=BYCODE"},
      {"name starting with a digit", Key(u"1st"), u"EKxInvalidKeyName",
       u"Kľúč 1st nemá platný názov. Názov musí začínať písmenom alebo podtržítkom a môže obsahovať alfanumerické "
       u"znaky bez diakritiky a podtržítko."},
      {"name with diacritics", Key(u"Kľúč"), u"EKxInvalidKeyName", u""},
      {"no fragment takes any name", Key(u"Podľa kódu", {kfNoSQLFragment}), u"", u""},
      {"no fragment with SQL", withSQL, u"EKxInvalidKeyStructure",
       u"Kľúč NoFragment je invalidný. Pokiaľ neobsahuje flag kfNoSQLFragment, musí byť SQL a Map položky obe "
       u"vyplnené, v opačnom prípade musia byť obe prázdne."},
      {"no fragment with a map", withMap, u"EKxInvalidKeyStructure", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Structure s = NewManagerStructure();
    s.Register(Key(u"ByCode"));
    TKxBusinessKeyDescRecord k = c.key;
    try {
      s.def->RegisterKey(&k);
      EXPECT_TRUE(c.exceptionClass.empty());
      EXPECT_EQ(s.keys->GetCount(), 2);
    } catch (const Exception& e) {
      EXPECT_EQ(e.ClassName(), c.exceptionClass);
      if (!c.message.empty()) {
        EXPECT_EQ(Shown(e.Message()), Shown(c.message));
      }
      // Code and severity are checked just for exceptions that are a KxError; the others are told
      // apart by the class name above.
      if (auto* error = dynamic_cast<const KxError*>(&e)) {
        EXPECT_EQ(error->ErrorCode(), 1525);
        EXPECT_EQ(error->Severity(), esFatal);
      }
      EXPECT_EQ(s.keys->GetCount(), 1);
    }
    // TryRegisterKey answers false for the duplicate and raises the same validation errors.
    Structure t = NewManagerStructure();
    t.Register(Key(u"ByCode"));
    const bool duplicate = c.exceptionClass == u"KxHiddenError";
    try {
      EXPECT_EQ(t.def->TryRegisterKey(&k), !duplicate);
      // Reached when nothing was thrown, so a record that should fail validation must not get this
      // far.
      EXPECT_TRUE(c.exceptionClass.empty() || duplicate);
    } catch (const EKxStructure& e) {
      EXPECT_EQ(e.ClassName(), c.exceptionClass);
    }
  }
}

TEST_F(StructuresTest, KeysFoundByNameInAnyCaseAndUnregistered) {
  Structure s = NewManagerStructure();
  s.Register(Key(u"ByCode"));
  s.Register(Key(u"ByName"));
  s.Register(Key(u"ByDate"));
  std::int32_t index = -5;
  EXPECT_TRUE(s.keys->IndexOfName(u"byname", index));
  EXPECT_EQ(index, 1);
  s.def->UnregisterKey(u"BYNAME");
  // An unknown name is ignored without an error.
  s.def->UnregisterKey(u"Missing");
  EXPECT_FALSE(s.keys->IndexOfName(u"ByName", index));
  // The failed search overwrites the 1 left by the successful one with -1.
  EXPECT_EQ(index, -1);
  PKxBusinessKeyDescRecord desc = nullptr;
  ASSERT_TRUE(s.keys->FindDesc(u"bydate", desc));
  // ByDate moved from index 2 to 1 when ByName went, and the search by name returns the same
  // record as the index.
  EXPECT_EQ(desc, s.keys->GetDesc(1));
  TStringList list;
  list.Add(u"old");
  s.keys->FillNames(&list, false);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[1], u"ByDate");
  EXPECT_EQ(Shown(MessageOf<EListError>([&] { s.keys->GetDesc(2); })), "List index out of bounds (2)");
}

// The keys view answers IsEmpty the other way round: callers outside the module rely on it.
TEST_F(StructuresTest, KeysViewIsEmptyAnswersTrueWhenKeysExist) {
  Structure s = NewManagerStructure();
  EXPECT_FALSE(s.keys->IsEmpty());
  EXPECT_TRUE(s.fields->IsEmpty());
  s.Register(Key(u"ByCode"));
  EXPECT_TRUE(s.keys->IsEmpty());
  EXPECT_FALSE(s.fields->IsEmpty());
  s.def->UnregisterKey(u"ByCode");
  // Now there is one field and no key, and both views answer false, each by its own sense of the
  // question.
  s.Register(Field(1, u"A"));
  EXPECT_FALSE(s.keys->IsEmpty());
  EXPECT_FALSE(s.fields->IsEmpty());
}

TEST_F(StructuresTest, KeysAreNotCloned) {
  Structure s = NewManagerStructure();
  s.Register(Key(u"ByCode"));
  // Raises even with a key present; cloning goes through the fields view, and the clone it returns
  // has no keys.
  EXPECT_THROW(s.keys->Clone(), EAssertionFailed);
}

TEST_F(StructuresTest, CloneFilters) {
  Structure s(MakeRef<TKxNewStructure>());
  // The codes lie on both sides of the limits used below, 99 and 100, 199 and 200, and the kinds
  // overlap, so each filter separates neighbouring fields.
  s.Register(Field(99, u"C99", dtString, {fkPersistent}));
  s.Register(Field(100, u"C100", dtString, {fkPersistent, fkHistory}));
  s.Register(Field(150, u"C150", dtString, {fkHistory}));
  s.Register(Field(199, u"C199", dtString, {}));
  s.Register(Field(200, u"C200", dtString, {fkPersistent, fkHistory, fkOwned}));
  s.Register(Key(u"ByCode"));

  struct Case {
    const char* what;
    TKxBusinessFieldKinds included, excluded;
    std::int32_t from, to;
    std::vector<String> names;
  };
  // Worked through for the last case: from 100 up to but not including 300 drops C99, the history
  // kind drops C199, and the excluded owned kind drops C200, leaving C100 and C150.
  const Case cases[] = {
      {"empty filter", {}, {}, 0, 0, {u"C99", u"C100", u"C150", u"C199", u"C200"}},
      {"from included, to not", {}, {}, 100, 200, {u"C100", u"C150", u"C199"}},
      {"one bound set", {}, {}, 0, 150, {u"C99", u"C100"}},
      {"all of the included kinds", {fkPersistent, fkHistory}, {}, 0, 0, {u"C100", u"C200"}},
      {"excluded only with all its kinds", {}, {fkPersistent, fkHistory}, 0, 0, {u"C99", u"C150", u"C199"}},
      {"all three", {fkHistory}, {fkOwned}, 100, 300, {u"C100", u"C150"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TKxStructureCloneRecord filter = s.fields->EmptyFilter();
    filter.IncludedKinds = c.included;
    filter.ExcludedKinds = c.excluded;
    filter.FldCodes.FromCode = c.from;
    filter.FldCodes.ToCode = c.to;
    Ref<IKxFieldsStructure> clone = s.fields->Clone(&filter);
    EXPECT_EQ(NamesOf(clone), c.names);
    // The clone shares the source's records, has no keys and is indexed by code.
    PKxBusinessFieldDescRecord mine = nullptr;
    ASSERT_TRUE(s.fields->FindDescByName(c.names.front(), mine));
    // Equal pointers prove that the record is shared rather than copied.
    EXPECT_EQ(clone->GetDesc(0), mine);
    EXPECT_TRUE(clone->GetCloned());
    EXPECT_TRUE(clone->GetHasUniqueCodes());
    EXPECT_EQ(As<IKxKeysStructure>(clone)->GetCount(), 0);
    EXPECT_TRUE(As<IKxBOFieldsStructure>(clone)->HasField(mine->Code));
  }
  // A nil filter passes every field.
  EXPECT_EQ(s.fields->Clone(nullptr)->GetCount(), 5);
}

TEST_F(StructuresTest, CloneKeepsItsSourceAndNamesItsClass) {
  Ref<IKxFieldsStructure> clone;
  {
    Structure s = NewManagerStructure();
    s.Register(Field(1, u"A"));
    clone = s.fields->Clone(nullptr);
    // Drops the clones kept by the manager structure, so that the local variable is what holds
    // this clone once the block ends.
    As<IKxManagerStructure>(s.fields)->ClearClonedStructures();
  }
  // The source lives on through the clone: its record is still readable.
  EXPECT_EQ(clone->GetDesc(0)->Name, u"A");
  EXPECT_EQ(clone->GetClsid(), KRLPackedClass());
  // Unregistering from a clone only unlinks the source's record.
  As<IKxStructureDefinition>(clone)->UnregisterField(1);
  EXPECT_EQ(clone->GetCount(), 0);
}

// A structure that lists another one's records keeps them readable when their owner clears
// or goes: a clone handed out earlier, keys taken over.
TEST_F(StructuresTest, SharedRecordsOutliveTheirOwnersClear) {
  Structure s = NewManagerStructure();
  s.Register(Field(1, u"A"));
  s.Register(Key(u"ByCode"));
  TKxStructureCloneRecord filter{};
  Ref<IKxFieldsStructure> clone = s.fields->Clone(&filter);
  // Taken from the clone, not from the source, to show that sharing carries on through a second
  // step.
  Ref<IKxFieldsStructure> cloneOfClone = clone->Clone(&filter);
  Structure taker(MakeRef<TKxNewStructure>());
  taker.keyServices->AddKeys(s.keys);

  // Clones and taken-over keys must exist before this call, since the point is that their shares
  // survive it.
  As<IKxManagerStructure>(s.fields)->Clear();
  EXPECT_TRUE(s.fields->IsEmpty());
  EXPECT_EQ(clone->GetDesc(0)->Name, u"A");
  EXPECT_EQ(cloneOfClone->GetDesc(0)->Name, u"A");
  EXPECT_EQ(taker.keys->GetDesc(0)->fName, u"ByCode");
  // Unregistering there drops only that structure's share.
  As<IKxStructureDefinition>(clone)->UnregisterField(1);
  EXPECT_EQ(cloneOfClone->GetDesc(0)->Code, 1);

  // Keys of a view of another kind: the view is kept alive.
  Ref<TFakeKeysStructure> foreign = MakeRef<TFakeKeysStructure>();
  foreign->keys.push_back(Key(u"Foreign"));
  taker.keyServices->AddKeys(Ref<IKxKeysStructure>(foreign.get()));
  // Releases the test's own reference. The record lives inside the fake view, so the next read is
  // valid because the taker holds that view.
  foreign = nullptr;
  EXPECT_EQ(taker.keys->GetDesc(1)->fName, u"Foreign");
}

TEST_F(StructuresTest, AddFieldGivesUpUniqueCodes) {
  Structure source = NewManagerStructure();
  source.Register(Field(1, u"A", dtInteger));
  source.Register(Field(2, u"B"));
  source.Register(Field(3, u"C"));

  Structure s(MakeRef<TKxNewStructure>());
  s.Register(Field(1, u"Own"));
  EXPECT_TRUE(s.fields->GetHasUniqueCodes());
  EXPECT_FALSE(s.fields->GetCloned());
  // A name that is not found answers false and leaves the unique codes in place, unlike the
  // successful call below.
  EXPECT_FALSE(s.fieldServices->AddFieldByName(Ref<IKxFieldsStructure>(source.fields), u"Missing", u"X"));
  EXPECT_TRUE(s.fields->GetHasUniqueCodes());
  EXPECT_TRUE(s.fieldServices->AddFieldByName(Ref<IKxFieldsStructure>(source.fields), u"a", u"Renamed"));
  EXPECT_FALSE(s.fields->GetHasUniqueCodes());
  EXPECT_TRUE(s.fields->GetCloned());
  // Appends all three source fields. A gets in beside Renamed, its earlier copy, because the names
  // differ, although both carry code 1.
  s.fieldServices->AddFields(Ref<IKxFieldsStructure>(source.fields));
  s.fieldServices->AddFieldArray({Field(7, u"FromArray")});
  EXPECT_EQ(s.FieldNames(), (std::vector<String>{u"Own", u"Renamed", u"A", u"B", u"C", u"FromArray"}));
  // Copies, not the source's records.
  EXPECT_NE(s.fields->GetDesc(2), source.fields->GetDesc(0));
  // The renamed copy brings the integer default that the source's registration had filled in.
  EXPECT_EQ(s.fields->GetDesc(1)->ValidChars, u"[0-9+-]");

  // Codes registered before still answer; none added afterwards does.
  PKxBusinessFieldDescRecord desc = nullptr;
  EXPECT_TRUE(s.fields->FindDesc(1, desc));
  // Own, Renamed and A all have code 1; the index answers with the one that was registered.
  EXPECT_EQ(desc->Name, u"Own");
  EXPECT_FALSE(s.fields->FindDesc(2, desc));
  EXPECT_FALSE(s.fields->HasField(7));
  // Names stay unique.
  try {
    // Differs from Renamed in case alone, which is enough for a duplicate.
    s.fieldServices->AddField(source.fields->GetDesc(1), u"renamed");
    ADD_FAILURE() << "no error";
  } catch (const KxError& e) {
    EXPECT_EQ(e.ErrorCode(), 1545);
  }
  // Two fields with code 1 cannot be cloned into a structure indexed by code.
  EXPECT_EQ(Shown(MessageOf<EListError>([&] { s.fields->Clone(nullptr); })), "Duplicates not allowed");

  // Clearing also resets both flags, so the structure can be indexed by code again.
  s.object->Clear();
  EXPECT_TRUE(s.fields->GetHasUniqueCodes());
  EXPECT_FALSE(s.fields->GetCloned());
  EXPECT_TRUE(s.fields->IsEmpty());
}

TEST_F(StructuresTest, KeysTakenOverOrCopied) {
  Structure source = NewManagerStructure();
  source.Register(Key(u"ByCode"));
  source.Register(Key(u"ByName"));

  Structure s(MakeRef<TKxNewStructure>());
  s.keyServices->AddKeys(source.keys);
  // Taken over as they are: the source's records, flags untouched.
  EXPECT_EQ(s.keys->GetDesc(1), source.keys->GetDesc(1));
  // Taking over a whole view leaves these two flags alone, while copying a single key further down
  // changes them.
  EXPECT_TRUE(s.fields->GetHasUniqueCodes());
  EXPECT_FALSE(s.fields->GetCloned());
  EXPECT_EQ(Shown(MessageOf<EListError>([&] { s.keyServices->AddKeys(source.keys); })), "Duplicates not allowed");
  // The refused second call added nothing.
  EXPECT_EQ(s.keys->GetCount(), 2);
  // Unregistering a taken-over key leaves the source's record whole.
  s.def->UnregisterKey(u"ByCode");
  EXPECT_EQ(source.keys->GetDesc(0)->fName, u"ByCode");

  EXPECT_FALSE(s.keyServices->AddKeyByName(source.keys, u"Missing"));
  EXPECT_TRUE(s.keyServices->AddKeyByName(source.keys, u"bycode"));
  EXPECT_FALSE(s.fields->GetHasUniqueCodes());
  EXPECT_TRUE(s.fields->GetCloned());
  // ByName moved to index 0 when ByCode was unregistered, so the new copy sits at index 1.
  EXPECT_NE(s.keys->GetDesc(1), source.keys->GetDesc(0));
  // No name check for a copied key; a duplicate is the hidden error.
  TKxBusinessKeyDescRecord odd = Key(u"1 odd name");
  s.keyServices->AddKey(&odd);
  try {
    s.keyServices->AddKey(&odd);
    ADD_FAILURE() << "no error";
  } catch (const KxHiddenError& e) {
    EXPECT_EQ(e.ErrorCode(), 1525);
    EXPECT_EQ(Shown(e.Message()), "Duplicitný kľúč Name=1 odd name");
  }
  TStringList names;
  s.keys->FillNames(&names, false);
  EXPECT_EQ(names.GetTextStr(), u"ByName\r\nByCode\r\n1 odd name\r\n");
}

TEST_F(StructuresTest, ManagerStructureKeepsOneClonePerFilter) {
  Structure s = NewManagerStructure();
  s.Register(Field(5, u"Small"));
  TKxStructureCloneRecord filter{};
  filter.FldCodes.ToCode = 100;
  Ref<IKxFieldsStructure> first = s.fields->Clone(&filter);
  // The same filter gives back the same object, not an equal one.
  EXPECT_EQ(s.fields->Clone(&filter), first);
  EXPECT_FALSE(s.fields->GetCloned());
  EXPECT_EQ(first->GetClsid(), KRLPackedClass());

  // A kept clone shows the fields it was made with.
  s.Register(Field(6, u"Later"));
  EXPECT_EQ(s.fields->Clone(&filter)->GetCount(), 1);
  As<IKxManagerStructure>(s.fields)->ClearClonedStructures();
  Ref<IKxFieldsStructure> second = s.fields->Clone(&filter);
  // The test still holds the first clone, so a new object cannot reuse its address and the
  // comparison means something.
  EXPECT_NE(second, first);
  EXPECT_EQ(second->GetCount(), 2);

  As<IKxManagerStructure>(s.fields)->Clear();
  EXPECT_TRUE(s.fields->IsEmpty());
  EXPECT_NE(s.fields->Clone(&filter), second);
  // The clone made in the line above is kept again. A clone keeps its source alive, so leaving it
  // there would let the two hold each other after the test.
  As<IKxManagerStructure>(s.fields)->Clear();
}

TEST_F(StructuresTest, FiltersWithOneHashKeepClonesOfTheirOwn) {
  EXPECT_EQ(TKxManagerStructure::FilterHashText(TKxStructureCloneRecord{}), u"0");
  TKxStructureCloneRecord linkOnly{};
  linkOnly.IncludedKinds = {fkObjectLink};
  // The text is the hash as a signed 32-bit decimal: with just the top bit set it reads as the
  // lowest negative number.
  EXPECT_EQ(TKxManagerStructure::FilterHashText(linkOnly), u"-2147483648");
  TKxStructureCloneRecord toOne{};
  toOne.FldCodes.ToCode = 1;
  EXPECT_EQ(TKxManagerStructure::FilterHashText(toOne), u"64");

  // The third byte of ToCode enters rotated by 2, the fourth not: 0x00010000 and 0x04000000
  // hash alike.
  TKxStructureCloneRecord narrow{};
  // The third byte is 0x01, which becomes 0x04 when turned left by two bits, the same value as the
  // fourth byte of the wide filter.
  narrow.FldCodes.ToCode = 0x00010000;
  TKxStructureCloneRecord wide{};
  wide.FldCodes.ToCode = 0x04000000;
  // The rest proves something only if the two hashes really collide, so the test stops here when
  // they do not.
  ASSERT_EQ(TKxManagerStructure::FilterHashText(narrow), TKxManagerStructure::FilterHashText(wide));

  Structure s = NewManagerStructure();
  s.Register(Field(5, u"Low"));
  // 70000 lies above the narrow limit of 65536 and below the wide one of 67108864, so the clones
  // must differ. A lookup by hash alone would hand the narrow clone to the wide filter.
  s.Register(Field(70000, u"High"));
  Ref<IKxFieldsStructure> narrowClone = s.fields->Clone(&narrow);
  Ref<IKxFieldsStructure> wideClone = s.fields->Clone(&wide);
  EXPECT_EQ(NamesOf(narrowClone), std::vector<String>{u"Low"});
  EXPECT_EQ(NamesOf(wideClone), (std::vector<String>{u"Low", u"High"}));
  // Asked again in turn, each filter finds its own clone, so the second one did not replace the
  // first.
  EXPECT_EQ(s.fields->Clone(&narrow), narrowClone);
  EXPECT_EQ(s.fields->Clone(&wide), wideClone);
  As<IKxManagerStructure>(s.fields)->Clear();
}

}  // namespace
}  // namespace kx
