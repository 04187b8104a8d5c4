/*
 * Runs the database side of entity and action requests and gives clients the operations that send
 * them. A request starts as an Op function, which pairs a command with a decoder for its reply;
 * the command's Run works on the session, in most cases through an SQL command or the database,
 * and answers with a message. Changes run through Transaction, which joins a transaction already
 * open on the database or opens one for the call. A large result leaves its command held in the
 * session under an identifier that the next-data request must hand back. Nested entity loads pass
 * object ids as names that are resolved against the row of the enclosing load.
 */
#include "backend/Backend.Db.h"

#include <exception>

#include "app/iPerformance.h"
#include "app/iProfiler.h"
#include "app/uLogs.h"
#include "backend/iBusinessStructure.h"
#include "backend/iStructureManager.h"
#include "backend/uRepObj.h"
#include "core/iKRLBuffers.h"
#include "core/iKRLStrings.h"
#include "platform/rtl/Locale.h"
#include "core/uCoreFunc.h"
#include "core/uKxError.h"
#include "hbd/uMixFunc.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/Streams.h"

namespace kx {

namespace {

constexpr StringView SUnit = u"Backend.Db";

// Enters the session's profiler for the life of a call, when it is enabled.
class TProfilerScope {
 public:
  // Class and method texts are kept as members because the destructor has to report the same pair
  // on exit. The profiler is held by reference count, so it outlives the scope; a nil profiler
  // turns the scope into a no-op.
  TProfilerScope(ISession* ASession, String AClass, String AMethod)
      : fProfiler(ASession->GetProfiler()), fClass(std::move(AClass)), fMethod(std::move(AMethod)) {
    if (fProfiler && fProfiler->GetEnabled()) fProfiler->EnterProc(fClass, fMethod, nullptr);
  }
  // The destructor also runs while an exception unwinds the stack, where a second exception
  // leaving it would end the program. Errors of the profiler are therefore swallowed.
  ~TProfilerScope() {
    try {
      if (fProfiler && fProfiler->GetEnabled()) fProfiler->ExitProc(fClass, fMethod, nullptr);
    } catch (...) {
    }
  }
  TProfilerScope(const TProfilerScope&) = delete;
  TProfilerScope& operator=(const TProfilerScope&) = delete;

 private:
  Ref<IKxProfiler> fProfiler;
  String fClass;
  String fMethod;
};

// Closes a command when the call ends, unless the command has been handed over to be held.
class TCloseScope {
 public:
  // Holds a plain pointer, so the reference that owns the command must be declared before the
  // scope and thus be destroyed after it. The execute functions below keep that order.
  explicit TCloseScope(IKxSQLCommand* ACommand) : fCommand(ACommand) {}
  ~TCloseScope() {
    try {
      // A command whose reading has to go on in a later request must stay open; Keep(true)
      // prevents the close. Errors of Close are swallowed, so they cannot replace the exception
      // that may be on its way out.
      if (fCommand != nullptr && !fKeep) fCommand->Close();
    } catch (...) {
    }
  }
  TCloseScope(const TCloseScope&) = delete;
  TCloseScope& operator=(const TCloseScope&) = delete;
  void Keep(bool AValue) { fKeep = AValue; }

 private:
  IKxSQLCommand* fCommand;
  bool fKeep = false;
};

// Builds the profiler's method name: prefix "Execute?" and code 12 give "Execute?O12" for an
// action on an object and "Execute?C12" for one on the class.
String ActionMethod(StringView APrefix, const TActionItem& AAction) {
  return String(APrefix) + (AAction.ObjId.fIsJust ? u"O" : u"C") + IntToStr(AAction.Code);
}

// A statement that changed no row is a conflict only for a plain UPDATE or DELETE; a procedure
// answers for itself.
void CheckChanged(bool AChanged, IKxSQLCommand* ACommand, StringView AVerb) {
  if (AChanged) return;
  // Both verbs have six letters, so six characters are compared: "update T set" is cut to "update"
  // and matches "UPDATE" after the case change. The verb has to stand at the very start of the
  // text. Any other beginning, for instance a procedure call, returns without an error.
  if (AnsiUpperCase(ACommand->GetSQL().substr(0, 6)) == AVerb)
    throw KxError(KxErrRecordChanged, SRecordChangedByOtherUser, esInformational);
}

// Looks up the session's command for one standard operation of a class. The key is the operation's
// name plus the packed class, so load and insert of one class are different commands. ATemplate
// picks the SQL text from the class descriptor, and with AFill the placeholders for extra fields
// are replaced in it. The caller owns a reference and has to close the command after use.
Ref<IKxSQLCommand> EntityCommand(ISession* ASession, const TGUID& APersistClassId, StringView AKeyPrefix,
                                 const std::function<String(TKxPersistSQLClassDescriptor*)>& ATemplate,
                                 bool AFill) {
  auto descriptor = ASession->GetPersistSQLClassDescriptor(APersistClassId);
  Ref<IRc<TKxBOExtraFieldsDescriptor>> extra;
  if (AFill) extra = ASession->GetExtraFieldsDescriptor(APersistClassId);
  const String key = String(AKeyPrefix) + KRLGuid::Pack(APersistClassId);
  auto pair = ASession->GetSQLCommand(key, [&](bool& AVolatile) {
    // The text depends on the class alone and not on parameter values, so the command is not
    // marked volatile; GetCommandForAction decides this per action.
    AVolatile = false;
    const String text = ATemplate(descriptor->Get());
    return AFill ? FillEntityPlaceholders(text, extra ? extra->Get() : nullptr) : text;
  });
  return pair.Value;
}

void LogFailedQuery(const std::exception& E) {
  if (FailedQueriesLog != nullptr) FailedQueriesLog->LogException(&E);
}

// The 0 returned without an active log is just a filler: WriteProfilingEvent tests the log again
// before it uses the start value.
std::uint32_t ProfilingStart() {
  return (ProfilingSQLLog != nullptr && ProfilingSQLLog->GetActive()) ? CFxPerformance::GetTickCount() : 0;
}

void WriteProfilingEvent(std::uint32_t AStart, IKxSQLCommand* ACommand, const TActionItem& AAction) {
  if (ProfilingSQLLog == nullptr || !ProfilingSQLLog->GetActive()) return;
  // Unsigned subtraction keeps the difference right when the 32-bit tick counter wraps: a start of
  // 4294967290 and an end of 10 give 16.
  const auto elapsed = static_cast<std::int32_t>(CFxPerformance::GetTickCount() - AStart);
  // Statements faster than the log's threshold are left out; one that takes exactly the threshold
  // is written.
  if (elapsed >= ProfilingSQLLog->Threshold())
    ProfilingSQLLog->WriteProfileEvent(logDebug, ACommand->GetSQL(), elapsed, AAction.PersistClassId, AAction.Code,
                                       AAction.ObjId.fIsJust);
}

}  // namespace

void Transaction::RunVoid(IContext* AContext, const std::function<void()>& AProc, bool ANoTransaction) {
  auto database = AContext->GetSession()->GetDatabase();
  // Only the call that opens a transaction may end it. When one is already open, started is false
  // and the commit or rollback is left to whoever opened it, so nested calls become part of the
  // outer unit of work.
  const bool started = !ANoTransaction && !database->InTransaction();
  if (started) database->StartTransaction(taReadCommited);
  try {
    AProc();
  } catch (...) {
    // The catch takes any exception type, so no error can leave a transaction open that was
    // started here. The exception is passed on unchanged afterwards.
    if (started) database->Rollback();
    throw;
  }
  if (started) database->Commit();
}

// Works with a list of "name=value" entries, one per placeholder. A class without extra fields
// passes nil, and the three entries then have nothing after the equals sign. The insert, update
// and load templates go through here; delete and count use their text as it is.
String FillEntityPlaceholders(StringView ATemplate, const TKxBOExtraFieldsDescriptor* AExtraFields) {
  TStringList list;
  list.Add(u"{FieldNames}=" + (AExtraFields ? AExtraFields->FieldsAssociatedBy(u",") : String()));
  list.Add(u"{FieldValues}=" + (AExtraFields ? AExtraFields->FieldsAssociatedBy(u",:") : String()));
  list.Add(u"{FieldsAssignment}=" + (AExtraFields ? AExtraFields->FieldsForUpdate() : String()));
  return ReplaceNamesByValues(ATemplate, &list, false);
}

// Returns nil when Load finds no row, which the load command turns into an empty message and the
// exists command into false. The row is a buffer of its own, so it remains usable after the
// command has been closed on the way out.
Ref<IRc<TKxRowBuffer>> ExecuteLoadSQL(IContext* AContext, const TGUID& APersistClassId, StringView AObjId) {
  auto session = AContext->GetSession();
  TProfilerScope profiler(session.get(), KRLGuid::Pack(APersistClassId), u"Load");
  auto command = EntityCommand(session.get(), APersistClassId, u"Load",
                               [](TKxPersistSQLClassDescriptor* D) { return D->CmdSelect; }, true);
  TCloseScope closing(command.get());
  auto row = TRc<TKxRowBuffer>::New(new TKxRowBuffer());
  return command->Load(AObjId, row->Get()) ? row : nullptr;
}

void ExecuteInsertSQL(IContext* AContext, const TGUID& APersistClassId, const Ref<IRc<TKxInputRowBuffer>>& AParams) {
  auto session = AContext->GetSession();
  TProfilerScope profiler(session.get(), KRLGuid::Pack(APersistClassId), u"Insert");
  auto command = EntityCommand(session.get(), APersistClassId, u"Insert",
                               [](TKxPersistSQLClassDescriptor* D) { return D->CmdInsert; }, true);
  TCloseScope closing(command.get());
  // The server's own parameters go into the row before the statement runs, because Insert takes
  // its values from that same row. AParams is therefore changed by the call. Update follows the
  // same order.
  command->BindServerInputParams(AParams->Get());
  command->Insert(AParams->Get());
}

void ExecuteUpdateSQL(IContext* AContext, const TGUID& APersistClassId, const Ref<IRc<TKxInputRowBuffer>>& AParams) {
  auto session = AContext->GetSession();
  TProfilerScope profiler(session.get(), KRLGuid::Pack(APersistClassId), u"Save");
  auto command = EntityCommand(session.get(), APersistClassId, u"Update",
                               [](TKxPersistSQLClassDescriptor* D) { return D->CmdUpdate; }, true);
  TCloseScope closing(command.get());
  command->BindServerInputParams(AParams->Get());
  // Save reports whether a row was changed. If not, and the text is a plain UPDATE, the
  // record-changed error is thrown; when the caller runs this inside a transaction of its own,
  // that error also rolls it back.
  CheckChanged(command->Save(AParams->Get()), command.get(), u"UPDATE");
}

// Both the id and the object version go to the statement. When it reports no deleted row, a plain
// DELETE raises the same conflict error as an update, so a caller cannot tell an object that is
// already gone from one with another version.
void ExecuteDeleteSQL(IContext* AContext, const TGUID& APersistClassId, StringView AObjId, std::int32_t AObjVer) {
  auto session = AContext->GetSession();
  TProfilerScope profiler(session.get(), KRLGuid::Pack(APersistClassId), u"Delete");
  auto command = EntityCommand(session.get(), APersistClassId, u"Delete",
                               [](TKxPersistSQLClassDescriptor* D) { return D->CmdDelete; }, false);
  TCloseScope closing(command.get());
  CheckChanged(command->Delete(AObjId, AObjVer), command.get(), u"DELETE");
}

// There is no separate count template: the command is built from the class's CmdAllIDs text and
// GetObjectCount derives the number from it.
std::int32_t ExecuteCountSQL(IContext* AContext, const TGUID& APersistClassId) {
  auto session = AContext->GetSession();
  TProfilerScope profiler(session.get(), KRLGuid::Pack(APersistClassId), u"ObjectCount");
  auto command = EntityCommand(session.get(), APersistClassId, u"Count",
                               [](TKxPersistSQLClassDescriptor* D) { return D->CmdAllIDs; }, false);
  TCloseScope closing(command.get());
  return command->GetObjectCount();
}

// Collects the fields whose names begin with '@' as "name=value" entries for replacement in the
// SQL text. Returns false when there is none, and then leaves AList as it was, which may be nil;
// the caller must use the list just after a true result.
bool GetTemplateParams(TKxCustomRowBuffer* AParams, std::unique_ptr<TStringList>& AList) {
  bool result = false;
  TKxRowBufferStructure* structure = AParams->Structure();
  for (int i = 0; i < structure->FieldCount(); ++i) {
    const TKxRowBufferField& field = structure->GetField(i);
    // A name that is a lone "@" would be empty after stripping, so a name needs at least two
    // characters to count.
    if (field.fFieldName.size() <= 1 || field.fFieldName[0] != u'@') continue;
    result = true;
    if (!AList) AList = std::make_unique<TStringList>();
    // The value becomes part of the SQL text instead of being bound, so it has to be a string
    // field.
    Assert(field.fDataType == dtString, SUnit, 0);
    // Leading and trailing '@' are cut from a copy, and those inside stay: "@{SQL}" becomes
    // "{SQL}" and "@Name@" becomes "Name". The field in the buffer keeps its full name.
    String name = field.fFieldName;
    while (!name.empty() && name.front() == u'@') name.erase(0, 1);
    while (!name.empty() && name.back() == u'@') name.pop_back();
    String value = AParams->GetStrData(i);
    // An empty value is replaced by one space, so the entry still has text after the equals sign.
    if (value.empty()) value = u" ";
    AList->Add(name + u"=" + value);
  }
  return result;
}

// Finds the command for an action under AKey. An action with an object id takes its text from the
// object actions of the class, one without from the class actions, so the same code can name two
// different statements. The pair is returned whole because ExecuteActionSQL may have to hand it to
// the session to be held.
TSQLCommandPair GetCommandForAction(ISession* ASession, const TActionItem& AAction, StringView AKey) {
  auto descriptor = ASession->GetPersistSQLClassDescriptor(AAction.PersistClassId);
  auto pair = ASession->GetSQLCommand(AKey, [&](bool& AVolatile) {
    String text = AAction.ObjId.fIsJust ? descriptor->Get()->GetCmdObjectAction(AAction.Code)
                                          : descriptor->Get()->GetCmdClassAction(AAction.Code);
    std::unique_ptr<TStringList> list;
    // Text built from '@' parameters differs with their values, although the key does not contain
    // them. Marking the command volatile tells the session so; otherwise a later call with other
    // values could get the text of this one.
    AVolatile = AAction.Params && GetTemplateParams(AAction.Params->Get(), list);
    if (AVolatile) text = ReplaceNamesByValues(text, list.get(), false);
    return text;
  });
  // The caller says that the parameter fields may differ between runs. Positions remembered from
  // an earlier run could then point at the wrong fields, so they are dropped before use.
  if (AAction.UnstableInputParameters) pair.Value->ClearInputParametersIndexCache();
  return pair;
}

// Appends rows until the data ends or the size limit is passed, and returns whether unread rows
// remain. A limit of 0 or less reads everything. The row that passes the limit is kept: with a
// limit of 100 and a size of 60 added per row, the sums are 60 and 120, so two rows are returned.
// An empty result gives false.
bool FetchRows(IKxSQLCommand* ACommand, const Ref<IRc<TKxParamMultiRowsBuffer>>& ARows, std::int32_t ADataSizeLimit) {
  TKxParamMultiRowsBuffer* rows = ARows->Get();
  std::int64_t total = 0;
  bool more = false;
  while (!ACommand->GetEOF()) {
    rows->NewRow();
    ACommand->Fetch(rows);
    total += rows->GetDataSize();
    // The command moves on before the limit is tested, so the answer is already known when the
    // loop breaks. If the limit is passed on the last row, the result is false and nothing needs
    // to be held.
    more = ACommand->Next();
    if (ADataSizeLimit > 0 && total > ADataSizeLimit) break;
  }
  return more;
}

// Accepts exactly one affected row, or any number when ACheck is off. A count of 0 gives the "not
// executed" text, a count of 3 the "more than once" text. AParams may be nil; it serves to name
// the object concerned.
void CheckBatchRow(bool ACheck, std::int32_t ARowsAffected, TKxParamRowBuffer* AParams) {
  if (!ACheck || ARowsAffected == 1) return;
  KxError error(KxErrBatchRowCount, ARowsAffected == 0 ? SBatchCommandNotExecuted : SBatchCommandExecutedMoreThanOnce,
                esSerious);
  // Without parameters or without an OBJID field the index is -1 and the error goes out without
  // the extended text.
  const int index = AParams != nullptr ? AParams->Structure()->FindField(u"OBJID") : -1;
  if (index >= 0) error.SetExtendedText(AParams->GetStrData(index));
  throw error;
}

namespace {

Ref<IRc<TKxParamMultiRowsBuffer>> NewRows() {
  return TRc<TKxParamMultiRowsBuffer>::New(new TKxParamMultiRowsBuffer());
}

// Makes an empty parameter buffer when the action has none, so the callers need no nil test. The
// returned pointer belongs to AAction.Params and is valid as long as that buffer is kept.
TKxInputRowBuffer* ParamsOf(TActionItem& AAction) {
  if (!AAction.Params) AAction.WithParams([](TKxInputRowBuffer*) {});
  return AAction.Params->Get();
}

}  // namespace

// Runs one action and reads its first portion of rows. If the size limit leaves rows unread, the
// command is held in the session and the result carries its identifier for
// TExecuteActionNextDataCmd. AAction is changed: it may get a parameter buffer, and the server's
// parameters are bound into it.
TActionResult ExecuteActionSQL(IContext* AContext, TActionItem& AAction) {
  const std::uint32_t start = ProfilingStart();
  auto session = AContext->GetSession();
  TProfilerScope profiler(session.get(), KRLGuid::Pack(AAction.PersistClassId), ActionMethod(u"Execute?", AAction));
  // The object id's text is left out of the key, so a single command can serve the action for
  // different objects; the id itself arrives as the parameter OBJID.
  const String key = u"Action" + AAction.Key(false);
  auto pair = GetCommandForAction(session.get(), AAction, key);
  IKxSQLCommand* command = pair.Value.get();
  // Declared outside the try block because both the error path and the decision to keep the
  // command open need it.
  String holdId;
  TActionResult result;
  {
    TCloseScope closing(command);
    try {
      auto rows = NewRows();
      TKxInputRowBuffer* params = ParamsOf(AAction);
      command->BindServerInputParams(params);
      // Handed to Run as its no-transaction argument: a select opens no transaction of its own,
      // while other statements run in one unless it is already open.
      const bool isSelect = command->GetIsSelectSQL();
      // The affected-row check runs inside the implicit transaction, so that a wrong count
      // leaves nothing stored.
      result = Transaction::Run<TActionResult>(
          AContext,
          [&] {
            // The order matters: Execute sets up the row structure, FetchRows fills it, and the
            // hold identifier must exist before the result is made, since the result carries it.
            command->Execute(params, rows->Get());
            if (FetchRows(command, rows, AAction.DataSizeLimit))
              holdId = session->HoldSQLCommand(key, AAction.PersistClassId, AAction.Code, AAction.ObjId, pair);
            // Fetching leaves the last row current. Going back to the first lets names be resolved
            // against it in TActionRowsEnv.
            rows->Get()->FirstRow();
            auto r = TActionResult::Create(rows, command->RowsAffected(), command->GetIsSelectSQL(),
                                           AAction.DataSizeLimit, holdId);
            CheckBatchRow(AAction.CheckOneRowAffected, r.RowsAffected, params);
            return r;
          },
          isSelect);
    } catch (const std::exception& e) {
      LogFailedQuery(e);
      // The caller gets no hold identifier with a failure, so nobody could ever read the held
      // command further: it is released and closed instead of staying open in the session.
      if (!KRLString::IsBlank(holdId)) session->ReleaseHeldSQLCommand(holdId);
      throw;
    }
    // Reached after success alone; a failure leaves the scope with its default and closes the
    // command. A held command stays open because its remaining rows are read from the same cursor.
    closing.Keep(!KRLString::IsBlank(holdId));
  }
  WriteProfilingEvent(start, command, AAction);
  return result;
}

// Describes the rows an action would give without fetching any: the result has the field structure
// and no rows. It uses the same key as ExecuteActionSQL, so preparing and executing an action
// address the same command. Nothing is held, and the command is closed in either case.
TActionResult PrepareActionSQL(IContext* AContext, TActionItem& AAction) {
  const std::uint32_t start = ProfilingStart();
  auto session = AContext->GetSession();
  const String key = u"Action" + AAction.Key(false);
  auto pair = GetCommandForAction(session.get(), AAction, key);
  IKxSQLCommand* command = pair.Value.get();
  TActionResult result;
  {
    TCloseScope closing(command);
    try {
      auto rows = NewRows();
      TKxInputRowBuffer* params = ParamsOf(AAction);
      command->BindServerInputParams(params);
      const bool isSelect = command->GetIsSelectSQL();
      result = Transaction::Run<TActionResult>(
          AContext,
          [&] {
            // The fields are described in a separate structure first and then copied over the
            // cleared one of the row buffer, so no earlier field remains beside them. The helper
            // is released before the result is made.
            auto prepared = std::make_unique<TKxRowBufferStructure>(rows->Get());
            command->PrepareStructure(prepared.get(), params);
            rows->Get()->Structure()->Clear();
            rows->Get()->Structure()->AssignFrom(prepared.get());
            prepared.reset();
            auto r = TActionResult::Create(rows, command->RowsAffected(), command->GetIsSelectSQL(),
                                           AAction.DataSizeLimit, String());
            CheckBatchRow(AAction.CheckOneRowAffected, r.RowsAffected, params);
            return r;
          },
          isSelect);
    } catch (const std::exception& e) {
      LogFailedQuery(e);
      throw;
    }
  }
  WriteProfilingEvent(start, command, AAction);
  return result;
}

// Lays out the input row for a batch: the shared parameters first, then one field for each batch
// field. The return value is the number of shared fields, which CopyBatchRow needs as its offset.
// With 2 parameters and 3 batch fields the row has 5 fields, the result is 2, and batch field 0 is
// found at index 2.
int PrepareBatchInput(TKxInputRowBuffer* AInput, TKxBatchRowsBuffer* ABatchRows, TKxInputRowBuffer* AParams) {
  // Has to come before the fields are made, because the string case below reads MaxStrSize to size
  // its placeholder.
  ABatchRows->UpdateMaxStrSize();
  AInput->Clear();
  TKxRowBufferStructure* structure = AInput->Structure();
  // Switched on for building the row and switched off again on both ways out, so a failure does
  // not leave the structure in this mode.
  structure->SetUpdateHack(true);
  int n = 0;
  try {
    structure->BeginUpdate();
    // A parameter row without fields has no row to take over.
    if (AParams->Structure()->FieldCount() > 0) AInput->AssignFrom(AParams);
    // Counted after the shared parameters are in and before the first batch field is added; at any
    // other moment the offset would be wrong.
    n = AInput->Structure()->FieldCount();
    TKxRowBufferStructure* batch = ABatchRows->Structure();
    for (int i = 0; i < batch->FieldCount(); ++i) {
      const TKxRowBufferField& field = batch->GetField(i);
      switch (field.fDataType) {
        case dtString:
          // The value is a placeholder of blanks as long as the field's MaxStrSize, for example 12
          // blanks for 12. The real strings of each row replace it later in CopyBatchRow.
          AInput->NewStrData(field.fFieldName, String(static_cast<std::size_t>(field.MaxStrSize), u' '));
          break;
        case dtInteger:
          AInput->NewIntData(field.fFieldName, 0);
          break;
        case dtFloat:
        case dtDate:
        case dtTime:
        case dtDateTime:
          // Date and time types share the floating-point storage; the type itself is passed along
          // so the field keeps it.
          AInput->NewFloatData(field.fFieldName, 0, field.fDataType);
          break;
        case dtVarBytes: {
          TMemoryStream empty;
          AInput->NewBlobData(field.fFieldName, empty);
          break;
        }
        case dtMemo: {
          TMemoryStream empty;
          AInput->NewMemoData(field.fFieldName, empty);
          break;
        }
        case dtInt64:
          AInput->NewInt64Data(field.fFieldName, 0);
          break;
        default:
          // A new data type has to be added here and in CopyBatchRow together, since both handle
          // the same set.
          Assert(false, SUnit, 0);
      }
    }
    structure->EndUpdate();
  } catch (...) {
    structure->SetUpdateHack(false);
    throw;
  }
  structure->SetUpdateHack(false);
  return n;
}

// Overwrites the batch part of the input row with the current batch row; the shared parameters
// before AOffset are untouched. Fields are matched by position and not by name, so both rows must
// have the layout that PrepareBatchInput gave them.
void CopyBatchRow(TKxBatchRowsBuffer* ABatchRow, int AOffset, TKxInputRowBuffer* AInput) {
  TKxRowBufferStructure* structure = ABatchRow->Structure();
  for (int i = 0; i < structure->FieldCount(); ++i) {
    const int target = i + AOffset;
    switch (structure->GetField(i).fDataType) {
      case dtString:
        // The getters and setters ending in N pass on a missing value as missing, so a null in the
        // batch is not turned into an empty string or a zero.
        AInput->SetStrDataN(target, ABatchRow->GetStrDataN(i));
        break;
      case dtInteger:
        AInput->SetIntDataN(target, ABatchRow->GetIntDataN(i));
        break;
      case dtFloat:
      case dtDate:
      case dtTime:
      case dtDateTime:
        AInput->SetFloatDataN(target, ABatchRow->GetFloatDataN(i));
        break;
      case dtVarBytes:
      case dtMemo: {
        auto bytes = ABatchRow->GetBlobDataN(i);
        // A missing blob and a blob of length 0 are different values: the first is set as nothing,
        // the second as present data with size 0.
        if (bytes.fIsJust)
          AInput->SetBlobData(target, bytes.fValue.data(), static_cast<std::int32_t>(bytes.fValue.size()));
        else
          AInput->SetBlobDataN(target, TMaybe<const void*>(), 0);
        break;
      }
      case dtInt64:
        AInput->SetIntDataN(target, ABatchRow->GetInt64DataN(i));
        break;
      default:
        Assert(false, SUnit, 0);
    }
  }
}

// Runs one statement per batch row, with the whole loop inside a single transaction. An error on
// row 3 therefore also undoes rows 1 and 2 when the transaction was opened here; inside an outer
// one, its owner decides.
TActionResult ExecuteBatchActionSQL(IContext* AContext, TActionItem& AAction) {
  return Transaction::Run<TActionResult>(
      AContext,
      [&] {
        Assert(AAction.HasAnyBatchRow(), SUnit, 0);
        const std::uint32_t start = ProfilingStart();
        auto session = AContext->GetSession();
        TProfilerScope profiler(session.get(), KRLGuid::Pack(AAction.PersistClassId),
                                ActionMethod(u"BatchExecute?", AAction));
        // The prefix keeps the batch command apart from the command of the same action run singly,
        // whose input row has a different layout.
        const String key = u"BatchAction" + AAction.Key(false);
        auto pair = GetCommandForAction(session.get(), AAction, key);
        IKxSQLCommand* command = pair.Value.get();
        TActionResult result;
        {
          TCloseScope closing(command);
          try {
            TKxInputRowBuffer input;
            TKxBatchRowsBuffer* batch = AAction.BatchRows->Get();
            TKxInputRowBuffer* params = ParamsOf(AAction);
            const int n = PrepareBatchInput(&input, batch, params);
            auto rows = NewRows();
            command->BindServerInputParams(params);
            batch->FirstRow();
            // One input row serves all statements: the shared parameters are copied in once before
            // the loop, and each pass replaces just the batch fields.
            for (std::int32_t i = 0; i < batch->RowCount(); ++i) {
              CopyBatchRow(batch, n, &input);
              command->Execute(&input, rows->Get());
              // The rows of all statements are collected in one buffer. DataSizeLimit is not
              // applied here, so reading always goes to the end and no hold identifier is
              // returned.
              while (!command->GetEOF()) {
                rows->Get()->NewRow();
                command->Fetch(rows->Get());
                command->Next();
              }
              rows->Get()->FirstRow();
              // The input row is passed instead of the shared parameters, because an OBJID that
              // comes from the batch is found there and names the row that failed.
              CheckBatchRow(AAction.CheckOneRowAffected, command->RowsAffected(), &input);
              // Closed after the affected rows were checked and before the next Execute, so each
              // statement starts on a closed command.
              command->Close();
              batch->NextRow();
            }
            // The affected-row count is what the command reports after the last statement; counts
            // of earlier rows are not added up.
            result = TActionResult::Create(rows, command->RowsAffected(), command->GetIsSelectSQL(),
                                           AAction.DataSizeLimit, String());
          } catch (const std::exception& e) {
            LogFailedQuery(e);
            throw;
          }
        }
        WriteProfilingEvent(start, command, AAction);
        return result;
      },
      false);
}

// ---- Entity commands

Variant RowFieldToVariant(TKxCustomRowBuffer* ARow, int AIndex) {
  // Converts one field to the variant type that suits its data type. A type without its own case
  // gives Unassigned, the same answer ApplyToRow gives for an unknown field.
  switch (ARow->Structure()->GetField(AIndex).fDataType) {
    case dtString:
      return Variant(ARow->GetStrData(AIndex));
    case dtInteger:
      return Variant(static_cast<int>(ARow->GetIntData(AIndex)));
    case dtFloat:
      return Variant(ARow->GetFloatData(AIndex));
    case dtMemo:
      return Variant(ARow->GetMemoData(AIndex));
    case dtInt64:
      return Variant(static_cast<long long>(ARow->GetInt64Data(AIndex)));
    case dtVarBytes: {
      const TBytes bytes = ARow->GetBlobData(AIndex);
      // The upper bound is inclusive: three bytes give bounds 0 to 2. An empty blob gives 0 to -1,
      // which is an array without elements, and the loop below does not run.
      Variant result = VarArrayCreate({0, static_cast<int>(bytes.size()) - 1}, varByte);
      for (std::size_t i = 0; i < bytes.size(); ++i) VarArrayPut(result, Variant(bytes[i]), {static_cast<int>(i)});
      return result;
    }
    default:
      return Unassigned();
  }
}

namespace {

// Unassigned means "no such name" to the callers. ResolveObjId depends on this to tell a variable
// from a literal id, so a nil row or an unknown field must not raise an error here.
Variant ApplyToRow(TKxCustomRowBuffer* ARow, const String& AName) {
  if (ARow == nullptr) return Unassigned();
  const int index = ARow->Structure()->FindField(AName);
  return index < 0 ? Unassigned() : RowFieldToVariant(ARow, index);
}

// An object id may name a value of an enclosing command's environment.
String ResolveObjId(IContext* AContext, const String& AObjId) {
  // A nested load sends a name such as "A17.Owner". If the environment knows it, the value found
  // there is the real id; if not, the text is taken as the id itself, which is the normal case for
  // a top-level load.
  const Variant value = AContext->GetEnv()->Apply(AObjId);
  return VarIsEmpty(value) ? AObjId : VarToStr(value);
}

Ref<IRc<TKxInputRowBuffer>> ReadInputRow(IKxTCPReader* AReader) {
  auto row = TRc<TKxInputRowBuffer>::New(new TKxInputRowBuffer);
  row->Get()->NetLoad(AReader);
  return row;
}

}  // namespace

Variant TLoadEntityMsg::TEnv::Apply(const String& AName) { return ApplyToRow(fRow ? fRow->Get() : nullptr, AName); }

// The key travels with the row so that the receiver can store the values under the key the running
// side has noted. ARow must not be nil, since Serialize writes it without a test.
Ref<ILoadEntityMsg> TLoadEntityMsg::New(const Ref<IRc<TKxRowBuffer>>& ARow, const String& AKey) {
  auto msg = MakeRef<TLoadEntityMsg>();
  msg->fRow = ARow;
  msg->fKey = AKey;
  return msg;
}

void TLoadEntityMsg::Serialize(IKxTCPWriter* AWriter) {
  fRow->Get()->NetSaveS(AWriter);
  AWriter->WriteString(fKey);
}

void TLoadEntityMsg::Deserialize(IKxTCPReader* AReader) {
  fRow = TRc<TKxRowBuffer>::New(new TKxRowBuffer);
  fRow->Get()->NetLoad(AReader);
  fKey = AReader->ReadString();
}

// The environment shares the row, so commands nested in this load can take their object ids from
// its fields.
Ref<IEnv> TLoadEntityMsg::NewEnv() { return MakeRef<TEnv>(fRow); }

Ref<ILoadEntityCmd> TLoadEntityCmd::New(const TGUID& APersistClassId, const String& AObjId, bool ACached) {
  auto cmd = MakeRef<TLoadEntityCmd>();
  cmd->fPersistClassId = APersistClassId;
  cmd->fObjId = AObjId;
  cmd->fCached = ACached;
  return cmd;
}

void TLoadEntityCmd::Serialize(IKxTCPWriter* AWriter) {
  AWriter->WriteGuid(fPersistClassId);
  AWriter->WriteString(fObjId);
  AWriter->WriteBoolean(fCached);
}

void TLoadEntityCmd::Deserialize(IKxTCPReader* AReader) {
  fPersistClassId = AReader->ReadGuid();
  fObjId = AReader->ReadString();
  fCached = AReader->ReadBoolean();
}

// Resolves the id first, because both the empty test and the cache key need the real id and not a
// variable name. It answers in one of three ways: an empty message for no id or no row, a cached
// message with just the key, or the loaded row with its key.
Ref<IMsg> TLoadEntityCmd::Run(const Ref<IContext>& AContext) {
  const String objId = ResolveObjId(AContext.get(), fObjId);
  if (IsEmptyOID(objId)) return TEmptyMsg::New();
  const String key = KRLGuid::Pack(fPersistClassId) + objId;
  // The cache records keys and no rows, so this reply is useful just to a caller that has kept the
  // values from the earlier load. A caller without such a store has to send ACached as false.
  if (fCached && AContext->GetEntityCache()->Contains(key)) return TCachedMsg::New(key);
  auto row = ExecuteLoadSQL(AContext.get(), fPersistClassId, objId);
  if (!row) return TEmptyMsg::New();
  Ref<IMsg> reply(TLoadEntityMsg::New(row, key).get());
  // The key is noted after the row has been found; noting it earlier would make a later request
  // for a missing object look already loaded.
  if (fCached) AContext->GetEntityCache()->Add(key);
  return reply;
}

Ref<IInsertEntityCmd> TInsertEntityCmd::New(const TGUID& APersistClassId, const Ref<IRc<TKxInputRowBuffer>>& AParams) {
  auto cmd = MakeRef<TInsertEntityCmd>();
  cmd->fPersistClassId = APersistClassId;
  cmd->fParams = AParams;
  return cmd;
}

void TInsertEntityCmd::Serialize(IKxTCPWriter* AWriter) {
  AWriter->WriteGuid(fPersistClassId);
  fParams->Get()->NetSaveS(AWriter);
}

void TInsertEntityCmd::Deserialize(IKxTCPReader* AReader) {
  fPersistClassId = AReader->ReadGuid();
  fParams = ReadInputRow(AReader);
}

// Runs as its own transaction unless one was opened before, for example by TStartTransactionCmd.
// The empty reply stands for success; a failure is an exception.
Ref<IMsg> TInsertEntityCmd::Run(const Ref<IContext>& AContext) {
  Transaction::RunVoid(AContext.get(), [&] { ExecuteInsertSQL(AContext.get(), fPersistClassId, fParams); }, false);
  return TEmptyMsg::New();
}

Ref<IUpdateEntityCmd> TUpdateEntityCmd::New(const TGUID& APersistClassId, const Ref<IRc<TKxInputRowBuffer>>& AParams) {
  auto cmd = MakeRef<TUpdateEntityCmd>();
  cmd->fPersistClassId = APersistClassId;
  cmd->fParams = AParams;
  return cmd;
}

void TUpdateEntityCmd::Serialize(IKxTCPWriter* AWriter) {
  AWriter->WriteGuid(fPersistClassId);
  fParams->Get()->NetSaveS(AWriter);
}

void TUpdateEntityCmd::Deserialize(IKxTCPReader* AReader) {
  fPersistClassId = AReader->ReadGuid();
  fParams = ReadInputRow(AReader);
}

Ref<IMsg> TUpdateEntityCmd::Run(const Ref<IContext>& AContext) {
  // The conflict check lies inside the transaction, so an update that is refused because of
  // another user's change is rolled back before the error reaches the caller.
  Transaction::RunVoid(AContext.get(), [&] { ExecuteUpdateSQL(AContext.get(), fPersistClassId, fParams); }, false);
  return TEmptyMsg::New();
}

Ref<IDeleteEntityCmd> TDeleteEntityCmd::New(const TGUID& APersistClassId, const String& AObjId, std::int32_t AObjVer) {
  auto cmd = MakeRef<TDeleteEntityCmd>();
  cmd->fPersistClassId = APersistClassId;
  cmd->fObjId = AObjId;
  cmd->fObjVer = AObjVer;
  return cmd;
}

void TDeleteEntityCmd::Serialize(IKxTCPWriter* AWriter) {
  AWriter->WriteGuid(fPersistClassId);
  AWriter->WriteString(fObjId);
  AWriter->WriteInteger(fObjVer);
}

void TDeleteEntityCmd::Deserialize(IKxTCPReader* AReader) {
  fPersistClassId = AReader->ReadGuid();
  fObjId = AReader->ReadString();
  fObjVer = AReader->ReadInteger();
}

// The id is used as given, without the environment lookup that loading and the exists test
// perform, so a variable name would not be resolved here.
Ref<IMsg> TDeleteEntityCmd::Run(const Ref<IContext>& AContext) {
  Transaction::RunVoid(
      AContext.get(), [&] { ExecuteDeleteSQL(AContext.get(), fPersistClassId, fObjId, fObjVer); }, false);
  return TEmptyMsg::New();
}

Ref<IEntityCountCmd> TEntityCountCmd::New(const TGUID& APersistClassId) {
  auto cmd = MakeRef<TEntityCountCmd>();
  cmd->fPersistClassId = APersistClassId;
  return cmd;
}

void TEntityCountCmd::Serialize(IKxTCPWriter* AWriter) { AWriter->WriteGuid(fPersistClassId); }
void TEntityCountCmd::Deserialize(IKxTCPReader* AReader) { fPersistClassId = AReader->ReadGuid(); }

Ref<IMsg> TEntityCountCmd::Run(const Ref<IContext>& AContext) {
  const std::int32_t count = Transaction::Run<std::int32_t>(
      AContext.get(), [&] { return ExecuteCountSQL(AContext.get(), fPersistClassId); }, false);
  return TValueMsg::New(Variant(static_cast<int>(count)));
}

Ref<IEntityExistsCmd> TEntityExistsCmd::New(const TGUID& APersistClassId, const String& AObjId) {
  auto cmd = MakeRef<TEntityExistsCmd>();
  cmd->fPersistClassId = APersistClassId;
  cmd->fObjId = AObjId;
  return cmd;
}

void TEntityExistsCmd::Serialize(IKxTCPWriter* AWriter) {
  AWriter->WriteGuid(fPersistClassId);
  AWriter->WriteString(fObjId);
}

void TEntityExistsCmd::Deserialize(IKxTCPReader* AReader) {
  fPersistClassId = AReader->ReadGuid();
  fObjId = AReader->ReadString();
}

// Tests existence by loading the row and looking at whether there is one, so it costs as much as a
// load. An empty id is answered with false without touching the database.
Ref<IMsg> TEntityExistsCmd::Run(const Ref<IContext>& AContext) {
  const String objId = ResolveObjId(AContext.get(), fObjId);
  if (IsEmptyOID(objId)) return TValueMsg::New(Variant(false));
  return TValueMsg::New(Variant(static_cast<bool>(ExecuteLoadSQL(AContext.get(), fPersistClassId, objId))));
}

// ---- Actions, transactions, identifiers and databases

Variant TActionRowsEnv::Apply(const String& AName) {
  // Nil rows are allowed and end in Unassigned through ApplyToRow.
  TKxParamMultiRowsBuffer* rows = fRows ? fRows->Get() : nullptr;
  // A prepared action, or one that found nothing, has no current row: its fields have no value.
  if (rows != nullptr && rows->CurrentRow() >= rows->RowCount()) return Unassigned();
  return ApplyToRow(rows, AName);
}

Ref<IExecuteActionMsg> TExecuteActionMsg::New(const TActionResult& AResult) {
  auto msg = MakeRef<TExecuteActionMsg>();
  msg->fResult = AResult;
  return msg;
}

Ref<IPrepareActionMsg> TPrepareActionMsg::New(const TActionResult& AResult) {
  auto msg = MakeRef<TPrepareActionMsg>();
  msg->fResult = AResult;
  return msg;
}

namespace {

// The object id (resolved) and the SQL text of an action go into its parameter row.
void AppendActionFields(IContext* AContext, TActionItem& AAction) {
  TKxInputRowBuffer* params = ParamsOf(AAction);
  // The id goes in as an ordinary bound parameter. An id that is present but empty still makes
  // this an object action, but adds no OBJID field.
  if (AAction.ObjId.fIsJust && !AAction.ObjId.fValue.empty())
    params->NewStrData(u"OBJID", ResolveObjId(AContext, AAction.ObjId.fValue));
  // The leading '@' makes GetTemplateParams pick the field up: the action's text replaces {SQL} in
  // the template, and the command becomes volatile.
  if (!AAction.SQL.empty()) params->NewStrData(u"@{SQL}", AAction.SQL);
}

}  // namespace

Ref<IExecuteActionCmd> TExecuteActionCmd::New(const TActionItem& AAction) {
  auto cmd = MakeRef<TExecuteActionCmd>();
  cmd->fAction = AAction;
  return cmd;
}

// The presence of a batch buffer chooses the batch path, not the number of its rows; a buffer
// without rows ends at the assertion in ExecuteBatchActionSQL. The fields must be appended before
// either path runs, since both read the parameter row to build the SQL text.
Ref<IMsg> TExecuteActionCmd::Run(const Ref<IContext>& AContext) {
  AppendActionFields(AContext.get(), fAction);
  const TActionResult result = fAction.BatchRows ? ExecuteBatchActionSQL(AContext.get(), fAction)
                                                 : ExecuteActionSQL(AContext.get(), fAction);
  return Ref<IMsg>(TExecuteActionMsg::New(result).get());
}

Ref<IPrepareActionCmd> TPrepareActionCmd::New(const TActionItem& AAction) {
  auto cmd = MakeRef<TPrepareActionCmd>();
  cmd->fAction = AAction;
  return cmd;
}

// Appends the same fields as an execution, so the text that is prepared is the one that would be
// executed.
Ref<IMsg> TPrepareActionCmd::Run(const Ref<IContext>& AContext) {
  AppendActionFields(AContext.get(), fAction);
  return Ref<IMsg>(TPrepareActionMsg::New(PrepareActionSQL(AContext.get(), fAction)).get());
}

Ref<IExecuteActionNextDataCmd> TExecuteActionNextDataCmd::New(const TActionResult& APrevious) {
  auto cmd = MakeRef<TExecuteActionNextDataCmd>();
  cmd->fPrevious = APrevious;
  return cmd;
}

// Continues a result that ExecuteActionSQL cut off at its size limit. The previous result supplies
// the hold identifier, the limit and the row structure. The new result carries the identifier
// again while rows remain and an empty one after the last portion, which is how a caller knows
// when to stop.
Ref<IMsg> TExecuteActionNextDataCmd::Run(const Ref<IContext>& AContext) {
  auto session = AContext->GetSession();
  String holdId = fPrevious.HoldSQLCommandID;
  // A local value that keeps its own reference to the command, so the pointer taken from it stays
  // valid after the session has released the held entry further down.
  const THoldSQLCommand held = session->GetHeldSQLCommand(holdId);
  try {
    TProfilerScope profiler(session.get(), KRLGuid::Pack(held.PersistClassId),
                            String(u"ReadNext?") + (held.ObjId.fIsJust ? u"O" : u"C") + IntToStr(held.Code));
    IKxSQLCommand* command = held.SQLCommand.Value.get();
    Assert(command != nullptr, u"Hold command for next read not found.", SUnit, 0);
    auto rows = NewRows();
    // The statement is not executed again, so nothing else would give the new buffer its fields;
    // they are copied from the previous portion.
    if (fPrevious.Rows) rows->Get()->Structure()->AssignFrom(fPrevious.Rows->Get()->Structure());
    const std::int32_t limit = fPrevious.DataSizeLimit;
    const TActionResult result = Transaction::Run<TActionResult>(
        AContext.get(),
        [&] {
          // A negative limit skips reading, so the command is released at once and the result has
          // no rows. A limit of 0 reads all that is left, and a positive one reads the next
          // portion.
          const bool more = limit >= 0 && FetchRows(command, rows, limit);
          if (!more) {
            session->ReleaseHeldSQLCommand(holdId);
            // Cleared together with the release, so the result cannot offer an identifier the
            // session no longer knows.
            holdId.clear();
          }
          // The first row is current, as after the first read.
          rows->Get()->FirstRow();
          return TActionResult::Create(rows, command->RowsAffected(), command->GetIsSelectSQL(), limit, holdId);
        },
        command->GetIsSelectSQL());
    return Ref<IMsg>(TExecuteActionMsg::New(result).get());
  } catch (const std::exception& e) {
    LogFailedQuery(e);
    throw;
  }
}

Ref<IStartTransactionCmd> TStartTransactionCmd::New(TKxTransactionType ATransactionType) {
  auto cmd = MakeRef<TStartTransactionCmd>();
  cmd->fTransactionType = ATransactionType;
  return cmd;
}

void TStartTransactionCmd::Serialize(IKxTCPWriter* AWriter) { AWriter->WriteInteger(fTransactionType); }

void TStartTransactionCmd::Deserialize(IKxTCPReader* AReader) {
  const std::int32_t value = AReader->ReadInteger();
  // The number comes from the stream, so it is checked against the first and last transaction type
  // before the cast; otherwise a value outside the enumeration could reach the database.
  if (value < taReadCommited || value > taBackup) TKxCustomRowBuffer::RaiseMalformedMessage();
  fTransactionType = static_cast<TKxTransactionType>(value);
}

// Opens a transaction that outlasts the command. Later changes on the same database find it open
// and join it, until the commit or rollback command ends it.
Ref<IMsg> TStartTransactionCmd::Run(const Ref<IContext>& AContext) {
  AContext->GetSession()->GetDatabase()->StartTransaction(fTransactionType);
  return Ref<IMsg>(TEmptyMsg::New().get());
}

Ref<ICommitTransactionCmd> TCommitTransactionCmd::New() { return MakeRef<TCommitTransactionCmd>(); }

// Ends whatever transaction the database has open, without asking who started it; the rollback
// command does the same.
Ref<IMsg> TCommitTransactionCmd::Run(const Ref<IContext>& AContext) {
  AContext->GetSession()->GetDatabase()->Commit();
  return Ref<IMsg>(TEmptyMsg::New().get());
}

Ref<IRollbackTransactionCmd> TRollbackTransactionCmd::New() { return MakeRef<TRollbackTransactionCmd>(); }

Ref<IMsg> TRollbackTransactionCmd::Run(const Ref<IContext>& AContext) {
  AContext->GetSession()->GetDatabase()->Rollback();
  return Ref<IMsg>(TEmptyMsg::New().get());
}

Ref<ICreateOIDCmd> TCreateOIDCmd::New(const TGUID& AClassId) {
  auto cmd = MakeRef<TCreateOIDCmd>();
  cmd->fClassId = AClassId;
  return cmd;
}

// The identifier is made by the session for the given class and returned as a value message, which
// StringOp decodes on the client.
Ref<IMsg> TCreateOIDCmd::Run(const Ref<IContext>& AContext) {
  return Ref<IMsg>(TValueMsg::New(Variant(AContext->GetSession()->CreateOID(fClassId))).get());
}

Ref<IGetDBVersionCmd> TGetDBVersionCmd::New() { return MakeRef<TGetDBVersionCmd>(); }

Ref<IMsg> TGetDBVersionCmd::Run(const Ref<IContext>& AContext) {
  return Ref<IMsg>(TValueMsg::New(Variant(AContext->GetSession()->GetDatabase()->GetDBVersion())).get());
}

Ref<ISetClientIdentifierCmd> TSetClientIdentifierCmd::New(const String& AValue) {
  auto cmd = MakeRef<TSetClientIdentifierCmd>();
  cmd->fValue = AValue;
  return cmd;
}

Ref<IMsg> TSetClientIdentifierCmd::Run(const Ref<IContext>& AContext) {
  AContext->GetSession()->GetDatabase()->SetClientIdentifier(fValue);
  return Ref<IMsg>(TEmptyMsg::New().get());
}

Ref<ICreateDatabaseCmd> TCreateDatabaseCmd::New(const TGUID& AConnectionId) {
  auto cmd = MakeRef<TCreateDatabaseCmd>();
  cmd->fConnectionId = AConnectionId;
  return cmd;
}

Ref<IMsg> TCreateDatabaseCmd::Run(const Ref<IContext>& AContext) {
  AContext->GetSession()->CreateDatabase(fConnectionId);
  return Ref<IMsg>(TEmptyMsg::New().get());
}

Ref<IDropDatabaseCmd> TDropDatabaseCmd::New(const TGUID& AConnectionId) {
  auto cmd = MakeRef<TDropDatabaseCmd>();
  cmd->fConnectionId = AConnectionId;
  return cmd;
}

Ref<IMsg> TDropDatabaseCmd::Run(const Ref<IContext>& AContext) {
  AContext->GetSession()->DropDatabase(fConnectionId);
  return Ref<IMsg>(TEmptyMsg::New().get());
}

Ref<ISetRunningTestsCmd> TSetRunningTestsCmd::New(bool AIsRunning) {
  auto cmd = MakeRef<TSetRunningTestsCmd>();
  cmd->fIsRunning = AIsRunning;
  return cmd;
}

Ref<IMsg> TSetRunningTestsCmd::Run(const Ref<IContext>& AContext) {
  auto session = AContext->GetSession();
  // The mode is set before BeginRunningTests, so that call already sees the session in test mode.
  // Switching off just changes the flag.
  session->SetRunningTests(fIsRunning);
  if (fIsRunning) session->BeginRunningTests();
  return Ref<IMsg>(TEmptyMsg::New().get());
}

Ref<ITestConnectionCmd> TTestConnectionCmd::New(const String& AConnectionParams) {
  auto cmd = MakeRef<TTestConnectionCmd>();
  cmd->fConnectionParams = AConnectionParams;
  return cmd;
}

Ref<IMsg> TTestConnectionCmd::Run(const Ref<IContext>& AContext) {
  return Ref<IMsg>(TValueMsg::New(Variant(AContext->GetSession()->TestConnection(fConnectionParams))).get());
}

// A new command class has to be added to this list, because InitializeBackendDb registers the
// classes it finds here. The same holds for messages and the list below.
std::vector<TCmdClass> BackendDbCmdClasses() {
  return {TStartTransactionCmd::StaticClass(),   TCommitTransactionCmd::StaticClass(),
          TRollbackTransactionCmd::StaticClass(), TLoadEntityCmd::StaticClass(),
          TEntityExistsCmd::StaticClass(),        TDeleteEntityCmd::StaticClass(),
          TInsertEntityCmd::StaticClass(),        TUpdateEntityCmd::StaticClass(),
          TEntityCountCmd::StaticClass(),         TExecuteActionCmd::StaticClass(),
          TExecuteActionNextDataCmd::StaticClass(), TCreateOIDCmd::StaticClass(),
          TGetDBVersionCmd::StaticClass(),        TSetClientIdentifierCmd::StaticClass(),
          TCreateDatabaseCmd::StaticClass(),      TDropDatabaseCmd::StaticClass(),
          TPrepareActionCmd::StaticClass(),       TSetRunningTestsCmd::StaticClass(),
          TTestConnectionCmd::StaticClass()};
}

std::vector<TMsgClass> BackendDbMsgClasses() {
  return {TLoadEntityMsg::StaticClass(), TExecuteActionMsg::StaticClass(), TPrepareActionMsg::StaticClass()};
}

void InitializeBackendDb() {
  for (const TCmdClass& cmdClass : BackendDbCmdClasses()) TCmd::Register({cmdClass});
  for (const TMsgClass& msgClass : BackendDbMsgClasses()) TMsg::Register({msgClass});
}

// ---------------------------------------------------------------------------------------------
// Client-side operations.

String GetCurrentUserID(const Ref<IInterface>& AObject) {
  Ref<IKxCompanyCache> cache;
  // An object that offers no company cache counts as the super user.
  if (Supports<IKxCompanyCache>(AObject, cache)) return cache->GetUserID();
  return String(SSuperUserID);
}

namespace {

// AFillParams runs at once, when the operation is built and not when it is executed. Anything it
// refers to needs to live just until this call returns.
Ref<IRc<TKxInputRowBuffer>> NewParams(const TParamsProc& AFillParams) {
  auto row = TRc<TKxInputRowBuffer>::New(new TKxInputRowBuffer);
  AFillParams(row->Get());
  return row;
}

// The id is copied into the procedure, but AParams stays a plain pointer, so the procedure must
// not be kept beyond the life of the parameters. The overloads that use it hand it to NewParams
// immediately.
TParamsProc ParamsWithObjId(const String& AObjId, TKxParameters* AParams) {
  return [AObjId, AParams](TKxInputRowBuffer* ARow) {
    ARow->NewFromParams(AParams);
    ARow->NewStrData(u"OBJID", AObjId);
  };
}

// The reply has to be a value message; As is applied without a prior test.
String StringOf(const Ref<IMsg>& AMsg) { return VarToStr(As<IValueMsg>(AMsg)->GetValue()); }

TOp<String> StringOp(const Ref<ICmd>& ACmd) { return TOp<String>::Create(ACmd, &StringOf); }

}  // namespace

namespace Db {

TOp<TVoid> Op::InsertEntity(const TGUID& APersistClassId, const Ref<IRc<TKxInputRowBuffer>>& AParams) {
  return kx::Op::FromCmd(TInsertEntityCmd::New(APersistClassId, AParams));
}
TOp<TVoid> Op::InsertEntity(const TGUID& APersistClassId, const TParamsProc& AFillParams) {
  return InsertEntity(APersistClassId, NewParams(AFillParams));
}
// The overloads lead into each other: the id and parameters become a filling procedure, the
// procedure becomes a filled row, and the first overload wraps that row in a command. Updating an
// entity is built the same way.
TOp<TVoid> Op::InsertEntity(const TGUID& APersistClassId, const String& AObjId, TKxParameters* AParams) {
  return InsertEntity(APersistClassId, ParamsWithObjId(AObjId, AParams));
}
TOp<TVoid> Op::UpdateEntity(const TGUID& APersistClassId, const Ref<IRc<TKxInputRowBuffer>>& AParams) {
  return kx::Op::FromCmd(TUpdateEntityCmd::New(APersistClassId, AParams));
}
TOp<TVoid> Op::UpdateEntity(const TGUID& APersistClassId, const TParamsProc& AFillParams) {
  return UpdateEntity(APersistClassId, NewParams(AFillParams));
}
TOp<TVoid> Op::UpdateEntity(const TGUID& APersistClassId, const String& AObjId, TKxParameters* AParams) {
  return UpdateEntity(APersistClassId, ParamsWithObjId(AObjId, AParams));
}
TOp<TVoid> Op::DeleteEntity(const TGUID& APersistClassId, const String& AObjId, std::int32_t AObjVer) {
  return kx::Op::FromCmd(TDeleteEntityCmd::New(APersistClassId, AObjId, AObjVer));
}
TOp<std::int32_t> Op::EntityCount(const TGUID& APersistClassId) {
  return TOp<std::int32_t>::Create(TEntityCountCmd::New(APersistClassId), [](Ref<IMsg> AMsg) {
    return static_cast<std::int32_t>(VarToInteger(As<IValueMsg>(AMsg)->GetValue()));
  });
}
TOp<bool> Op::EntityExists(const TGUID& APersistClassId, const String& AObjId) {
  return TOp<bool>::Create(TEntityExistsCmd::New(APersistClassId, AObjId),
                           [](Ref<IMsg> AMsg) { return VarToBoolean(As<IValueMsg>(AMsg)->GetValue()); });
}
TOp<TActionResult> Op::ExecuteAction(const TActionItem& AAction) {
  return TOp<TActionResult>::Create(TExecuteActionCmd::New(AAction),
                                    [](Ref<IMsg> AMsg) { return As<IExecuteActionMsg>(AMsg)->GetResult(); });
}
// Sends the same command as ExecuteAction and drops the result, including a hold identifier. An
// action with a size limit should use ExecuteAction, so that the remaining rows can be fetched.
TOp<TVoid> Op::ExecuteVoidAction(const TActionItem& AAction) { return kx::Op::Void(ExecuteAction(AAction)); }
TOp<TActionResult> Op::PrepareAction(const TActionItem& AAction) {
  return TOp<TActionResult>::Create(TPrepareActionCmd::New(AAction),
                                    [](Ref<IMsg> AMsg) { return As<IPrepareActionMsg>(AMsg)->GetResult(); });
}
// To be called with the latest result while its HoldSQLCommandID is not empty. The reply is the
// same message kind as for a first execution, so both are decoded alike.
TOp<TActionResult> Op::ExecuteActionNextData(const TActionResult& APrevious) {
  return TOp<TActionResult>::Create(TExecuteActionNextDataCmd::New(APrevious),
                                    [](Ref<IMsg> AMsg) { return As<IExecuteActionMsg>(AMsg)->GetResult(); });
}
TOp<TVoid> Op::StartTransaction(TKxTransactionType ATransactionType) {
  return kx::Op::FromCmd(TStartTransactionCmd::New(ATransactionType));
}
TOp<TVoid> Op::CommitTransaction() { return kx::Op::FromCmd(TCommitTransactionCmd::New()); }
TOp<TVoid> Op::RollbackTransaction() { return kx::Op::FromCmd(TRollbackTransactionCmd::New()); }
TOp<String> Op::CreateOID(const TGUID& AClassId) { return StringOp(TCreateOIDCmd::New(AClassId)); }
TOp<String> Op::GetDBVersion() { return StringOp(TGetDBVersionCmd::New()); }
TOp<TVoid> Op::SetClientIdentifier(const String& AValue) {
  return kx::Op::FromCmd(TSetClientIdentifierCmd::New(AValue));
}
TOp<TVoid> Op::CreateDatabase(const TGUID& AConnectionId) {
  return kx::Op::FromCmd(TCreateDatabaseCmd::New(AConnectionId));
}
TOp<TVoid> Op::DropDatabase(const TGUID& AConnectionId) { return kx::Op::FromCmd(TDropDatabaseCmd::New(AConnectionId)); }
TOp<TVoid> Op::SetRunningTests(bool AIsRunning) { return kx::Op::FromCmd(TSetRunningTestsCmd::New(AIsRunning)); }
TOp<String> Op::TestConnection(const String& AConnectionParams) {
  return StringOp(TTestConnectionCmd::New(AConnectionParams));
}

}  // namespace Db

// ---------------------------------------------------------------------------------------------
// Entity queries and loads.

namespace {

// "Owner.City.Title" gives "Owner", and a name without a dot is returned whole. AfterFirstSegment
// gives the rest, "City.Title", or an empty string when there is no dot.
String FirstSegment(const String& AName) {
  const auto dot = AName.find(u'.');
  return dot == String::npos ? AName : AName.substr(0, dot);
}

String AfterFirstSegment(const String& AName) {
  const auto dot = AName.find(u'.');
  return dot == String::npos ? String() : AName.substr(dot + 1);
}

KxError ObjectNotFound(const TGUID& APersistClassId, const String& AObjId) {
  return KxError::CreateFmt(KxErrObjectNotFound, SObjectNotFound, esInformational,
                            {KRLGuid::Pack(APersistClassId), AObjId});
}

// Returns nothing both without a cache and for an unknown key, so the caller treats the two alike.
TMaybe<Ref<IEntityValues>> Cached(const TEntityValuesCache& ACache, const String& AKey) {
  Ref<IEntityValues> values;
  if (ACache && ACache->TryGetValue(AKey, values)) return Maybe::Just(values);
  return TMaybe<Ref<IEntityValues>>();
}

Ref<IEntityValues> Remember(const TEntityValuesCache& ACache, const String& AKey, Ref<IEntityValues> AValues) {
  if (ACache) ACache->Add(AKey, AValues);
  return AValues;
}

using TLoadChild = TPair<TVec<TEntityValuesField>, TVec<TEntityProc>>;

}  // namespace

Ref<IEntityQuery> EntityQuery::New(const TGUID& AClassId, const TGUID& APersistClassId,
                                   std::initializer_list<TEntityQueryField> AFields) {
  return TEntityQuery::Create(AClassId, APersistClassId, TVec<TEntityQueryField>::FromArray(AFields));
}

TEntityQueryField EntityQuery::NewField(const String& AName, const Ref<IEntityQuery>& AQuery) {
  return TEntityQueryField::Create(AName, AQuery);
}

Ref<IEntityQuery> EntityQuery::Prepare(IKxObjectSpace* AObjectSpace, const TGUID& AClassId,
                                       std::initializer_list<String> AFieldNames) {
  return PrepareQuery(AObjectSpace, AClassId, TVec<String>::FromArray(AFieldNames));
}

Ref<IEntityQuery> EntityQuery::Prepare(IKxObjectSpace* AObjectSpace, const TGUID& AClassId,
                                       const TVec<String>& AFieldNames) {
  return PrepareQuery(AObjectSpace, AClassId, AFieldNames);
}

// Turns dotted field names into a tree of queries. For "Owner.Name", "Code" and "Owner.City.Title"
// the sorted groups are Code and the two Owner names. Code has no dot and needs no nested load;
// Owner gets a sub-query for "City.Title" and "Name", and that one in turn a sub-query for
// "Title". Each level removes one segment, so the recursion ends with the longest name.
Ref<IEntityQuery> PrepareQuery(IKxObjectSpace* AObjectSpace, const TGUID& AClassId, const TVec<String>& AFieldNames) {
  const TGUID persistClassId = GetPersistClassId(AObjectSpace, AClassId);
  // Only the lookup runs under the manager's read access: the sub-queries below ask for
  // structures again, and a shared lock is not taken twice by one thread.
  Ref<IKxBOFieldsStructure> structure;
  StructureManager::Read(
      [&](IKxStructureManager* AManager) { structure = GetStructure<IKxBOFieldsStructure>(AManager, AClassId); });
  // Names of one link field sort next to each other; an empty name stands alone.
  const auto groups = Vec::Runs(Vec::Sorted(AFieldNames), [](const String& AItem, const String& APrevious) {
    // Segments are compared without regard to case, so "owner.Name" and "Owner.City" share one
    // sub-query when they are neighbours.
    return !AItem.empty() && SameText(FirstSegment(AItem), FirstSegment(APrevious));
  });
  std::vector<TEntityQueryField> fields;
  for (const auto& group : groups) {
    // A plain "Owner" beside "Owner.Name" is dropped here: its value is a field of the parent's
    // own row and asks for no further load.
    const auto dotted = Vec::Filter(group, [](const String& AName) { return AName.find(u'.') != String::npos; });
    if (dotted.GetCount() == 0 || !structure) continue;
    const String link = FirstSegment(dotted[0]);
    PKxBusinessFieldDescRecord desc = nullptr;
    // Unknown names are skipped without an error, as are fields that are no persistent object link
    // and classes that may not be loaded by query.
    if (!structure->FindDescByName(link, desc) || desc == nullptr) continue;
    const auto entity = LinkedEntity(AObjectSpace, *desc);
    if (entity.IsNothing() || !entity.fValue->CanLoadByQuery()) continue;
    const TGUID linkedClass = desc->CLSID;
    fields.push_back(TEntityQueryField::Create(
        link, PrepareQuery(AObjectSpace, linkedClass, Vec::Map(dotted, &AfterFirstSegment))));
  }
  return TEntityQuery::Create(AClassId, persistClassId, TVec<TEntityQueryField>::Create(std::move(fields)));
}

// The field must be both persistent and an object link. The entity returned is the object space's
// dummy object of the linked class, which is enough to ask about the class and stands for no
// stored object.
TMaybe<Ref<IEntity>> LinkedEntity(IKxObjectSpace* AObjectSpace, const TKxBusinessFieldDescRecord& ADesc) {
  if (!ADesc.Kind.Contains(fkPersistent) || !ADesc.Kind.Contains(fkObjectLink)) return TMaybe<Ref<IEntity>>();
  return Maybe::Just(As<IEntity>(AObjectSpace->GetDummyObject(ADesc.CLSID)));
}

// The list is copied into the returned procedure, so it can run long after the load. Procedures
// run in list order and empty ones are passed over; an empty list gives a procedure that does
// nothing.
TEntityProc JoinEntityProcs(const TVec<TEntityProc>& AProcs) {
  return [AProcs](const Ref<IEntity>& AEntity) {
    for (const auto& proc : AProcs)
      if (proc) proc(AEntity);
  };
}

TOp<TMaybe<Ref<IEntityValues>>> MakeLoadEntityOp(IKxObjectSpace* AObjectSpace, const Ref<IEntityQuery>& AQuery,
                                                 const String& AName, const TMaybe<String>& AParentVariable,
                                                 const TEntityValuesCache& ACache) {
  using TResult = TMaybe<Ref<IEntityValues>>;
  // At the top AName is the object id itself, for example "A17". A nested load for its field Owner
  // asks for "A17.Owner", which the running side resolves to the id stored in the parent's row.
  // One level deeper the parent is called "Owner", so the request is "Owner.City": just the
  // nearest parent is named.
  const String objId = AParentVariable.IsNothing() ? AName : AParentVariable.fValue + u"." + AName;
  const auto entity = As<IEntity>(AObjectSpace->GetDummyObject(AQuery->GetClassId()));
  const auto afterLoadOps = entity->GetAfterLoadOps(objId);
  const auto fields = AQuery->GetFields();
  // Caching is requested just when there is a store for the values, because a cached reply
  // contains no row.
  const Ref<ICmd> load(TLoadEntityCmd::New(AQuery->GetPersistClassId(), objId, static_cast<bool>(ACache)));

  // Without nested fields and after-load work a single command does the job, and its three
  // possible replies are decoded right here. The values get a nil after-load procedure.
  if (fields.GetCount() == 0 && afterLoadOps.GetCount() == 0) {
    return TOp<TResult>::Create(load, [ACache](Ref<IMsg> AMsg) -> TResult {
      Ref<ICachedMsg> cached;
      if (Supports<ICachedMsg>(AMsg, cached)) return Cached(ACache, cached->GetKey());
      if (Supports<IEmptyMsg>(AMsg)) return TResult();
      const auto reply = As<ILoadEntityMsg>(AMsg);
      return Maybe::Just(Remember(ACache, reply->GetKey(),
                                  Ref<IEntityValues>(TEntityValues::Create(reply->GetRow(), nullptr,
                                                                           TVec<TEntityValuesField>()))));
    });
  }

  // Decodes a real load reply alone. A cached or empty reply shows up in the nested result below,
  // as a key or as a missing parent.
  const auto parent = TOp<TParentResult>::Create(load, [](Ref<IMsg> AMsg) {
    const auto reply = As<ILoadEntityMsg>(AMsg);
    return TParentResult{reply->GetRow(), reply->GetKey()};
  });
  // Makes one load for each nested field, with AName as its parent variable. A missing linked
  // object gives a field with nothing as its values and no error. The captures are copies because
  // the procedures run after this function has returned.
  const auto fieldsOp = kx::Op::Join(fields, [AObjectSpace, AName, ACache](const TEntityQueryField& AField) {
    const String name = AField.fName;
    return kx::Op::Map(MakeLoadEntityOp(AObjectSpace, AField.fQuery, name, Maybe::Just(AName), ACache),
                       [name](TResult AValues) { return TEntityValuesField::Create(name, AValues); });
  });
  // The pair holds the loaded fields as Key and the after-load procedures as Value.
  const auto child = kx::Op::Zip(fieldsOp, kx::Op::Join(afterLoadOps));
  return kx::Op::Map(kx::Op::Nested(AName, parent, child),
                     [ACache](TNestedResult<TParentResult, TLoadChild> ANested) -> TResult {
                       // The key has to be tested first: a cached parent brings neither row nor
                       // children, and its complete values come from the cache. After that a
                       // missing parent means the object was not found, and just then may parent
                       // and child be read.
                       if (ANested.fKey.IsJust()) return Cached(ACache, ANested.fKey.fValue);
                       if (ANested.fParent.IsNothing()) return TResult();
                       const TParentResult& p = ANested.fParent.fValue;
                       const TLoadChild& c = ANested.fChild.fValue;
                       // The values are stored after their nested fields are complete, so a later
                       // cache hit returns the whole tree with its joined after-load procedure.
                       return Maybe::Just(Remember(
                           ACache, p.Key,
                           Ref<IEntityValues>(TEntityValues::Create(p.Buffer, JoinEntityProcs(c.Value), c.Key))));
                     });
}

namespace Db {

// The top-level object must exist, so nothing becomes an object-not-found error here, while a
// missing nested object stays an empty field. With a cache, the error is also raised when the
// running side reports a key that ACache does not hold.
TOp<Ref<IEntityValues>> Op::LoadEntity(IKxObjectSpace* AObjectSpace, const Ref<IEntityQuery>& AQuery,
                                       const String& AObjId, const TEntityValuesCache& ACache) {
  const TGUID persistClassId = AQuery->GetPersistClassId();
  return kx::Op::Map(MakeLoadEntityOp(AObjectSpace, AQuery, AObjId, TMaybe<String>(), ACache),
                     [persistClassId, AObjId](TMaybe<Ref<IEntityValues>> AValues) -> Ref<IEntityValues> {
                       if (AValues.IsNothing()) throw ObjectNotFound(persistClassId, AObjId);
                       return AValues.fValue;
                     });
}

TOp<Ref<IEntityValues>> Op::LoadEntity(IKxObjectSpace* AObjectSpace, const Ref<IEntityQuery>& AQuery,
                                       const String& AObjId) {
  // Without a cache the commands are sent uncached, so each load brings its rows.
  return LoadEntity(AObjectSpace, AQuery, AObjId, nullptr);
}

// Loads a single row without a query, nested fields or after-load work. An empty reply becomes the
// object-not-found error, and a reply that is neither empty nor a loaded row is an assertion
// failure. The after-load procedure does nothing but is not nil, so it can be called without a
// test.
TOp<Ref<IEntityValues>> Op::LoadEntity(const TGUID& APersistClassId, const String& AObjId, bool ACached) {
  return TOp<Ref<IEntityValues>>::Create(
      TLoadEntityCmd::New(APersistClassId, AObjId, ACached),
      [APersistClassId, AObjId](Ref<IMsg> AMsg) -> Ref<IEntityValues> {
        if (Supports<IEmptyMsg>(AMsg)) throw ObjectNotFound(APersistClassId, AObjId);
        Ref<ILoadEntityMsg> reply;
        if (!Supports<ILoadEntityMsg>(AMsg, reply)) AssertionFailure(StringView(), SUnit, __LINE__);
        return TEntityValues::Create(reply->GetRow(), [](const Ref<IEntity>&) {}, TVec<TEntityValuesField>());
      });
}

}  // namespace Db

}  // namespace kx
