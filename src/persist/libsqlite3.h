// The declarations of the SQLite C interface under the framework's names: the opaque handle types
// and the callback signatures, as the library's own header declares them. The library itself is
// never linked; CFxSQLite3Wrapper loads it at run time.
#pragma once

#include <sqlite3.h>

namespace kx {

using PSQLite3 = sqlite3*;
using PSQLite3Stmt = sqlite3_stmt*;
using PSQLite3Value = sqlite3_value*;
using PSQLite3Context = sqlite3_context*;
using PSQLite3Blob = sqlite3_blob*;
using PSQLite3Mutex = sqlite3_mutex*;
using PSQLite3VFS = sqlite3_vfs*;

using TSQLite3Callback = int (*)(void* AUserData, int AColumnCount, char** AValues, char** ANames);
using TSQLite3BusyCallback = int (*)(void* AUserData, int ACount);
using TSQLite3AuthorizerCallback = int (*)(void* AUserData, int AActionCode, const char* AName1, const char* AName2,
                                           const char* ADatabaseName, const char* ATriggerName);
using TSQLite3ProgressCallback = int (*)(void* AUserData);
using TSQLite3DestructorType = void (*)(void* AData);
using TSQLite3RegularFunction = void (*)(sqlite3_context* AContext, int AArgCount, sqlite3_value** AArgs);
using TSQLite3AggregateStep = void (*)(sqlite3_context* AContext, int AArgCount, sqlite3_value** AArgs);
using TSQLite3AggregateFinalize = void (*)(sqlite3_context* AContext);
using TSQLite3AuxDataDestructor = void (*)(void* AData);
using TSQLite3CollationCompare = int (*)(void* AUserData, int ALength1, const void* AText1, int ALength2,
                                         const void* AText2);
using TSQLite3CollationDestructor = void (*)(void* AUserData);
using TSQLite3CollationNeededCallback = void (*)(void* AUserData, sqlite3* ADb, int ATextRep, const char* AName);
using TSQLite3CollationNeededCallback16 = void (*)(void* AUserData, sqlite3* ADb, int ATextRep, const void* AName);
using TSQLite3CommitCallback = int (*)(void* AUserData);
using TSQLite3RollbackCallback = void (*)(void* AUserData);
using TSQLite3UpdateCallback = void (*)(void* AUserData, int AOperation, const char* ADatabaseName,
                                        const char* ATableName, sqlite3_int64 ARowID);
using TSQLiteAutoExtensionEntryPoint = void (*)();

// The library the framework loads always carries the column-metadata entry point.
inline bool SQLite3ColumnMetadataAvailable() { return true; }

}  // namespace kx
