// The SQL that the persistence-action and application-server detail forms show: the commands of
// a persistent-class descriptor and the SQL of its actions, looked up by the descriptor's id in
// the repository of definitions.
#pragma once

#include "platform/rtl/Interfaces.h"

namespace kx {

struct TKxProfilerPersistSQL {
  String CmdSelect;
  String CmdAllIDs;
  String CmdInsert;
  String CmdUpdate;
  String CmdDelete;
};

class IKxProfilerSQLLookup : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{0E7B8C13-5A42-4D8E-9C61-3F2B7A90D4E5}");
  // False when no persistent-class descriptor opens read-only for AId.
  virtual bool PersistClassSQL(const TGUID& AId, TKxProfilerPersistSQL& ASQL) = 0;
  // The SQL of object action (AObjectAction) or class action AIndex; an unknown number raises
  // the descriptor's error. False when the descriptor does not open.
  virtual bool PersistActionSQL(const TGUID& AId, bool AObjectAction, std::int32_t AIndex, String& ASQL) = 0;
};

// The installed lookup, or one that opens nothing.
Ref<IKxProfilerSQLLookup> ProfilerSQLLookup();
// The lookup over the root context's repository, which the windows' start installs; a repository
// that cannot be reached answers as a descriptor that does not open.
Ref<IKxProfilerSQLLookup> NewRepositorySQLLookup();
void SetProfilerSQLLookup(Ref<IKxProfilerSQLLookup> ALookup);

}  // namespace kx
