/*
 * Checks the value types that carry database work between client and server: actions, action
 * results, loaded entity values, entity queries and token verification results. The network tests
 * write an object to a list of stream items, compare that list, then read it back into an object
 * whose fields start out different, so a field that does not travel shows up. The rest check the
 * factories, the cache key of an action and the rules for optional parts such as object ids and
 * batch rows.
 */
#include "backend/Backend.Db.Types.h"

#include <gtest/gtest.h>

#include "RowBufferTestUtils.h"
#include "backend/KALJWTAPI.h"
#include "core/iKRLBuffers.h"

namespace kx {
namespace {

using fakes::TTCPItems;
using test::AddField;
using test::Written;

constexpr TGUID kPersist = TGUID::FromLiteral("{1B3C5D7E-0102-4A4B-8C8D-0E0F10111213}");

TEST(ActionItem, KeyOfClassPresenceOfObjectAndCode) {
  const String packed = KRLGuid::Pack(kPersist);
  ASSERT_EQ(packed.size(), 26u);
  TActionItem action = TActionItem::Create(kPersist, 7, true);
  // The key is the packed class, then 0 or -1 for a missing or present object id, then the code.
  // Code 7 thus gives 07 here and -17 once an id is set.
  EXPECT_EQ(action.Key(true), packed + u"07");
  EXPECT_EQ(action.Key(false), packed + u"07");
  action.ObjId = TMaybe<String>::Create(false, u"ABC");
  // Key(true) ends with the id itself, while Key(false) only tells that there is one, so all
  // objects of the class share that key.
  EXPECT_EQ(action.Key(true), packed + u"-17ABC");
  EXPECT_EQ(action.Key(false), packed + u"-17");
  // An id that is present but empty still counts as present, hence -17 with nothing after it.
  action.ObjId = TMaybe<String>::Create(false, u"");
  EXPECT_EQ(action.Key(true), packed + u"-17");
}

TEST(ActionItem, CreateGivesAnEmptyParameterBufferAndNoBatch) {
  const TActionItem action = TActionItem::Create(kPersist, 3, true);
  // The parameter buffer exists from the start, whereas the batch buffer is made only when first
  // needed.
  ASSERT_TRUE(action.Params);
  EXPECT_EQ(action.Params->Get()->Structure()->FieldCount(), 0);
  EXPECT_TRUE(action.ObjId.IsNothing());
  EXPECT_FALSE(action.BatchRows);
  EXPECT_FALSE(action.HasAnyBatchRow());
  EXPECT_FALSE(action.Prepare || action.CheckOneRowAffected || action.UnstableInputParameters);
  EXPECT_TRUE(action.TriggeredByUser);
  EXPECT_EQ(action.SQL, u"");
  EXPECT_EQ(action.DataSizeLimit, 0);
}

TEST(ActionItem, BatchRowsAppendedShareOneStructure) {
  TActionItem action = TActionItem::Create(kPersist, 1, false);
  // WithBatchRows creates the buffer even if the callback adds no row, so a non-null BatchRows
  // does not prove there is a batch; HasAnyBatchRow does.
  action.WithBatchRows([](TKxBatchRowsBuffer* ARows) { EXPECT_EQ(ARows->RowCount(), 0); });
  EXPECT_TRUE(action.BatchRows);
  EXPECT_FALSE(action.HasAnyBatchRow());

  TActionItem batch = TActionItem::Create(kPersist, 1, false);
  TKxParameters params;
  params.NewFromDataType(dtString, u"NAME")->SetAsString(u"first");
  params.NewFromDataType(dtInteger, u"N")->SetAsInteger(1);
  batch.AppendBatchRow(&params);
  // Remembers the structure after the first row. The second append has to reuse these two fields,
  // or the check value and the field count would change.
  const String check = batch.BatchRows->Get()->Structure()->GetCheckValue();
  params.Params(0)->SetAsString(u"second");
  params.Params(1)->SetAsInteger(2);
  batch.AppendBatchRow(&params);
  EXPECT_TRUE(batch.HasAnyBatchRow());
  TKxBatchRowsBuffer* rows = batch.BatchRows->Get();
  EXPECT_EQ(rows->Structure()->FieldCount(), 2);
  EXPECT_EQ(rows->Structure()->GetCheckValue(), check);
  ASSERT_EQ(rows->RowCount(), 2);
  rows->FirstRow();
  EXPECT_EQ(rows->GetStrData(0), u"first");
  EXPECT_EQ(rows->GetIntData(1), 1);
  rows->NextRow();
  EXPECT_EQ(rows->GetStrData(0), u"second");
  EXPECT_EQ(rows->GetIntData(1), 2);
}

TEST(ActionItem, NetworkFormLeavesPrepareAndTriggeredByUser) {
  TActionItem sent = TActionItem::Create(kPersist, 12, true);
  sent.WithParams([](TKxInputRowBuffer* AParams) { AParams->NewStrData(u"CODE", u"abc"); });
  sent.ObjId = TMaybe<String>::Create(false, u"OBJ1");
  sent.Prepare = true;
  sent.CheckOneRowAffected = true;
  sent.SQL = u"select 1";
  sent.DataSizeLimit = 4096;
  sent.UnstableInputParameters = true;
  const TTCPItems message = Written([&](IKxTCPWriter* w) { sent.Serialize(w); });
  const TTCPItems params = Written([&](IKxTCPWriter* w) { sent.Params->Get()->NetSaveS(w); });

  std::vector<String> expected{u"Guid " + kPersist.ToString(), u"Integer 12"};
  for (const String& item : fakes::Describe(params)) expected.push_back(item);
  // The items after the parameters, in order: the id flag and the id, the batch flag (false, so no
  // rows follow), the one-row check, the SQL text, the size limit and the unstable-input flag.
  for (const char16_t* item : {u"Boolean true", u"String OBJ1", u"Boolean false", u"Boolean true",
                               u"String select 1", u"Integer 4096", u"Boolean true"})
    expected.push_back(item);
  EXPECT_EQ(fakes::Describe(message), expected);

  TActionItem received = TActionItem::Create(TGUID{}, 0, false);
  // Prepare and TriggeredByUser start as false here although the sender has both true; they must
  // still be false after reading, because neither is in the message.
  received.Prepare = false;
  auto reader = MakeRef<fakes::TFakeTCPReader>(message);
  received.Deserialize(reader.get());
  // Nothing may be left unread, otherwise the next object in the same stream would start at the
  // wrong item.
  EXPECT_EQ(reader->Left(), 0u);
  EXPECT_EQ(received.PersistClassId, kPersist);
  EXPECT_EQ(received.Code, 12);
  EXPECT_EQ(received.Params->Get()->GetStrData(0), u"abc");
  EXPECT_EQ(received.ObjId.fValue, u"OBJ1");
  EXPECT_TRUE(received.ObjId.IsJust());
  EXPECT_FALSE(received.BatchRows);
  EXPECT_TRUE(received.CheckOneRowAffected);
  EXPECT_EQ(received.SQL, u"select 1");
  EXPECT_EQ(received.DataSizeLimit, 4096);
  EXPECT_TRUE(received.UnstableInputParameters);
  EXPECT_FALSE(received.Prepare);
  EXPECT_FALSE(received.TriggeredByUser);

  // Batch rows travel after their flag; a missing object id is a lone false.
  TActionItem batch = TActionItem::Create(kPersist, 2, false);
  TKxParameters row;
  row.NewFromDataType(dtInteger, u"N")->SetAsInteger(9);
  batch.AppendBatchRow(&row);
  batch.AppendBatchRow(&row);
  const TTCPItems batchMessage = Written([&](IKxTCPWriter* w) { batch.Serialize(w); });
  TActionItem batchReceived;
  // The reverse of the case above: both flags are true here and false at the sender, so together
  // the cases show that reading neither sets nor clears them.
  batchReceived.Prepare = true;
  batchReceived.TriggeredByUser = true;
  auto batchReader = MakeRef<fakes::TFakeTCPReader>(batchMessage);
  batchReceived.Deserialize(batchReader.get());
  EXPECT_EQ(batchReader->Left(), 0u);
  EXPECT_TRUE(batchReceived.ObjId.IsNothing());
  ASSERT_TRUE(batchReceived.HasAnyBatchRow());
  EXPECT_EQ(batchReceived.BatchRows->Get()->RowCount(), 2);
  EXPECT_TRUE(batchReceived.Prepare);
  EXPECT_TRUE(batchReceived.TriggeredByUser);
}

TEST(ActionResult, NetworkFormAndItsRows) {
  auto rows = TRc<TKxParamMultiRowsBuffer>::New(new TKxParamMultiRowsBuffer);
  AddField(*rows->Get(), u"N", dtInteger);
  for (int i = 0; i < 3; ++i) {
    rows->Get()->NewRow();
    rows->Get()->SetIntData(0, i * 10);
  }
  const TActionResult sent = TActionResult::Create(rows, 3, true, 512, u"HOLD1");
  const TTCPItems message = Written([&](IKxTCPWriter* w) { sent.Serialize(w); });
  const auto items = fakes::Describe(message);
  ASSERT_GE(items.size(), 4u);
  // The rows come first and vary in length, so only the last four items are compared. The hold id
  // travels before the size limit, although Create takes them the other way round.
  EXPECT_EQ(std::vector<String>(items.end() - 4, items.end()),
            (std::vector<String>{u"Integer 3", u"Boolean true", u"String HOLD1", u"Integer 512"}));

  TActionResult received = TActionResult::Empty();
  auto reader = MakeRef<fakes::TFakeTCPReader>(message);
  received.Deserialize(reader.get());
  EXPECT_EQ(reader->Left(), 0u);
  ASSERT_TRUE(received.Rows);
  ASSERT_EQ(received.Rows->Get()->RowCount(), 3);
  received.Rows->Get()->FirstRow();
  received.Rows->Get()->NextRow();
  // The second row holds 10, as the loop stored i * 10; this shows that the rows keep their order.
  EXPECT_EQ(received.Rows->Get()->GetIntData(u"N"), 10);
  EXPECT_EQ(received.RowsAffected, 3);
  EXPECT_TRUE(received.IsSelect);
  EXPECT_EQ(received.HoldSQLCommandID, u"HOLD1");
  EXPECT_EQ(received.DataSizeLimit, 512);

  const TActionResult empty = TActionResult::Empty();
  EXPECT_FALSE(empty.Rows);
  EXPECT_EQ(empty.RowsAffected, 0);
  EXPECT_FALSE(empty.IsSelect);
  EXPECT_EQ(empty.HoldSQLCommandID, u"");
  EXPECT_EQ(empty.DataSizeLimit, 0);
  // An empty result has no row buffer, and writing it fails an assertion. MessageOf gives the
  // marker text when nothing was thrown, so any other text means the assertion fired.
  EXPECT_NE(MessageOf<EAssertionFailed>([&] { Written([&](IKxTCPWriter* w) { empty.Serialize(w); }); }),
            u"<no exception>");
}

TEST(EntityValues, ObjectIdentifierFromTheFieldID) {
  auto buffer = TRc<TKxRowBuffer>::New(new TKxRowBuffer);
  AddField(*buffer->Get(), u"NAME", dtString, 10);
  AddField(*buffer->Get(), u"id", dtString, 10);
  buffer->Get()->SetStrData(1, u"0000000042");
  int loaded = 0;
  const auto child = TEntityValues::Create(buffer, nullptr, {});
  const auto values = TEntityValues::Create(
      buffer, [&](const Ref<IEntity>&) { ++loaded; },
      TVec<TEntityValuesField>::FromArray(
          {TEntityValuesField::Create(u"Lines", TMaybe<Ref<IEntityValues>>::Create(false, child)),
           TEntityValuesField::Create(u"Notes", TMaybe<Ref<IEntityValues>>())}));
  // The id column is found by name without regard to case: the field is called id and sits at
  // index 1.
  EXPECT_EQ(values->GetObjIdIndex(), 1);
  EXPECT_EQ(values->GetObjId(), u"0000000042");
  values->GetAfterLoad()(nullptr);
  EXPECT_EQ(loaded, 1);
  ASSERT_EQ(values->GetFields().Count(), 2);
  EXPECT_EQ(values->GetFields()[0].fValues.fValue.get(), static_cast<IEntityValues*>(child.get()));
  EXPECT_TRUE(values->GetFields()[1].fValues.IsNothing());

  auto noId = TRc<TKxRowBuffer>::New(new TKxRowBuffer);
  AddField(*noId->Get(), u"NAME", dtString, 10);
  const auto anonymous = TEntityValues::Create(noId, nullptr, {});
  // A row without an id field is allowed and reports index -1; only asking for the id itself
  // fails.
  EXPECT_EQ(anonymous->GetObjIdIndex(), -1);
  EXPECT_NE(MessageOf<EAssertionFailed>([&] { anonymous->GetObjId(); }), u"<no exception>");
}

TEST(EntityQuery, TreeOfNestedCollections) {
  constexpr TGUID kClass = TGUID::FromLiteral("{00000001-0002-0003-0405-060708090A0B}");
  // The tree is built from the leaves up, since a query field takes its finished subquery.
  const Ref<IEntityQuery> lines = TEntityQuery::Create(kClass, kPersist, {});
  const Ref<IEntityQuery> order = TEntityQuery::Create(
      kClass, kPersist, TVec<TEntityQueryField>::FromArray({TEntityQueryField::Create(u"Lines", lines)}));
  EXPECT_EQ(order->GetClassId(), kClass);
  EXPECT_EQ(order->GetPersistClassId(), kPersist);
  ASSERT_EQ(order->GetFields().Count(), 1);
  EXPECT_EQ(order->GetFields()[0].fName, u"Lines");
  EXPECT_EQ(order->GetFields()[0].fQuery, lines);
  EXPECT_EQ(lines->GetFields().Count(), 0);
}

TEST(KALVerification, ThreeForms) {
  const TKALVerification empty = TKALVerification::New();
  EXPECT_FALSE(empty.fIsVerified);
  EXPECT_EQ(empty.fIssuer + empty.fLogin + empty.fError, u"");
  EXPECT_EQ(empty.fPurpose, TKALJWTAPIPurpose::None);
  EXPECT_EQ(empty.fIssuedAt, 0);
  EXPECT_EQ(empty.fExpiration, 0);

  const TKALVerification full =
      TKALVerification::New(true, u"issuer", u"login", TKALJWTAPIPurpose::RefreshToken, 45000.25, 45001.5);
  EXPECT_TRUE(full.fIsVerified);
  EXPECT_EQ(full.fIssuer, u"issuer");
  EXPECT_EQ(full.fLogin, u"login");
  EXPECT_EQ(full.fPurpose, TKALJWTAPIPurpose::RefreshToken);
  // Both dates are exact in binary (.25 and .5), so they can be compared without a tolerance.
  EXPECT_EQ(full.fIssuedAt, 45000.25);
  EXPECT_EQ(full.fExpiration, 45001.5);
  EXPECT_EQ(full.fError, u"");

  // The error text is the exception's class name, a blank and its message. The percent sign shows
  // that the message is not taken for a format string.
  const TKALVerification failed = TKALVerification::New(EConvertError(u"token expired 50%"));
  EXPECT_EQ(failed.fError, u"EConvertError token expired 50%");
  EXPECT_FALSE(failed.fIsVerified);
  EXPECT_EQ(failed.fLogin, u"");

  EXPECT_EQ(KALJWTAPIPurposeCode(TKALJWTAPIPurpose::None), u"");
  EXPECT_EQ(KALJWTAPIPurposeCode(TKALJWTAPIPurpose::AccessToken), u"at");
  EXPECT_EQ(KALJWTAPIPurposeCode(TKALJWTAPIPurpose::RefreshToken), u"rt");
}

}  // namespace
}  // namespace kx
