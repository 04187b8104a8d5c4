// The backend side of the database commands: the SQL executors that build the statements of a
// persist class from its descriptor, run them through the session's prepared commands inside
// implicit transactions, check the rows they changed and read their results in portions.
// Choices: the text function of a cache key fills a fresh name/value list on each call; a
// template parameter of an empty text fills a single blank.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "backend/Backend.Db.Types.h"
#include "backend/uBackendContext.h"
#include "backend/uData.h"
#include "core/KxRc.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr StringView SRecordChangedByOtherUser = u"Záznam bol zmenený iným užívateľom";
inline constexpr StringView SBatchCommandNotExecuted =
    u"Príkaz v dávke sa nevykonal, záznam bol zmenený iným užívateľom.";
inline constexpr StringView SBatchCommandExecutedMoreThanOnce = u"Príkaz v dávke sa vykonal viackrát ako raz.";
inline constexpr std::int32_t KxErrRecordChanged = 18;
inline constexpr std::int32_t KxErrBatchRowCount = 1110;

// Runs a unit of work inside an implicit database transaction unless one is open already or
// the work needs none.
class Transaction {
 public:
  template <typename T>
  static T Run(IContext* AContext, const std::function<T()>& AFunc, bool ANoTransaction) {
    T result{};
    RunVoid(AContext, [&] { result = AFunc(); }, ANoTransaction);
    return result;
  }
  static void RunVoid(IContext* AContext, const std::function<void()>& AProc, bool ANoTransaction);
};

Ref<IRc<TKxRowBuffer>> ExecuteLoadSQL(IContext* AContext, const TGUID& APersistClassId, StringView AObjId);
void ExecuteInsertSQL(IContext* AContext, const TGUID& APersistClassId, const Ref<IRc<TKxInputRowBuffer>>& AParams);
void ExecuteUpdateSQL(IContext* AContext, const TGUID& APersistClassId, const Ref<IRc<TKxInputRowBuffer>>& AParams);
void ExecuteDeleteSQL(IContext* AContext, const TGUID& APersistClassId, StringView AObjId, std::int32_t AObjVer);
std::int32_t ExecuteCountSQL(IContext* AContext, const TGUID& APersistClassId);

// The texts of the placeholders of a class's statements, built from its extra fields.
String FillEntityPlaceholders(StringView ATemplate, const TKxBOExtraFieldsDescriptor* AExtraFields);

// True when the row has a template parameter; AList then holds "name=value" lines.
bool GetTemplateParams(TKxCustomRowBuffer* AParams, std::unique_ptr<TStringList>& AList);
TSQLCommandPair GetCommandForAction(ISession* ASession, const TActionItem& AAction, StringView AKey);
TActionResult ExecuteActionSQL(IContext* AContext, TActionItem& AAction);
TActionResult PrepareActionSQL(IContext* AContext, TActionItem& AAction);
TActionResult ExecuteBatchActionSQL(IContext* AContext, TActionItem& AAction);
// True when rows remain unread; a limit of 0 or less reads all.
bool FetchRows(IKxSQLCommand* ACommand, const Ref<IRc<TKxParamMultiRowsBuffer>>& ARows, std::int32_t ADataSizeLimit);
void CheckBatchRow(bool ACheck, std::int32_t ARowsAffected, TKxParamRowBuffer* AParams);
int PrepareBatchInput(TKxInputRowBuffer* AInput, TKxBatchRowsBuffer* ABatchRows, TKxInputRowBuffer* AParams);
void CopyBatchRow(TKxBatchRowsBuffer* ABatchRow, int AOffset, TKxInputRowBuffer* AInput);

}  // namespace kx
