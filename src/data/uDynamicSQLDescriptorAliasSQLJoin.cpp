/*
 * Walks the tokens of a join fragment and works out which alias and field the joined table hangs
 * on. Before ON it remembers the latest identifier, which is the joined alias; after ON it
 * collects name parts into four slots, and TJoinScan::Pick compares them with that alias to choose
 * the other side.
 */
#include "data/uDynamicSQLDescriptorAliasSQLJoin.h"

#include "app/uLogs.h"
#include "data/uSql.h"

namespace kx {

namespace {

struct TJoinScan {
  String joined;
  String parts[4];
  String alias;
  String fieldName;

  // In "x.ID = a.X_ID" the slots hold x, ID, a, X_ID; joined x equals slot 0, so slots 2 and 3
  // give a and X_ID. Written the other way round, slots 0 and 1 are taken.
  void Pick() {
    fieldName.clear();
    const String upper = UpperCase(joined);
    if (upper == UpperCase(parts[0])) {
      fieldName = parts[3];
      alias = parts[2];
    } else if (upper == UpperCase(parts[2])) {
      fieldName = parts[1];
      alias = parts[0];
    }
  }
  // The slots are emptied too, so the Pick that follows the loop cannot rebuild a binding from
  // them.
  void Abandon() {
    alias.clear();
    fieldName.clear();
    for (String& p : parts) p.clear();
  }
};

}  // namespace

bool TKxSQLJoin::FindParentBinding(StringView AFragment, TKxSQLJoinBindingResult& ABindingResult) {
  TKxCustomLog* log = DataProtectionReportExportLog;
  if (log) log->DebugEvent(SKxParseSQLJoinFragment, {AFragment});
  ABindingResult = TKxSQLJoinBindingResult();
  try {
    TJoinScan scan;
    bool afterOn = false;
    int i = 0;
    IKxSqlTokenizerPtr tokens = TKxSqlTokenizer::New(AFragment);
    for (; !tokens->Eof(); tokens->Next()) {
      const TKxSqlToken kind = tokens->Current()->GetToken();
      if (afterOn) {
        if (kind == kstWhiteSpace) continue;
        if (kind == kstAnd || kind == kstOr) {
          scan.Pick();
          i = 0;
        } else if (kind == kstIdent || kind == kstString) {
          if (i >= 4) {
            scan.Abandon();
            break;
          }
          scan.parts[i++] = tokens->Current()->GetValue();
        } else if (kind == kstParameter) {
          if (i > 2) {
            scan.Abandon();
            break;
          }
          // A parameter fills a whole side, so it blanks two slots and a name after it lands on
          // the other side.
          scan.parts[i].clear();
          scan.parts[i + 1].clear();
          i += 2;
        }
      } else if (kind == kstIdent) {
        scan.joined = tokens->Current()->GetValue();
      } else if (kind == kstOn) {
        afterOn = true;
      }
    }
    if (Trim(scan.fieldName).empty()) scan.Pick();
    ABindingResult.Alias = scan.alias;
    ABindingResult.FieldName = scan.fieldName;
    return true;
  } catch (const std::exception&) {
    ABindingResult = TKxSQLJoinBindingResult();
    if (log) log->ExceptionEvent(SKxParseSQLJoinError);
    return false;
  }
}

}  // namespace kx
