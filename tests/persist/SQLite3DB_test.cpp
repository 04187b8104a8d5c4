/*
 * Runs the database and statement classes against a real SQLite library and a real file in a
 * temporary folder. The fixture supplies one closed database object that already has its file
 * name; a test opens it, prepares statements through Query, binds values or steps to rows, and
 * compares values, state or exact error texts. A prepared statement keeps the connection from
 * closing, so a test that closes or reopens the database has to drop its statements first.
 * Teardown closes the connection before the persistence layer is finalized and the folder goes.
 */
#include "persist/SQLite3DB.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/iKRLSystem.h"
#include "fakes/ExceptionText.h"
#include "fakes/TempFolder.h"
#include "persist/KxPersistStartup.h"

namespace kx {

namespace {

// Assertion messages end with a source line number, which moves with edits there, so the tests
// compare just the part before it.
bool StartsWith(StringView text, StringView prefix) { return text.substr(0, prefix.size()) == prefix; }

class SQLite3DB : public TempFolder {
 protected:
  void SetUp() override {
    TempFolder::SetUp();
    InitializeKxPersist();
    db.SetFileName(PathOf("test.db"));
  }
  // Undoes SetUp in reverse. The test body has returned by now and its local statements are gone,
  // so Close is not refused. Tests that leave the database closed rely on Close accepting that.
  void TearDown() override {
    db.Close();
    FinalizeKxPersist();
    TempFolder::TearDown();
  }

  // The caller owns the statement. As a temporary, in Query(...)->Step(), it is finalized at the
  // end of the expression and cannot block a later Close.
  std::unique_ptr<TSQLite3Statement> Query(StringView sql) { return db.CreateStatement(sql); }

  TSQLite3Database db{nullptr};
};

// ---------------------------------------------------------------------------------------------
// The file on disk

TEST_F(SQLite3DB, AFileWrittenHereReadsTheSameInTheCommandLineToolAndWhenOpenedAgain) {
  db.Open();
  db.ExecSQL(u"CREATE TABLE t (id INTEGER, big INT64, amount DOUBLE, name TEXT, data BLOB, note CLOB, empty TEXT)");
  auto insert = Query(u"INSERT INTO t VALUES (:id, :big, :amount, :name, :data, :note, :empty)");
  insert->BindInteger(u"id", 7);
  // 2^53 + 1, the first whole number a double cannot hold: a detour through floating point would
  // give 9007199254740992.
  insert->BindInt64(u"big", 9007199254740993);
  insert->BindDouble(u"amount", 12.5);
  insert->BindText(u"name", u"Čučoriedka");
  // The zero inside shows that the length comes from the array and not from a terminator.
  insert->BindBlobAsBytes(u"data", TBytes{1, 2, 0, 255});
  insert->BindClob(u"note", u"Čaj");
  insert->BindNull(u"empty");
  EXPECT_FALSE(insert->Step());
  EXPECT_EQ(db.LastInsertRowID(), 1);
  insert.reset();
  db.Close();

  String output;
  // The sqlite3 tool, which must be on the search path, reads the file independently of the
  // classes under test. The clob comes out as UTF-16 with the low byte first: Č is U+010C and
  // gives 0C01, a gives 6100, j gives 6A00.
  KRLSystem::RunConsoleApp(u"sqlite3 " + PathOf("test.db") +
                               u" \"SELECT id, big, amount, name, hex(data), hex(note), typeof(empty) FROM t\"",
                           output, false);
  EXPECT_EQ(output, u"7|9007199254740993|12.5|Čučoriedka|010200FF|0C0161006A00|null\n");

  db.Open();
  auto select = Query(u"SELECT * FROM t");
  ASSERT_TRUE(select->Step());
  EXPECT_EQ(select->ColumnAsInteger(u"id"), 7);
  EXPECT_EQ(select->ColumnAsInt64(u"big"), 9007199254740993);
  EXPECT_EQ(select->ColumnAsDouble(u"amount"), 12.5);
  EXPECT_EQ(select->ColumnAsText(u"name"), u"Čučoriedka");
  EXPECT_EQ(select->ColumnAsBlobBytes(u"data"), (TBytes{1, 2, 0, 255}));
  EXPECT_EQ(select->ColumnAsText(u"note"), u"Čaj");
  EXPECT_EQ(select->ColumnType(u"empty"), sqdtNull);
  EXPECT_FALSE(select->Step());
}

// Repeats its tests once per text form. The parameter goes to SetEncoding before Open, since an
// open database refuses the change.
class SQLite3DBEncodings : public SQLite3DB, public ::testing::WithParamInterface<TSQLite3Encoding> {};

TEST_P(SQLite3DBEncodings, FileNamesAndStatementsTravelInTheChosenForm) {
  db.SetEncoding(GetParam());
  db.SetFileName(PathOf("dáta.db"));
  db.Open();
  EXPECT_TRUE(std::filesystem::exists(dir_ / "dáta.db"));
  db.ExecSQL(u"CREATE TABLE ťava (meno TEXT)");
  auto insert = Query(u"INSERT INTO ťava VALUES ('žltá')");
  insert->Step();
  // A row comes back only if the table name and the literal mean the same in both statements.
  EXPECT_EQ(Query(u"SELECT meno FROM ťava WHERE meno = 'žltá'")->Step(), true);
}

// The collations answer in the locale's order, in both of the library's text forms.
TEST_P(SQLite3DBEncodings, CollationsCompareInTheLocalesOrder) {
  db.SetEncoding(GetParam());
  db.Open();
  // SQLite evaluates a comparison to 1 or 0. COLLATE on the right operand governs the whole
  // comparison, and collation names ignore case. The last case is the control: without a collation
  // the character codes decide, and a (97) is not below B (66).
  struct Case {
    StringView expression;
    int expected;
  } cases[] = {
      {u"'a' = 'A' COLLATE ansi_ic", 1}, {u"'a' < 'B' COLLATE ansi_ic", 1},
      {u"'a' = 'A' COLLATE ansi", 0},    {u"'a' < 'B' COLLATE ANSI", 1},
      {u"'č' < 'd' COLLATE ansi", 1},    {u"'Č' = 'č' COLLATE ansi_ic", 1},
      {u"'c' < 'č' COLLATE ansi", 1},    {u"'a' < 'B'", 0},
  };
  for (const Case& c : cases) {
    auto select = Query(u"SELECT " + String(c.expression));
    ASSERT_TRUE(select->Step());
    EXPECT_EQ(select->ColumnAsInteger(0), c.expected) << StringToUtf8(c.expression);
  }
  db.ExecSQL(u"CREATE TABLE names (name TEXT COLLATE ANSI)");
  db.ExecSQL(u"INSERT INTO names VALUES ('d'), ('Č'), ('c'), ('B'), ('a')");
  // ORDER BY takes the collation declared with the column, so the query names none. By character
  // codes the result would be BacdČ.
  auto select = Query(u"SELECT name FROM names ORDER BY name");
  String order;
  while (select->Step()) order += select->ColumnAsText(0);
  EXPECT_EQ(order, u"aBcČd");
}

INSTANTIATE_TEST_SUITE_P(Both, SQLite3DBEncodings, ::testing::Values(sqeUTF8, sqeUTF16));

// ---------------------------------------------------------------------------------------------
// Connection

TEST_F(SQLite3DB, OpenAndCloseFollowTheHandle) {
  EXPECT_FALSE(db.Active());
  db.SetActive(true);
  EXPECT_TRUE(db.Active());
  db.Open();
  EXPECT_TRUE(db.Active());
  // A new file name closes the connection, so the open handle and the name cannot disagree.
  db.SetFileName(PathOf("other.db"));
  EXPECT_FALSE(db.Active());
  EXPECT_EQ(db.FileName(), PathOf("other.db"));

  // SQLite creates a missing file but no missing folder. The failed Open must leave the object
  // inactive.
  db.SetFileName(PathOf("no/such/folder/x.db"));
  EXPECT_EQ(MessageOf<ESQLite3Error>([&] { db.Open(); }), u"unable to open database file");
  EXPECT_FALSE(db.Active());
}

TEST_F(SQLite3DB, AClosedDatabaseRefusesWhatNeedsTheConnection) {
  // Wrapped in functions so that each exception is raised inside MessageOf and not while the table
  // is built.
  std::function<void()> actions[] = {
      [&] { db.ExecSQL(u"SELECT 1"); },
      [&] { db.LastInsertRowID(); },
      [&] { db.SetBusyTimeOut(100); },
      [&] { db.GetTableColumnMetadata(u"t", u"c"); },
      [&] { db.CreateStatement(u"SELECT 1"); },
      [&] { db.TableExists(u"t"); },
      // Reading pragmas, and writing the synchronous mode, go through a statement.
      [&] { db.TempStore(); },
      [&] { db.CacheSize(); },
      [&] { db.DefaultCacheSize(); },
      [&] { db.Synchronous(); },
      [&] { db.SetSynchronous(sqsmFull); },
  };
  for (auto& action : actions) EXPECT_EQ(MessageOf<ESQLite3Error>(action), u"Database is not open");

  struct Case {
    std::function<void()> action;
    StringView message;
  } cases[] = {
      {[&] { db.SetTempStore(sqtsMemory); }, u"Cannot set temp store on closed database"},
      {[&] { db.SetCacheSize(100); }, u"Cannot set cache size on closed database"},
      {[&] { db.SetDefaultCacheSize(100); }, u"Cannot set default cache size on closed database"},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageOf<ESQLite3Error>(c.action), c.message);
}

TEST_F(SQLite3DB, EncodingChangesOnlyWhileClosed) {
  db.SetEncoding(sqeUTF16);
  db.Open();
  EXPECT_EQ(MessageOf<ESQLite3Error>([&] { db.SetEncoding(sqeUTF8); }), u"Cannot set encoding for active database");
  EXPECT_EQ(db.Encoding(), sqeUTF16);
}

TEST_F(SQLite3DB, ExecSQLRunsTheFirstStatementWhichMustFinish) {
  db.Open();
  // Preparation stops at the end of the first statement, so table b is not created and no error
  // reports the rest.
  db.ExecSQL(u"CREATE TABLE a (x); CREATE TABLE b (y)");
  EXPECT_TRUE(db.TableExists(u"a"));
  EXPECT_FALSE(db.TableExists(u"b"));
  db.ExecSQL(u"INSERT INTO a VALUES (%d)", {42});
  EXPECT_EQ(Query(u"SELECT x FROM a")->Step(), true);

  // A SELECT that yields a row has not finished, and ExecSQL treats that as an error. The SQL
  // follows the library's message after one line break.
  EXPECT_EQ(MessageOf<ESQLite3Error>([&] { db.ExecSQL(u"SELECT 1"); }), u"another row available\r\nSELECT 1");
  EXPECT_EQ(MessageOf<ESQLite3Error>([&] { db.ExecSQL(u"SELEC 1"); }), u"near \"SELEC\": syntax error\r\nSELEC 1");
  EXPECT_EQ(MessageOf<ESQLite3Error>([&] { db.ExecSQL(u"INSERT INTO nosuch VALUES (1)"); }),
            u"no such table: nosuch\r\nINSERT INTO nosuch VALUES (1)");
}

TEST_F(SQLite3DB, AConnectionWithOpenStatementsStaysOpen) {
  db.Open();
  auto statement = Query(u"SELECT 1");
  // SQLite keeps the connection when it refuses to close, so Active has to stay true; otherwise
  // the handle would be lost and the second Close could do nothing.
  EXPECT_EQ(MessageOf<ESQLite3Error>([&] { db.Close(); }),
            u"unable to close due to unfinalized statements or unfinished backups");
  EXPECT_TRUE(db.Active());
  statement.reset();
  db.Close();
  EXPECT_FALSE(db.Active());
}

TEST_F(SQLite3DB, TransactionsKeepTheirFlag) {
  db.Open();
  db.ExecSQL(u"CREATE TABLE t (x)");
  const TSQLite3TransactionType types[] = {sqttDeferred, sqttImmediate, sqttExclusive};
  // One row goes in per transaction type and is rolled back, so the table must still be empty
  // after three rounds.
  for (TSQLite3TransactionType type : types) {
    db.BeginTransaction(type);
    EXPECT_TRUE(db.TransactionIsActive());
    db.ExecSQL(u"INSERT INTO t VALUES (1)");
    db.RollBackTransaction();
    EXPECT_FALSE(db.TransactionIsActive());
  }
  EXPECT_FALSE(Query(u"SELECT x FROM t")->Step());

  db.BeginTransaction(sqttDeferred);
  // SQLite rejects the nested BEGIN but the outer transaction goes on, so the flag must survive
  // the error. The insert and commit below still belong to the first BEGIN.
  EXPECT_EQ(MessageOf<ESQLite3Error>([&] { db.BeginTransaction(sqttImmediate); }),
            u"cannot start a transaction within a transaction\r\nBEGIN IMMEDIATE TRANSACTION");
  EXPECT_TRUE(db.TransactionIsActive());
  db.ExecSQL(u"INSERT INTO t VALUES (1)");
  db.CommitTransaction();
  EXPECT_FALSE(db.TransactionIsActive());
  EXPECT_TRUE(Query(u"SELECT x FROM t")->Step());
  EXPECT_EQ(MessageOf<ESQLite3Error>([&] { db.CommitTransaction(); }),
            u"cannot commit - no transaction is active\r\nCOMMIT TRANSACTION");
}

// ---------------------------------------------------------------------------------------------
// Schema

TEST_F(SQLite3DB, ObjectListsAppendInAscendingOrder) {
  db.Open();
  TStringList list;
  // An entry of the caller's that the calls below must leave in place: they append to the list and
  // do not clear it.
  list.Add(u"kept");
  db.GetTables(&list);
  db.GetViews(&list);
  EXPECT_EQ(list.GetCommaText(), u"kept");

  db.ExecSQL(u"CREATE TABLE zeta (x)");
  db.ExecSQL(u"CREATE TABLE Alpha (x)");
  db.ExecSQL(u"CREATE TEMP TABLE scratch (x)");
  db.ExecSQL(u"CREATE VIEW v AS SELECT x FROM zeta");
  db.GetTables(&list);
  EXPECT_EQ(list.GetCommaText(), u"kept,Alpha,zeta");
  list.Clear();
  // With the second argument, temporary tables are sorted in among the others and do not form a
  // group of their own.
  db.GetTables(&list, true);
  EXPECT_EQ(list.GetCommaText(), u"Alpha,scratch,zeta");
  list.Clear();
  db.GetViews(&list);
  EXPECT_EQ(list.GetCommaText(), u"v");

  EXPECT_TRUE(StartsWith(MessageOf<EAssertionFailed>([&] { db.GetTables(nullptr); }),
                         u"AList must be assigned (adopted/sqlite3/SQLite3DB, line "));
}

TEST_F(SQLite3DB, ObjectsAreFoundWithoutRegardToCase) {
  db.Open();
  db.ExecSQL(u"CREATE TABLE mytable (x)");
  db.ExecSQL(u"CREATE INDEX myindex ON mytable (x)");
  db.ExecSQL(u"CREATE VIEW myview AS SELECT x FROM mytable");
  db.ExecSQL(u"CREATE TEMP TABLE scratch (x)");
  EXPECT_TRUE(db.TableExists(u"MyTable"));
  EXPECT_TRUE(db.IndexExists(u"MYINDEX"));
  EXPECT_TRUE(db.ViewExists(u"MyView"));
  EXPECT_FALSE(db.TableExists(u"MyView"));
  EXPECT_FALSE(db.TableExists(u"scratch"));
  EXPECT_TRUE(db.TableExists(u"Scratch", true));
}

TEST_F(SQLite3DB, ColumnMetadataComesFromTheLibrary) {
  db.Open();
  EXPECT_TRUE(db.TableColumnMetadataSupported());
  db.ExecSQL(u"CREATE TABLE m (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT COLLATE ANSI NOT NULL)");
  // id reports false for notNull although it is the primary key: the flag follows the NOT NULL
  // constraint in the declaration. A column without COLLATE reports SQLite's default, BINARY.
  struct Case {
    StringView column, declType, collation;
    bool notNull, primaryKey, autoIncrement;
  } cases[] = {
      {u"id", u"INTEGER", u"BINARY", false, true, true},
      {u"name", u"TEXT", u"ANSI", true, false, false},
  };
  for (const Case& c : cases) {
    auto metadata = db.GetTableColumnMetadata(u"m", c.column);
    EXPECT_EQ(metadata->DeclDataType(), c.declType);
    EXPECT_EQ(metadata->Collation(), c.collation);
    EXPECT_EQ(metadata->NotNull(), c.notNull);
    EXPECT_EQ(metadata->PrimaryKey(), c.primaryKey);
    EXPECT_EQ(metadata->AutoIncrement(), c.autoIncrement);
  }
  EXPECT_EQ(MessageOf<ESQLite3Error>([&] { db.GetTableColumnMetadata(u"m", u"nosuch"); }),
            u"no such table column: m.nosuch");
}

// ---------------------------------------------------------------------------------------------
// Pragmas

TEST_F(SQLite3DB, PageSizeIsAppliedAtTheNextOpen) {
  EXPECT_EQ(db.PageSize(), 0);
  db.Open();
  const int initial = db.PageSize();
  // While open, the new size is only remembered and PageSize keeps answering for the connection;
  // once closed, it answers the request. Starting from 4096, that is 4096 and then 8192. The
  // change takes effect at the next Open because no table has been created: SQLite sets the page
  // size freely only in an empty database.
  db.SetPageSize(initial * 2);
  EXPECT_EQ(db.PageSize(), initial);
  db.Close();
  EXPECT_EQ(db.PageSize(), initial * 2);
  db.Open();
  EXPECT_EQ(db.PageSize(), initial * 2);
}

TEST_F(SQLite3DB, PragmasReadBackWhatWasWritten) {
  db.Open();
  db.SetTempStore(sqtsMemory);
  EXPECT_EQ(db.TempStore(), sqtsMemory);
  db.SetTempStore(sqtsFile);
  EXPECT_EQ(db.TempStore(), sqtsFile);
  db.SetCacheSize(321);
  EXPECT_EQ(db.CacheSize(), 321);
  db.SetSynchronous(sqsmOff);
  EXPECT_EQ(db.Synchronous(), sqsmOff);
  db.SetSynchronous(sqsmNormal);
  EXPECT_EQ(db.Synchronous(), sqsmNormal);
  db.SetBusyTimeOut(250);
  EXPECT_EQ(db.BusyTimeOut(), 250);
}

// ---------------------------------------------------------------------------------------------
// Statements

TEST_F(SQLite3DB, StatementsNeedADatabaseAndAPreparation) {
  // The conditions are met one at a time: a database is assigned, it is open, the statement is
  // prepared. Lack of the first two fails in Prepare, lack of the third in Step.
  TSQLite3Statement statement(nullptr);
  statement.SQL().Add(u"SELECT 1");
  EXPECT_TRUE(StartsWith(MessageOf<EAssertionFailed>([&] { statement.Prepare(); }),
                         u"Database must be assigned (adopted/sqlite3/SQLite3DB, line "));
  statement.SetDatabase(&db);
  EXPECT_EQ(MessageOf<ESQLite3Error>([&] { statement.Prepare(); }), u"Database is not open");
  db.Open();
  EXPECT_TRUE(StartsWith(MessageOf<EAssertionFailed>([&] { statement.Step(); }),
                         u"Statement is not prepared (adopted/sqlite3/SQLite3DB, line "));
  statement.Reset();  // nothing to reset
  statement.Prepare();
  EXPECT_TRUE(statement.Prepared());

  // A new text or another database finalizes.
  statement.SQL().Add(u"");
  EXPECT_FALSE(statement.Prepared());
  statement.Prepare();
  // Declared after the statement, so it is destroyed first while still assigned, and the statement
  // has to let go of it then.
  TSQLite3Database other(nullptr);
  statement.SetDatabase(&other);
  EXPECT_FALSE(statement.Prepared());
}

TEST_F(SQLite3DB, APreparationErrorCarriesTheTextAfterTwoLineBreaks) {
  db.Open();
  TSQLite3Statement statement(nullptr);
  statement.SetDatabase(&db);
  statement.SQL().Add(u"SELEC 1");
  // The statement's text is a string list, whose text ends in a line break, hence the break after
  // the SQL. ExecSQL errors differ: one break before the SQL and none at the end.
  EXPECT_EQ(MessageOf<ESQLite3Error>([&] { statement.Prepare(); }), u"near \"SELEC\": syntax error\r\n\r\nSELEC 1\r\n");
  EXPECT_FALSE(statement.Prepared());
  EXPECT_EQ(MessageOf<ESQLite3Error>([&] { db.CreateStatement(u"SELECT * FROM nosuch"); }),
            u"no such table: nosuch\r\n\r\nSELECT * FROM nosuch\r\n");
}

TEST_F(SQLite3DB, AStatementForgetsADatabaseFreedBeforeIt) {
  TSQLite3Statement statement(nullptr);
  {
    TSQLite3Database gone(nullptr);
    statement.SetDatabase(&gone);
  }
  // The database died at the brace above; a pointer kept past that would dangle.
  EXPECT_EQ(statement.Database(), nullptr);
}

TEST_F(SQLite3DB, ParametersAreBoundByIndexOrByTheirBareName) {
  db.Open();
  auto select = Query(u"SELECT :amount, :other");
  EXPECT_EQ(select->ParamCount(), 2);
  // The library's name includes the colon and ParamIndex is given it, while the Bind calls add it
  // themselves. Parameters count from 1, columns from 0.
  EXPECT_EQ(select->ParamName(1), u":amount");
  EXPECT_EQ(select->ParamIndex(u":other"), 2);
  select->BindText(u"amount", u"12,50");
  select->BindInteger(2, 5);
  ASSERT_TRUE(select->Step());
  EXPECT_EQ(select->ColumnAsText(0), u"12,50");
  EXPECT_EQ(select->ColumnAsInteger(1), 5);
  EXPECT_EQ(MessageOf<ESQLite3Error>([&] { select->BindText(u"nosuch", u"x"); }), u"Unknown parameter name: :nosuch");

  // Bindings survive a reset; ClearBindings empties them.
  select->Reset();
  ASSERT_TRUE(select->Step());
  EXPECT_EQ(select->ColumnAsText(0), u"12,50");
  select->Reset();
  select->ClearBindings();
  ASSERT_TRUE(select->Step());
  EXPECT_EQ(select->ColumnType(0), sqdtNull);
  EXPECT_FALSE(select->Step());
}

TEST_F(SQLite3DB, ColumnsAreFoundByNameWithoutRegardToCase) {
  db.Open();
  auto select = Query(u"SELECT 3 AS id, 'x' AS Name");
  ASSERT_TRUE(select->Step());
  EXPECT_EQ(select->ColumnCount(), 2);
  EXPECT_EQ(select->ColumnIndex(u"ID"), 0);
  EXPECT_EQ(select->ColumnIndex(u"name"), 1);
  EXPECT_EQ(select->ColumnName(u"NAME"), u"Name");
  EXPECT_EQ(select->ColumnAsInteger(u"ID"), 3);
  // A plain lookup answers -1 for an unknown name, but the typed read throws, so a misspelt column
  // cannot pass for a value.
  EXPECT_EQ(select->ColumnIndex(u"nosuch"), -1);
  EXPECT_EQ(MessageOf<ESQLite3Error>([&] { select->ColumnAsInteger(u"nosuch"); }), u"Unknown column name: nosuch");
}

TEST_F(SQLite3DB, EveryValueKindReadsBackAsBound) {
  db.Open();
  db.ExecSQL(u"CREATE TABLE v (i INTEGER, b INT64, d DOUBLE, t TEXT, e TEXT, bl BLOB, c CLOB, n TEXT)");
  auto insert = Query(u"INSERT INTO v VALUES (:i, :b, :d, :t, :e, :bl, :c, :n)");
  // Written as a subtraction because 2147483648 does not fit an int, so negating it would not give
  // an int constant.
  insert->BindInteger(u"i", -2147483647 - 1);
  insert->BindInt64(u"b", -9007199254740993);
  insert->BindDouble(u"d", -0.125);
  insert->BindText(u"t", String(u"a\0b", 3));
  insert->BindText(u"e", u"");
  insert->BindBlobAsBytes(u"bl", TBytes{0, 1, 2});
  insert->BindClob(u"c", u"Čaj");
  insert->BindNull(u"n");
  insert->Step();

  auto select = Query(u"SELECT * FROM v");
  ASSERT_TRUE(select->Step());
  // type describes the stored value, declared the column. SQLite has a single integer storage
  // class, so only the declaration tells INT64 apart; column n holds NULL yet is declared TEXT.
  // The clob column reports sqdtClob both ways, a kind SQLite itself does not store.
  struct Case {
    StringView column;
    TSQLite3DataType type, declared;
  } cases[] = {
      {u"i", sqdtInteger, sqdtInteger}, {u"b", sqdtInteger, sqdtInt64}, {u"d", sqdtFloat, sqdtFloat},
      {u"t", sqdtText, sqdtText},       {u"e", sqdtText, sqdtText},     {u"bl", sqdtBlob, sqdtBlob},
      {u"c", sqdtClob, sqdtClob},       {u"n", sqdtNull, sqdtText},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(select->ColumnType(c.column), c.type) << StringToUtf8(c.column);
    EXPECT_EQ(select->ColumnTypeFromDeclType(c.column), c.declared) << StringToUtf8(c.column);
  }
  EXPECT_EQ(select->ColumnAsInteger(u"i"), -2147483647 - 1);
  EXPECT_EQ(select->ColumnAsInt64(u"b"), -9007199254740993);
  EXPECT_EQ(select->ColumnAsDouble(u"d"), -0.125);
  EXPECT_EQ(select->ColumnAsText(u"t"), String(u"a\0b", 3));
  EXPECT_EQ(select->ColumnAsText(u"e"), u"");
  EXPECT_EQ(select->ColumnAsBlobBytes(u"bl"), (TBytes{0, 1, 2}));
  EXPECT_EQ(select->ColumnAsText(u"c"), u"Čaj");
  EXPECT_EQ(select->ColumnAsClob(u"c"), u"Čaj");
  // NULL reads as an empty text, so a caller who must tell the two apart has to ask ColumnType.
  EXPECT_EQ(select->ColumnAsText(u"n"), u"");
  EXPECT_EQ(select->ColumnDeclType(u"b"), u"INT64");
}

TEST_F(SQLite3DB, BlobsTravelInEachForm) {
  db.Open();
  auto select = Query(u"SELECT :a, :b, :c, :d, :e");
  TMemoryStream stream;
  stream.WriteBuffer("\x01\x02\x03", 3);
  // Moved off the start to show that BindBlob takes the whole stream, bytes 1, 2 and 3, and puts
  // the position back.
  stream.SetPosition(1);
  select->BindBlob(u"a", &stream);
  EXPECT_EQ(stream.Position(), 1);
  select->BindBlob(u"b", StringView(u"Čaj"));
  select->BindBlobAsWideString(u"c", u"ab");
  select->BindBlobAsAnsiString(u"d", AnsiString("xyz"));
  select->BindBlobAsBytes(u"e", TBytes{'a', 'b', 'c'});
  ASSERT_TRUE(select->Step());

  EXPECT_EQ(select->ColumnAsBlobBytes(0), (TBytes{1, 2, 3}));
  TMemoryStream out;
  // One byte is already in the stream; the column's three are added behind it, which gives 4.
  out.WriteBuffer("<", 1);
  select->ColumnAsBlob(0, &out);
  EXPECT_EQ(out.Size(), 4);
  EXPECT_EQ(select->ColumnAsBlob(1), u"Čaj");
  EXPECT_EQ(select->ColumnAsBlobWideString(2), u"ab");
  EXPECT_EQ(select->ColumnAsBlobBytes(2), (TBytes{'a', 0, 'b', 0}));
  EXPECT_EQ(select->ColumnAsBlobAnsiString(3).Bytes(), "xyz");
  // Three bytes make two units: the last from the odd byte alone.
  EXPECT_EQ(select->ColumnAsClobWideString(4), String(u"\u6261c"));

  EXPECT_TRUE(StartsWith(MessageOf<EAssertionFailed>([&] { select->BindBlob(1, static_cast<TStream*>(nullptr)); }),
                         u"AStream must be assigned ("));
}

TEST_F(SQLite3DB, EmptyBlobsAreStoredAsNull) {
  db.Open();
  auto select = Query(u"SELECT :a, :b, :c, :d");
  TMemoryStream empty;
  // SQLite can tell an empty blob from NULL, but these binds do not. A reader gets an error from
  // ColumnAsBlobBytes and no empty array, so it has to check ColumnType first.
  select->BindBlob(u"a", &empty);
  select->BindBlobAsBytes(u"b", TBytes{});
  select->BindClob(u"c", u"");
  select->BindBlob(u"d", StringView(u""));
  ASSERT_TRUE(select->Step());
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(select->ColumnType(i), sqdtNull);
    EXPECT_THROW(select->ColumnAsBlobBytes(i), ESQLite3Error);
  }
}

TEST_F(SQLite3DB, DeclaredTypesMapToDataTypes) {
  db.Open();
  db.ExecSQL(
      u"CREATE TABLE d (a INTEGER, b int, c INT64, d BIGINT, e DOUBLE PRECISION, f Double, g FLOAT, h TEXT, "
      u"i VARCHAR(20), j NCHAR, k BLOB, l clob, m, n NULL, o DATE)");
  auto select = Query(u"SELECT * FROM d");
  // One entry per column from a to n; o is left out for the check below. Letter case and a length
  // such as (20) do not matter, and m and n, which have no type, map to sqdtNull. The statement is
  // not stepped, since declared types are known once it is prepared.
  const TSQLite3DataType expected[] = {sqdtInteger, sqdtInteger, sqdtInt64, sqdtInt64, sqdtFloat, sqdtFloat, sqdtFloat,
                                       sqdtText,    sqdtText,    sqdtText,  sqdtBlob,  sqdtClob,  sqdtNull,  sqdtNull};
  for (int i = 0; i < static_cast<int>(std::size(expected)); ++i) {
    EXPECT_EQ(select->ColumnTypeFromDeclType(i), expected[i]) << StringToUtf8(select->ColumnDeclType(i));
  }
  EXPECT_TRUE(StartsWith(MessageOf<EAssertionFailed>([&] { select->ColumnTypeFromDeclType(u"o"); }),
                         u"Unknown declared type: DATE (adopted/sqlite3/SQLite3DB, line "));
}

TEST_F(SQLite3DB, BindSelectStatementCopiesARowByParameterNames) {
  db.Open();
  db.ExecSQL(u"CREATE TABLE src (id INTEGER, amount DOUBLE, name TEXT, data BLOB, note CLOB, gone TEXT)");
  db.ExecSQL(u"CREATE TABLE dst (id INTEGER, amount DOUBLE, name TEXT, data BLOB, note CLOB, gone TEXT)");
  auto insert = Query(u"INSERT INTO src VALUES (:id, :amount, :name, :data, :note, NULL)");
  // 2^32 + 1, which a 32-bit copy would shrink to 1. The column is declared INTEGER, so the copy
  // must not go by that name.
  insert->BindInt64(u"id", 4294967297);
  insert->BindDouble(u"amount", 1.5);
  insert->BindText(u"name", u"Ďateľ");
  insert->BindBlobAsBytes(u"data", TBytes{'x', 'y'});
  insert->BindClob(u"note", u"Čaj");
  insert->Step();

  auto source = Query(u"SELECT * FROM src");
  // The source has to stand on a row, since its current column values are what gets bound.
  ASSERT_TRUE(source->Step());
  // A parameter takes the source column of the same name, without its colon and without regard to
  // case: :ID is filled from id.
  auto copy = Query(u"INSERT INTO dst VALUES (:ID, :amount, :name, :data, :note, :gone)");
  copy->BindSelectStatement(source.get());
  copy->Step();

  auto check = Query(u"SELECT * FROM dst");
  ASSERT_TRUE(check->Step());
  EXPECT_EQ(check->ColumnAsInt64(u"id"), 4294967297);
  EXPECT_EQ(check->ColumnAsDouble(u"amount"), 1.5);
  EXPECT_EQ(check->ColumnAsText(u"name"), u"Ďateľ");
  EXPECT_EQ(check->ColumnAsBlobBytes(u"data"), (TBytes{'x', 'y'}));
  EXPECT_EQ(check->ColumnAsText(u"note"), u"Čaj");
  EXPECT_EQ(check->ColumnType(u"gone"), sqdtNull);

  // The lookup runs from parameters to columns, so a parameter without a column of its name is an
  // error.
  auto unknown = Query(u"SELECT :nosuch");
  EXPECT_EQ(MessageOf<ESQLite3Error>([&] { unknown->BindSelectStatement(source.get()); }),
            u"Unknown column name: nosuch");
}

}  // namespace
}  // namespace kx
