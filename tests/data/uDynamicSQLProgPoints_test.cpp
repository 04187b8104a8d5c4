/*
 * Checks how descriptors for templates, points, groups and field infos are turned into bytes and
 * read back, and how stored ones are found and deleted. The fixture sets up the data layer on top
 * of the descriptor fixture's context. Round-trip tests save one descriptor and load the bytes
 * into another, sometimes after altering single bytes. The lookup test first stores a source, a
 * point and a relation joining them, because its later queries depend on all three being there.
 */
#include "data/uDynamicSQLProgPoints.h"

#include <gtest/gtest.h>

#include "backend/DescriptorFixture.h"
#include "core/iKRLBuffers.h"
#include "core/uKxError.h"
#include "data/KxDataStartup.h"

namespace kx {
namespace {

class ProgPoints : public DescriptorFixture {
 protected:
  void SetUp() override {
    // The base fixture comes first here and last in TearDown, so the data layer is started and
    // finished while the base fixture is still set up.
    DescriptorFixture::SetUp();
    InitializeKxData();
  }
  void TearDown() override {
    FinalizeKxData();
    DescriptorFixture::TearDown();
  }
  template <typename T>
  void Store(T& ADescriptor, StringView AId) {
    // A fatal assertion leaves just this function: if the open fails, nothing is written but the
    // calling test goes on. The write itself relies on the empty BeginUpdate and EndUpdate pair,
    // as there is no separate save call.
    ASSERT_TRUE(ADescriptor.Open(AId, toWriteOnly));
    ADescriptor.BeginUpdate();
    ADescriptor.EndUpdate();
  }
  static TGUID Guid(std::uint32_t n) { return TGUID{n, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}}; }
};

TEST_F(ProgPoints, TemplateStoredFormAndWrongNestedClass) {
  TKxTemplateDescriptor t(Context());
  t.Name = u"Dátum";
  t.DataType = 3;
  t.SpecialSubType = 2;
  t.Caption = u"Cap";
  t.Params().SetTextStr(u"A=1\r\n");
  t.Description().SetTextStr(u"riadok\r\n");
  t.DefaultAlias = u"a";
  const TBytes bytes = t.SaveToBytes();
  TKxTemplateDescriptor r(Context());
  r.LoadFromBytes(bytes);
  EXPECT_EQ(r.Name, u"Dátum");
  EXPECT_EQ(r.DataType, 3);
  EXPECT_EQ(r.SpecialSubType, 2);
  EXPECT_EQ(r.Caption, u"Cap");
  EXPECT_EQ(r.Params().GetTextStr(), u"A=1\r\n");
  EXPECT_EQ(r.Description().GetTextStr(), u"riadok\r\n");
  EXPECT_EQ(r.DefaultAlias, u"a");
  EXPECT_EQ(r.SaveToBytes(), bytes);

  // The nested object's class id follows the default alias: make it a string parameter's.
  TKxTemplateDescriptor plain(Context());
  TBytes wrong = plain.SaveToBytes();
  const TBytes tail = TKxParameters().SaveToBytes();
  // Guards the patch below. The bytes must end exactly as an empty parameter set is written, and
  // the second byte of that tail must be 1; if the layout moved, changing it to 2 would damage
  // something else and the expected error 1751 would prove nothing.
  ASSERT_EQ(TBytes(wrong.end() - tail.size(), wrong.end()), tail);
  ASSERT_EQ(wrong[wrong.size() - tail.size() + 1], 1);
  wrong[wrong.size() - tail.size() + 1] = 2;
  try {
    r.LoadFromBytes(wrong);
    FAIL() << "no error";
  } catch (const KxError& e) {
    EXPECT_EQ(e.ErrorCode(), 1751);
  }
}

TEST_F(ProgPoints, ProgPointsGroupsAndFieldInfo) {
  TKxProgPointDescriptor p(Context());
  p.Name = u"Faktúry";
  TKxProgPointDescriptor pr(Context());
  pr.LoadFromBytes(p.SaveToBytes());
  EXPECT_EQ(pr.Name, u"Faktúry");

  TKxRepGroupDescriptor g(Context());
  g.Name = u"G";
  g.SiteID = Guid(9);
  TBytes v6 = g.SaveToBytes();
  TKxRepGroupDescriptor gr(Context());
  gr.LoadFromBytes(v6);
  EXPECT_EQ(gr.SiteID, Guid(9));
  // Version 3: no site.
  TBytes v3(v6.begin(), v6.end() - 16);
  // The fourth byte carries the version. The site id is the last 16 bytes, so cutting them off and
  // writing 3 here gives a consistent older form. Since gr still holds Guid(9) from the first
  // load, the null id afterwards shows that loading resets it.
  ASSERT_EQ(v3[3], 6);
  v3[3] = 3;
  gr.LoadFromBytes(v3);
  EXPECT_EQ(gr.Name, u"G");
  EXPECT_EQ(gr.SiteID, TGUID());

  TKxBOFieldInfoDescriptor f(Context());
  f.NewFieldInfo(5, 1, false);
  f.NewFieldInfo(6, 2, true);
  // Code 5 is already in the list, so it is replaced and moves to the end: the result is 6 with
  // mask 2, then 5 with mask 3, two entries instead of three.
  f.NewFieldInfo(5, 3, true);
  ASSERT_EQ(f.BOFieldInfoCount(), 2);
  EXPECT_EQ(f.FieldInfo(0)->FieldCode(), 6);
  EXPECT_EQ(f.FieldInfo(1)->SecurityMask(), 3);
  EXPECT_EQ(f.SaveToBytes(), (TBytes{0x02, 89, 0x02, 1, 0x02, 2, 0x02, 6, 0x02, 2, 0x09, 0x02, 5, 0x02, 3, 0x09}));
  TKxBOFieldInfoDescriptor fr(Context());
  // This entry is there to be discarded: after loading, the count is 2 and not 3, so a load
  // replaces the list.
  fr.NewFieldInfo(1, 1, false);
  fr.LoadFromBytes(f.SaveToBytes());
  ASSERT_EQ(fr.BOFieldInfoCount(), 2);
  EXPECT_EQ(fr.FieldInfo(0)->FieldCode(), 6);
  EXPECT_TRUE(fr.FieldInfo(1)->WithNull());
  fr.DeleteFieldInfo(fr.FieldInfo(0));
  EXPECT_EQ(fr.BOFieldInfoCount(), 1);
}

TEST_F(ProgPoints, IteratorsAndLookups) {
  {
    // The inner block destroys this iterator before the lookups run, so what they find has to come
    // from the store.
    TKxDynamicSQLIterator sqls(Context());
    TKxDynamicSQLDescriptor* d = sqls.NewSQL(Guid(1));
    ASSERT_NE(d, nullptr);
    d->Name = u"Zoznam";
    d->NewCondition()->ID = u"Cond";
    d->BeginUpdate();
    d->EndUpdate();
  }
  TKxProgPointDescriptor point(Context());
  point.Name = u"Bod";
  Store(point, KRLGuid::Pack(Guid(7)));
  TKxProgPointRelationDescriptor relation(Context());
  ASSERT_TRUE(relation.Open(Guid(7), Guid(1), toWriteOnly));
  relation.BeginUpdate();
  relation.EndUpdate();

  TKxProgPointRelationsIterator relations(Context(), Guid(7));
  ASSERT_EQ(relations.Count(), 1);
  // The iterator is bound to point 7 and picks a relation by its source id. Source 2 has no
  // relation to this point, so the answer is false and not an error.
  EXPECT_FALSE(relations.DeleteRelation(Guid(2)));

  EXPECT_EQ(CFxDynSql::GetProgPointName(Context(), Guid(7)), u"Bod");
  EXPECT_EQ(CFxDynSql::GetProgPointName(Context(), Guid(8)), u"");
  EXPECT_EQ(CFxDynSql::GetProgPointForDynSource(Context(), Guid(1)), KRLGuid::Pack(Guid(7)));
  EXPECT_EQ(CFxDynSql::GetProgPointForDynSource(Context(), Guid(3)), KRLGuid::NullPacked());
  TStringList guids;
  CFxDynSql::FillProgPointGuids(Context(), guids);
  EXPECT_EQ(guids.GetCount(), 1);
  EXPECT_EQ(CFxDynSql::GetDynSourceName(Context(), Guid(1)), u"Zoznam");

  // The condition was stored as Cond, so the match ignores letter case.
  EXPECT_TRUE(CFxDynSql::ExistConditionByName(u"COND", Guid(1)));
  EXPECT_FALSE(CFxDynSql::ExistConditionByName(u"other", Guid(1)));

  TKxDynamicSQLIterator sqls(Context());
  ASSERT_EQ(sqls.Count(), 1);
  EXPECT_FALSE(sqls.DeleteSQL(Guid(2)));
  EXPECT_EQ(sqls.Count(), 1);
  EXPECT_TRUE(sqls.DeleteSQL(Guid(1)));
  // A new iterator is opened to see that the deletion reached the store and not just the list held
  // by sqls.
  EXPECT_EQ(TKxDynamicSQLIterator(Context()).Count(), 0);

  TKxProgPointIterator points(Context());
  EXPECT_EQ(points.Count(), 1);
  EXPECT_FALSE(points.DeleteProgPoint(Guid(2)));
  // Deleting source 1 earlier did not take its relation out of this iterator, which was opened
  // before that, so it can still be deleted.
  EXPECT_TRUE(relations.DeleteRelation(Guid(1)));
}

}  // namespace
}  // namespace kx
