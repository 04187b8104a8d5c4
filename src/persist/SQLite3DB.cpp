/*
 * Runs SQL against a SQLite database and turns the library's failure codes into ESQLite3Error with
 * the library's own message. A database object holds the connection and registers the collations
 * on it; a statement object holds one compiled statement and reaches the connection through its
 * database. The calls have an order: open the database, give a statement its database and text,
 * Prepare, bind, Step, and read columns while Step answers true. Overloads that take a name look
 * up the index and end in the ones that take an index. A change of text or database drops the
 * compiled statement, so Prepare must follow, and the connection closes only once its statements
 * are finalized.
 */
#include "persist/SQLite3DB.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "core/iKRLStrings.h"
#include "core/iKRLTypeCast.h"
#include "persist/libsqlite3Wrapper.h"
#include "platform/rtl/Locale.h"

namespace kx {

namespace sqlite3_db_impl {

// The library's text representations of a collation.
constexpr int kTextUTF8 = 1;
// UTF-16 in the machine's own byte order, which is what lets DecodeUTF16 copy the bytes straight
// into char16_t units.
constexpr int kTextUTF16 = 4;

// Reads up to the terminating zero and turns the library's null, such as the declared type of an
// expression column, into an empty text. Values that may hold U+0000 need a length instead, as in
// ColumnAsText.
String WideText(const void* AText) { return AText == nullptr ? String() : String(static_cast<const char16_t*>(AText)); }

// Null becomes an empty text here too: a parameter written as a bare "?" has no name, and a table
// column may have no declared type.
String Utf8Text(const char* AText) { return AText == nullptr ? String() : Utf8ToString(AText); }

int Sign(int AValue) { return AValue < 0 ? -1 : (AValue > 0 ? 1 : 0); }

// ALength counts bytes, and the text the library hands to a collation has no terminating zero. 6
// bytes give 3 units; 7 bytes give 3 as well, the odd one being left out.
String DecodeUTF16(int ALength, const void* AText) {
  String text(static_cast<std::size_t>(ALength) / 2, u'\0');
  // The copy goes by text.size(), not ALength, so it cannot run past the units allocated; for an
  // empty text the pointer is not touched.
  if (!text.empty()) std::memcpy(text.data(), AText, text.size() * 2);
  return text;
}

// The length bounds the view because the library does not end this text with a zero.
String DecodeUTF8(int ALength, const void* AText) {
  return Utf8ToString(std::string_view(static_cast<const char*>(AText), static_cast<std::size_t>(ALength)));
}

// Nothing may be thrown back into the library: a comparison that fails answers in code-unit order.
int Collate(const String& AText1, const String& AText2, bool AIgnoreCase) noexcept {
  try {
    return Sign(AIgnoreCase ? AnsiCompareText(AText1, AText2) : AnsiCompareStr(AText1, AText2));
  } catch (...) {
    // Plain code-unit comparison allocates nothing and still gives a consistent order, which
    // sorting and index lookups depend on.
    return Sign(AText1.compare(AText2));
  }
}

// The unnamed first parameter is the context pointer given at registration; RegisterCollations
// passes nullptr, so there is nothing to read from it.
int AnsiCollationCompare16(void*, int ALength1, const void* AText1, int ALength2, const void* AText2) {
  return Collate(DecodeUTF16(ALength1, AText1), DecodeUTF16(ALength2, AText2), false);
}

int AnsiICCollationCompare16(void*, int ALength1, const void* AText1, int ALength2, const void* AText2) {
  return Collate(DecodeUTF16(ALength1, AText1), DecodeUTF16(ALength2, AText2), true);
}

int AnsiCollationCompare8(void*, int ALength1, const void* AText1, int ALength2, const void* AText2) {
  return Collate(DecodeUTF8(ALength1, AText1), DecodeUTF8(ALength2, AText2), false);
}

int AnsiICCollationCompare8(void*, int ALength1, const void* AText1, int ALength2, const void* AText2) {
  return Collate(DecodeUTF8(ALength1, AText1), DecodeUTF8(ALength2, AText2), true);
}

// The result is put after FROM in a formatted query, so it must stay a table name or a bracketed
// subquery. Temporary tables and views are listed only in sqlite_temp_master, hence the union;
// both tables have the same columns.
String ObjectSource(bool AWithTemp) {
  return AWithTemp ? u"(SELECT * FROM sqlite_master UNION ALL SELECT * FROM sqlite_temp_master)" : u"sqlite_master";
}

}  // namespace sqlite3_db_impl

// ---------------------------------------------------------------------------------------------
// TSQLite3Database

const TClassInfo& TSQLite3Database::StaticClassInfo() {
  // Writes through these properties run the setters with their effects: Active opens or closes the
  // connection, and FileName closes it. Setting FileName after Active therefore leaves the
  // database closed.
  static const TClassInfo info(u"TSQLite3Database", &TComponent::StaticClassInfo(),
                               {Published(u"FileName", &TSQLite3Database::FileName, &TSQLite3Database::SetFileName),
                                Published(u"Active", &TSQLite3Database::Active, &TSQLite3Database::SetActive)});
  return info;
}

TSQLite3Database::TSQLite3Database(TComponent* AOwner) : TComponent(AOwner) {}

TSQLite3Database::~TSQLite3Database() {
  // Statements it owns go first: the library refuses to close under open statements.
  DestroyComponents();
  // Close raises when the library refuses to close, and an exception leaving a destructor would
  // end the process.
  try {
    Close();
  } catch (const Exception&) {
    // The library keeps a connection that statements still use; see the unit's header.
  }
}

// Methods that need a connection get it here, so using a closed database raises one clear error
// instead of handing null to the library.
PSQLite3 TSQLite3Database::GetHandle() const {
  if (fHandle == nullptr) throw ESQLite3Error(SSQLite3DatabaseNotOpen);
  return fHandle;
}

// The library keeps one message per connection and later calls replace it, so this must be read
// before any clean-up call on the same connection.
String TSQLite3Database::ErrorMessage() const {
  return sqlite3_db_impl::WideText(CFxSQLite3Wrapper::sqlite3_errmsg16(fHandle));
}

void TSQLite3Database::RaiseError() const { throw ESQLite3Error(ErrorMessage()); }

void TSQLite3Database::SetActive(bool AValue) {
  if (AValue) {
    Open();
  } else {
    Close();
  }
}

// Closing comes first: if the library refuses because statements are still open, the exception
// leaves the old name in place. The new name is used by the next Open; nothing is reopened here.
void TSQLite3Database::SetFileName(const String& AValue) {
  Close();
  fFileName = AValue;
}

// Opening an open database does nothing. The handle stays in a local until the library reports
// success, so fHandle is never set to a connection that failed to open.
void TSQLite3Database::Open() {
  if (fHandle != nullptr) return;
  PSQLite3 handle = nullptr;
  int result;
  // The choice goes beyond the file name's form: a database newly created by sqlite3_open stores
  // its text as UTF-8, one created by sqlite3_open16 as UTF-16. An existing file keeps the
  // encoding it has.
  if (fEncoding == sqeUTF8) {
    result = CFxSQLite3Wrapper::sqlite3_open(KRLTypeCast::StringToUTF8String(fFileName).c_str(), &handle);
  } else {
    result = CFxSQLite3Wrapper::sqlite3_open16(fFileName.c_str(), &handle);
  }
  if (result != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and must be closed. The
    // message is copied first because closing releases it.
    const String message = sqlite3_db_impl::WideText(CFxSQLite3Wrapper::sqlite3_errmsg16(handle));
    CFxSQLite3Wrapper::sqlite3_close(handle);
    throw ESQLite3Error(message);
  }
  // Set before the steps below, since ExecSQL and RegisterCollations both fetch the connection
  // through GetHandle.
  fHandle = handle;
  try {
    // The page size can only shape a database that has no content yet, so it is sent before
    // anything else. A value of 0 or less sends nothing and leaves the library's choice.
    if (fPageSize > 0) ExecSQL(u"PRAGMA page_size = " + KRLString::IntToStr(fPageSize));
    RegisterCollations();
  } catch (...) {
    // A failed open leaves the database closed.
    CFxSQLite3Wrapper::sqlite3_close(fHandle);
    fHandle = nullptr;
    throw;
  }
}

// Collations belong to a connection, not to the file, so they are registered on every successful
// open. A table or index declared with "ansi" or "ansi_ic" cannot be sorted or searched by a
// connection that lacks them.
void TSQLite3Database::RegisterCollations() {
  struct TCollation {
    const char16_t* name;
    int textRep;
    TSQLite3CollationCompare compare;
  };
  // Both names appear once per text form: the library keeps the two registrations side by side and
  // picks the one that suits the text it holds. The functions of one name must order texts alike,
  // or the order would depend on the encoding.
  static constexpr TCollation collations[] = {
      {u"ansi", sqlite3_db_impl::kTextUTF16, &sqlite3_db_impl::AnsiCollationCompare16},
      {u"ansi_ic", sqlite3_db_impl::kTextUTF16, &sqlite3_db_impl::AnsiICCollationCompare16},
      {u"ansi", sqlite3_db_impl::kTextUTF8, &sqlite3_db_impl::AnsiCollationCompare8},
      {u"ansi_ic", sqlite3_db_impl::kTextUTF8, &sqlite3_db_impl::AnsiICCollationCompare8}};
  for (const TCollation& c : collations) {
    if (CFxSQLite3Wrapper::sqlite3_create_collation16(GetHandle(), c.name, c.textRep, nullptr, c.compare) != SQLITE_OK)
      RaiseError();
  }
}

void TSQLite3Database::Close() {
  if (fHandle == nullptr) return;
  // The library refuses to close while statements are not finalized. fHandle is then kept, so the
  // caller can finalize them and call Close again.
  if (CFxSQLite3Wrapper::sqlite3_close(fHandle) != SQLITE_OK) RaiseError();
  fHandle = nullptr;
}

// Runs a single statement that returns no rows. The tail of the text is not asked for, so only the
// first statement of ASQL is compiled, and a statement that answers with a row counts as failed
// because only SQLITE_DONE is accepted.
void TSQLite3Database::ExecSQL(StringView ASQL) {
  PSQLite3 handle = GetHandle();
  PSQLite3Stmt statement = nullptr;
  const String sql(ASQL);
  auto fail = [&] {
    // Taken before the finalize call, which may replace the connection's message. The statement is
    // still null when compiling failed, and finalizing null does nothing.
    const String message = ErrorMessage();
    CFxSQLite3Wrapper::sqlite3_finalize(statement);
    throw ESQLite3Error(message + KRLString::LineBreak() + sql);
  };
  // The length is in bytes, not units: "SELECT 1" has 8 units and is passed as 16.
  if (CFxSQLite3Wrapper::sqlite3_prepare16_v2(handle, sql.c_str(), KRLString::ByteLength(sql), &statement, nullptr) !=
      SQLITE_OK) {
    fail();
  }
  if (CFxSQLite3Wrapper::sqlite3_step(statement) != SQLITE_DONE) fail();
  CFxSQLite3Wrapper::sqlite3_finalize(statement);
}

void TSQLite3Database::ExecSQL(StringView ASQL, FormatArgs Args) { ExecSQL(Format(ASQL, Args)); }

// The statement has no owner component, so it belongs to the caller alone and must be gone before
// the database can close. Prepare comes last because setting the database or the text finalizes
// what was compiled before. If it raises, the unique_ptr frees the statement.
std::unique_ptr<TSQLite3Statement> TSQLite3Database::CreateStatement(StringView ASQL) {
  auto statement = std::make_unique<TSQLite3Statement>(nullptr);
  statement->SetDatabase(this);
  statement->SetSQLText(String(ASQL));
  statement->Prepare();
  return statement;
}

// The arguments become part of the SQL text before it is compiled. That suits what cannot be
// bound, such as the table source in ObjectExists; values go through the Bind methods.
std::unique_ptr<TSQLite3Statement> TSQLite3Database::CreateStatement(StringView ASQL, FormatArgs Args) {
  return CreateStatement(Format(ASQL, Args));
}

// The type decides when locks are taken: DEFERRED waits for the first read or write, IMMEDIATE
// reserves writing at once, and EXCLUSIVE also keeps other connections from reading in the usual
// rollback-journal mode.
void TSQLite3Database::BeginTransaction(TSQLite3TransactionType AType) {
  StringView type;
  switch (AType) {
    case sqttDeferred:
      type = u"DEFERRED";
      break;
    case sqttImmediate:
      type = u"IMMEDIATE";
      break;
    case sqttExclusive:
      type = u"EXCLUSIVE";
      break;
    default:
      AssertionFailure(u"Unknown transaction type", SSQLite3DBUnit, __LINE__);
  }
  ExecSQL(u"BEGIN " + String(type) + u" TRANSACTION");
  // Set only after BEGIN succeeded, for ExecSQL raises otherwise. The flag follows these
  // transaction methods; a BEGIN given directly to ExecSQL does not change it.
  fInTransaction = true;
}

void TSQLite3Database::CommitTransaction() {
  // A commit that fails, for instance because another connection holds a lock, raises here and
  // leaves the flag set, so the caller can try again or roll back.
  ExecSQL(u"COMMIT TRANSACTION");
  fInTransaction = false;
}

void TSQLite3Database::RollBackTransaction() {
  ExecSQL(u"ROLLBACK TRANSACTION");
  fInTransaction = false;
}

// Counts for this connection only and is 0 before its first successful insert.
std::int64_t TSQLite3Database::LastInsertRowID() { return CFxSQLite3Wrapper::sqlite3_last_insert_rowid(GetHandle()); }

// Compares type and name without regard to case by putting both sides through UPPER, which folds
// only ASCII letters in a plain build of the library. Name and type are bound, so quotes in them
// need no escaping.
bool TSQLite3Database::ObjectExists(StringView AName, StringView AType, bool AWithTemp) {
  auto statement =
      CreateStatement(u"SELECT count(*) FROM %s WHERE UPPER(type) = UPPER(:type) AND UPPER(name) = UPPER(:name)",
                      {sqlite3_db_impl::ObjectSource(AWithTemp)});
  statement->BindText(u"type", AType);
  statement->BindText(u"name", AName);
  // count(*) yields one row even when nothing matches, so a missing object shows as 0 in that row
  // and never as a missing row.
  Assert(statement->Step(), SSQLite3DBUnit, __LINE__);
  return statement->ColumnAsInteger(0) != 0;
}

// Appends to AList without clearing it first. The type is compared exactly here, unlike in
// ObjectExists, so it must be lower case as the library stores it: "table", not "TABLE".
void TSQLite3Database::GetObjectNames(TStrings* AList, StringView AType, bool AWithTemp) {
  Assert(AList != nullptr, u"AList must be assigned", SSQLite3DBUnit, __LINE__);
  auto statement = CreateStatement(u"SELECT name FROM %s WHERE type = :type ORDER BY name",
                                   {sqlite3_db_impl::ObjectSource(AWithTemp)});
  statement->BindText(u"type", AType);
  while (statement->Step()) AList->Add(statement->ColumnAsText(0));
}

void TSQLite3Database::GetTables(TStrings* AList, bool AWithTemp) { GetObjectNames(AList, u"table", AWithTemp); }

void TSQLite3Database::GetViews(TStrings* AList, bool AWithTemp) { GetObjectNames(AList, u"view", AWithTemp); }

bool TSQLite3Database::TableExists(StringView AName, bool AWithTemp) {
  return ObjectExists(AName, u"table", AWithTemp);
}

bool TSQLite3Database::ViewExists(StringView AName, bool AWithTemp) { return ObjectExists(AName, u"view", AWithTemp); }

bool TSQLite3Database::IndexExists(StringView AName, bool AWithTemp) {
  return ObjectExists(AName, u"index", AWithTemp);
}

bool TSQLite3Database::TableColumnMetadataSupported() {
  // -1 means not asked yet; the answer is then kept as 1 or 0, so the library is looked at once
  // per database object.
  if (fTableColumnMetadataSupported == -1) fTableColumnMetadataSupported = SQLite3ColumnMetadataAvailable() ? 1 : 0;
  return fTableColumnMetadataSupported == 1;
}

// Needs an open database and a library that offers the call. A table or column that does not exist
// makes the library report an error, which is raised rather than returned as an empty result.
std::unique_ptr<TSQLite3ColumnMetadata> TSQLite3Database::GetTableColumnMetadata(StringView ATableName,
                                                                                 StringView AColumnName) {
  if (!TableColumnMetadataSupported()) throw ESQLite3Error(SSQLite3MetadataNotSupported);
  const char* declType = nullptr;
  const char* collation = nullptr;
  int notNull = 0;
  int primaryKey = 0;
  int autoIncrement = 0;
  // The null database name makes the library search the attached databases for the table. The two
  // texts it returns stay its own, so they are copied into Strings before any other call on the
  // connection.
  if (CFxSQLite3Wrapper::sqlite3_table_column_metadata(GetHandle(), nullptr, StringToUtf8(ATableName).c_str(),
                                                       StringToUtf8(AColumnName).c_str(), &declType, &collation,
                                                       &notNull, &primaryKey, &autoIncrement) != SQLITE_OK) {
    RaiseError();
  }
  return std::make_unique<TSQLite3ColumnMetadata>(sqlite3_db_impl::Utf8Text(declType),
                                                  sqlite3_db_impl::Utf8Text(collation), notNull != 0, primaryKey != 0,
                                                  autoIncrement != 0);
}

int TSQLite3Database::ReadPragma(StringView ASQL, StringView AMissingRow) {
  auto statement = CreateStatement(ASQL);
  Assert(statement->Step(), AMissingRow, SSQLite3DBUnit, __LINE__);
  return statement->ColumnAsInteger(0);
}

void TSQLite3Database::WritePragma(StringView ASQL) { CreateStatement(ASQL)->Step(); }

void TSQLite3Database::SetBusyTimeOut(int AValue) {
  if (CFxSQLite3Wrapper::sqlite3_busy_timeout(GetHandle(), AValue) != SQLITE_OK) RaiseError();
  // Recorded only after the library accepted the value, so the field never shows a time-out that
  // was refused.
  fBusyTimeOut = AValue;
}

TSQLite3TempStore TSQLite3Database::TempStore() {
  // The cast relies on the enumeration having the library's numbers: 0 for default, 1 for file, 2
  // for memory. Reordering its values would change what is reported.
  return static_cast<TSQLite3TempStore>(ReadPragma(u"PRAGMA temp_store", u"PRAGMA execution failed"));
}

void TSQLite3Database::SetTempStore(TSQLite3TempStore AValue) {
  // CreateStatement would fail on a closed database anyway; the check here gives the error that
  // names the setting.
  if (!Active()) throw ESQLite3Error(SSQLite3CannotSetTempStore);
  StringView value;
  switch (AValue) {
    case sqtsDefault:
      value = u"DEFAULT";
      break;
    case sqtsFile:
      value = u"FILE";
      break;
    case sqtsMemory:
      value = u"MEMORY";
      break;
    default:
      AssertionFailure(u"unknown temporary store", SSQLite3DBUnit, __LINE__);
  }
  WritePragma(u"PRAGMA temp_store = " + String(value));
}

int TSQLite3Database::CacheSize() { return ReadPragma(u"PRAGMA cache_size", u"PRAGMA execution failed"); }

// Holds for this connection only and is lost on Close, unlike the default cache size, which the
// library stores in the database file.
void TSQLite3Database::SetCacheSize(int AValue) {
  if (!Active()) throw ESQLite3Error(SSQLite3CannotSetCacheSize);
  WritePragma(u"PRAGMA cache_size = " + KRLString::IntToStr(AValue));
}

int TSQLite3Database::DefaultCacheSize() {
  return ReadPragma(u"PRAGMA default_cache_size", u"PRAGMA execution failed");
}

void TSQLite3Database::SetDefaultCacheSize(int AValue) {
  if (!Active()) throw ESQLite3Error(SSQLite3CannotSetDefaultCacheSize);
  WritePragma(u"PRAGMA default_cache_size = " + KRLString::IntToStr(AValue));
}

// While closed, this is the size the next Open will ask for; while open, the size really in use.
// They can differ: with 8192 requested, an existing file made with 4096 still reports 4096.
int TSQLite3Database::PageSize() {
  if (!Active()) return fPageSize;
  return ReadPragma(u"PRAGMA page_size", SAssertionFailed);
}

// Only remembered: Open sends it, so a change on an open database has no effect until it is opened
// again.
void TSQLite3Database::SetPageSize(int AValue) { fPageSize = AValue; }

TSQLite3SyncMode TSQLite3Database::Synchronous() {
  return static_cast<TSQLite3SyncMode>(ReadPragma(u"PRAGMA synchronous", SAssertionFailed));
}

void TSQLite3Database::SetSynchronous(TSQLite3SyncMode AValue) {
  // Sent as the enumeration's number and read back by the cast in Synchronous, so its values must
  // stay equal to the library's levels.
  WritePragma(u"PRAGMA synchronous = " + KRLString::IntToStr(static_cast<std::int32_t>(AValue)));
}

void TSQLite3Database::SetEncoding(TSQLite3Encoding AValue) {
  // The encoding selects the open call and also the form in which Prepare passes SQL, so it stays
  // fixed as long as the connection lives.
  if (Active()) throw ESQLite3Error(SSQLite3CannotSetEncoding);
  fEncoding = AValue;
}

// ---------------------------------------------------------------------------------------------
// TSQLite3Statement

const TClassInfo& TSQLite3Statement::StaticClassInfo() {
  static const TClassInfo info(u"TSQLite3Statement", &TComponent::StaticClassInfo(),
                               {Published(u"Database", &TSQLite3Statement::Database, &TSQLite3Statement::SetDatabase),
                                Published(u"SQL", &TSQLite3Statement::SQLText, &TSQLite3Statement::SetSQLText)});
  return info;
}

// Any change to the SQL lines reaches SQLChanged through this event, including edits made directly
// on the list.
TSQLite3Statement::TSQLite3Statement(TComponent* AOwner) : TComponent(AOwner) {
  fSQL.OnChange = TNotifyEvent::Of<&TSQLite3Statement::SQLChanged>(this);
}

TSQLite3Statement::~TSQLite3Statement() {
  Finalize();
  // Unhooked so that nothing fSQL does while it is destroyed can call back into this object.
  fSQL.OnChange = nullptr;
}

// Clears the pointer when the database is destroyed first. The compiled statement is left alone,
// since Finalize needs only fHandle and no database.
void TSQLite3Statement::Notification(TComponent* AComponent, TOperation AOperation) {
  TComponent::Notification(AComponent, AOperation);
  if (AOperation == opRemove && AComponent == fDatabase) fDatabase = nullptr;
}

// A compiled statement belongs to the connection that compiled it, so it is finalized before the
// switch. The free notification moves along, which keeps Notification informed about the current
// database only. Assigning the same database changes nothing and keeps the statement prepared.
void TSQLite3Statement::SetDatabase(TSQLite3Database* AValue) {
  if (AValue == fDatabase) return;
  Finalize();
  if (fDatabase != nullptr) fDatabase->RemoveFreeNotification(this);
  fDatabase = AValue;
  if (fDatabase != nullptr) fDatabase->FreeNotification(this);
}

// The compiled statement would go on running the old text. After this, calls that need the handle
// fail as not prepared until Prepare is called.
void TSQLite3Statement::SQLChanged(void*) { Finalize(); }

PSQLite3Stmt TSQLite3Statement::GetHandle() const {
  Assert(fHandle != nullptr, u"Statement is not prepared", SSQLite3DBUnit, __LINE__);
  return fHandle;
}

// Two different failures: no database assigned is an assertion, while an assigned but closed one
// raises ESQLite3Error from its GetHandle.
PSQLite3 TSQLite3Statement::GetDbHandle() const {
  Assert(fDatabase != nullptr, u"Database must be assigned", SSQLite3DBUnit, __LINE__);
  return fDatabase->GetHandle();
}

void TSQLite3Statement::RaiseError() const {
  throw ESQLite3Error(sqlite3_db_impl::WideText(CFxSQLite3Wrapper::sqlite3_errmsg16(GetDbHandle())));
}

// For calls whose only good answer is SQLITE_OK. Step cannot use it, as its good answers are
// SQLITE_ROW and SQLITE_DONE.
void TSQLite3Statement::Check(int AResult) const {
  if (AResult != SQLITE_OK) RaiseError();
}

// May be called again at any time; the earlier statement is finalized first, and its bindings go
// with it. When compiling fails, fHandle stays null, so the object is left unprepared rather than
// holding a broken statement.
void TSQLite3Statement::Prepare() {
  Finalize();
  PSQLite3 db = GetDbHandle();
  const String sql = fSQL.GetTextStr();
  PSQLite3Stmt handle = nullptr;
  int result;
  switch (fDatabase->Encoding()) {
    case sqeUTF8: {
      const UTF8String text = KRLTypeCast::StringToUTF8String(sql);
      result = CFxSQLite3Wrapper::sqlite3_prepare_v2(db, text.c_str(), text.Length(), &handle, nullptr);
      break;
    }
    case sqeUTF16:
      result = CFxSQLite3Wrapper::sqlite3_prepare16_v2(db, sql.c_str(), KRLString::ByteLength(sql), &handle, nullptr);
      break;
    default:
      throw Exception(SSQLite3UnsupposedEnumerationValue);
  }
  if (result != SQLITE_OK) {
    // Copied before the finalize call, which could replace it. The SQL is added after a blank line
    // so the error shows what was sent.
    const String message = sqlite3_db_impl::WideText(CFxSQLite3Wrapper::sqlite3_errmsg16(db));
    CFxSQLite3Wrapper::sqlite3_finalize(handle);
    throw ESQLite3Error(message + KRLString::LineBreak(2) + sql);
  }
  // Text that holds nothing but spaces or comments compiles without error to a null handle, which
  // GetHandle later reports as not prepared.
  fHandle = handle;
}

void TSQLite3Statement::Finalize() {
  if (fHandle == nullptr) return;
  // The result is ignored: it only repeats the error of the last step, which Step has already
  // raised.
  CFxSQLite3Wrapper::sqlite3_finalize(fHandle);
  fHandle = nullptr;
}

// Makes the statement ready to run again and keeps its bound values; ClearBindings sets those to
// NULL. After a failed Step the library returns that error once more from the reset, so Check
// raises it again although the statement has been reset.
void TSQLite3Statement::Reset() {
  if (fHandle == nullptr) return;
  Check(CFxSQLite3Wrapper::sqlite3_reset(fHandle));
}

// True means a row is ready for the ColumnAs methods, false that the statement has finished.
// Everything else, a locked database included, raises.
bool TSQLite3Statement::Step() {
  switch (CFxSQLite3Wrapper::sqlite3_step(GetHandle())) {
    case SQLITE_ROW:
      return true;
    case SQLITE_DONE:
      return false;
    default:
      RaiseError();
  }
}

void TSQLite3Statement::ClearBindings() { Check(CFxSQLite3Wrapper::sqlite3_clear_bindings(GetHandle())); }

int TSQLite3Statement::ParamCount() { return CFxSQLite3Wrapper::sqlite3_bind_parameter_count(GetHandle()); }

// Parameters are numbered from 1, and the name comes back with its prefix, such as ":type".
String TSQLite3Statement::ParamName(int AIndex) {
  return sqlite3_db_impl::Utf8Text(CFxSQLite3Wrapper::sqlite3_bind_parameter_name(GetHandle(), AIndex));
}

// AName must carry its prefix. The library answers 0 for an unknown name, which can never be a
// real index as these start at 1.
int TSQLite3Statement::ParamIndex(StringView AName) {
  const int index = CFxSQLite3Wrapper::sqlite3_bind_parameter_index(GetHandle(), StringToUtf8(AName).c_str());
  if (index == 0) throw ESQLite3Error(SSQLite3UnknownParameterName, {String(AName)});
  return index;
}

// Adds the colon, so "type" finds ":type". Parameters written with "@" or "$" are reached only
// through ParamIndex with their full name.
int TSQLite3Statement::ParamIndexOf(StringView AName) { return ParamIndex(u":" + String(AName)); }

// ---- Binding

void TSQLite3Statement::BindInteger(int AIndex, std::int32_t AValue) {
  // As with the other Bind methods, the library accepts a value only before the first Step or
  // after a Reset, and it refuses an index out of range; Check raises in both cases.
  Check(CFxSQLite3Wrapper::sqlite3_bind_int(GetHandle(), AIndex, AValue));
}

void TSQLite3Statement::BindInteger(StringView AName, std::int32_t AValue) { BindInteger(ParamIndexOf(AName), AValue); }

void TSQLite3Statement::BindInt64(int AIndex, std::int64_t AValue) {
  Check(CFxSQLite3Wrapper::sqlite3_bind_int64(GetHandle(), AIndex, AValue));
}

void TSQLite3Statement::BindInt64(StringView AName, std::int64_t AValue) { BindInt64(ParamIndexOf(AName), AValue); }

void TSQLite3Statement::BindDouble(int AIndex, double AValue) {
  Check(CFxSQLite3Wrapper::sqlite3_bind_double(GetHandle(), AIndex, AValue));
}

void TSQLite3Statement::BindDouble(StringView AName, double AValue) { BindDouble(ParamIndexOf(AName), AValue); }

void TSQLite3Statement::BindText(int AIndex, StringView AValue) {
  // Never a null pointer: an empty text stays an empty text.
  static constexpr char16_t empty[] = u"";
  const void* data = AValue.empty() ? empty : AValue.data();
  // SQLITE_TRANSIENT makes the library take its own copy during the call, so AValue need not
  // outlive it.
  Check(CFxSQLite3Wrapper::sqlite3_bind_text16(GetHandle(), AIndex, data, KRLString::ByteLength(AValue),
                                               SQLITE_TRANSIENT));
}

void TSQLite3Statement::BindText(StringView AName, StringView AValue) { BindText(ParamIndexOf(AName), AValue); }

void TSQLite3Statement::BindNull(int AIndex) { Check(CFxSQLite3Wrapper::sqlite3_bind_null(GetHandle(), AIndex)); }

void TSQLite3Statement::BindNull(StringView AName) { BindNull(ParamIndexOf(AName)); }

// The blob and CLOB binders end here. A size of 3000000000 is passed on as 2147483647 and refused,
// where a plain cast would have turned it negative.
void TSQLite3Statement::BindBlobData(int AIndex, const void* AData, std::int64_t ASize) {
  // No data is handed over as no pointer: the library stores NULL.
  if (ASize == 0) AData = nullptr;
  // Beyond what the length parameter holds, the largest length makes the library refuse the value
  // as too big before it reads anything.
  const int size = static_cast<int>(std::min<std::int64_t>(ASize, std::numeric_limits<int>::max()));
  // The copy made under SQLITE_TRANSIENT is required: BindBlob on a stream passes a local buffer
  // that is gone when it returns.
  Check(CFxSQLite3Wrapper::sqlite3_bind_blob(GetHandle(), AIndex, AData, size, SQLITE_TRANSIENT));
}

// Stores the whole stream from its beginning, wherever its position was, and puts the position
// back afterwards. The content is held in memory once here and once in the library's copy; an
// empty stream ends up as NULL through BindBlobData.
void TSQLite3Statement::BindBlob(int AIndex, TStream* AStream) {
  Assert(AStream != nullptr, u"AStream must be assigned", SSQLite3DBUnit, __LINE__);
  const std::int64_t position = AStream->Position();
  try {
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(AStream->Size()));
    AStream->SetPosition(0);
    AStream->ReadBuffer(buffer.data(), static_cast<std::int64_t>(buffer.size()));
    BindBlobData(AIndex, buffer.data(), static_cast<std::int64_t>(buffer.size()));
  } catch (...) {
    // The position is put back on failure as well, so the caller finds the stream as it was before
    // the error is passed on.
    AStream->SetPosition(position);
    throw;
  }
  AStream->SetPosition(position);
}

void TSQLite3Statement::BindBlob(StringView AName, TStream* AStream) { BindBlob(ParamIndexOf(AName), AStream); }

// Stores the text as ANSI bytes, one for each character of "ab", where BindBlobAsWideString stores
// four bytes for it. ColumnAsBlob is the matching reader; mixing the two forms yields garbled
// text.
void TSQLite3Statement::BindBlob(int AIndex, StringView AValue) {
  BindBlobAsAnsiString(AIndex, KRLTypeCast::StringToAnsiString(AValue));
}

void TSQLite3Statement::BindBlob(StringView AName, StringView AValue) { BindBlob(ParamIndexOf(AName), AValue); }

void TSQLite3Statement::BindBlobAsWideString(int AIndex, StringView AValue) {
  // The size is in bytes and leaves out any terminating zero: 3 units are stored as 6 bytes.
  BindBlobData(AIndex, AValue.data(), static_cast<std::int64_t>(AValue.size()) * 2);
}

void TSQLite3Statement::BindBlobAsWideString(StringView AName, StringView AValue) {
  BindBlobAsWideString(ParamIndexOf(AName), AValue);
}

void TSQLite3Statement::BindBlobAsAnsiString(int AIndex, const AnsiString& AValue) {
  BindBlobData(AIndex, AValue.Bytes().data(), AValue.Length());
}

void TSQLite3Statement::BindBlobAsAnsiString(StringView AName, const AnsiString& AValue) {
  BindBlobAsAnsiString(ParamIndexOf(AName), AValue);
}

void TSQLite3Statement::BindBlobAsBytes(int AIndex, const TBytes& AValue) {
  BindBlobData(AIndex, AValue.data(), static_cast<std::int64_t>(AValue.size()));
}

void TSQLite3Statement::BindBlobAsBytes(StringView AName, const TBytes& AValue) {
  BindBlobAsBytes(ParamIndexOf(AName), AValue);
}

// CLOB text is stored as a blob of UTF-16 units, the form ColumnAsClob reads back.
void TSQLite3Statement::BindClob(int AIndex, StringView AValue) { BindBlobAsWideString(AIndex, AValue); }

void TSQLite3Statement::BindClob(StringView AName, StringView AValue) { BindBlobAsWideString(AName, AValue); }

void TSQLite3Statement::BindClobAsWideString(int AIndex, StringView AValue) { BindBlobAsWideString(AIndex, AValue); }

void TSQLite3Statement::BindClobAsWideString(StringView AName, StringView AValue) {
  BindBlobAsWideString(AName, AValue);
}

void TSQLite3Statement::BindClobAsAnsiString(int AIndex, const AnsiString& AValue) {
  BindBlobAsAnsiString(AIndex, AValue);
}

void TSQLite3Statement::BindClobAsAnsiString(StringView AName, const AnsiString& AValue) {
  BindBlobAsAnsiString(AName, AValue);
}

void TSQLite3Statement::BindClobAsBytes(int AIndex, const TBytes& AValue) { BindBlobAsBytes(AIndex, AValue); }

void TSQLite3Statement::BindClobAsBytes(StringView AName, const TBytes& AValue) { BindBlobAsBytes(AName, AValue); }

// Copies the current row of AStmt into this statement's parameters, matched by name. AStmt must
// stand on a row, and each parameter needs a name with a column to match it, or ColumnIndexOf
// raises; columns without a parameter are ignored. Only values are bound here: the caller steps
// and resets.
void TSQLite3Statement::BindSelectStatement(TSQLite3Statement* AStmt) {
  Assert(AStmt != nullptr, SSQLite3DBUnit, __LINE__);
  const int count = ParamCount();
  for (int i = 1; i <= count; ++i) {
    // substr(1) drops the prefix, so the parameter ":id" takes its value from the column "id".
    const int column = AStmt->ColumnIndexOf(ParamName(i).substr(1));
    // Decided by the value in this row, not by the column's declaration, so a NULL in an integer
    // column is bound as NULL and not as 0.
    switch (AStmt->ColumnType(column)) {
      // The library's integers are 64-bit whatever the column says; copied whole.
      case sqdtInteger:
      case sqdtInt64:
        BindInt64(i, AStmt->ColumnAsInt64(column));
        break;
      case sqdtFloat:
        BindDouble(i, AStmt->ColumnAsDouble(column));
        break;
      case sqdtText:
        BindText(i, AStmt->ColumnAsText(column));
        break;
      case sqdtBlob:
        BindBlob(i, StringView(AStmt->ColumnAsBlob(column)));
        break;
      case sqdtClob:
        BindClob(i, AStmt->ColumnAsClob(column));
        break;
      case sqdtNull:
        BindNull(i);
        break;
    }
  }
}

// ---- Columns

int TSQLite3Statement::ColumnCount() { return CFxSQLite3Wrapper::sqlite3_column_count(GetHandle()); }

// Returns the first match when names repeat and -1 when there is none. Each call by name asks the
// library for the column names again, so a loop over many rows does better to look the index up
// once.
int TSQLite3Statement::ColumnIndex(StringView AName) {
  const int count = ColumnCount();
  for (int i = 0; i < count; ++i) {
    if (KRLString::Same(ColumnName(i), AName)) return i;
  }
  return -1;
}

int TSQLite3Statement::ColumnIndexOf(StringView AName) {
  const int index = ColumnIndex(AName);
  if (index < 0) throw ESQLite3Error(SSQLite3UnknownColumnName, {String(AName)});
  return index;
}

String TSQLite3Statement::ColumnName(int AIndex) {
  return sqlite3_db_impl::WideText(CFxSQLite3Wrapper::sqlite3_column_name16(GetHandle(), AIndex));
}

String TSQLite3Statement::ColumnName(StringView AName) { return ColumnName(ColumnIndexOf(AName)); }

// Tells how the current row's value is stored, which can differ from row to row in one column. It
// should be asked before the value is read, as a read that converts the value can change the
// answer. Integers come back as sqdtInteger whatever their size.
TSQLite3DataType TSQLite3Statement::ColumnType(int AIndex) {
  switch (CFxSQLite3Wrapper::sqlite3_column_type(GetHandle(), AIndex)) {
    case SQLITE_INTEGER:
      return sqdtInteger;
    case SQLITE_FLOAT:
      return sqdtFloat;
    case SQLITE_TEXT:
      return sqdtText;
    case SQLITE_BLOB:
      // The library has no CLOB type of its own; a blob counts as one when its column is declared
      // exactly as CLOB.
      return KRLString::Same(ColumnDeclType(AIndex), u"CLOB") ? sqdtClob : sqdtBlob;
    case SQLITE_NULL:
      return sqdtNull;
    default:
      AssertionFailure(u"Unknown column type", SSQLite3DBUnit, __LINE__);
  }
}

TSQLite3DataType TSQLite3Statement::ColumnType(StringView AName) { return ColumnType(ColumnIndexOf(AName)); }

// Only a column taken straight from a table has a declared type; for an expression such as
// count(*) the result is empty.
String TSQLite3Statement::ColumnDeclType(int AIndex) {
  return sqlite3_db_impl::WideText(CFxSQLite3Wrapper::sqlite3_column_decltype16(GetHandle(), AIndex));
}

String TSQLite3Statement::ColumnDeclType(StringView AName) { return ColumnDeclType(ColumnIndexOf(AName)); }

// Judges by the declaration alone, so it needs no current row. Apart from CHAR, which may stand
// anywhere, the names must match in full: "VARCHAR(20)" is text, while "NUMERIC" ends in the
// assertion. An expression column, having no declaration, gives sqdtNull.
TSQLite3DataType TSQLite3Statement::ColumnTypeFromDeclType(int AIndex) {
  const String type = AnsiUpperCase(ColumnDeclType(AIndex));
  if (type == u"INTEGER" || type == u"INT") return sqdtInteger;
  if (type == u"INT64" || type == u"BIGINT") return sqdtInt64;
  if (type == u"DOUBLE PRECISION" || type == u"DOUBLE" || type == u"FLOAT") return sqdtFloat;
  if (type == u"TEXT" || type.find(u"CHAR") != String::npos) return sqdtText;
  if (type == u"BLOB") return sqdtBlob;
  if (type == u"CLOB") return sqdtClob;
  if (type.empty() || type == u"NULL") return sqdtNull;
  AssertionFailure(Format(u"Unknown declared type: %s", {type}), SSQLite3DBUnit, __LINE__);
}

TSQLite3DataType TSQLite3Statement::ColumnTypeFromDeclType(StringView AName) {
  return ColumnTypeFromDeclType(ColumnIndexOf(AName));
}

// Keeps only the low 32 bits of a larger value: 4294967297 comes back as 1. ColumnAsInt64 reads it
// whole. NULL reads as 0.
std::int32_t TSQLite3Statement::ColumnAsInteger(int AIndex) {
  return CFxSQLite3Wrapper::sqlite3_column_int(GetHandle(), AIndex);
}

std::int32_t TSQLite3Statement::ColumnAsInteger(StringView AName) { return ColumnAsInteger(ColumnIndexOf(AName)); }

std::int64_t TSQLite3Statement::ColumnAsInt64(int AIndex) {
  return CFxSQLite3Wrapper::sqlite3_column_int64(GetHandle(), AIndex);
}

std::int64_t TSQLite3Statement::ColumnAsInt64(StringView AName) { return ColumnAsInt64(ColumnIndexOf(AName)); }

double TSQLite3Statement::ColumnAsDouble(int AIndex) {
  return CFxSQLite3Wrapper::sqlite3_column_double(GetHandle(), AIndex);
}

double TSQLite3Statement::ColumnAsDouble(StringView AName) { return ColumnAsDouble(ColumnIndexOf(AName)); }

String TSQLite3Statement::ColumnAsText(int AIndex) {
  // CLOB values are UTF-16 units in a blob. Read as text, the library would take those bytes to be
  // in the database's own encoding.
  if (ColumnType(AIndex) == sqdtClob) return ColumnAsClob(AIndex);
  // By the length the library gives, so a text holding U+0000 comes back whole.
  const auto* text = static_cast<const char16_t*>(CFxSQLite3Wrapper::sqlite3_column_text16(GetHandle(), AIndex));
  // NULL thus reads as an empty text; ColumnType tells the two apart.
  if (text == nullptr) return {};
  // The byte count is asked after the text, because fetching the text is what converts it to
  // UTF-16. 10 bytes make 5 units.
  return String(text, static_cast<std::size_t>(CFxSQLite3Wrapper::sqlite3_column_bytes16(GetHandle(), AIndex)) / 2);
}

String TSQLite3Statement::ColumnAsText(StringView AName) { return ColumnAsText(ColumnIndexOf(AName)); }

// The pointer is the library's and holds only until the next Step, Reset or Finalize, or a
// converting read of the same column, so the callers copy the bytes at once. A NULL or zero-length
// value has no pointer and raises, so the caller rules these out first.
std::pair<const std::uint8_t*, int> TSQLite3Statement::GetColumnBlob(int AIndex) {
  const void* data = CFxSQLite3Wrapper::sqlite3_column_blob(GetHandle(), AIndex);
  if (data == nullptr) RaiseError();
  return {static_cast<const std::uint8_t*>(data), CFxSQLite3Wrapper::sqlite3_column_bytes(GetHandle(), AIndex)};
}

void TSQLite3Statement::ColumnAsBlob(int AIndex, TStream* AStream) {
  Assert(AStream != nullptr, u"AStream must be assigned", SSQLite3DBUnit, __LINE__);
  const auto [data, size] = GetColumnBlob(AIndex);
  // Written at the stream's current position, which moves on past the data, so several blobs can
  // follow one another in one stream.
  AStream->WriteBuffer(data, size);
}

void TSQLite3Statement::ColumnAsBlob(StringView AName, TStream* AStream) {
  ColumnAsBlob(ColumnIndexOf(AName), AStream);
}

// Reads the bytes as ANSI text, the counterpart of BindBlob with a text.
String TSQLite3Statement::ColumnAsBlob(int AIndex) {
  return KRLTypeCast::AnsiStringToString(ColumnAsBlobAnsiString(AIndex));
}

String TSQLite3Statement::ColumnAsBlob(StringView AName) { return ColumnAsBlob(ColumnIndexOf(AName)); }

String TSQLite3Statement::ColumnAsBlobWideString(int AIndex) {
  const auto [data, size] = GetColumnBlob(AIndex);
  // Rounds up to whole units: 4 bytes need 2, 5 bytes need 3, with the unused half of the last one
  // left zero.
  String text((static_cast<std::size_t>(size) + 1) / 2, u'\0');
  // An odd last byte becomes the low byte of the last unit; nothing past the blob is read.
  std::memcpy(text.data(), data, static_cast<std::size_t>(size));
  return text;
}

String TSQLite3Statement::ColumnAsBlobWideString(StringView AName) {
  return ColumnAsBlobWideString(ColumnIndexOf(AName));
}

AnsiString TSQLite3Statement::ColumnAsBlobAnsiString(int AIndex) {
  const auto [data, size] = GetColumnBlob(AIndex);
  // Built with an explicit length, so zero bytes inside the blob are kept.
  return AnsiString(std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size)));
}

AnsiString TSQLite3Statement::ColumnAsBlobAnsiString(StringView AName) {
  return ColumnAsBlobAnsiString(ColumnIndexOf(AName));
}

TBytes TSQLite3Statement::ColumnAsBlobBytes(int AIndex) {
  const auto [data, size] = GetColumnBlob(AIndex);
  return TBytes(data, data + size);
}

TBytes TSQLite3Statement::ColumnAsBlobBytes(StringView AName) { return ColumnAsBlobBytes(ColumnIndexOf(AName)); }

// Reads the UTF-16 units that BindClob wrote. The ANSI and byte variants below return the same
// stored bytes unconverted, so the reader has to match the method that bound the value.
String TSQLite3Statement::ColumnAsClob(int AIndex) { return ColumnAsBlobWideString(AIndex); }

String TSQLite3Statement::ColumnAsClob(StringView AName) { return ColumnAsBlobWideString(AName); }

String TSQLite3Statement::ColumnAsClobWideString(int AIndex) { return ColumnAsBlobWideString(AIndex); }

String TSQLite3Statement::ColumnAsClobWideString(StringView AName) { return ColumnAsBlobWideString(AName); }

AnsiString TSQLite3Statement::ColumnAsClobAnsiString(int AIndex) { return ColumnAsBlobAnsiString(AIndex); }

AnsiString TSQLite3Statement::ColumnAsClobAnsiString(StringView AName) { return ColumnAsBlobAnsiString(AName); }

TBytes TSQLite3Statement::ColumnAsClobBytes(int AIndex) { return ColumnAsBlobBytes(AIndex); }

TBytes TSQLite3Statement::ColumnAsClobBytes(StringView AName) { return ColumnAsBlobBytes(AName); }

}  // namespace kx
