// A session of the executing side over a real SQLite database: prepared commands cached by key,
// the input row bound by field name to ":NAME" parameters, result structures from the columns'
// declared types, the affected rows from the library's change count, transactions on the
// connection (each call recorded), held commands by identifier and object ids from a counter.
#pragma once

#include <map>
#include <memory>
#include <utility>

#include "backend/Backend.Types.h"
#include "backend/uData.h"
#include "backend/uRepObj.h"
#include "core/iKRLBuffers.h"
#include "fakes/FakeBackend.h"
#include "persist/SQLite3DB.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/Streams.h"

namespace kx::fakes {

// The transactions of the connection, recorded in the session's log as "Database.<call>".
class TSQLiteConnection : public TKRLInterfacedObject, public IKxDatabaseConnection {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxDatabaseConnection)

 public:
  // Keeps references only, so the database and the log must outlive the connection.
  TSQLiteConnection(TSQLite3Database& ADatabase, TCallLog& ALog) : fDatabase(ADatabase), fLog(ALog) {}
  String ClassName() const override { return u"TSQLiteConnection"; }
  void StartTransaction(TKxTransactionType ATransactionType) override {
    // The type is recorded as a number and has no other effect: every transaction begins the same
    // way. The entry is written before the database is called, so the log shows the attempt even
    // if the call throws.
    fLog.Add(u"Database.StartTransaction " + IntToStr(static_cast<int>(ATransactionType)));
    fDatabase.BeginTransaction();
  }
  void Commit() override {
    fLog.Add(u"Database.Commit");
    fDatabase.CommitTransaction();
  }
  void Rollback() override {
    fLog.Add(u"Database.Rollback");
    fDatabase.RollBackTransaction();
  }
  // Not logged, so asking for the state does not disturb the recorded order of calls.
  bool InTransaction() override { return fDatabase.TransactionIsActive(); }
  String GetDBVersion() override {
    fLog.Add(u"Database.GetDBVersion");
    auto statement = fDatabase.CreateStatement(u"SELECT sqlite_version()");
    statement->Step();
    return statement->ColumnAsText(0);
  }
  // Recorded only; nothing is passed to the database.
  void SetClientIdentifier(StringView AValue) override { fLog.Add(u"Database.SetClientIdentifier " + String(AValue)); }

 private:
  TSQLite3Database& fDatabase;
  TCallLog& fLog;
};

// Wraps one prepared statement that is run again and again. Each run starts with Restart, binds
// its parameters and steps; the statement then stands on a row, which FillRow copies out. A result
// of several rows is read with Execute, then Fetch and Next in turn until GetEOF, then Close.
class TSQLiteCommand : public TKRLInterfacedObject, public IKxSQLCommand {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxSQLCommand)

 public:
  TSQLiteCommand(TSQLite3Database& ADatabase, String AKey, String ASQL, TCallLog& ALog)
      : fDatabase(ADatabase), fKey(std::move(AKey)), fSQL(std::move(ASQL)), fLog(ALog) {
    // Prepares from fSQL, since ASQL has already been moved from.
    fStatement = fDatabase.CreateStatement(fSQL);
  }
  String ClassName() const override { return u"TSQLiteCommand"; }

  bool Load(StringView AObjId, TKxCustomRowBuffer* ARow) override {
    Restart();
    BindIfPresent(u"OBJID", [&](int I) { fStatement->BindText(I, AObjId); });
    // Without a row ARow is left untouched.
    if (!fStatement->Step()) return false;
    // Appends the fields without looking for existing ones, so ARow must come with an empty
    // structure.
    BuildStructure(ARow->Structure());
    FillRow(ARow);
    return true;
  }
  void Insert(TKxInputRowBuffer* AParams) override { RunWith(AParams); }
  // False when the statement changed no row, for example when its condition on the object's
  // version matches nothing.
  bool Save(TKxInputRowBuffer* AParams) override { return RunWith(AParams) > 0; }
  bool Delete(StringView AObjId, std::int32_t AObjVer) override {
    Restart();
    BindIfPresent(u"OBJID", [&](int I) { fStatement->BindText(I, AObjId); });
    // Bound only if the text names :OBJVER; a text without it deletes whatever the version.
    BindIfPresent(u"OBJVER", [&](int I) { fStatement->BindInteger(I, AObjVer); });
    fStatement->Step();
    return Changes() > 0;
  }
  // Counts the rows the statement returns and does not read their values: a text that returns
  // three rows gives 3. Parameters are left NULL.
  std::int32_t GetObjectCount() override {
    Restart();
    std::int32_t count = 0;
    while (fStatement->Step()) ++count;
    return count;
  }
  void BindServerInputParams(TKxInputRowBuffer*) override { fLog.Add(u"Command.BindServerInputParams " + fKey); }
  void Execute(TKxInputRowBuffer* AParams, TKxCustomRowBuffer* ARows) override {
    Restart();
    Bind(AParams);
    // The rows take their structure before the first one is added.
    if (ARows->Structure()->FieldCount() == 0 && fStatement->ColumnCount() > 0) BuildStructure(ARows->Structure());
    // Execute already stands on the first row. With two rows: Execute reaches row 1, Fetch copies
    // it, Next reaches row 2 and returns true, Fetch copies it, Next returns false and sets fEOF.
    // A statement that returns no rows is at its end at once.
    fEOF = !fStatement->Step();
    // SQLite's changes() keeps the count of the last write, so a SELECT after an UPDATE of 3 rows
    // would otherwise report 3.
    fRowsAffected = GetIsSelectSQL() ? 0 : Changes();
  }
  // Needs no run: the columns are known as soon as the statement is prepared.
  void PrepareStructure(TKxRowBufferStructure* AStructure, TKxInputRowBuffer*) override { BuildStructure(AStructure); }
  bool GetEOF() override { return fEOF; }
  // Copies the current row without moving on; only Next steps, so a second Fetch reads the same
  // row again.
  void Fetch(TKxCustomRowBuffer* ARows) override {
    if (ARows->Structure()->FieldCount() == 0) BuildStructure(ARows->Structure());
    FillRow(ARows);
  }
  bool Next() override {
    fEOF = !fStatement->Step();
    return !fEOF;
  }
  std::int32_t RowsAffected() override { return fRowsAffected; }
  // Looks at the first six characters only, in either case, so the text must begin with SELECT and
  // no blank before it.
  bool GetIsSelectSQL() override { return AnsiUpperCase(fSQL.substr(0, 6)) == u"SELECT"; }
  String GetSQL() override { return fSQL; }
  void ClearInputParametersIndexCache() override { fLog.Add(u"Command.ClearInputParametersIndexCache " + fKey); }
  void Close() override {
    fLog.Add(u"Command.Close " + fKey);
    // Ends the read but keeps the statement prepared, so that a cached command can be executed
    // again.
    fStatement->Reset();
    fEOF = true;
  }

  // A declared column type as a field type and length.
  static std::pair<TKxDataType, std::int32_t> FieldTypeOf(const String& ADeclType) {
    const String decl = AnsiUpperCase(ADeclType);
    const auto open = decl.find(u'(');
    const String base = decl.substr(0, open);
    std::int32_t length = 255;
    // For VARCHAR(40) the bracket is at 7 and its partner at 10, so 10 - 7 - 1 = 2 characters are
    // read, and the length is 40. Text that is no single number, as in DECIMAL(10,2), falls back
    // to 255.
    if (open != String::npos) length = StrToIntDef(decl.substr(open + 1, decl.find(u')') - open - 1), 255);
    if (base == u"INTEGER" || base == u"INT") return {dtInteger, 0};
    if (base == u"BIGINT") return {dtInt64, 0};
    if (base == u"REAL" || base == u"FLOAT" || base == u"DOUBLE") return {dtFloat, 0};
    if (base == u"DATE") return {dtDate, 0};
    if (base == u"DATETIME" || base == u"TIMESTAMP") return {dtDateTime, 0};
    if (base == u"BLOB") return {dtVarBytes, 0};
    if (base == u"TEXT" || base == u"MEMO") return {dtMemo, 0};
    // Any other name becomes a string; an empty type ends here too, with length 255.
    return {dtString, length};
  }

 private:
  void Restart() {
    // SQLite refuses to bind while a statement is running, so the reset comes first. It keeps the
    // old values, which is why they are cleared as well: a parameter not bound this time is then
    // NULL and not left over from the last run.
    fStatement->Reset();
    fStatement->ClearBindings();
  }
  template <typename F>
  void BindIfPresent(StringView AName, F&& ABind) {
    // SQLite reports parameter names with their colon and numbers them from 1. The loop does not
    // stop at a match, because :id and :ID are two parameters to SQLite and both need the value. A
    // name the statement lacks is skipped.
    const String wanted = u":" + AnsiUpperCase(AName);
    for (int i = 1; i <= fStatement->ParamCount(); ++i)
      if (AnsiUpperCase(fStatement->ParamName(i)) == wanted) ABind(i);
  }
  // Every field of the row that the statement names as ":NAME".
  void Bind(TKxCustomRowBuffer* AParams) {
    TKxRowBufferStructure* structure = AParams->Structure();
    for (int i = 0; i < structure->FieldCount(); ++i) {
      const TKxRowBufferField& field = structure->GetField(i);
      BindIfPresent(field.fFieldName, [&](int I) {
        switch (field.fDataType) {
          case dtInteger: {
            auto v = AParams->GetIntDataN(i);
            // A null field is bound as NULL, which keeps it apart from a field that holds 0.
            v.fIsJust ? fStatement->BindInteger(I, v.fValue) : fStatement->BindNull(I);
            break;
          }
          case dtInt64: {
            auto v = AParams->GetInt64DataN(i);
            v.fIsJust ? fStatement->BindInt64(I, v.fValue) : fStatement->BindNull(I);
            break;
          }
          case dtFloat:
          case dtDate:
          case dtTime:
          case dtDateTime: {
            // Dates and times travel as floating-point numbers, and FillRow reads them back the
            // same way.
            auto v = AParams->GetFloatDataN(i);
            v.fIsJust ? fStatement->BindDouble(I, v.fValue) : fStatement->BindNull(I);
            break;
          }
          case dtVarBytes: {
            auto v = AParams->GetBlobDataN(i);
            v.fIsJust ? fStatement->BindBlobAsBytes(I, v.fValue) : fStatement->BindNull(I);
            break;
          }
          case dtMemo: {
            auto v = AParams->GetMemoDataN(i);
            v.fIsJust ? fStatement->BindText(I, v.fValue) : fStatement->BindNull(I);
            break;
          }
          default: {
            auto v = AParams->GetStrDataN(i);
            v.fIsJust ? fStatement->BindText(I, v.fValue) : fStatement->BindNull(I);
          }
        }
      });
    }
  }
  std::int32_t RunWith(TKxInputRowBuffer* AParams) {
    Restart();
    Bind(AParams);
    // One step is enough: SQLite carries out a plain INSERT, UPDATE or DELETE completely in it.
    fStatement->Step();
    fRowsAffected = Changes();
    return fRowsAffected;
  }
  std::int32_t Changes() {
    // Asks on the same connection, because the count belongs to the connection; it must be read
    // before another write replaces it.
    auto statement = fDatabase.CreateStatement(u"SELECT changes()");
    statement->Step();
    return statement->ColumnAsInteger(0);
  }
  // Appends one field per column, so calling it twice on a structure would double the fields;
  // Execute and Fetch check for an empty structure first.
  void BuildStructure(TKxRowBufferStructure* AStructure) {
    for (int c = 0; c < fStatement->ColumnCount(); ++c) {
      const auto type = FieldTypeOf(fStatement->ColumnDeclType(c));
      AStructure->AddNewField().Init(fStatement->ColumnName(c), type.first, type.second);
    }
    // Has to follow the last AddNewField, so that the size covers all the fields.
    AStructure->CalculateRecordSize();
  }
  void FillRow(TKxCustomRowBuffer* ARow) {
    TKxRowBufferStructure* structure = ARow->Structure();
    // Fields and columns are matched by position, not by name, and the shorter list ends the loop:
    // surplus fields keep their values and surplus columns are ignored.
    for (int c = 0; c < structure->FieldCount() && c < fStatement->ColumnCount(); ++c) {
      // Asked before the value is read, since SQLite leaves the type undefined after a conversion.
      // Without the check a NULL number would arrive as 0.
      const bool isNull = fStatement->ColumnType(c) == sqdtNull;
      switch (structure->GetField(c).fDataType) {
        case dtInteger:
          ARow->SetIntDataN(c, isNull ? TMaybe<std::int32_t>() : Maybe::Just(fStatement->ColumnAsInteger(c)));
          break;
        case dtInt64:
          ARow->SetIntDataN(c, isNull ? TMaybe<std::int64_t>() : Maybe::Just(fStatement->ColumnAsInt64(c)));
          break;
        case dtFloat:
        case dtDate:
        case dtTime:
        case dtDateTime:
          ARow->SetFloatDataN(c, isNull ? TMaybe<double>() : Maybe::Just(fStatement->ColumnAsDouble(c)));
          break;
        case dtVarBytes: {
          const TBytes bytes = isNull ? TBytes() : fStatement->ColumnAsBlobBytes(c);
          // Keeps a NULL apart from a blob of zero bytes, which is set as a value of size 0.
          if (isNull)
            ARow->SetBlobDataN(c, TMaybe<const void*>(), 0);
          else
            ARow->SetBlobData(c, bytes.data(), static_cast<std::int32_t>(bytes.size()));
          break;
        }
        case dtMemo:
          ARow->SetMemoDataN(c, isNull ? TMaybe<String>() : Maybe::Just(fStatement->ColumnAsText(c)));
          break;
        default:
          ARow->SetStrDataN(c, isNull ? TMaybe<String>() : Maybe::Just(fStatement->ColumnAsText(c)));
      }
    }
  }

  TSQLite3Database& fDatabase;
  String fKey;
  String fSQL;
  TCallLog& fLog;
  // Must be gone before the database closes; the session's destructor sees to that.
  std::unique_ptr<TSQLite3Statement> fStatement;
  // True until Execute finds a row, as there is nothing to fetch before.
  bool fEOF = true;
  std::int32_t fRowsAffected = 0;
};

// A profiler that records the calls it is entered and left with, as "Enter <class> <method>".
class TRecordingProfiler : public TKRLInterfacedObject, public IKxProfiler {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxProfiler)

 public:
  explicit TRecordingProfiler(TCallLog& ALog) : fLog(ALog) {}
  String ClassName() const override { return u"TRecordingProfiler"; }
  void EnterProc(const String& AClass, const String& AMethod, const Ref<IKxMethodData>&) override {
    fLog.Add(u"Profiler.Enter " + AClass + u" " + AMethod);
  }
  void EnterProc(const String& AClass, std::int32_t AMethod, const Ref<IKxMethodData>&) override {
    fLog.Add(u"Profiler.Enter " + AClass + u" " + IntToStr(AMethod));
  }
  void ExitProc(const String& AClass, const String& AMethod, const Ref<IKxMethodData>&) override {
    fLog.Add(u"Profiler.Exit " + AClass + u" " + AMethod);
  }
  void ExitProc(const String& AClass, std::int32_t AMethod, const Ref<IKxMethodData>&) override {
    fLog.Add(u"Profiler.Exit " + AClass + u" " + IntToStr(AMethod));
  }
  bool GetEnabled() override { return enabled; }
  String GetArea() override { return String(); }
  // No method data is made, and the Enter and Exit calls ignore the data they are given.
  Ref<IKxMethodData> NewMethodData(const std::vector<String>&, const std::vector<TVarRec>&) override { return nullptr; }
  Ref<IKxProfilerOwner> GetOwner() override { return nullptr; }

  bool enabled = true;

 private:
  TCallLog& fLog;
};

// Ties the pieces together around one open database. GetSQLCommand prepares a command or finds it
// by key, HoldSQLCommand keeps it under an identifier between calls, and ReleaseHeldSQLCommand
// closes it. Tests fill classes, extraFields and profiler themselves; the log is shared with the
// connection and the commands, so it shows their calls in one sequence.
class TSQLiteSession : public TFakeSession {
 public:
  TSQLiteSession(TCallLog& ALog, const String& AFileName) : TFakeSession(ALog), fLog(ALog), fDatabase(nullptr) {
    fDatabase.SetFileName(AFileName);
    fDatabase.Open();
    // The connection refers to fDatabase, a member, so it must not be used after the session is
    // gone.
    connection = MakeRef<TSQLiteConnection>(fDatabase, ALog);
  }
  // The statements go before the connection they were prepared on.
  ~TSQLiteSession() override {
    // A command can be in both maps, so its statement is freed only when both are empty. A Ref
    // kept outside the session would keep the statement alive past Close.
    held.clear();
    fCommands.clear();
    fDatabase.Close();
  }
  String ClassName() const override { return u"TSQLiteSession"; }

  TSQLite3Database& Db() { return fDatabase; }

  // Nil unless a test has set one.
  Ref<IKxProfiler> GetProfiler() override { return profiler; }
  Ref<IKxDatabaseConnection> GetDatabase() override {
    return Ref<IKxDatabaseConnection>(static_cast<IKxDatabaseConnection*>(connection.get()));
  }
  Ref<IRc<TKxPersistSQLClassDescriptor>> GetPersistSQLClassDescriptor(const TGUID& APersistClassId) override {
    fLog.Add(u"Session.GetPersistSQLClassDescriptor");
    auto it = classes.find(APersistClassId.ToString());
    // The map stays the owner: the counted wrapper gets a deleter that does nothing, so the entry
    // must stay in place while a wrapper is in use. An unknown class gives nil.
    return it == classes.end() ? nullptr : TRc<TKxPersistSQLClassDescriptor>::New(it->second.get(), [](TKxPersistSQLClassDescriptor*) {});
  }
  Ref<IRc<TKxBOExtraFieldsDescriptor>> GetExtraFieldsDescriptor(const TGUID& AClassId) override {
    fLog.Add(u"Session.GetExtraFieldsDescriptor");
    auto it = extraFields.find(AClassId.ToString());
    return it == extraFields.end() ? nullptr : TRc<TKxBOExtraFieldsDescriptor>::New(it->second.get(), [](TKxBOExtraFieldsDescriptor*) {});
  }
  TSQLCommandPair GetSQLCommand(StringView AKey, const TSQLTextFunc& AGetSQLText) override {
    fLog.Add(u"Session.GetSQLCommand " + String(AKey));
    auto it = fCommands.find(String(AKey));
    // The flag tells whether the command is new. The first call for a key returns true; the next
    // returns false with the same command and does not ask for the text again.
    if (it != fCommands.end()) return TSQLCommandPair::Create(false, it->second);
    bool isVolatile = false;
    const String text = AGetSQLText(isVolatile);
    texts.push_back(text);
    // The temporary Ref lives to the end of this statement, so the command is still held when the
    // second Ref is built from its raw pointer.
    auto command = Ref<IKxSQLCommand>(MakeRef<TSQLiteCommand>(fDatabase, String(AKey), text, fLog).get());
    // A volatile text is not cached: each call prepares it anew and adds another entry to texts.
    if (!isVolatile) fCommands[String(AKey)] = command;
    return TSQLCommandPair::Create(true, command);
  }
  String HoldSQLCommand(StringView AKey, const TGUID& APersistClassId, std::int32_t AActionCode,
                        const TMaybe<String>& AObjId, const TSQLCommandPair& ACommand) override {
    const String id = u"H" + IntToStr(++fHoldCounter);
    fLog.Add(u"Session.HoldSQLCommand " + String(AKey) + u" " + id);
    // Stores the command itself, so a volatile one, which is in no cache, stays alive while held.
    held[id] = THoldSQLCommand::Create(APersistClassId, AActionCode, AObjId, ACommand);
    return id;
  }
  THoldSQLCommand GetHeldSQLCommand(StringView AHoldID) override {
    fLog.Add(u"Session.GetHeldSQLCommand " + String(AHoldID));
    auto it = held.find(String(AHoldID));
    // An unknown identifier gives an empty record, not an error.
    return it == held.end() ? THoldSQLCommand() : it->second;
  }
  void ReleaseHeldSQLCommand(StringView AHoldID) override {
    fLog.Add(u"Session.ReleaseHeldSQLCommand " + String(AHoldID));
    auto it = held.find(String(AHoldID));
    if (it == held.end()) return;
    // Closed before the entry is erased, as that may drop the last reference. A cached command
    // stays in fCommands, ready for its next run.
    if (it->second.SQLCommand.Value) it->second.SQLCommand.Value->Close();
    held.erase(it);
  }
  String CreateOID(const TGUID&) override {
    fLog.Add(u"Session.CreateOID");
    String id = IntToStr(++fOIDCounter);
    // Pads to ten digits: 12 becomes 0000000012. The largest int has ten digits itself, so the
    // difference cannot go below zero. One counter serves all classes.
    return String(10 - id.size(), u'0') + id;
  }

  // Class GUID text → descriptor.
  std::map<String, std::unique_ptr<TKxPersistSQLClassDescriptor>> classes;
  // Keyed by the class GUID's ToString text, as classes is.
  std::map<String, std::unique_ptr<TKxBOExtraFieldsDescriptor>> extraFields;
  std::map<String, THoldSQLCommand> held;
  // The texts of the commands prepared, in order.
  std::vector<String> texts;
  Ref<TSQLiteConnection> connection;
  Ref<IKxProfiler> profiler;

 private:
  TCallLog& fLog;
  TSQLite3Database fDatabase;
  std::map<String, Ref<IKxSQLCommand>> fCommands;
  int fHoldCounter = 0;
  int fOIDCounter = 0;
};

}  // namespace kx::fakes
