/*
 * Exercises the streaming of a roll descriptor and the side effects of saving and deleting one.
 * The streaming tests compare the descriptor's bytes with a hand-written layout that can also
 * imitate older versions. The storage tests save a filled descriptor through the fixture's
 * context, then read the dynamic SQL, program point and relation back through fresh iterators.
 * Initialization runs in SetUp before any descriptor is made, and the fixture's call log shows the
 * order in which keys are removed.
 */
#include "dialogs/uDefRollObj.h"

#include <gtest/gtest.h>

#include "backend/DescriptorFixture.h"
#include "core/iKRLBuffers.h"
#include "data/KxDataStartup.h"
#include "data/uDynamicSQLDescriptors.h"
#include "data/uDynamicSQLProgPoints.h"
#include "persist/uKxPersistent.h"

namespace kx {
namespace {

// Only the first field varies, so Guid(1) and Guid(2) differ in that number alone and TGUID()
// equals neither.
TGUID Guid(std::uint32_t n) { return TGUID{n, 0x11, 0x22, {1, 2, 3, 4, 5, 6, 7, 8}}; }

// Writes the layout of an older stream version, or a class identifier in a broken packed form.
class TOlderDescriptor : public TKxDefRollDescriptor {
 public:
  TOlderDescriptor(Ref<IKxApplicationContext> AContext, std::int32_t AVersion)
      : TKxDefRollDescriptor(std::move(AContext)), fVersion(AVersion) {}
  // The same number decides which trailing fields WriteData adds, so the reported version and the
  // written fields agree.
  std::int32_t GetVersion() override { return fVersion; }
  // Calls the write of TKxPersistCustomDescriptor directly and then lists the fields by hand,
  // without going through TKxDefRollDescriptor::WriteData. The order here is the stream format
  // itself; the version 4 comparison below fails if the descriptor's own order drifts from it.
  void WriteData(TKxWriter& AWriter) override {
    TKxPersistCustomDescriptor::WriteData(AWriter);
    for (const String* s : {&RollName, &RollUserName, &BOName, &BOUserName}) AWriter.WriteString(*s);
    // Only this one text is replaced when Broken is set; the fields after it are written as usual,
    // so a reader can be checked for staying aligned.
    AWriter.WriteString(Broken ? BrokenClass : KRLGuid::Pack(BOCLSID));
    for (const String* s : {&SiteName, &SiteUserName, &SiteUserDescription, &SiteDefaultPage}) AWriter.WriteString(*s);
    AWriter.WriteInteger(SiteDefaultPosition);
    AWriter.WriteString(KRLGuid::Pack(SiteCLSID));
    AWriter.WriteString(DynSQLName);
    AWriter.WriteString(KRLGuid::Pack(DynSQLID));
    AWriter.WriteString(ProgPointName);
    AWriter.WriteString(KRLGuid::Pack(ProgPointID));
    AWriter.WriteBoolean(System);
    AWriter.WriteString(KRLGuid::Pack(BitmapID));
    // The conditions are cumulative: version 3 writes HideSystemFields and SiteDefaultPath but not
    // the collection name, and version 1 ends with the bitmap identifier.
    if (fVersion >= 2) AWriter.WriteBoolean(HideSystemFields);
    if (fVersion >= 3) AWriter.WriteString(SiteDefaultPath);
    if (fVersion >= 4) AWriter.WriteString(BOWebAPICollectionName);
  }
  bool Broken = false;
  String BrokenClass;

 private:
  std::int32_t fVersion;
};

// Gives the five identifiers the values Guid(1) to Guid(5), so mixing up two of them shows in the
// comparisons. The expected texts and identifiers in the tests below are taken from here; change
// both together.
void Fill(TKxDefRollDescriptor& D) {
  D.System = true;
  D.BOName = u"TKxUnit";
  D.BOUserName = u"Merná jednotka";
  D.DynSQLName = u"Jednotky";
  D.SiteUserDescription = u"Zoznam jednotiek";
  D.RollUserName = u"Číselník jednotiek";
  D.SiteUserName = u"Jednotky";
  D.ProgPointName = u"Jednotky - bod";
  D.RollName = u"Units";
  D.SiteName = u"UnitsSite";
  D.SiteDefaultPage = u"Zoznam";
  D.SiteDefaultPosition = 3;
  D.BOCLSID = Guid(1);
  D.SiteCLSID = Guid(2);
  D.ProgPointID = Guid(3);
  D.DynSQLID = Guid(4);
  D.BitmapID = Guid(5);
  D.HideSystemFields = true;
  D.SiteDefaultPath = u"Sklad\\Jednotky";
  D.BOWebAPICollectionName = u"units";
}

class DefRollDescriptor : public DescriptorFixture {
 protected:
  // The base fixture is set up first and torn down last, so the data initialization and
  // finalization both run while it stands.
  void SetUp() override {
    DescriptorFixture::SetUp();
    InitializeKxData();
    InitializeDefRollObj();
  }
  void TearDown() override {
    FinalizeKxData();
    DescriptorFixture::TearDown();
  }
  // A descriptor stored under its class identifier's packed text, as the repository keeps them.
  void Save(TKxDefRollDescriptor& D, const TGUID& AID) {
    // AID is chosen apart from BOCLSID: the delete test stores a descriptor filled with BOCLSID
    // Guid(1) under Guid(10). A failing assertion leaves only this helper; the calling test runs
    // on, already marked as failed.
    ASSERT_TRUE(D.Open(AID, toWriteOnly));
    D.Flush();
  }
  // Gives null when no item has that packed name and also when the item is of another type, since
  // dynamic_cast passes null through. The delete test relies on the null.
  TKxDynamicSQLDescriptor* StoredSQL(TKxDynamicSQLIterator& AIterator, const TGUID& AID) {
    return dynamic_cast<TKxDynamicSQLDescriptor*>(AIterator.ItemByName(KRLGuid::Pack(AID)));
  }
};

TEST_F(DefRollDescriptor, RegisteredUnderItsClassIdWithVersionAndKey) {
  // Compares addresses, so the lookup has to return the very same class object.
  EXPECT_EQ(&FindPersistentClass(82), &TKxDefRollDescriptor::StaticClass());
  TKxDefRollDescriptor d(Context());
  EXPECT_EQ(d.Version(), 4);
  EXPECT_EQ(d.DescriptorKey(), u"\\DEFROLLS");
}

TEST_F(DefRollDescriptor, WritesAllTwelveGroupsAndReadsThemBack) {
  TKxDefRollDescriptor d(Context());
  Fill(d);
  const TBytes bytes = d.SaveToBytes();
  TOlderDescriptor layout(Context(), 4);
  Fill(layout);
  // Both sides are written by separate code. A field moved in the descriptor's write and read
  // alike would survive a round trip, but it fails here.
  EXPECT_EQ(layout.SaveToBytes(), bytes);

  TKxDefRollDescriptor r(Context());
  r.LoadFromBytes(bytes);
  // Writing the loaded descriptor again and getting equal bytes covers the streamed fields that
  // are not checked one by one below.
  EXPECT_EQ(r.SaveToBytes(), bytes);
  EXPECT_EQ(r.BOCLSID, Guid(1));
  EXPECT_EQ(r.SiteCLSID, Guid(2));
  EXPECT_EQ(r.ProgPointID, Guid(3));
  EXPECT_EQ(r.DynSQLID, Guid(4));
  EXPECT_EQ(r.BitmapID, Guid(5));
  EXPECT_EQ(r.RollUserName, u"Číselník jednotiek");
  EXPECT_EQ(r.SiteDefaultPosition, 3);
  EXPECT_TRUE(r.System);
  EXPECT_EQ(r.BOWebAPICollectionName, u"units");

  EXPECT_EQ(r.BOCLSIDPacked(), KRLGuid::Pack(Guid(1)));
  EXPECT_EQ(r.SiteCLSIDPacked(), KRLGuid::Pack(Guid(2)));
  EXPECT_EQ(r.ProgPointIDPacked(), KRLGuid::Pack(Guid(3)));
  EXPECT_EQ(r.DynSQLIDPacked(), KRLGuid::Pack(Guid(4)));
  EXPECT_EQ(r.BitmapIDPacked(), KRLGuid::Pack(Guid(5)));
  // Fixes the packed length at 26 characters, which the test of malformed texts builds on with
  // lengths just below and above it.
  EXPECT_EQ(r.BitmapIDPacked().size(), 26u);
}

TEST_F(DefRollDescriptor, OlderVersionsReadOnlyTheFieldsTheyHave) {
  struct Case {
    std::int32_t Version;
    bool Hide;
    const char16_t* Path;
    const char16_t* Collection;
  };
  // Fill sets all three late fields, yet version 1 must give false and two empty texts, because
  // its stream ends before them. Each further version brings in one more.
  const Case cases[] = {{1, false, u"", u""},
                        {2, true, u"", u""},
                        {3, true, u"Sklad\\Jednotky", u""},
                        {4, true, u"Sklad\\Jednotky", u"units"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Version);
    TOlderDescriptor old(Context(), c.Version);
    Fill(old);
    TKxDefRollDescriptor r(Context());
    // Starts from cleared fields, so whatever the older stream lacks is expected to be false or
    // empty after loading.
    r.ClearData();
    r.LoadFromBytes(old.SaveToBytes());
    EXPECT_EQ(r.HideSystemFields, c.Hide);
    EXPECT_EQ(r.SiteDefaultPath, c.Path);
    EXPECT_EQ(r.BOWebAPICollectionName, c.Collection);
    // The bitmap identifier is the last field that all four versions share; reading it correctly
    // shows that the reader was still aligned where the versions part.
    EXPECT_EQ(r.BitmapID, Guid(5));
    EXPECT_EQ(r.SiteDefaultPage, u"Zoznam");
  }
}

TEST_F(DefRollDescriptor, APackedTextOfAnotherLengthGivesTheNullGuid) {
  // The lengths are 0, 3, 27 and 25, so the texts one character off the proper 26 are covered on
  // both sides.
  for (const char16_t* text : {u"", u"ABC", u"0123456789ABCDEFGHIJKLMNOPQ", u"0123456789ABCDEFGHIJKLMNO"}) {
    SCOPED_TRACE(String(text).size());
    TOlderDescriptor old(Context(), 4);
    Fill(old);
    old.Broken = true;
    old.BrokenClass = text;
    TKxDefRollDescriptor r(Context());
    // A value other than null beforehand proves that loading itself sets the null identifier.
    r.BOCLSID = Guid(9);
    r.LoadFromBytes(old.SaveToBytes());
    EXPECT_EQ(r.BOCLSID, TGUID());
    // This field follows the malformed text in the stream, so the bad text must be consumed whole
    // and must not stop the load.
    EXPECT_EQ(r.SiteCLSID, Guid(2));
  }
}

TEST_F(DefRollDescriptor, ClearingResetsEveryFieldIncludingTheSitesPageAndPosition) {
  TKxDefRollDescriptor d(Context());
  Fill(d);
  d.ClearData();
  TKxDefRollDescriptor fresh(Context());
  // Comparing with a new descriptor's bytes covers every streamed field, including ones not named
  // below.
  EXPECT_EQ(d.SaveToBytes(), fresh.SaveToBytes());
  EXPECT_EQ(d.SiteDefaultPage, u"");
  EXPECT_EQ(d.SiteDefaultPosition, 0);
  EXPECT_EQ(d.BOCLSID, TGUID());
  EXPECT_FALSE(d.System);
  EXPECT_FALSE(d.HideSystemFields);
}

TEST_F(DefRollDescriptor, FlushWritesTheDynamicSQLProgramPointAndRelation) {
  TKxDefRollDescriptor d(Context());
  Fill(d);
  Save(d, Guid(1));

  TKxDynamicSQLIterator sqls(Context());
  ASSERT_EQ(sqls.Count(), 1);
  TKxDynamicSQLDescriptor* sql = StoredSQL(sqls, Guid(4));
  ASSERT_NE(sql, nullptr);
  EXPECT_EQ(sql->Name, u"Jednotky");
  EXPECT_TRUE(sql->System);
  // Guid(1) is both the identifier saved under and the filled BOCLSID. Its packed text is expected
  // in the alias and in two of the conditions.
  const String packed = KRLGuid::Pack(Guid(1));

  ASSERT_EQ(sql->DataSetCount(), 1);
  TKxDynamicSQLDatasetDesc* main = sql->DataSetByName(u"MAIN");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->SQL, u"SELECT {LIMIT} {FIELDS} FROM DefRollData A\r\n{JOIN}\r\n{WHERE}\r\n{ORDERBY}");
  // The dataset's label comes from RollUserName, while the definition's own name above comes from
  // DynSQLName.
  EXPECT_EQ(main->DisplayLabel, u"Číselník jednotiek");
  ASSERT_EQ(main->AliasCount(), 1);
  EXPECT_EQ(main->Aliases(0)->Alias, u"A");
  EXPECT_EQ(main->Aliases(0)->CLSID, packed);

  struct Cond {
    const char16_t* ID;
    const char16_t* Template;
    String Params;
  };
  // The rows stand in the order of the stored conditions, as they are compared by index. The first
  // four refer to a template; the last has none and carries its settings in its parameters, with
  // its SQL checked separately below.
  const Cond conds[] = {{u"ID", u"LKR4PB0W0NEL3DW201C0CX3F40", u"CLASSID=" + packed + u"\r\n"},
                        {u"Code", u"2GH0OO0G2NEL3C5V00CA141B44", u""},
                        {u"Name", u"2KH0OO0G2NEL3C5V00CA141B44", u""},
                        {u"Hidden", u"W25BBPY1QCA4X3HAZSGTA1YEDW", u""},
                        {u"CLSID", u"", u"Hidden=True\r\nAlwaysUsed=True\r\nNeverShow=True\r\nNames=CLSID\r\nValues='" +
                                             packed + u"'\r\n"}};
  ASSERT_EQ(sql->ConditionCount(), 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    TKxDynamicSQLConditionDesc* c = sql->Conditions(i);
    EXPECT_EQ(c->ID, conds[i].ID);
    EXPECT_EQ(c->Template, conds[i].Template);
    EXPECT_EQ(c->Params().GetTextStr(), conds[i].Params);
    EXPECT_EQ(c->DataSet, 0);
    EXPECT_EQ(c->Alias, u"A");
  }
  TKxDynamicSQLConditionDesc* classCondition = sql->GetCondition(u"CLSID");
  EXPECT_EQ(classCondition->Caption, u"Třída objektu");
  EXPECT_EQ(classCondition->DataType, ctSpecial);
  EXPECT_EQ(classCondition->SpecialSubtype, 1);
  ASSERT_NE(classCondition->GetKindParams(static_cast<TKxDynSQLConditionKind>(1)), nullptr);
  EXPECT_EQ(classCondition->GetKindParams(static_cast<TKxDynSQLConditionKind>(1))->SQL().GetTextStr(),
            u"{ALIAS}.CLSID = {:VALUE}\r\n");

  ASSERT_EQ(sql->KeyCount(), 2);
  EXPECT_EQ(sql->Keys(0)->ID, u"Code");
  EXPECT_EQ(sql->Keys(0)->SQL, u"A.Code");
  EXPECT_EQ(sql->Keys(0)->DisplayLabel, u"Kód");
  EXPECT_EQ(sql->Keys(1)->ID, u"Name");
  EXPECT_EQ(sql->Keys(1)->SQL, u"A.Name");
  EXPECT_EQ(sql->Keys(1)->DisplayLabel, u"Názov");

  TKxProgPointIterator points(Context());
  auto* point = dynamic_cast<TKxProgPointDescriptor*>(points.ItemByName(KRLGuid::Pack(Guid(3))));
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->Name, u"Jednotky - bod");
  EXPECT_TRUE(point->System);
  TKxProgPointRelationsIterator relations(Context(), Guid(3));
  ASSERT_EQ(relations.Count(), 1);
  // Asks the relation from the other end: from the SQL identifier to the program point.
  EXPECT_EQ(CFxDynSql::GetProgPointForDynSource(Context(), Guid(4)), KRLGuid::Pack(Guid(3)));

  // A second descriptor object reads the data, so the name must have come from storage and not
  // from the fields of d.
  TKxDefRollDescriptor stored(Context());
  ASSERT_TRUE(stored.Open(Guid(1), toReadOnly));
  EXPECT_EQ(stored.RollName, u"Units");
}

TEST_F(DefRollDescriptor, SavingAgainAddsNothingAndKeepsWhatIsThere) {
  TKxDefRollDescriptor d(Context());
  Fill(d);
  Save(d, Guid(1));
  {
    // Someone changed the stored definition meanwhile.
    TKxDynamicSQLIterator sqls(Context());
    // Guid(4) is already stored. The lines below use its Code condition and MAIN dataset at once,
    // so the test counts on getting the existing definition here and not an empty one.
    TKxDynamicSQLDescriptor* sql = sqls.NewSQL(Guid(4));
    sql->GetCondition(u"Code")->Template = u"CHANGED";
    sql->DataSetByName(u"MAIN")->SQL = u"SELECT 1";
    sql->Flush();
  }
  // The name is the one part expected to follow the descriptor on a later save; the edited
  // template and SELECT have to survive.
  d.DynSQLName = u"Jednotky 2";
  // Flushed twice without reopening, so a repeated save from the same object must add no
  // duplicates either.
  d.Flush();
  d.Flush();

  TKxDynamicSQLIterator sqls(Context());
  TKxDynamicSQLDescriptor* sql = StoredSQL(sqls, Guid(4));
  ASSERT_NE(sql, nullptr);
  EXPECT_EQ(sql->Name, u"Jednotky 2");
  EXPECT_EQ(sql->DataSetCount(), 1);
  EXPECT_EQ(sql->ConditionCount(), 5);
  EXPECT_EQ(sql->KeyCount(), 2);
  EXPECT_EQ(sql->GetCondition(u"Code")->Template, u"CHANGED");
  EXPECT_EQ(sql->DataSetByName(u"MAIN")->SQL, u"SELECT 1");
  // A save that appended its parameters again would leave two CLASSID lines here.
  EXPECT_EQ(sql->GetCondition(u"ID")->Params().GetCount(), 1);
  EXPECT_EQ(TKxProgPointRelationsIterator(Context(), Guid(3)).Count(), 1);
}

TEST_F(DefRollDescriptor, WithoutSQLAndProgramPointOnlyTheDescriptorIsWrittenAndDeleted) {
  TKxDefRollDescriptor d(Context());
  Fill(d);
  // Null identifiers switch off the linked objects: the save must create neither, and Delete must
  // still succeed with nothing linked to remove.
  d.DynSQLID = TGUID();
  d.ProgPointID = TGUID();
  Save(d, Guid(1));
  EXPECT_EQ(TKxDynamicSQLIterator(Context()).Count(), 0);
  EXPECT_EQ(TKxProgPointIterator(Context()).Count(), 0);
  EXPECT_TRUE(d.Delete());
  TKxDefRollDescriptor again(Context());
  EXPECT_FALSE(again.Open(Guid(1), toReadOnly));
}

TEST_F(DefRollDescriptor, DeleteRemovesRelationProgramPointAndSQLThenItself) {
  // A second descriptor with its own program point and SQL stands by, to show that deleting the
  // first leaves it alone.
  TKxDefRollDescriptor other(Context());
  Fill(other);
  other.ProgPointID = Guid(30);
  other.DynSQLID = Guid(40);
  Save(other, Guid(10));

  TKxDefRollDescriptor d(Context());
  Fill(d);
  Save(d, Guid(1));
  // Drops the calls made by the two saves, so the list compared at the end holds only what Delete
  // did.
  log.Clear();
  EXPECT_TRUE(d.Delete());

  {
    TKxProgPointIterator points(Context());
    EXPECT_EQ(points.Count(), 1);
    EXPECT_NE(points.ItemByName(KRLGuid::Pack(Guid(30))), nullptr);
  }
  // (A relations iterator makes its program point's key: it is asked only now.)
  EXPECT_EQ(TKxProgPointRelationsIterator(Context(), Guid(3)).Count(), 0);
  TKxDynamicSQLIterator sqls(Context());
  EXPECT_EQ(StoredSQL(sqls, Guid(4)), nullptr);
  EXPECT_NE(StoredSQL(sqls, Guid(40)), nullptr);
  TKxDefRollDescriptor gone(Context());
  EXPECT_FALSE(gone.Open(Guid(1), toReadOnly));
  TKxDefRollDescriptor kept(Context());
  EXPECT_TRUE(kept.Open(Guid(10), toReadOnly));

  const String point = KRLGuid::Pack(Guid(3));
  // The vector comparison fixes both number and order. The relation's key lies beneath its program
  // point's key and is named after the SQL, so it goes first; the descriptor's own key goes last,
  // once everything it refers to is gone.
  EXPECT_EQ(CallsStarting(u"DeleteKey"),
            (std::vector<String>{u"DeleteKey \\DYNSQL\\PROGPOINTS\\" + point + u"\\" + KRLGuid::Pack(Guid(4)),
                                 u"DeleteKey \\DYNSQL\\PROGPOINTS\\" + point,
                                 u"DeleteKey \\DYNSQL\\DYNSQLS\\" + KRLGuid::Pack(Guid(4)),
                                 u"DeleteKey \\DEFROLLS\\" + KRLGuid::Pack(Guid(1))}));
}

}  // namespace
}  // namespace kx
