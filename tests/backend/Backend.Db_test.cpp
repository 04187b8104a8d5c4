/*
 * Runs the database commands and SQL executors against a real SQLite file and checks both the
 * stored rows and the calls made on the way. BackendDb supplies the table, the class statements
 * and a call log; Send passes a command through the stream to a loopback server and returns the
 * reply. BackendDbLogs adds the profiling and failure logs with a pinned clock, and
 * BackendDbClient adds an object space and a service pool, so that client factories run the whole
 * path. Tests clear the call log before the step they look at, because it also gathers calls made
 * by helpers.
 */
#include "backend/Backend.Db.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "DescriptorFixture.h"
#include "app/uLogs.h"
#include "app/uMonitors.h"
#include "backend/uRepObj.h"
#include "core/iKRLBuffers.h"
#include "core/uKxError.h"
#include "fakes/SQLiteSession.h"
#include "fakes/FakeEntityClasses.h"
#include "fakes/FakeServiceContext.h"
#include "backend/Backend.Svc.h"
#include "core/KxCollections.h"
#include "persist/uKxParameters.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Exceptions.h"

namespace kx {
namespace {

constexpr TGUID kPerson = TGUID::FromLiteral("{5A1C2B3D-4E5F-4061-8273-94A5B6C7D8E9}");
// Action codes under which SetUp registers class statements. An object action may use the same
// code for another statement, and some tests add one.
constexpr std::int32_t kSelectAll = 1;
constexpr std::int32_t kRename = 2;
constexpr std::int32_t kTemplate = 3;

// The SQLite session whose statements take time: asking for a command moves the pinned tick
// count on by the delay, so that an action's measured time is known to the millisecond.
class TTimedSQLiteSession : public fakes::TSQLiteSession {
 public:
  using fakes::TSQLiteSession::TSQLiteSession;
  TSQLCommandPair GetSQLCommand(StringView AKey, const TSQLTextFunc& AGetSQLText) override {
    // The clock moves before the base call, so the delay falls inside the time measured around the
    // statement. With a delay of 0 the tick count is not touched.
    if (delay > 0) PinTickCount(GetTickCount64() + delay);
    return fakes::TSQLiteSession::GetSQLCommand(AKey, AGetSQLText);
  }
  std::uint64_t delay = 0;
};

// A context over a session on a fresh SQLite file with the table of one persist class.
class BackendDb : public DescriptorFixture {
 protected:
  void SetUp() override {
    DescriptorFixture::SetUp();
    InitializeRepObj();
    InitializeBackendTypes();
    InitializeBackendDb();
    // The process id keeps test programs running side by side apart, and the counter keeps the
    // tests of one program apart, so each test starts on a database file of its own.
    static std::atomic<int> counter{0};
    folder = std::filesystem::temp_directory_path() /
             ("kx-backend-db-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::create_directories(folder);
    session = MakeRef<TTimedSQLiteSession>(calls, Utf8ToString((folder / "db.sqlite").string()));
    context = MakeRef<fakes::TFakeContext>(calls, session, MakeRef<fakes::TFakeEntityCache>(calls));
    session->Db().ExecSQL(u"CREATE TABLE PERSON (OBJID VARCHAR(10), OBJVER INTEGER, NAME VARCHAR(20), BORN DATE)");
    auto sql = std::make_unique<TKxPersistSQLClassDescriptor>(Context());
    // The placeholder stands directly after the last fixed column, with no comma of its own. For a
    // class without extra fields it becomes empty and the statement stays valid.
    sql->CmdInsert = u"INSERT INTO PERSON (OBJID, OBJVER, NAME{FieldNames}) VALUES (:OBJID, :OBJVER, :NAME{FieldValues})";
    sql->CmdSelect = u"SELECT OBJID, OBJVER, NAME, BORN{FieldNames} FROM PERSON WHERE OBJID = :OBJID";
    // An update raises OBJVER and matches only the version the caller has read. A row changed in
    // the meantime has a higher version, so the statement touches no row, and that is how a stale
    // change is noticed. The delete statement makes the same comparison.
    sql->CmdUpdate =
        u"UPDATE PERSON SET OBJVER = OBJVER + 1, NAME = :NAME{FieldsAssignment} WHERE OBJID = :OBJID AND OBJVER = :OBJVER";
    sql->CmdDelete = u"DELETE FROM PERSON WHERE OBJID = :OBJID AND OBJVER = :OBJVER";
    sql->CmdAllIDs = u"SELECT OBJID FROM PERSON";
    sql->SetCmdClassAction(kSelectAll, u"SELECT OBJID, NAME FROM PERSON ORDER BY OBJID");
    // Picks its rows by version and not by id, so a test decides how many persons it changes: two
    // persons at version 1 give a count of 2, an unused version gives 0.
    sql->SetCmdClassAction(kRename, u"UPDATE PERSON SET NAME = :NAME WHERE OBJVER = :OBJVER");
    // {SQL} is replaced with a condition that comes with the action, either from a template
    // parameter or from the action's SQL text.
    sql->SetCmdClassAction(kTemplate, u"SELECT OBJID FROM PERSON WHERE {SQL} ORDER BY OBJID");
    session->classes[kPerson.ToString()] = std::move(sql);
  }
  void TearDown() override {
    // The references are dropped before the folder is removed, so the fixture no longer holds the
    // database file by then.
    service = nullptr;
    context = nullptr;
    session = nullptr;
    std::filesystem::remove_all(folder);
    FinalizeBackendTypes();
    DescriptorFixture::TearDown();
  }
  Ref<IKxApplicationContext> Context() {
    return Ref<IKxApplicationContext>(static_cast<IKxApplicationContext*>(services->context.get()));
  }

  // Builds the input of an insert or update. The field names have to match the parameters of the
  // class statements, and for an update AVer is the version expected in the table, not the new
  // one.
  static Ref<IRc<TKxInputRowBuffer>> Row(StringView AObjId, std::int32_t AVer, StringView AName) {
    auto row = TRc<TKxInputRowBuffer>::New(new TKxInputRowBuffer);
    row->Get()->NewStrData(u"OBJID", AObjId);
    row->Get()->NewIntData(u"OBJVER", AVer);
    row->Get()->NewStrData(u"NAME", AName);
    return row;
  }
  void Insert(StringView AObjId, std::int32_t AVer, StringView AName) {
    ExecuteInsertSQL(context.get(), kPerson, Row(AObjId, AVer, AName));
  }
  // Loads the person through the load executor; column 2 of the class select is NAME. A missing
  // row gives a marker text, so tests can also check that a person is gone. The load adds its own
  // entries to the call log, though none beginning with Database.
  String NameOf(StringView AObjId) {
    auto row = ExecuteLoadSQL(context.get(), kPerson, AObjId);
    return row ? row->Get()->GetStrData(2) : u"<none>";
  }
  // Gives the calls made on the database connection since the log was last cleared, in order, so a
  // test can compare the whole course of its transactions in one step.
  std::vector<String> DatabaseCalls() {
    std::vector<String> result;
    for (const String& call : calls.Calls())
      if (call.rfind(u"Database.", 0) == 0) result.push_back(call);
    return result;
  }
  // Sends the command through the stream, runs it on the "server" and reads the reply back.
  Ref<IMsg> Send(const Ref<ICmd>& ACmd) {
    // Each command gets a new service, but all of them share the fixture's context and session. A
    // transaction or held command therefore lasts from one Send to the next.
    service = MakeRef<fakes::TLoopbackService>(Ref<IContext>(context.get()));
    return service->Execute(ACmd, TMaybe<TSessionConnectionItem>());
  }
  // Statements get their command from the session first, so the absence of such a request shows
  // that no statement was run.
  bool TouchedDatabase() {
    for (const String& call : calls.Calls())
      if (call.rfind(u"Session.GetSQLCommand", 0) == 0) return true;
    return false;
  }
  static TActionItem Action(std::int32_t ACode) { return TActionItem::Create(kPerson, ACode, true); }
  // The rename action once for each (version, name) row, each row to change exactly one person.
  static TActionItem BatchOf(std::initializer_list<std::pair<int, const char16_t*>> ARows) {
    TActionItem batch = TActionItem::Create(kPerson, kRename, true);
    batch.CheckOneRowAffected = true;
    batch.WithParams([](TKxInputRowBuffer*) {});
    for (const auto& row : ARows) {
      TKxParameters data;
      // The version is used in the WHERE clause and the name is the new value: the row {1, Ada}
      // renames whoever is at version 1.
      data.NewFromDataType(dtInteger, u"OBJVER")->SetAsInteger(row.first);
      data.NewFromDataType(dtString, u"NAME")->SetAsString(row.second);
      batch.AppendBatchRow(&data);
    }
    return batch;
  }

  std::filesystem::path folder;
  fakes::TCallLog calls;
  Ref<TTimedSQLiteSession> session;
  Ref<fakes::TFakeContext> context;
  Ref<fakes::TLoopbackService> service;
};

// Runs the action and returns a copy of the KxError it raises, so several properties can be
// checked afterwards. Exceptions of other types pass through and fail the test. If nothing is
// raised, a failure is recorded and a substitute error returned, which lets the remaining
// expectations still run.
template <typename F>
KxError RaisedKxError(F&& AAction) {
  try {
    AAction();
  } catch (const KxError& e) {
    return e;
  }
  ADD_FAILURE() << "no KxError";
  return KxError(u"none");
}

TEST_F(BackendDb, PlaceholdersOfTheClassStatementsComeFromItsExtraFields) {
  TKxBOExtraFieldsDescriptor fields(Context());
  fields.BOExtraFields().NewFromDataType(dtString, u"A");
  fields.BOExtraFields().NewFromDataType(dtInteger, u"B");
  const struct {
    StringView Template;
    StringView None;
    StringView AB;
  } cases[] = {
      {u"[{FieldNames}]", u"[]", u"[,A,B]"},
      {u"[{FieldValues}]", u"[]", u"[,:A,:B]"},
      {u"[{FieldsAssignment}]", u"[]", u"[,A=:A,B=:B]"},
  };
  for (const auto& c : cases) {
    // A null descriptor stands for a class without extra fields. With fields A and B each entry
    // brings its own leading comma, so {FieldsAssignment} becomes ,A=:A,B=:B and can follow the
    // last fixed assignment.
    EXPECT_EQ(FillEntityPlaceholders(c.Template, nullptr), c.None);
    EXPECT_EQ(FillEntityPlaceholders(c.Template, &fields), c.AB);
  }
}

TEST_F(BackendDb, EntityStatementsRunUnderTheirCacheKeysAndPrepareOncePerKey) {
  const String packed = KRLGuid::Pack(kPerson);
  Insert(u"0000000001", 1, u"Anna");
  Insert(u"0000000002", 1, u"Boris");
  EXPECT_EQ(NameOf(u"0000000001"), u"Anna");
  EXPECT_EQ(NameOf(u"0000000009"), u"<none>");
  ExecuteUpdateSQL(context.get(), kPerson, Row(u"0000000001", 1, u"Anna K."));
  EXPECT_EQ(NameOf(u"0000000001"), u"Anna K.");
  EXPECT_EQ(ExecuteCountSQL(context.get(), kPerson), 2);
  ExecuteDeleteSQL(context.get(), kPerson, u"0000000002", 1);
  EXPECT_EQ(ExecuteCountSQL(context.get(), kPerson), 1);

  std::vector<String> keys;
  // The prefix with its blank is 22 characters long, so substr(22) leaves just the cache key.
  for (const String& call : calls.Calls())
    if (call.rfind(u"Session.GetSQLCommand ", 0) == 0) keys.push_back(call.substr(22));
  // A key is the operation name followed by the packed class. The nine requests, NameOf's loads
  // among them, use only five different keys, and so only five texts are prepared below.
  EXPECT_EQ(keys, (std::vector<String>{u"Insert" + packed, u"Insert" + packed, u"Load" + packed, u"Load" + packed,
                                       u"Update" + packed, u"Load" + packed, u"Count" + packed, u"Delete" + packed,
                                       u"Count" + packed}));
  // One prepared text per key, its placeholders filled for a class without extra fields.
  ASSERT_EQ(session->texts.size(), 5u);
  EXPECT_EQ(session->texts[0], u"INSERT INTO PERSON (OBJID, OBJVER, NAME) VALUES (:OBJID, :OBJVER, :NAME)");
}

TEST_F(BackendDb, AStaleUpdateOrDeleteIsAChangeByAnotherUser) {
  Insert(u"0000000001", 1, u"Anna");
  // The stored version is 1 and both calls claim 5, so neither statement matches a row. The count
  // of 0 turns into the error, and Anna stays as she was.
  for (auto run : {std::function<void()>([&] { ExecuteUpdateSQL(context.get(), kPerson, Row(u"0000000001", 5, u"X")); }),
                   std::function<void()>([&] { ExecuteDeleteSQL(context.get(), kPerson, u"0000000001", 5); })}) {
    const KxError e = RaisedKxError(run);
    EXPECT_EQ(e.ErrorCode(), 18);
    EXPECT_EQ(e.Message(), u"Záznam bol zmenený iným užívateľom");
    EXPECT_EQ(e.Severity(), esInformational);
  }
  EXPECT_EQ(NameOf(u"0000000001"), u"Anna");
}

TEST_F(BackendDb, TheUnchangedRowTestLooksAtTheStatementKindWithoutRegardToCase) {
  Insert(u"0000000001", 1, u"Anna");
  // The lower-case keyword must still be recognized as an update, so that a count of 0 is
  // reported.
  session->classes[kPerson.ToString()]->CmdUpdate = u"update PERSON SET NAME = :NAME WHERE OBJID = :OBJID AND OBJVER = :OBJVER";
  EXPECT_EQ(RaisedKxError([&] { ExecuteUpdateSQL(context.get(), kPerson, Row(u"0000000001", 9, u"X")); }).ErrorCode(),
            18);

  // A statement that is no UPDATE answers for itself.
  auto other = MakeRef<fakes::TSQLiteSession>(calls, Utf8ToString((folder / "other.sqlite").string()));
  other->Db().ExecSQL(u"CREATE TABLE PERSON (OBJID VARCHAR(10), OBJVER INTEGER, NAME VARCHAR(20), BORN DATE)");
  auto sql = std::make_unique<TKxPersistSQLClassDescriptor>(Context());
  // On an empty table this insert adds nothing, so its count is 0 just as for a stale update. Not
  // being an UPDATE, it must pass without the error.
  sql->CmdUpdate = u"INSERT INTO PERSON SELECT * FROM PERSON WHERE OBJID = :OBJID";
  other->classes[kPerson.ToString()] = std::move(sql);
  auto otherContext = MakeRef<fakes::TFakeContext>(calls, other, MakeRef<fakes::TFakeEntityCache>(calls));
  EXPECT_NO_THROW(ExecuteUpdateSQL(otherContext.get(), kPerson, Row(u"0000000001", 9, u"X")));
}

TEST_F(BackendDb, TheImplicitTransactionLeavesAnOpenOneAlone) {
  // With false and no open transaction, RunVoid starts one and commits it; if the action throws,
  // it rolls back and lets the exception through.
  Transaction::RunVoid(context.get(), [] {}, false);
  EXPECT_EQ(DatabaseCalls(), (std::vector<String>{u"Database.StartTransaction 0", u"Database.Commit"}));
  calls.Clear();
  EXPECT_THROW(Transaction::RunVoid(context.get(), [] { throw Exception(u"broken"); }, false), Exception);
  EXPECT_EQ(DatabaseCalls(), (std::vector<String>{u"Database.StartTransaction 0", u"Database.Rollback"}));
  calls.Clear();
  // Passing true starts no transaction even though none is open, which is why this call leaves no
  // trace in the list compared below.
  Transaction::RunVoid(context.get(), [] {}, true);
  session->connection->StartTransaction(taReadCommited);
  // The test's own transaction is already open. RunVoid must not roll it back even when the action
  // fails, so the list holds only the start and the commit made by the test.
  EXPECT_THROW(Transaction::RunVoid(context.get(), [] { throw Exception(u"broken"); }, false), Exception);
  session->connection->Commit();
  EXPECT_EQ(DatabaseCalls(), (std::vector<String>{u"Database.StartTransaction 0", u"Database.Commit"}));
}

TEST_F(BackendDb, AnActionReadsAllRowsWithoutALimitAndHoldsTheRestBeyondOne) {
  Insert(u"0000000001", 1, u"Anna");
  Insert(u"0000000002", 1, u"Boris");
  Insert(u"0000000003", 1, u"Cyril");
  TActionItem all = Action(kSelectAll);
  // The size limit is still 0 and means no limit: all three rows arrive at once and no command is
  // held.
  const TActionResult whole = ExecuteActionSQL(context.get(), all);
  EXPECT_EQ(whole.Rows->Get()->RowCount(), 3);
  EXPECT_TRUE(whole.HoldSQLCommandID.empty());
  EXPECT_TRUE(whole.IsSelect);
  EXPECT_EQ(whole.Rows->Get()->GetStrData(1), u"Anna");

  TActionItem portion = Action(kSelectAll);
  // A limit of 1 is reached by the first row. Reading stops after it, and the open command is kept
  // under an id with which the rest can be asked for.
  portion.DataSizeLimit = 1;
  calls.Clear();
  const TActionResult first = ExecuteActionSQL(context.get(), portion);
  EXPECT_EQ(first.Rows->Get()->RowCount(), 1);
  EXPECT_EQ(first.HoldSQLCommandID, u"H1");
  EXPECT_EQ(session->held.count(u"H1"), 1u);
  // The held command must stay open, or the rows after the first could not be read later.
  for (const String& call : calls.Calls()) EXPECT_NE(call.rfind(u"Command.Close", 0), 0u) << "a held command is closed";
  EXPECT_TRUE(DatabaseCalls().empty()) << "a select starts no transaction";
}

TEST_F(BackendDb, ANonSelectActionRunsInItsOwnTransactionUnlessOneIsOpen) {
  Insert(u"0000000001", 1, u"Anna");
  calls.Clear();
  TActionItem rename = Action(kRename);
  rename.WithParams([](TKxInputRowBuffer* P) {
    P->NewStrData(u"NAME", u"Eva");
    P->NewIntData(u"OBJVER", 1);
  });
  const TActionResult result = ExecuteActionSQL(context.get(), rename);
  EXPECT_EQ(result.RowsAffected, 1);
  EXPECT_FALSE(result.IsSelect);
  // The executor opens and commits this transaction itself, since none was open. The select tested
  // above needed none.
  EXPECT_EQ(DatabaseCalls(), (std::vector<String>{u"Database.StartTransaction 0", u"Database.Commit"}));
  EXPECT_EQ(NameOf(u"0000000001"), u"Eva");

  session->connection->StartTransaction(taReadCommited);
  calls.Clear();
  TActionItem all = Action(kSelectAll);
  ExecuteActionSQL(context.get(), all);
  TActionItem again = Action(kRename);
  again.WithParams([](TKxInputRowBuffer* P) {
    P->NewStrData(u"NAME", u"Ida");
    P->NewIntData(u"OBJVER", 1);
  });
  ExecuteActionSQL(context.get(), again);
  // Inside the test's transaction neither the select nor the rename starts or ends one, so the
  // connection sees no call at all.
  EXPECT_TRUE(DatabaseCalls().empty());
  // Rolling back also undoes the rename to Ida, which proves that it ran inside the outer
  // transaction and was not committed on its own.
  session->connection->Rollback();
  EXPECT_EQ(NameOf(u"0000000001"), u"Eva");
}

TEST_F(BackendDb, AWrongAffectedRowCountOfAnActionLeavesNothingStored) {
  Insert(u"0000000001", 1, u"Anna");
  Insert(u"0000000002", 1, u"Boris");
  calls.Clear();
  TActionItem rename = Action(kRename);
  rename.CheckOneRowAffected = true;
  rename.WithParams([](TKxInputRowBuffer* P) {
    P->NewStrData(u"NAME", u"Eva");
    P->NewIntData(u"OBJVER", 1);
  });
  rename.ObjId = Maybe::Just(String(u"0000000007"));
  // As an object action this statement still ignores the object id. Both persons are at version 1,
  // so it changes two rows where exactly one is required.
  session->classes[kPerson.ToString()]->SetCmdObjectAction(kRename, u"UPDATE PERSON SET NAME = :NAME WHERE OBJVER = :OBJVER");
  rename.WithParams([](TKxInputRowBuffer* P) { P->NewStrData(u"OBJID", u"0000000007"); });
  const KxError e = RaisedKxError([&] { ExecuteActionSQL(context.get(), rename); });
  EXPECT_EQ(e.ErrorCode(), 1110);
  EXPECT_EQ(e.Message(), u"Príkaz v dávke sa vykonal viackrát ako raz.");
  // The error names the object concerned in its extended text, while the message itself stays
  // general.
  EXPECT_EQ(e.ExtendedText(), u"0000000007");
  EXPECT_EQ(DatabaseCalls(), (std::vector<String>{u"Database.StartTransaction 0", u"Database.Rollback"}));
  // Both renames had already been carried out when the count was checked, so only the rollback
  // brings the old names back.
  EXPECT_EQ(NameOf(u"0000000001"), u"Anna");
  EXPECT_EQ(NameOf(u"0000000002"), u"Boris");
}

TEST_F(BackendDb, AFailedActionKeepsNoHeldCommand) {
  for (const char16_t* id : {u"0000000001", u"0000000002", u"0000000003"}) Insert(id, 1, u"Name");
  TActionItem portion = Action(kSelectAll);
  portion.DataSizeLimit = 1;
  // The required count does not hold for this select, so the action fails after its first portion
  // was read and its command was already held.
  portion.CheckOneRowAffected = true;
  calls.Clear();
  EXPECT_EQ(RaisedKxError([&] { ExecuteActionSQL(context.get(), portion); }).ErrorCode(), 1110);
  EXPECT_TRUE(session->held.empty());
  std::vector<String> made;
  for (const String& call : calls.Calls())
    if (call.rfind(u"Session.HoldSQLCommand", 0) == 0 || call.rfind(u"Session.Release", 0) == 0 ||
        call.rfind(u"Command.Close", 0) == 0)
      made.push_back(call.substr(0, call.find(u' ')));
  // The command is held first and the check fails afterwards. The hold then has to be released,
  // because the caller receives no result and so never learns the id that would free it.
  EXPECT_EQ(made, (std::vector<String>{u"Session.HoldSQLCommand", u"Session.ReleaseHeldSQLCommand", u"Command.Close",
                                       u"Command.Close"}));
}

TEST_F(BackendDb, ATemplateParameterFillsTheStatementAndIsNotKept) {
  Insert(u"0000000001", 1, u"Anna");
  Insert(u"0000000002", 1, u"Boris");
  TActionItem query = Action(kTemplate);
  // The @ marks a template parameter: its text replaces {SQL} in the statement itself and is not
  // bound as a value. The quotes around Boris are therefore part of the text.
  query.WithParams([](TKxInputRowBuffer* P) { P->NewStrData(u"@{SQL}", u"NAME = 'Boris'"); });
  const TActionResult result = ExecuteActionSQL(context.get(), query);
  ASSERT_EQ(result.Rows->Get()->RowCount(), 1);
  EXPECT_EQ(result.Rows->Get()->GetStrData(0), u"0000000002");
  EXPECT_EQ(session->texts.back(), u"SELECT OBJID FROM PERSON WHERE NAME = 'Boris' ORDER BY OBJID");
}

TEST_F(BackendDb, ABatchActionRunsEveryRowInOneTransactionAndRollsAllBackOnAWrongCount) {
  Insert(u"0000000001", 1, u"Anna");
  Insert(u"0000000002", 2, u"Boris");
  calls.Clear();
  TActionItem good = BatchOf({{1, u"Ada"}, {2, u"Bob"}});
  // The result is 1 although two persons were renamed, so it must not be read as the total for the
  // batch.
  EXPECT_EQ(ExecuteBatchActionSQL(context.get(), good).RowsAffected, 1);
  EXPECT_EQ(DatabaseCalls(), (std::vector<String>{u"Database.StartTransaction 0", u"Database.Commit"}));
  EXPECT_EQ(NameOf(u"0000000001"), u"Ada");
  EXPECT_EQ(NameOf(u"0000000002"), u"Bob");

  calls.Clear();
  // The first row would rename Ada, who is at version 1, but nobody is at version 7. The second
  // row's count of 0 fails the whole batch, and Ada keeps her name.
  TActionItem bad = BatchOf({{1, u"Xena"}, {7, u"Yuri"}});
  const KxError e = RaisedKxError([&] { ExecuteBatchActionSQL(context.get(), bad); });
  EXPECT_EQ(e.Message(), u"Príkaz v dávke sa nevykonal, záznam bol zmenený iným užívateľom.");
  EXPECT_EQ(DatabaseCalls(), (std::vector<String>{u"Database.StartTransaction 0", u"Database.Rollback"}));
  EXPECT_EQ(NameOf(u"0000000001"), u"Ada");
}

TEST_F(BackendDb, APreparedActionAnswersTheStatementsColumnsAndReadsNoRow) {
  Insert(u"0000000001", 1, u"Anna");
  auto profiler = MakeRef<fakes::TRecordingProfiler>(calls);
  session->profiler = Ref<IKxProfiler>(static_cast<IKxProfiler*>(profiler.get()));
  TActionItem all = Action(kSelectAll);
  // Marks the input parameters as changing between calls, so the command has to forget the
  // parameter positions it remembered. That is the ClearInputParametersIndexCache call expected
  // below.
  all.UnstableInputParameters = true;
  const String key = u"Action" + all.Key(false);
  calls.Clear();
  const TActionResult select = PrepareActionSQL(context.get(), all);
  TKxRowBufferStructure* structure = select.Rows->Get()->Structure();
  ASSERT_EQ(structure->FieldCount(), 2);
  EXPECT_EQ(structure->GetField(0).fFieldName, u"OBJID");
  EXPECT_EQ(structure->GetField(1).fFieldName, u"NAME");
  EXPECT_EQ(structure->GetField(1).fDataType, dtString);
  EXPECT_EQ(select.Rows->Get()->RowCount(), 0);
  EXPECT_TRUE(select.IsSelect);
  EXPECT_TRUE(select.HoldSQLCommandID.empty());
  // No transaction for a select and no profiler; the command forgets its parameter indexes and is closed.
  std::vector<String> made;
  // The context's own calls are left out; what remains is the full course of the preparation, so
  // an extra transaction or profiler call would show.
  for (const String& call : calls.Calls())
    if (call.rfind(u"Context.", 0) != 0) made.push_back(call);
  EXPECT_EQ(made, (std::vector<String>{u"Session.GetPersistSQLClassDescriptor", u"Session.GetSQLCommand " + key,
                                                u"Command.ClearInputParametersIndexCache " + key,
                                                u"Command.BindServerInputParams " + key, u"Command.Close " + key}));

  // A statement that is no select is only prepared, inside a transaction of its own.
  TActionItem rename = Action(kRename);
  rename.WithParams([](TKxInputRowBuffer* P) {
    P->NewStrData(u"NAME", u"Eva");
    P->NewIntData(u"OBJVER", 1);
  });
  calls.Clear();
  const TActionResult update = PrepareActionSQL(context.get(), rename);
  EXPECT_FALSE(update.IsSelect);
  // A statement that returns no columns still answers with a row buffer, one with no fields, so a
  // caller can read the structure without a null test.
  EXPECT_EQ(update.Rows->Get()->Structure()->FieldCount(), 0);
  EXPECT_EQ(DatabaseCalls(), (std::vector<String>{u"Database.StartTransaction 0", u"Database.Commit"}));
  // Anna keeps her name although the transaction was committed: the update was prepared but not
  // executed.
  EXPECT_EQ(NameOf(u"0000000001"), u"Anna");
  // Nothing ran, so a check of one changed row fails, and takes the transaction back.
  rename.CheckOneRowAffected = true;
  calls.Clear();
  // Zero rows changed by a mere preparation counts as a failed check, so the one-row check and
  // preparation do not go together for such a statement.
  const KxError e = RaisedKxError([&] { PrepareActionSQL(context.get(), rename); });
  EXPECT_EQ(e.ErrorCode(), 1110);
  EXPECT_EQ(e.Message(), u"Príkaz v dávke sa nevykonal, záznam bol zmenený iným užívateľom.");
  EXPECT_EQ(DatabaseCalls(), (std::vector<String>{u"Database.StartTransaction 0", u"Database.Rollback"}));
}

TEST_F(BackendDb, ThePrepareCommandFillsTheStatementAndAnswersItsStructure) {
  TActionItem query = Action(kTemplate);
  // The action's SQL text fills {SQL} just as the @{SQL} parameter does, so the query needs no
  // parameter here.
  query.SQL = u"NAME = 'Eva'";
  const Ref<IMsg> reply = Send(Ref<ICmd>(TPrepareActionCmd::New(query).get()));
  ASSERT_TRUE(Supports<IPrepareActionMsg>(reply));
  const TActionResult result = As<IPrepareActionMsg>(reply)->GetResult();
  ASSERT_EQ(result.Rows->Get()->Structure()->FieldCount(), 1);
  EXPECT_EQ(result.Rows->Get()->Structure()->GetField(0).fFieldName, u"OBJID");
  EXPECT_EQ(result.Rows->Get()->RowCount(), 0);
  EXPECT_EQ(session->texts.back(), u"SELECT OBJID FROM PERSON WHERE NAME = 'Eva' ORDER BY OBJID");
}

TEST_F(BackendDb, AnActionReplyWithoutARowGivesNoValues) {
  Insert(u"0000000001", 1, u"Anna");
  TActionItem query = Action(kTemplate);
  query.SQL = u"NAME = 'Nobody'";
  const Ref<IMsg> prepared = Send(Ref<ICmd>(TPrepareActionCmd::New(query).get()));
  const Ref<IMsg> nothing = Send(Ref<ICmd>(TExecuteActionCmd::New(query).get()));
  ASSERT_EQ(As<IExecuteActionMsg>(nothing)->GetResult().Rows->Get()->RowCount(), 0);
  // OBJID is a column of both replies and MISSING is not, yet both names give an empty value:
  // without a row there is nothing to read, and asking is no error.
  for (const Ref<IMsg>& reply : {prepared, nothing}) {
    EXPECT_TRUE(VarIsEmpty(reply->NewEnv()->Apply(u"OBJID")));
    EXPECT_TRUE(VarIsEmpty(reply->NewEnv()->Apply(u"MISSING")));
  }
  query.SQL = u"NAME = 'Anna'";
  EXPECT_EQ(VarToStr(Send(Ref<ICmd>(TExecuteActionCmd::New(query).get()))->NewEnv()->Apply(u"OBJID")), u"0000000001");
}

TEST_F(BackendDb, ALoadOfAnEmptyIdAnswersEmptyWithoutTheDatabase) {
  // Ids that count as empty: all zeros, ten blanks, too short, too long, and no characters at all.
  // A load answers with the empty message and an existence test with false, both before a command
  // is requested from the session.
  for (StringView id : {u"0000000000", u"          ", u"123", u"00000000011", u""}) {
    calls.Clear();
    EXPECT_TRUE(Supports<IEmptyMsg>(Send(Ref<ICmd>(TLoadEntityCmd::New(kPerson, String(id), false).get())))) << StringToUtf8(id);
    EXPECT_FALSE(TouchedDatabase());
    const Ref<IMsg> exists = Send(Ref<ICmd>(TEntityExistsCmd::New(kPerson, String(id)).get()));
    EXPECT_FALSE(VarToBoolean(As<IValueMsg>(exists)->GetValue()));
    EXPECT_FALSE(TouchedDatabase());
  }
}

TEST_F(BackendDb, ACachedLoadAnswersTheRowOnceThenItsKey) {
  Insert(u"0000000001", 1, u"Anna");
  // The cache key is the packed class followed by the object id, so equal ids in different classes
  // do not collide.
  const String key = KRLGuid::Pack(kPerson) + u"0000000001";
  const Ref<IMsg> first = Send(Ref<ICmd>(TLoadEntityCmd::New(kPerson, u"0000000001", true).get()));
  ASSERT_TRUE(Supports<ILoadEntityMsg>(first));
  EXPECT_EQ(As<ILoadEntityMsg>(first)->GetKey(), key);
  EXPECT_EQ(VarToStr(first->NewEnv()->Apply(u"name")), u"Anna");
  const Ref<IMsg> second = Send(Ref<ICmd>(TLoadEntityCmd::New(kPerson, u"0000000001", true).get()));
  // The second reply brings only the key and no row, so whoever asks with caching on must have
  // kept the first reply.
  ASSERT_TRUE(Supports<ICachedMsg>(second));
  EXPECT_EQ(As<ICachedMsg>(second)->GetKey(), key);

  calls.Clear();
  // With caching off, the second load must bring the full row again, and the entity cache must be
  // neither read nor filled.
  for (int run = 0; run < 2; ++run)
    EXPECT_TRUE(Supports<ILoadEntityMsg>(Send(Ref<ICmd>(TLoadEntityCmd::New(kPerson, u"0000000001", false).get()))));
  for (const String& call : calls.Calls()) EXPECT_NE(call.rfind(u"EntityCache.", 0), 0u) << StringToUtf8(call);
  // An id that looks valid but has no row gives the same empty message as an empty id; the server
  // does not treat it as an error.
  EXPECT_TRUE(Supports<IEmptyMsg>(Send(Ref<ICmd>(TLoadEntityCmd::New(kPerson, u"0000000009", false).get()))));
}

TEST_F(BackendDb, TheObjectIdMayNameAValueOfTheEnclosingCommand) {
  Insert(u"0000000002", 1, u"Boris");
  // The context's environment plays the part of an enclosing command's reply. The text
  // parent.OWNER is first looked up there and gives 0000000002, which is the id then used for the
  // load.
  context->env = New::Value(u"parent.OWNER", Variant(String(u"0000000002")));
  const Ref<IMsg> loaded = Send(Ref<ICmd>(TLoadEntityCmd::New(kPerson, u"parent.OWNER", false).get()));
  ASSERT_TRUE(Supports<ILoadEntityMsg>(loaded));
  EXPECT_EQ(VarToStr(loaded->NewEnv()->Apply(u"NAME")), u"Boris");
  EXPECT_TRUE(VarToBoolean(As<IValueMsg>(Send(Ref<ICmd>(TEntityExistsCmd::New(kPerson, u"parent.OWNER").get())))->GetValue()));
  // A name the environment does not know is the id itself.
  EXPECT_TRUE(VarToBoolean(As<IValueMsg>(Send(Ref<ICmd>(TEntityExistsCmd::New(kPerson, u"0000000002").get())))->GetValue()));
  EXPECT_FALSE(VarToBoolean(As<IValueMsg>(Send(Ref<ICmd>(TEntityExistsCmd::New(kPerson, u"0000000003").get())))->GetValue()));
}

TEST_F(BackendDb, TheLoadReplyEnvironmentGivesTextsNumbersAndBytesButNoDates) {
  TKxRowBuffer* row = new TKxRowBuffer;
  // The counted holder owns the row, and the plain pointer is only a shorter way to fill it while
  // held is alive.
  auto held = TRc<TKxRowBuffer>::New(row);
  TKxRowBufferStructure* structure = row->Structure();
  structure->AddNewField().Init(u"NAME", dtString, 10);
  structure->AddNewField().Init(u"AGE", dtInteger, 0);
  structure->AddNewField().Init(u"BORN", dtDate, 0);
  structure->AddNewField().Init(u"DATA", dtVarBytes, 0);
  structure->AddNewField().Init(u"BIG", dtInt64, 0);
  // The record size is worked out once all fields are added and before the first value is stored.
  structure->CalculateRecordSize();
  row->SetStrData(0, u"Anna");
  row->SetIntData(1, std::int32_t{42});
  row->SetFloatData(2, 45000.0);
  const std::uint8_t bytes[] = {1, 2, 3};
  row->SetBlobData(3, bytes, 3);
  // One shifted by 40 does not fit into 32 bits, so a conversion through a smaller integer would
  // be noticed below.
  row->SetIntData(4, std::int64_t{1} << 40);
  const Ref<IEnv> env = TLoadEntityMsg::New(held, u"k")->NewEnv();
  EXPECT_EQ(VarToStr(env->Apply(u"name")), u"Anna");
  EXPECT_EQ(VarToInt64(env->Apply(u"AGE")), 42);
  // The date has a value, yet the environment gives an empty one, the same answer as for a name
  // that is no field. A caller cannot tell the two cases apart.
  EXPECT_TRUE(VarIsEmpty(env->Apply(u"BORN")));
  EXPECT_TRUE(VarIsEmpty(env->Apply(u"MISSING")));
  EXPECT_EQ(VarToInt64(env->Apply(u"BIG")), std::int64_t{1} << 40);
  const Variant data = env->Apply(u"DATA");
  // Bytes come back as an array indexed from 0, so three bytes have the upper bound 2, and element
  // 2 is the last byte, 3.
  ASSERT_EQ(VarArrayHighBound(data, 1), 2);
  EXPECT_EQ(VarToInt64(VarArrayGet(data, {2})), 3);
}

TEST_F(BackendDb, EntityChangesTravelAsCommandsAndAStaleOneRollsBack) {
  Send(Ref<ICmd>(TInsertEntityCmd::New(kPerson, Row(u"0000000001", 1, u"Anna")).get()));
  // The row goes in at version 1, and this update raises it to 2. The later update that still
  // claims version 1 is thus stale, while the delete below has to give 2.
  Send(Ref<ICmd>(TUpdateEntityCmd::New(kPerson, Row(u"0000000001", 1, u"Anna K.")).get()));
  EXPECT_EQ(NameOf(u"0000000001"), u"Anna K.");
  EXPECT_EQ(VarToInt64(As<IValueMsg>(Send(Ref<ICmd>(TEntityCountCmd::New(kPerson).get())))->GetValue()), 1);
  calls.Clear();
  const KxError e =
      RaisedKxError([&] { Send(Ref<ICmd>(TUpdateEntityCmd::New(kPerson, Row(u"0000000001", 1, u"Late")).get())); });
  EXPECT_EQ(e.ErrorCode(), 18);
  // The command opened its own transaction, so a stale update has to roll it back and not leave it
  // open for the next command.
  EXPECT_EQ(DatabaseCalls(), (std::vector<String>{u"Database.StartTransaction 0", u"Database.Rollback"}));
  Send(Ref<ICmd>(TDeleteEntityCmd::New(kPerson, u"0000000001", 2).get()));
  EXPECT_EQ(NameOf(u"0000000001"), u"<none>");
}

TEST_F(BackendDb, TheDeleteCommandOnTheWire) {
  TDeleteEntityCmd::New(kPerson, u"0000000001", 7);
  fakes::TTCPItems items;
  TCmd::SerializeTo(MakeRef<fakes::TFakeTCPWriter>(items).get(), Ref<ICmd>(TDeleteEntityCmd::New(kPerson, u"0000000001", 7).get()));
  // The class name goes first, because the reader chooses the class to create by it; the arguments
  // follow in the order in which New takes them.
  EXPECT_EQ(fakes::Describe(items), (std::vector<String>{u"String TDeleteEntityCmd", u"Guid " + kPerson.ToString(),
                                                         u"String 0000000001", u"Integer 7"}));
}

TEST_F(BackendDb, NextDataCommandsReadAHeldCommandToTheEndAndReleaseIt) {
  for (const char16_t* id : {u"0000000001", u"0000000002", u"0000000003"}) Insert(id, 1, u"Name");
  TActionItem portion = Action(kSelectAll);
  portion.DataSizeLimit = 1;
  TActionResult result = As<IExecuteActionMsg>(Send(Ref<ICmd>(TExecuteActionCmd::New(portion).get())))->GetResult();
  std::vector<String> ids{result.Rows->Get()->GetStrData(0)};
  ASSERT_FALSE(result.HoldSQLCommandID.empty());
  int reads = 0;
  // The counter stops the loop after nine reads, so a command that is never released makes the
  // test fail instead of running forever.
  while (!result.HoldSQLCommandID.empty() && ++reads < 10) {
    // The previous result is the request for the next portion, since it carries both the hold id
    // and the size limit.
    result = As<IExecuteActionMsg>(Send(Ref<ICmd>(TExecuteActionNextDataCmd::New(result).get())))->GetResult();
    // The read that finds the end may bring no row, so the id is taken only when there is one.
    if (result.Rows->Get()->RowCount() > 0) ids.push_back(result.Rows->Get()->GetStrData(0));
  }
  EXPECT_EQ(ids, (std::vector<String>{u"0000000001", u"0000000002", u"0000000003"}));
  EXPECT_TRUE(session->held.empty());

  // A negative limit reads nothing more and releases the command.
  result = As<IExecuteActionMsg>(Send(Ref<ICmd>(TExecuteActionCmd::New(portion).get())))->GetResult();
  ASSERT_FALSE(result.HoldSQLCommandID.empty());
  // This is how a caller that needs no more rows gives the command back: the reply has no rows and
  // no hold id, and the session holds nothing.
  result.DataSizeLimit = -1;
  result = As<IExecuteActionMsg>(Send(Ref<ICmd>(TExecuteActionNextDataCmd::New(result).get())))->GetResult();
  EXPECT_EQ(result.Rows->Get()->RowCount(), 0);
  EXPECT_TRUE(result.HoldSQLCommandID.empty());
  EXPECT_TRUE(session->held.empty());

  result.HoldSQLCommandID = u"H99";
  try {
    Send(Ref<ICmd>(TExecuteActionNextDataCmd::New(result).get()));
    ADD_FAILURE() << "no assertion";
  } catch (const EAssertionFailed& e) {
    // Only the beginning of the message is compared, because the assertion adds further text after
    // it.
    EXPECT_EQ(e.Message().rfind(u"Hold command for next read not found.", 0), 0u);
  }
}

TEST_F(BackendDb, AnActionCommandTakesItsObjectIdFromTheEnclosingCommand) {
  Insert(u"0000000001", 1, u"Anna");
  session->classes[kPerson.ToString()]->SetCmdObjectAction(kRename, u"UPDATE PERSON SET NAME = :NAME WHERE OBJID = :OBJID");
  // The object id of the action is a name, p.ID, which the environment resolves to 0000000001. The
  // test passes only NAME as a parameter, so the resolved id also has to reach the statement as
  // OBJID.
  context->env = New::Value(u"p.ID", Variant(String(u"0000000001")));
  TActionItem rename = Action(kRename);
  rename.ObjId = Maybe::Just(String(u"p.ID"));
  rename.CheckOneRowAffected = true;
  rename.WithParams([](TKxInputRowBuffer* P) { P->NewStrData(u"NAME", u"Eva"); });
  const TActionResult result = As<IExecuteActionMsg>(Send(Ref<ICmd>(TExecuteActionCmd::New(rename).get())))->GetResult();
  EXPECT_EQ(result.RowsAffected, 1);
  EXPECT_EQ(NameOf(u"0000000001"), u"Eva");

  TActionItem query = Action(kTemplate);
  query.SQL = u"NAME = 'Eva'";
  const Ref<IMsg> reply = Send(Ref<ICmd>(TExecuteActionCmd::New(query).get()));
  // An executed action gives the fields of its row to the environment, found without regard to
  // case, so a nested command can refer to them.
  EXPECT_EQ(VarToStr(reply->NewEnv()->Apply(u"objid")), u"0000000001");
}

TEST_F(BackendDb, TransactionIdentifierAndDatabaseCommandsAskTheSession) {
  EXPECT_TRUE(Supports<IEmptyMsg>(Send(Ref<ICmd>(TStartTransactionCmd::New(taRepeatableRead).get()))));
  // Insert runs directly on the context between two commands. It takes part in the transaction
  // opened by the first, which is why the rollback removes the row.
  Insert(u"0000000001", 1, u"Anna");
  EXPECT_TRUE(Supports<IEmptyMsg>(Send(Ref<ICmd>(TRollbackTransactionCmd::New().get()))));
  EXPECT_EQ(NameOf(u"0000000001"), u"<none>");
  Send(Ref<ICmd>(TStartTransactionCmd::New(taReadCommited).get()));
  Insert(u"0000000001", 1, u"Anna");
  EXPECT_TRUE(Supports<IEmptyMsg>(Send(Ref<ICmd>(TCommitTransactionCmd::New().get()))));
  EXPECT_EQ(NameOf(u"0000000001"), u"Anna");
  EXPECT_EQ(DatabaseCalls(), (std::vector<String>{u"Database.StartTransaction 2", u"Database.Rollback",
                                                  u"Database.StartTransaction 0", u"Database.Commit"}));

  // The ids come from a counter and not from the table: 0000000001 is given although a person
  // already has it, and the next request gives 0000000002.
  EXPECT_EQ(VarToStr(As<IValueMsg>(Send(Ref<ICmd>(TCreateOIDCmd::New(kPerson).get())))->GetValue()), u"0000000001");
  EXPECT_EQ(VarToStr(As<IValueMsg>(Send(Ref<ICmd>(TCreateOIDCmd::New(kPerson).get())))->GetValue()), u"0000000002");
  EXPECT_FALSE(VarToStr(As<IValueMsg>(Send(Ref<ICmd>(TGetDBVersionCmd::New().get())))->GetValue()).empty());

  calls.Clear();
  Send(Ref<ICmd>(TSetClientIdentifierCmd::New(u"me").get()));
  Send(Ref<ICmd>(TCreateDatabaseCmd::New(kPerson).get()));
  Send(Ref<ICmd>(TDropDatabaseCmd::New(kPerson).get()));
  Send(Ref<ICmd>(TSetRunningTestsCmd::New(false).get()));
  Send(Ref<ICmd>(TSetRunningTestsCmd::New(true).get()));
  Send(Ref<ICmd>(TTestConnectionCmd::New(u"x").get()));
  std::vector<String> sessionCalls;
  for (const String& call : calls.Calls())
    if (call.rfind(u"Session.", 0) == 0 || call.rfind(u"Database.", 0) == 0) sessionCalls.push_back(call);
  // Switching the test mode on makes a second call, BeginRunningTests, while switching it off
  // makes only the first. The client identifier goes to the connection and the other commands go
  // to the session.
  EXPECT_EQ(sessionCalls,
            (std::vector<String>{u"Database.SetClientIdentifier me", u"Session.CreateDatabase", u"Session.DropDatabase",
                                 u"Session.SetRunningTests", u"Session.SetRunningTests", u"Session.BeginRunningTests",
                                 u"Session.TestConnection"}));
}

TEST_F(BackendDb, AReceivedTransactionTypeOutsideItsRangeIsAMalformedMessage) {
  // Tries values on both sides of the range. The limits are taken from the enumeration, so the
  // test follows if values are added at the end before taBackup.
  for (std::int32_t ordinal : {-1, 0, 5, 6}) {
    const fakes::TTCPItems items{fakes::TTCPItem::OfString(u"TStartTransactionCmd"),
                                 fakes::TTCPItem::OfInteger(ordinal)};
    auto reader = MakeRef<fakes::TFakeTCPReader>(items);
    if (ordinal >= taReadCommited && ordinal <= taBackup) {
      EXPECT_EQ(As<IStartTransactionCmd>(TCmd::DeserializeFrom(reader.get()))->GetTransactionType(), ordinal);
      continue;
    }
    // The error must come while the command is being read, before a wrong value could reach the
    // database.
    const KxError e = RaisedKxError([&] { TCmd::DeserializeFrom(reader.get()); });
    EXPECT_EQ(e.ErrorCode(), 12201) << ordinal;
  }
}

TEST(BackendDbClasses, CommandsAndRepliesRegisterInTheirOrder) {
  std::vector<String> names;
  for (const TCmdClass& c : BackendDbCmdClasses()) names.push_back(String(c.Name));
  // The whole order is compared, so a new command class has to be added to this list at the
  // matching place.
  EXPECT_EQ(names, (std::vector<String>{
                       u"TStartTransactionCmd", u"TCommitTransactionCmd", u"TRollbackTransactionCmd", u"TLoadEntityCmd",
                       u"TEntityExistsCmd", u"TDeleteEntityCmd", u"TInsertEntityCmd", u"TUpdateEntityCmd",
                       u"TEntityCountCmd", u"TExecuteActionCmd", u"TExecuteActionNextDataCmd", u"TCreateOIDCmd",
                       u"TGetDBVersionCmd", u"TSetClientIdentifierCmd", u"TCreateDatabaseCmd", u"TDropDatabaseCmd",
                       u"TPrepareActionCmd", u"TSetRunningTestsCmd", u"TTestConnectionCmd"}));
  names.clear();
  for (const TMsgClass& c : BackendDbMsgClasses()) names.push_back(String(c.Name));
  EXPECT_EQ(names, (std::vector<String>{u"TLoadEntityMsg", u"TExecuteActionMsg", u"TPrepareActionMsg"}));
  // Interfaces are told apart by their ids. Were these two equal, a query for one command could be
  // answered by the other.
  EXPECT_NE(ISetRunningTestsCmd::IID, ITestConnectionCmd::IID);
  TActionItem byUser = TActionItem::Create(kPerson, 1, false);
  // The execute command passes on the flag of its action, whereas the prepare command reports true
  // even for an action created with false.
  EXPECT_FALSE(TExecuteActionCmd::New(byUser)->GetTriggeredByUser());
  EXPECT_TRUE(TPrepareActionCmd::New(byUser)->GetTriggeredByUser());
}

TEST_F(BackendDb, TheProfilerMeasuresEachStatementWhenItIsEnabled) {
  auto profiler = MakeRef<fakes::TRecordingProfiler>(calls);
  session->profiler = Ref<IKxProfiler>(static_cast<IKxProfiler*>(profiler.get()));
  const String packed = KRLGuid::Pack(kPerson);
  Insert(u"0000000001", 1, u"Anna");
  ExecuteCountSQL(context.get(), kPerson);
  TActionItem all = Action(kSelectAll);
  ExecuteActionSQL(context.get(), all);
  std::vector<String> measured;
  for (const String& call : calls.Calls())
    if (call.rfind(u"Profiler.", 0) == 0) measured.push_back(call);
  // Each statement has one Enter and one Exit with the same class and label, strictly paired. In
  // the label of the action, C marks a class action and 1 is its code.
  EXPECT_EQ(measured, (std::vector<String>{u"Profiler.Enter " + packed + u" Insert", u"Profiler.Exit " + packed + u" Insert",
                                           u"Profiler.Enter " + packed + u" ObjectCount",
                                           u"Profiler.Exit " + packed + u" ObjectCount",
                                           u"Profiler.Enter " + packed + u" Execute?C1",
                                           u"Profiler.Exit " + packed + u" Execute?C1"}));
  calls.Clear();
  profiler->enabled = false;
  ExecuteCountSQL(context.get(), kPerson);
  // A profiler that is present but disabled must not be entered at all, so there are no lone Enter
  // or Exit calls either.
  for (const String& call : calls.Calls()) EXPECT_NE(call.rfind(u"Profiler.", 0), 0u);
}

TEST(BackendDbRows, TheAffectedRowCheckNamesTheObject) {
  const struct {
    bool Check;
    std::int32_t Count;
    StringView Text;
  } cases[] = {
      {false, 0, u""},
      {true, 1, u""},
      {true, 0, u"Príkaz v dávke sa nevykonal, záznam bol zmenený iným užívateľom."},
      {true, 2, u"Príkaz v dávke sa vykonal viackrát ako raz."},
      {true, -1, u"Príkaz v dávke sa vykonal viackrát ako raz."},
  };
  TKxInputRowBuffer params;
  params.NewStrData(u"NAME", u"x");
  // The name is written ObjId here and OBJID in other tests, so the check has to find the field
  // without regard to case.
  params.NewStrData(u"ObjId", u"0000000042");
  for (const auto& c : cases) {
    try {
      CheckBatchRow(c.Check, c.Count, &params);
      // Reached only if nothing was thrown, which is right just for the cases without an expected
      // text.
      EXPECT_TRUE(c.Text.empty()) << c.Count;
    } catch (const KxError& e) {
      EXPECT_EQ(e.Message(), c.Text);
      EXPECT_EQ(e.ErrorCode(), 1110);
      EXPECT_EQ(e.Severity(), esSerious);
      EXPECT_EQ(e.ExtendedText(), u"0000000042");
    }
  }
}

TEST(BackendDbRows, TemplateParametersAreTheStringFieldsNamedWithAnAt) {
  TKxInputRowBuffer params;
  // A lone @ has no name after it, so it is not a template parameter, and NAME lacks the sign. The
  // call returns false and the list is not even created.
  params.NewStrData(u"@", u"alone");
  params.NewStrData(u"NAME", u"x");
  std::unique_ptr<TStringList> list;
  EXPECT_FALSE(GetTemplateParams(&params, list));
  EXPECT_EQ(list, nullptr);
  params.NewStrData(u"@{SQL}", u"");
  params.NewStrData(u"@{WHERE}@", u"A = 1");
  ASSERT_TRUE(GetTemplateParams(&params, list));
  // The @ signs at both ends are taken off, so @{WHERE}@ gives {WHERE}. An empty value becomes a
  // single blank, which keeps its entry in the list and lets the placeholder be filled.
  EXPECT_EQ(list->GetTextStr(), u"{SQL}= \r\n{WHERE}=A = 1\r\n");
  params.NewIntData(u"@{N}", 1);
  // A template value is inserted as text, so a field marked with @ that is not a string fails the
  // assertion and is not converted.
  EXPECT_THROW(GetTemplateParams(&params, list), EAssertionFailed);
}

// The SQL profiling log (threshold 50 ms) and the failed-queries log started from a "KESTREL.CFG"
// beside the module, both writing to the calling thread's memory ring; the tick count is pinned.
class BackendDbLogs : public BackendDb {
 protected:
  void SetUp() override {
    BackendDb::SetUp();
    std::filesystem::create_directories(folder / "logs");
    // Written in binary mode, so the line ends reach the file exactly as they stand in the text.
    std::ofstream(folder / "KESTREL.CFG", std::ios::binary)
        << "[Client]\r\n[Server]\r\n[Logs]\r\nLogsDirectory=" << (folder / "logs").string()
        << "\r\nTarget=memory\r\nLineFormat=|\r\nCanFormatText=0\r\n"
           "[Log.ProfilingSQL]\r\nEnabled=1\r\nLevel=6\r\nThreshold=50\r\nSQLOutputLength=60\r\n"
           "[Log.FailedQueries]\r\nEnabled=1\r\nLevel=6\r\n";
    // The configuration is looked for beside the module, so the module name has to point into the
    // test folder before the logs are started.
    SetLogModuleFileName(Utf8ToString((folder / "Orvano.hbd").string()));
    InitializeMonitors();
    InitializeLogs();
    // With the tick count fixed, time passes only by the session's delay, and a measured duration
    // equals that delay exactly.
    ticks.TickCount(100000);
  }
  void TearDown() override {
    // Taken down in the reverse order of SetUp: the logs write into the monitors' ring, so they go
    // first.
    FinalizeLogs();
    FinalizeMonitors();
    SetLogModuleFileName(u"");
    BackendDb::TearDown();
  }
  // What the logs wrote since the last look, without the ring's closing separator.
  static String Written() {
    String text = MonitorList()->Get()->Summary();
    MonitorList()->Get()->Clear();
    // The separator stands at the end even when no log has written, so an idle ring gives an empty
    // text after this.
    text.pop_back();
    return text;
  }

  TClockPin ticks;
};

TEST_F(BackendDbLogs, TheProfilingEventIsWrittenOnlyAtOrOverTheThreshold) {
  Insert(u"0000000001", 1, u"Anna");
  // The same code as the class action but a different statement, so the event has to show the
  // right text as well as O instead of C.
  session->classes[kPerson.ToString()]->SetCmdObjectAction(kSelectAll, u"SELECT NAME FROM PERSON WHERE OBJID = :OBJID");
  const String packed = KRLGuid::Pack(kPerson);
  const struct {
    const char* Path;
    std::function<void()> Run;
    StringView Event;
  } paths[] = {
      {"execute", [&] { TActionItem a = Action(kSelectAll); ExecuteActionSQL(context.get(), a); },
       u"C 1 SELECT OBJID, NAME FROM PERSON ORDER BY OBJID"},
      {"prepare", [&] { TActionItem a = Action(kSelectAll); PrepareActionSQL(context.get(), a); },
       u"C 1 SELECT OBJID, NAME FROM PERSON ORDER BY OBJID"},
      {"object action",
       [&] {
         TActionItem a = Action(kSelectAll);
         a.ObjId = Maybe::Just(String(u"0000000001"));
         a.WithParams([](TKxInputRowBuffer* P) { P->NewStrData(u"OBJID", u"0000000001"); });
         ExecuteActionSQL(context.get(), a);
       },
       u"O 1 SELECT NAME FROM PERSON WHERE OBJID = :OBJID"},
      {"batch", [&] { TActionItem a = BatchOf({{1, u"Ada"}}); ExecuteBatchActionSQL(context.get(), a); },
       u"C 2 UPDATE PERSON SET NAME = :NAME WHERE OBJVER = :OBJVER"},
  };
  for (const auto& path : paths) {
    // 49 and 50 lie on either side of the threshold of 50: the first must write nothing and the
    // second must write an event.
    for (const std::uint64_t delay : {0, 49, 50, 51}) {
      // Throws away what earlier steps have written, so that only the path below is judged.
      Written();
      session->delay = delay;
      path.Run();
      // Reset at once, otherwise later statements would move the clock too.
      session->delay = 0;
      // An event holds the duration filled up with zeros to ten digits, then the class, the kind
      // of action, its code and the statement. A delay of 51 thus begins with 0000000051.
      const String expected =
          delay < 50 ? String() : u"| " + KRLString::Right(u"0000000000" + IntToStr(static_cast<int>(delay)), 10) +
                                      u" " + packed + u" " + String(path.Event);
      EXPECT_EQ(Written(), expected) << path.Path << " " << delay;
    }
  }
}

TEST_F(BackendDbLogs, FailedActionsAreWrittenToTheFailedQueriesLogAndAreNotProfiled) {
  Insert(u"0000000001", 1, u"Anna");
  auto stale = [] {
    TActionItem a = Action(kRename);
    a.CheckOneRowAffected = true;
    a.WithParams([](TKxInputRowBuffer* P) {
      // Nobody is at version 7, so the rename changes no row and the required count of one fails.
      P->NewStrData(u"NAME", u"Eva");
      P->NewIntData(u"OBJVER", 7);
    });
    return a;
  };
  const String notRun = u"Príkaz v dávke sa nevykonal, záznam bol zmenený iným užívateľom.";
  const struct {
    const char* Name;
    std::function<void()> Run;
    String Logged;  // the head of what the log holds; empty: nothing
  } cases[] = {
      {"execute", [&] { TActionItem a = stale(); ExecuteActionSQL(context.get(), a); },
       u"| KxError exception| -----| Message:\r\n" + notRun + u"| Code: 1110| -----| "},
      {"prepare", [&] { TActionItem a = stale(); PrepareActionSQL(context.get(), a); },
       u"| KxError exception| -----| Message:\r\n" + notRun + u"| Code: 1110| -----| "},
      {"batch", [&] { TActionItem a = BatchOf({{1, u"Ada"}, {7, u"Yuri"}}); ExecuteBatchActionSQL(context.get(), a); },
       u"| KxError exception| -----| Message:\r\n" + notRun + u"| Code: 1110| -----| "},
      {"next data",
       [&] {
         TActionResult held;
         held.HoldSQLCommandID = u"H99";
         // Runs the command directly on the context, without the stream, so the exception and the
         // log entry come straight from its execution.
         TExecuteActionNextDataCmd::New(held)->Run(Ref<IContext>(context.get()));
       },
       u"| EAssertionFailed exception| -----| Message:\r\nHold command for next read not found."},
      // The entity executors leave their failures to the caller.
      {"stale update", [&] { ExecuteUpdateSQL(context.get(), kPerson, Row(u"0000000001", 9, u"X")); }, u""},
      // An unknown action fails when its text is asked for, before the statement runs.
      {"unknown action", [&] { TActionItem a = Action(9); ExecuteActionSQL(context.get(), a); }, u""},
  };
  for (const auto& c : cases) {
    Written();
    // 60 is over the threshold of 50, so a successful statement would be profiled. The check for
    // 0000000060 below shows that a failed one is not.
    session->delay = 60;
    EXPECT_ANY_THROW(c.Run()) << c.Name;
    session->delay = 0;
    const String written = Written();
    if (c.Logged.empty())
      EXPECT_EQ(written, u"") << c.Name;
    else
      EXPECT_EQ(written.substr(0, c.Logged.size()), c.Logged) << c.Name << ": " << StringToUtf8(written);
    EXPECT_EQ(written.find(u"0000000060"), String::npos) << c.Name;
  }
  // None of the failures may leave a change behind, not even the batch whose first row had already
  // renamed Anna.
  EXPECT_EQ(NameOf(u"0000000001"), u"Anna");
}

// ---------------------------------------------------------------------------------------------
// The client side: operation factories, entity queries and entity loads.

constexpr TGUID kEmployeeClass = TGUID::FromLiteral("{0E1A0001-0000-4000-8000-000000000001}");
constexpr TGUID kFirmClass = TGUID::FromLiteral("{0E1A0002-0000-4000-8000-000000000002}");
constexpr TGUID kAddressClass = TGUID::FromLiteral("{0E1A0003-0000-4000-8000-000000000003}");
// These ids name the stored classes, under which the session finds the SQL; the three above name
// the classes of the object space. AddClass on the space ties each pair together, and tests
// compare both to notice a mix-up.
constexpr TGUID kEmployee = TGUID::FromLiteral("{0E1A0011-0000-4000-8000-000000000011}");
constexpr TGUID kFirm = TGUID::FromLiteral("{0E1A0012-0000-4000-8000-000000000012}");
constexpr TGUID kAddress = TGUID::FromLiteral("{0E1A0013-0000-4000-8000-000000000013}");

// A company cache that answers just enough for the user lookup. Login and user id differ on
// purpose, so taking the wrong one would show; the remaining methods do nothing or return empty
// values.
class TFakeCompanyCache : public TKRLInterfacedObject, public IKxCompanyCache {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxCompanyCache)

 public:
  String ClassName() const override { return u"TFakeCompanyCache"; }
  String GetLoginID() override { return u"LOGIN"; }
  String GetUserID() override { return u"USER000042"; }
  Variant GetParameterValue(const TGUID&) override { return Variant(); }
  Ref<IInterface> CreateContext() override { return nullptr; }
  void LoadProperties(const String&, TKxParameters*) override {}
  void SaveProperties(const String&, TKxParameters*) override {}
  void LoadPropertiesForCompany(const String&, TKxParameters*) override {}
  void SavePropertiesForCompany(const String&, TKxParameters*) override {}
};

// Employees work for firms, firms have addresses; the loads run from the factory through the
// thread's command service and the stream to the SQLite session and back.
class BackendDbClient : public BackendDb {
 protected:
  void SetUp() override {
    BackendDb::SetUp();
    InitializeBackendSvc();
    session->Db().ExecSQL(u"CREATE TABLE EMPLOYEE (OBJID VARCHAR(10), OBJVER INTEGER, NAME VARCHAR(20), FIRM_ID VARCHAR(10))");
    session->Db().ExecSQL(u"CREATE TABLE FIRM (OBJID VARCHAR(10), OBJVER INTEGER, NAME VARCHAR(20), ADDRESS_ID VARCHAR(10))");
    session->Db().ExecSQL(u"CREATE TABLE ADDRESS (OBJID VARCHAR(10), OBJVER INTEGER, CITY VARCHAR(20))");
    session->Db().ExecSQL(u"INSERT INTO EMPLOYEE VALUES ('EMP0000001', 1, 'Eva', 'FIRM000001')");
    // Jan works for a firm that does not exist. This gives the tests a link that leads nowhere.
    session->Db().ExecSQL(u"INSERT INTO EMPLOYEE VALUES ('EMP0000002', 1, 'Jan', 'FIRM000009')");
    session->Db().ExecSQL(u"INSERT INTO FIRM VALUES ('FIRM000001', 1, 'Acme', 'ADDR000001')");
    session->Db().ExecSQL(u"INSERT INTO ADDRESS VALUES ('ADDR000001', 1, 'Nitra')");
    AddClass(kEmployee, u"SELECT OBJID, OBJVER, NAME, FIRM_ID FROM EMPLOYEE WHERE OBJID = :OBJID");
    AddClass(kFirm, u"SELECT OBJID, OBJVER, NAME, ADDRESS_ID FROM FIRM WHERE OBJID = :OBJID");
    AddClass(kAddress, u"SELECT OBJID, OBJVER, CITY FROM ADDRESS WHERE OBJID = :OBJID");

    pool = MakeRef<fakes::TFakeServicePool>(calls);
    // The pool is registered as an extension of the application context, which is where the client
    // side finds it when it needs a service.
    services->context->RegisterExtension(IKxServicePoolProvider::IID,
                                         Ref<IInterface>(static_cast<IServicePool*>(pool.get())));
    pool->service = Ref<IService>(MakeRef<fakes::TLoopbackService>(Ref<IContext>(context.get())));
    space = MakeRef<fakes::TFakeObjectSpace>(Context(), Ref<IConnectionItem>(MakeRef<fakes::TFakeConnectionItem>()));
    employee = space->AddClass(kEmployeeClass, kEmployee);
    firm = space->AddClass(kFirmClass, kFirm);
    space->AddClass(kAddressClass, kAddress);
    space->AddField(kEmployeeClass, u"NAME");
    // CODE is a field of the space without a linked class and is not a column of the table, so it
    // serves as a name that cannot be followed.
    space->AddField(kEmployeeClass, u"CODE");
    // The last argument names the class the field links to, which allows dotted names such as
    // FIRM_ID.NAME.
    space->AddField(kEmployeeClass, u"FIRM_ID", &kFirmClass);
    space->AddField(kFirmClass, u"NAME");
    space->AddField(kFirmClass, u"ADDRESS_ID", &kAddressClass);
    space->AddField(kAddressClass, u"CITY");
    space->Install();
  }
  void TearDown() override {
    employee = nullptr;
    firm = nullptr;
    space = nullptr;
    // The service holds the session, whose descriptors hold the application context that holds the pool.
    pool->service = nullptr;
    pool->released.clear();
    pool = nullptr;
    ClearBackendSvcThreadSlots();
    FinalizeBackendSvc();
    BackendDb::TearDown();
  }
  // Registers only a select, which is enough for loading; saving or deleting objects of these
  // classes is not prepared.
  void AddClass(const TGUID& APersistClassId, const String& ASelect) {
    auto sql = std::make_unique<TKxPersistSQLClassDescriptor>(Context());
    sql->CmdSelect = ASelect;
    session->classes[APersistClassId.ToString()] = std::move(sql);
  }
  template <typename T>
  TVec<T> RunAll(std::initializer_list<TOp<T>> AOps) {
    return Run::Ops<T>(space.get(), TVec<TOp<T>>::FromArray(AOps));
  }
  template <typename T>
  T RunOne(const TOp<T>& AOp) {
    // Runs the operation as a list of one and takes its only result.
    return RunAll<T>({AOp})[0];
  }
  static String Text(const Ref<IEntityValues>& AValues, StringView AField) {
    TKxRowBuffer* row = AValues->GetBuffer()->Get();
    return row->GetStrData(row->Structure()->FindField(AField));
  }
  // Counts how often a service was taken from the pool, which tells whether operations travelled
  // together or one by one.
  std::vector<String> Sent() {
    std::vector<String> result;
    for (const String& call : calls.Calls())
      if (call == u"Pool.Acquire") result.push_back(call);
    return result;
  }

  Ref<fakes::TFakeServicePool> pool;
  Ref<fakes::TFakeObjectSpace> space;
  Ref<fakes::TFakeEntity> employee;
  Ref<fakes::TFakeEntity> firm;
};

TEST_F(BackendDbClient, FactoriesBuildTheirCommandsAndDecodeTheirReplies) {
  TKxParameters params;
  params.NewFromDataType(dtString, u"NAME")->SetAsString(u"Ann");
  params.NewFromDataType(dtInteger, u"OBJVER")->SetAsInteger(1);
  const auto insert = Db::Op::InsertEntity(kPerson, u"PER0000001", &params);
  TKxInputRowBuffer* row = As<IInsertEntityCmd>(insert.fCmd)->GetParams()->Get();
  // The object id is added after the two given parameters and becomes the third field, so callers
  // do not put it among the parameters themselves.
  ASSERT_EQ(row->Structure()->FieldCount(), 3);
  EXPECT_EQ(row->Structure()->GetField(0).fFieldName, u"NAME");
  EXPECT_EQ(row->Structure()->GetField(1).fFieldName, u"OBJVER");
  EXPECT_EQ(row->Structure()->GetField(2).fFieldName, u"OBJID");
  EXPECT_EQ(row->GetStrData(2), u"PER0000001");
  Run::Op(space.get(), insert);
  EXPECT_EQ(NameOf(u"PER0000001"), u"Ann");

  const auto update = Db::Op::UpdateEntity(kPerson, [](TKxInputRowBuffer* P) {
    P->NewStrData(u"OBJID", u"PER0000001");
    P->NewIntData(u"OBJVER", 1);
    P->NewStrData(u"NAME", u"Bea");
  });
  Run::Op(space.get(), update);
  EXPECT_EQ(NameOf(u"PER0000001"), u"Bea");
  EXPECT_EQ(RunOne(Db::Op::EntityCount(kPerson)), 1);
  EXPECT_TRUE(RunOne(Db::Op::EntityExists(kPerson, u"PER0000001")));
  EXPECT_FALSE(RunOne(Db::Op::EntityExists(kPerson, u"PER0000009")));
  // The insert stored version 1 and the update raised it to 2, so the delete has to name 2.
  Run::Op(space.get(), Db::Op::DeleteEntity(kPerson, u"PER0000001", 2));
  EXPECT_EQ(RunOne(Db::Op::EntityCount(kPerson)), 0);

  // The void action sends what the action sends, and still decodes its reply.
  const auto action = Db::Op::ExecuteAction(Action(kSelectAll));
  const auto voidAction = Db::Op::ExecuteVoidAction(Action(kSelectAll));
  EXPECT_EQ(voidAction.fCmd->GetClassName(), action.fCmd->GetClassName());
  EXPECT_EQ(As<IExecuteActionCmd>(voidAction.fCmd)->GetAction().Code, kSelectAll);
  EXPECT_EQ(As<IExecuteActionCmd>(voidAction.fCmd)->GetAction().PersistClassId, kPerson);
  // Although it returns nothing, the void form still checks that the reply is an action reply, so
  // an unexpected message is not passed over in silence.
  EXPECT_THROW(voidAction.fHandle(Ref<IMsg>(TEmptyMsg::New())), EIntfCastError);

  // The value decoders.
  EXPECT_EQ(Db::Op::CreateOID(kPerson).fHandle(Ref<IMsg>(TValueMsg::New(Variant(u"X1")))), u"X1");
  // The decoder is called with a reply made by hand, so only the conversion is tested and no
  // command is sent.
  EXPECT_EQ(Db::Op::TestConnection(u"c").fHandle(Ref<IMsg>(TValueMsg::New(Variant(u"ok")))), u"ok");
  EXPECT_THROW(Db::Op::EntityCount(kPerson).fHandle(Ref<IMsg>(TEmptyMsg::New())), EIntfCastError);
  EXPECT_THROW(Db::Op::GetDBVersion().fHandle(Ref<IMsg>(TEmptyMsg::New())), EIntfCastError);
}

TEST_F(BackendDbClient, CurrentUserComesFromTheCompanyCache) {
  // The object space offers no company cache, so the fixed user is returned; with a cache, its
  // user id is used.
  EXPECT_EQ(GetCurrentUserID(Ref<IInterface>(static_cast<IKxObjectSpace*>(space.get()))), u"SUPER00000");
  EXPECT_EQ(GetCurrentUserID(Ref<IInterface>(static_cast<IKxCompanyCache*>(MakeRef<TFakeCompanyCache>().get()))),
            u"USER000042");
}

TEST_F(BackendDbClient, EntityValuesRunAloneOrInOneBatch) {
  const auto load = [](StringView AObjId) { return Db::Op::LoadEntity(kEmployee, String(AObjId), false); };
  // An empty list must return at once without taking a service.
  EXPECT_EQ(RunAll<Ref<IEntityValues>>({}).GetCount(), 0);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(Text(RunOne(load(u"EMP0000001")), u"NAME"), u"Eva");
  const auto all = RunAll<Ref<IEntityValues>>({load(u"EMP0000001"), load(u"EMP0000002"), load(u"EMP0000001")});
  ASSERT_EQ(all.GetCount(), 3);
  EXPECT_EQ(Text(all[0], u"NAME"), u"Eva");
  EXPECT_EQ(Text(all[1], u"NAME"), u"Jan");
  EXPECT_EQ(Text(all[2], u"NAME"), u"Eva");
  // One service for the single load and one for the three together: several operations share a
  // single message.
  EXPECT_EQ(Sent().size(), 2u);
  // The follow-up procedure is present even when there is no work for it, so callers may call it
  // without a test.
  EXPECT_FALSE(all[0]->GetAfterLoad() == nullptr);
}

TEST_F(BackendDbClient, QueriesFollowPersistentLinksOfDottedNames) {
  const auto query = EntityQuery::Prepare(space.get(), kEmployeeClass,
                                          {u"NAME", u"CODE.X", u"FIRM_ID.NAME", u"FIRM_ID.ADDRESS_ID.CITY"});
  EXPECT_EQ(query->GetClassId(), kEmployeeClass);
  EXPECT_EQ(query->GetPersistClassId(), kEmployee);
  // Four names give a single field. NAME has no dot, CODE is no link, and both names beginning
  // with FIRM_ID join into one subquery.
  ASSERT_EQ(query->GetFields().GetCount(), 1);
  const auto firmField = query->GetFields()[0];
  EXPECT_EQ(firmField.fName, u"FIRM_ID");
  EXPECT_EQ(firmField.fQuery->GetPersistClassId(), kFirm);
  // FIRM_ID.NAME adds nothing here, because NAME is a plain field of the firm and comes with its
  // row. Only ADDRESS_ID leads to a further object.
  ASSERT_EQ(firmField.fQuery->GetFields().GetCount(), 1);
  const auto addressField = firmField.fQuery->GetFields()[0];
  EXPECT_EQ(addressField.fName, u"ADDRESS_ID");
  EXPECT_EQ(addressField.fQuery->GetClassId(), kAddressClass);
  EXPECT_EQ(addressField.fQuery->GetFields().GetCount(), 0);
  // CODE is looked up and is no link; NAME alone never is looked up.
  EXPECT_EQ(space->Structure(kEmployeeClass)->lookedUp, (std::vector<String>{u"CODE", u"FIRM_ID"}));
}

TEST_F(BackendDbClient, DottedNamesThatGiveNoQueryField) {
  space->AddField(kEmployeeClass, u"BOSS_ID", &kEmployeeClass, false);  // a link that is not persistent
  // Employees may be loaded by query, so BOSS_ID.NAME can fail only because the link is not
  // persistent. The firm may not, and that alone stops FIRM_ID.NAME.
  employee->canLoadByQuery = true;
  firm->canLoadByQuery = false;
  const struct {
    StringView Name;
  } cases[] = {{u"MISSING.X"}, {u"CODE.X"}, {u"BOSS_ID.NAME"}, {u"FIRM_ID.NAME"}, {u".X"}};
  // Each name is prepared on its own and must quietly give no field: an unknown name, a plain
  // field, the two links refused above and a name that begins with a dot.
  for (const auto& c : cases)
    EXPECT_EQ(EntityQuery::Prepare(space.get(), kEmployeeClass, {String(c.Name)})->GetFields().GetCount(), 0) << String(c.Name).size();
}

TEST_F(BackendDbClient, NamesDifferingInCaseGroupOnlyWhenNeighbours) {
  auto lookups = [&](std::initializer_list<String> ANames) {
    space->Structure(kEmployeeClass)->lookedUp.clear();
    EntityQuery::Prepare(space.get(), kEmployeeClass, ANames);
    return space->Structure(kEmployeeClass)->lookedUp;
  };
  // The names are sorted with regard to case first, and then neighbours are joined without it.
  // FIRM_ID.A and Firm_id.B stand side by side, so there is one lookup, with the spelling of the
  // first.
  EXPECT_EQ(lookups({u"Firm_id.B", u"FIRM_ID.A"}), (std::vector<String>{u"FIRM_ID"}));
  // Here G.X sorts between the upper-case and the lower-case name, so they are not neighbours and
  // the same field is looked up twice.
  EXPECT_EQ(lookups({u"firm_id.B", u"G.X", u"FIRM_ID.A"}), (std::vector<String>{u"FIRM_ID", u"G", u"firm_id"}));
}

TEST_F(BackendDbClient, NestedLoadBringsLinkedObjectsAndJoinsAfterLoadWork) {
  std::vector<String> ran;
  // Gives two pieces of follow-up work per object. Each is an operation that needs a reply before
  // it yields its procedure, so it has to travel along with the load.
  employee->afterLoad = [&ran](const String&) {
    auto proc = [&ran](StringView AText) {
      return kx::Op::Map(kx::Op::FromCmd(TEmptyCmd::New()), [&ran, text = String(AText)](TVoid) {
        return TEntityProc([&ran, text](const Ref<IEntity>&) { ran.push_back(text); });
      });
    };
    return TVec<TOp<TEntityProc>>::FromArray({proc(u"first"), proc(u"second")});
  };
  const auto query = EntityQuery::Prepare(space.get(), kEmployeeClass, {u"FIRM_ID.ADDRESS_ID.CITY"});
  // Only builds the operation; the command tree is inspected before anything is sent.
  const auto op = Db::Op::LoadEntity(space.get(), query, u"EMP0000001");
  const auto nested = As<INestedCmd>(op.fCmd);
  // The reply of the parent load is made known under this variable, so commands in the child can
  // refer to its fields by dotted names.
  EXPECT_EQ(nested->GetVariable(), u"EMP0000001");
  EXPECT_EQ(As<ILoadEntityCmd>(nested->GetParent())->GetObjId(), u"EMP0000001");
  // The child: the batch of the field loads beside the batch of the after-load work.
  const auto childItems = As<IBatchCmd>(nested->GetChild())->GetItems();
  ASSERT_EQ(childItems.GetCount(), 2);
  const auto firmLoad = As<INestedCmd>(As<IBatchCmd>(childItems[0])->GetItems()[0]);
  EXPECT_EQ(firmLoad->GetVariable(), u"FIRM_ID");
  // The firm's id is not known when the command is built. The name EMP0000001.FIRM_ID stands in
  // its place, and the server reads FIRM000001 from the employee's row when the child runs.
  EXPECT_EQ(As<ILoadEntityCmd>(firmLoad->GetParent())->GetObjId(), u"EMP0000001.FIRM_ID");
  EXPECT_EQ(As<IBatchCmd>(childItems[1])->GetItems().GetCount(), 2);
  EXPECT_EQ(employee->askedAfterLoad, (std::vector<String>{u"EMP0000001"}));
  // The firm is asked for its follow-up work with the dotted name too, because its real id becomes
  // known only on the server.
  EXPECT_EQ(firm->askedAfterLoad, (std::vector<String>{u"EMP0000001.FIRM_ID"}));

  const auto values = RunOne(op);
  EXPECT_EQ(Text(values, u"NAME"), u"Eva");
  ASSERT_EQ(values->GetFields().GetCount(), 1);
  EXPECT_EQ(values->GetFields()[0].fName, u"FIRM_ID");
  ASSERT_TRUE(values->GetFields()[0].fValues.IsJust());
  const auto firmValues = values->GetFields()[0].fValues.fValue;
  EXPECT_EQ(Text(firmValues, u"NAME"), u"Acme");
  ASSERT_EQ(firmValues->GetFields().GetCount(), 1);
  ASSERT_TRUE(firmValues->GetFields()[0].fValues.IsJust());
  EXPECT_EQ(Text(firmValues->GetFields()[0].fValues.fValue, u"CITY"), u"Nitra");
  // One call runs the joined procedures in the order in which the entity gave them.
  values->GetAfterLoad()(nullptr);
  EXPECT_EQ(ran, (std::vector<String>{u"first", u"second"}));

  // A link to a missing object leaves the field empty; it is no failure.
  const auto orphan = RunOne(Db::Op::LoadEntity(space.get(), query, u"EMP0000002"));
  // The field stays in the list although FIRM000009 was not found, so a missing object can be told
  // from a field that was not asked for.
  ASSERT_EQ(orphan->GetFields().GetCount(), 1);
  EXPECT_TRUE(orphan->GetFields()[0].fValues.IsNothing());
}

TEST_F(BackendDbClient, CacheDictionarySharesValuesWithinTheBatch) {
  // One dictionary is passed to all four loads, and the operations use it to share the values they
  // have decoded.
  const auto cache = CFxDictionaryFactory<String, Ref<IEntityValues>>::New();
  const auto plain = EntityQuery::New(kEmployeeClass, kEmployee, {});
  const auto nested = EntityQuery::Prepare(space.get(), kEmployeeClass, {u"FIRM_ID.NAME"});
  const auto all = RunAll<Ref<IEntityValues>>({Db::Op::LoadEntity(space.get(), plain, u"EMP0000001", cache),
                                               Db::Op::LoadEntity(space.get(), plain, u"EMP0000001", cache),
                                               Db::Op::LoadEntity(space.get(), nested, u"EMP0000002", cache),
                                               Db::Op::LoadEntity(space.get(), nested, u"EMP0000002", cache)});
  // The pointers are compared, not the contents: equal loads have to return the same object, so a
  // change made through one is seen through the other.
  EXPECT_EQ(all[0].get(), all[1].get());
  EXPECT_EQ(all[2].get(), all[3].get());
  // Four loads of two different objects leave two entries. The nested loads are shared as well,
  // even though Jan's firm is missing.
  EXPECT_EQ(cache->GetCount(), 2);
  EXPECT_EQ(Text(all[1], u"NAME"), u"Eva");
}

TEST_F(BackendDbClient, MissingObjectIsReported) {
  const String text = u"Objekt sa nenašiel. PersistCLSID: " + KRLGuid::Pack(kEmployee) + u", OID: MISSING001";
  const auto query = EntityQuery::Prepare(space.get(), kEmployeeClass, {u"FIRM_ID.NAME"});
  // Three ways to ask for the same missing employee: a query with a link, a query without fields
  // and a plain load. All must report it alike, although the server itself only sends an empty
  // message.
  for (const auto& op : {Db::Op::LoadEntity(space.get(), query, u"MISSING001"),
                         Db::Op::LoadEntity(space.get(), EntityQuery::New(kEmployeeClass, kEmployee, {}), u"MISSING001"),
                         Db::Op::LoadEntity(kEmployee, u"MISSING001", false)}) {
    const KxError e = RaisedKxError([&] { RunOne(op); });
    // Unlike a missing linked object, which leaves its field empty, a missing main object is an
    // error that names the class and the id.
    EXPECT_EQ(e.ErrorCode(), 1107);
    EXPECT_EQ(e.Severity(), esInformational);
    EXPECT_EQ(e.Message(), text);
  }
  // The plain load cannot take a cached reply.
  EXPECT_THROW(Db::Op::LoadEntity(kEmployee, u"EMP0000001", true).fHandle(Ref<IMsg>(TCachedMsg::New(u"K"))), EAssertionFailed);
}

}  // namespace
}  // namespace kx
