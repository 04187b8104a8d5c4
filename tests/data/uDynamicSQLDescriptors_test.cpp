/*
 * Checks the dynamic SQL descriptor as a stored stream and as an object tree of conditions,
 * datasets, aliases, fields and keys. The stream tests compare exact header bytes, save and reload
 * a filled descriptor, and load hand-built streams of versions 4 and 1. The others work in memory:
 * index repair after a dataset is deleted, lookups by name, and text analysis of SQL, JOIN
 * fragments and localization lists. The hand-built streams are positional, so their values must be
 * appended in exactly the order the reader expects for that version.
 */
#include "data/uDynamicSQLDescriptors.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "backend/DescriptorFixture.h"
#include "data/KxDataStartup.h"
#include "data/iTokenizer.h"
#include "fakes/ExceptionText.h"

namespace kx {
namespace {

// Builds a stored stream value by value.
struct Bytes {
  TBytes b;
  // Writes the tag 2 and a single payload byte, so it suits small values: 300 would be cut to 44.
  // Returning *this lets a whole record be written as one chain.
  Bytes& Int(int v) {
    b.push_back(2);
    b.push_back(std::uint8_t(v));
    return *this;
  }
  // The length takes one byte, which limits the text to 255 bytes.
  Bytes& Str(const std::string& ascii) {
    b.push_back(6);
    b.push_back(std::uint8_t(ascii.size()));
    b.insert(b.end(), ascii.begin(), ascii.end());
    return *this;
  }
  // A Boolean is its tag alone, 9 for true and 8 for false, with no payload.
  Bytes& Bool(bool v) {
    b.push_back(v ? 9 : 8);
    return *this;
  }
  // Appends bytes without a tag. The tests use it for the 1 and 0 that open and close a
  // condition's kind list.
  Bytes& Raw(std::initializer_list<std::uint8_t> raw) {
    b.insert(b.end(), raw);
    return *this;
  }
  // A GUID is stored as 16 bare bytes, with neither tag nor length.
  Bytes& Guid() {
    b.insert(b.end(), 16, std::uint8_t(0));
    return *this;
  }
};

class DynamicSQL : public DescriptorFixture {
 protected:
  // The base fixture is set up first, then the data module is initialized on top of it.
  void SetUp() override {
    DescriptorFixture::SetUp();
    InitializeKxData();
  }
  std::unique_ptr<TKxDynamicSQLDescriptor> Make() { return std::make_unique<TKxDynamicSQLDescriptor>(Context()); }
};

// Pins the start of the stream byte for byte, because a reader and writer that changed together
// would still pass a round trip. The numeric GUID parts are stored low byte first: D1 0x04030201
// becomes 1, 2, 3, 4.
TEST_F(DynamicSQL, HeaderBytes) {
  auto d = Make();
  d->Name = u"AB";
  d->ControllerCLSID = TGUID{0x04030201, 0x0605, 0x0807, {9, 10, 11, 12, 13, 14, 15, 16}};
  const TBytes bytes = d->SaveToBytes();
  const TBytes head = {0x02, 0x48, 0x02, 0x06, 0x08, 0x12, 0, 0, 0, 0, 0x06, 0x02, 0x41, 0x42,
                       1,    2,    3,    4,    5,    6,    7, 8, 9, 10, 11,   12,   13,   14, 15, 16};
  ASSERT_GE(bytes.size(), head.size());
  EXPECT_EQ(TBytes(bytes.begin(), bytes.begin() + head.size()), head);

  d->Name = u"Čas";
  TBytes cas = d->SaveToBytes();
  // The name starts at offset 10, after the two integers, the System flag and the empty
  // localization text. "Čas" takes 4 bytes in UTF-8 against 6 in UTF-16, and is stored as UTF-8
  // with a byte count of 4.
  EXPECT_EQ(TBytes(cas.begin() + 10, cas.begin() + 19), (TBytes{0x14, 4, 0, 0, 0, 0xC4, 0x8C, 0x61, 0x73}));
  d->Name = u"Č";
  TBytes c = d->SaveToBytes();
  // "Č" takes 2 bytes in either encoding, and here UTF-16 is used: the count is 1 character and
  // 0x010C is stored low byte first.
  EXPECT_EQ(TBytes(c.begin() + 10, c.begin() + 17), (TBytes{0x12, 1, 0, 0, 0, 0x0C, 0x01}));
}

TEST_F(DynamicSQL, Version6RoundTrip) {
  auto d = Make();
  d->System = true;
  d->SetNationalLocalization(u"SK");
  d->Name = u"Zoznam";
  d->ControllerCLSID.D1 = 77;
  d->SingleKeys = true;
  auto* c = d->NewCondition();
  c->ID = u"C1";
  c->DataSet = 1;
  c->ParentID = u"P";
  c->DataType = ctDateTime;
  c->SpecialSubtype = 3;
  c->Caption = u"Dátum";
  c->Params().SetTextStr(u"A=1\r\nB=2\r\n");
  c->Template = u"T";
  c->Alias = u"a";
  // The range kind is added before the single one; after loading, the kinds are looked up by
  // value, so their order does not matter to the checks.
  c->NewKindParams(ckRange)->SQL().SetTextStr(u"a.D BETWEEN :X AND :Y\r\n");
  c->NewKindParams(ckSingle)->SQL().SetTextStr(u"a.D = :X\r\n");
  d->NewCondition()->ID = u"C2";  // empty kind list
  auto* ds = d->NewDataSet();
  ds->Name = u"M";
  ds->SQL = u"SELECT * FROM A a {JOIN} {WHERE}";
  ds->DisplayLabel = u"Hlavný";
  ds->SetNationalLocalization(u"CZ, CH");
  auto* al = ds->NewAlias();
  al->Alias = u"x";
  al->CLSID = u"{X}";
  al->Prefix = u"p";
  al->Description = u"d";
  al->JoinSQL = u"LEFT JOIN X x ON x.ID = a.X_ID";
  auto* f = ds->NewField();
  f->Expression = u"a.ID";
  f->FieldName = u"ID";
  f->DisplayLabel = u"Id";
  f->PackedCLSID = u"pk";
  // 300 is too large for one byte, so the size must survive a wider integer form.
  f->FieldSize = 300;
  f->DataType = TKxDataType(3);
  f->SetNationalLocalization(u"SK");
  auto* k = d->NewKey();
  k->ID = u"K";
  k->SQL = u"a.ID";
  k->DataSet = 0;
  k->DisplayLabel = u"Podľa ID";
  k->Hidden = true;

  const TBytes bytes = d->SaveToBytes();
  auto r = Make();
  r->LoadFromBytes(bytes);
  EXPECT_EQ(r->ReadVersion(), 6);
  EXPECT_TRUE(r->System);
  EXPECT_EQ(r->NationalLocalization(), u"SK");
  EXPECT_EQ(r->Name, u"Zoznam");
  EXPECT_EQ(r->ControllerCLSID, d->ControllerCLSID);
  EXPECT_TRUE(r->SingleKeys);
  ASSERT_EQ(r->ConditionCount(), 2);
  auto* rc = r->Conditions(0);
  EXPECT_EQ(rc->ID, u"C1");
  EXPECT_EQ(rc->DataSet, 1);
  EXPECT_EQ(rc->ParentID, u"P");
  EXPECT_EQ(rc->DataType, ctDateTime);
  EXPECT_EQ(rc->SpecialSubtype, 3);
  EXPECT_EQ(rc->Caption, u"Dátum");
  EXPECT_EQ(rc->Params().GetTextStr(), u"A=1\r\nB=2\r\n");
  EXPECT_EQ(rc->Template, u"T");
  EXPECT_EQ(rc->Alias, u"a");
  // The condition's localization was left unset, unlike those of the descriptor, dataset and
  // field, so a text read into the wrong object would show.
  EXPECT_EQ(rc->NationalLocalization(), u"");
  ASSERT_NE(rc->GetKindParams(ckRange), nullptr);
  EXPECT_EQ(rc->GetKindParams(ckRange)->SQL().GetTextStr(), u"a.D BETWEEN :X AND :Y\r\n");
  EXPECT_EQ(rc->GetKindParams(ckSingle)->SQL().GetTextStr(), u"a.D = :X\r\n");
  EXPECT_EQ(rc->GetKindParams(ckList), nullptr);
  EXPECT_EQ(r->Conditions(1)->GetKindParams(ckSingle), nullptr);
  ASSERT_EQ(r->DataSetCount(), 1);
  auto* rd = r->DataSets(0);
  EXPECT_EQ(rd->Name, u"M");
  EXPECT_EQ(rd->SQL, ds->SQL);
  EXPECT_EQ(rd->DisplayLabel, u"Hlavný");
  EXPECT_EQ(rd->NationalLocalization(), u"CZ, CH");
  ASSERT_EQ(rd->AliasCount(), 1);
  EXPECT_EQ(rd->Aliases(0)->Alias, u"x");
  EXPECT_EQ(rd->Aliases(0)->CLSID, u"{X}");
  EXPECT_EQ(rd->Aliases(0)->Prefix, u"p");
  EXPECT_EQ(rd->Aliases(0)->Description, u"d");
  EXPECT_EQ(rd->Aliases(0)->JoinSQL, al->JoinSQL);
  ASSERT_EQ(rd->FieldCount(), 1);
  auto* rf = rd->Fields(0);
  EXPECT_EQ(rf->Expression, u"a.ID");
  EXPECT_EQ(rf->FieldName, u"ID");
  EXPECT_EQ(rf->DisplayLabel, u"Id");
  EXPECT_EQ(rf->PackedCLSID, u"pk");
  EXPECT_EQ(rf->FieldSize, 300);
  EXPECT_EQ(rf->DataType, TKxDataType(3));
  EXPECT_EQ(rf->NationalLocalization(), u"SK");
  ASSERT_EQ(r->KeyCount(), 1);
  EXPECT_EQ(r->Keys(0)->ID, u"K");
  EXPECT_EQ(r->Keys(0)->SQL, u"a.ID");
  EXPECT_EQ(r->Keys(0)->DisplayLabel, u"Podľa ID");
  EXPECT_TRUE(r->Keys(0)->Hidden);

  // Reading again replaces what was there instead of appending.
  r->LoadFromBytes(bytes);
  EXPECT_EQ(r->ConditionCount(), 2);
  EXPECT_EQ(r->DataSetCount(), 1);
  EXPECT_EQ(r->KeyCount(), 1);
  // Saving the reloaded descriptor must reproduce the stream exactly, which ties the reader and
  // the writer to one layout.
  EXPECT_EQ(r->SaveToBytes(), bytes);
}

TEST_F(DynamicSQL, OlderVersionsRead) {
  // Version 4: obsolete condition string, no alias join SQL.
  Bytes v4;
  v4.Int(72).Int(4).Bool(false).Str("L").Str("N").Guid().Bool(true);
  // One condition: ID, dataset, parent, data type, the obsolete string, subtype and caption,
  // followed by four empty texts. The reader has to consume the obsolete string, or each later
  // value would shift by one.
  v4.Int(1).Str("C").Int(0).Str("").Int(0).Str("obsolete").Int(0).Str("Cap").Str("").Str("").Str("").Str("");
  v4.Raw({1}).Int(1).Str("X=1").Raw({0});
  v4.Int(1).Str("D").Str("SQL").Str("").Str("").Str("");
  v4.Int(1).Str("a").Str("c").Str("p").Str("d");
  v4.Int(0);
  // The key ends with its Hidden flag, which version 1 lacks.
  v4.Int(1).Str("K").Str("k").Int(0).Str("").Str("").Bool(true);
  auto d = Make();
  d->LoadFromBytes(v4.b);
  EXPECT_EQ(d->NationalLocalization(), u"L");
  EXPECT_TRUE(d->SingleKeys);
  ASSERT_EQ(d->ConditionCount(), 1);
  EXPECT_EQ(d->Conditions(0)->Caption, u"Cap");
  EXPECT_EQ(d->Conditions(0)->GetKindParams(ckSingle)->SQL().GetTextStr(), u"X=1\r\n");
  ASSERT_EQ(d->DataSetCount(), 1);
  EXPECT_EQ(d->DataSets(0)->Aliases(0)->Description, u"d");
  EXPECT_EQ(d->DataSets(0)->Aliases(0)->JoinSQL, u"");
  EXPECT_TRUE(d->Keys(0)->Hidden);

  // Version 1: no localization texts, no Hidden, and no SingleKeys Boolean.
  Bytes v1;
  v1.Int(72).Int(1).Bool(true).Str("N").Guid();
  v1.Int(1).Str("C").Int(0).Str("").Int(0).Str("old").Int(0).Str("Cap").Str("").Str("").Str("").Raw({1, 0});
  v1.Int(1).Str("D").Str("SQL").Str("").Str("").Int(0);
  v1.Int(1).Str("E").Str("F").Str("G").Str("").Int(5).Int(2);
  v1.Int(1).Str("K").Str("k").Int(0).Str("L");
  // Set beforehand so that the check below proves loading resets the flag when the stream has no
  // value for it.
  d->SingleKeys = true;
  d->LoadFromBytes(v1.b);
  EXPECT_TRUE(d->System);
  EXPECT_FALSE(d->SingleKeys);
  EXPECT_EQ(d->Name, u"N");
  EXPECT_EQ(d->ConditionCount(), 1);
  EXPECT_EQ(d->DataSets(0)->Fields(0)->FieldName, u"F");
  EXPECT_EQ(d->DataSets(0)->Fields(0)->FieldSize, 5);
  EXPECT_EQ(d->Keys(0)->DisplayLabel, u"L");
  EXPECT_FALSE(d->Keys(0)->Hidden);
}

TEST_F(DynamicSQL, ItemsAndLookups) {
  auto d = Make();
  TKxDynamicSQLDatasetDesc* sets[3] = {d->NewDataSet(), d->NewDataSet(), d->NewDataSet()};
  EXPECT_EQ(sets[0]->Name.size(), 8u);
  for (int i = 0; i < 3; ++i) {
    d->NewCondition()->DataSet = i;
    d->NewKey()->DataSet = i;
  }
  // Deleting dataset 1 must repair the indexes held by conditions and keys. Those on 2 move to 1
  // along with their dataset, those on the deleted 1 end up on 0, and none of them is removed.
  d->DeleteDataSet(sets[1]);
  const int kExpected[] = {0, 0, 1};
  EXPECT_EQ(d->DataSetCount(), 2);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(d->Conditions(i)->DataSet, kExpected[i]);
    EXPECT_EQ(d->Keys(i)->DataSet, kExpected[i]);
  }
  d->Conditions(0)->ID = u"Name";
  // Condition lookup ignores case, whereas key lookup below needs the exact case and the right
  // dataset index.
  EXPECT_EQ(d->GetCondition(u"NAME"), d->Conditions(0));
  EXPECT_EQ(d->GetCondition(u"x"), nullptr);
  d->Keys(2)->ID = u"Key";
  // This key was created for dataset 2, and is found under 1 because of the deletion above.
  EXPECT_EQ(d->GetKey(u"Key", 1), d->Keys(2));
  EXPECT_EQ(d->GetKey(u"KEY", 1), nullptr);
  EXPECT_EQ(d->GetKey(u"Key", 0), nullptr);
  sets[2]->Name = u"Detail";
  EXPECT_EQ(d->DataSetByName(u"detail"), sets[2]);
  sets[2]->NewField()->FieldName = u"Suma";
  EXPECT_NE(sets[2]->FieldByName(u"SUMA"), nullptr);
  EXPECT_EQ(sets[2]->FieldByName(u"X"), nullptr);
}

// Master fields are the parameter names in the SQL, listed once each in order of first appearance:
// :ID, :NAME, :ID gives "ID,NAME". A second colon directly after a name adds nothing, and a colon
// followed by a space names no parameter.
TEST_F(DynamicSQL, MasterFieldsAndMarks) {
  TKxDynamicSQLDatasetDesc ds;
  struct Case {
    StringView sql, fields;
  } cases[] = {
      {u"WHERE ID = :ID AND N = :NAME OR ID2 = :ID", u"ID,NAME"},
      {u"X = :A:B", u"A"},
      {u"X = : A", u""},
      {u"no params", u""},
  };
  for (const Case& c : cases) {
    ds.SQL = String(c.sql);
    EXPECT_EQ(ds.MasterFields(), c.fields) << StringToUtf8(c.sql);
  }
  // A {JOIN} needs a where mark in the same SELECT. The first case fails on its second UNION
  // branch, while {andwhere} counts as a where mark in any case. Marks found solely in a nested
  // SELECT or ahead of the statement do not match, and a statement without marks does.
  struct Marks {
    StringView sql;
    bool ok;
  } marks[] = {
      {u"SELECT a FROM A {JOIN} {WHERE} UNION SELECT b FROM B {JOIN}", false},
      {u"SELECT a FROM A {JOIN} {andwhere} UNION SELECT b FROM B {JOIN} {WHERE}", true},
      {u"SELECT (SELECT x FROM Y {JOIN} {WHERE}) FROM A", false},
      {u"SELECT 1", true},
      {u"{JOIN} {WHERE} SELECT 1 FROM A", false},
  };
  for (const Marks& m : marks) {
    ds.SQL = String(m.sql);
    EXPECT_EQ(ds.MatchingJoinWhereMarks(), m.ok) << StringToUtf8(m.sql);
  }
  ds.SQL = u"SELECT ?";
  // Text that cannot be tokenized raises an exception instead of returning false.
  EXPECT_THROW(ds.MatchingJoinWhereMarks(), ENotMatched);
}

// The binding is the side of the ON equality that does not belong to the joined table, whichever
// side it is written on. The return value tells whether the fragment could be parsed, so true with
// an empty binding is a valid outcome.
TEST_F(DynamicSQL, ParentBindingOfJoin) {
  struct Case {
    StringView sql;
    bool ok;
    StringView alias, field;
  } cases[] = {
      {u"LEFT JOIN X x ON x.ID = a.X_ID", true, u"a", u"X_ID"},
      {u"JOIN X x ON a.X_ID = x.ID", true, u"a", u"X_ID"},
      {u"JOIN X x ON x.ID = a.X_ID AND x.K = :K", true, u"a", u"X_ID"},
      {u"JOIN X x ON x.A.B.C.D = a.Y", true, u"", u""},
      {u"JOIN X x ON x.A.B = :P", true, u"", u""},
      {u"JOIN X x ON ?", false, u"", u""},
  };
  for (const Case& c : cases) {
    TKxSQLJoin join;
    // Filled with old values to prove that they are cleared when no binding is found and when
    // parsing fails.
    TKxSQLJoinBindingResult r{u"old", u"old"};
    EXPECT_EQ(join.FindParentBinding(c.sql, r), c.ok) << StringToUtf8(c.sql);
    EXPECT_EQ(r.Alias, c.alias) << StringToUtf8(c.sql);
    EXPECT_EQ(r.FieldName, c.field) << StringToUtf8(c.sql);
  }
  TKxDynamicSQLAliasDesc alias;
  EXPECT_EQ(alias.SQLJoinBinding().Alias, u"");
  TKxDynamicSQLAliasDesc joined;
  joined.JoinSQL = u"LEFT JOIN X x ON x.ID = a.X_ID";
  EXPECT_EQ(joined.SQLJoinBinding().FieldName, u"X_ID");
}

// The localizations form a bit set: CZ is 1, SK is 2 and CH is 4, so "sk , CZ" gives 3. An empty
// text means all of them, 7, but blanks give 0. Reading ends at an empty item, so "CH,,SK" yields
// just 4.
TEST_F(DynamicSQL, Legislatives) {
  EXPECT_EQ(LegislativesOfText(u""), 7);
  EXPECT_EQ(LegislativesOfText(u"sk , CZ"), 3);
  EXPECT_EQ(LegislativesOfText(u"   "), 0);
  EXPECT_EQ(LegislativesOfText(u"CH,,SK"), 4);
  EXPECT_THROW(LegislativesOfText(u"CZ, HU"), EAssertionFailed);
  EXPECT_EQ(TextOfLegislatives(5), u"CZ, CH");
  EXPECT_EQ(TextOfLegislatives(7), u"");
  EXPECT_EQ(TextOfLegislatives(0), u"");
  TKxDynamicSQLKeyDesc key;
  // Both 0 and 7 are written as an empty text, which reads back as 7; an empty set therefore
  // cannot be kept.
  key.SetLegislatives(0);
  EXPECT_EQ(key.Legislatives(), 7);
}

}  // namespace
}  // namespace kx
