// The only road from the framework to the SQLite C library: one static operation per bound entry
// point, named as the C function and taking and returning exactly what it does. The library is
// not linked: it is loaded by file name at the first call of any operation, and each entry point
// is looked up at its own first call, so the module runs without the library until something
// touches SQLite.
//
// What the Linux build answers: the library file is "libsqlite3.so.0", found as the dynamic loader
// finds a bare name; both load messages name that file. Each operation is a static callable
// member with the C function's exact signature, made from the library's own declarations. The
// variadic formatting entry points pass only their fixed leading parameters, and
// sqlite3_test_control only its operation code. The library handle and the slots are atomic, so
// two threads making a first call at once store the same values without a data race.
#pragma once

#include <cstdint>

#include "persist/libsqlite3.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr StringView SSQLite3LibraryName = u"libsqlite3.so.0";
inline constexpr StringView SSQLite3WrapperLoadLibrary = u"Knižnicu %s sa nepodarilo nahrať.";
inline constexpr StringView SSQLite3WrapperLoadProcedure = u"Procedúru %s sa nepodarilo dohľadať v knižnici %s.";

// The bound entry points, in alphabetical order.
#define KX_SQLITE3_ENTRY_POINTS(X)  \
  X(sqlite3_aggregate_context)      \
  X(sqlite3_auto_extension)         \
  X(sqlite3_bind_blob)              \
  X(sqlite3_bind_double)            \
  X(sqlite3_bind_int)               \
  X(sqlite3_bind_int64)             \
  X(sqlite3_bind_null)              \
  X(sqlite3_bind_parameter_count)   \
  X(sqlite3_bind_parameter_index)   \
  X(sqlite3_bind_parameter_name)    \
  X(sqlite3_bind_text)              \
  X(sqlite3_bind_text16)            \
  X(sqlite3_bind_value)             \
  X(sqlite3_bind_zeroblob)          \
  X(sqlite3_blob_bytes)             \
  X(sqlite3_blob_close)             \
  X(sqlite3_blob_open)              \
  X(sqlite3_blob_read)              \
  X(sqlite3_blob_write)             \
  X(sqlite3_busy_handler)           \
  X(sqlite3_busy_timeout)           \
  X(sqlite3_changes)                \
  X(sqlite3_clear_bindings)         \
  X(sqlite3_close)                  \
  X(sqlite3_collation_needed)       \
  X(sqlite3_collation_needed16)     \
  X(sqlite3_column_blob)            \
  X(sqlite3_column_bytes)           \
  X(sqlite3_column_bytes16)         \
  X(sqlite3_column_count)           \
  X(sqlite3_column_database_name)   \
  X(sqlite3_column_database_name16) \
  X(sqlite3_column_decltype)        \
  X(sqlite3_column_decltype16)      \
  X(sqlite3_column_double)          \
  X(sqlite3_column_int)             \
  X(sqlite3_column_int64)           \
  X(sqlite3_column_name)            \
  X(sqlite3_column_name16)          \
  X(sqlite3_column_origin_name)     \
  X(sqlite3_column_origin_name16)   \
  X(sqlite3_column_table_name)      \
  X(sqlite3_column_table_name16)    \
  X(sqlite3_column_text)            \
  X(sqlite3_column_text16)          \
  X(sqlite3_column_type)            \
  X(sqlite3_column_value)           \
  X(sqlite3_commit_hook)            \
  X(sqlite3_complete)               \
  X(sqlite3_complete16)             \
  X(sqlite3_context_db_handle)      \
  X(sqlite3_create_collation)       \
  X(sqlite3_create_collation16)     \
  X(sqlite3_create_collation_v2)    \
  X(sqlite3_create_function)        \
  X(sqlite3_create_function16)      \
  X(sqlite3_data_count)             \
  X(sqlite3_db_handle)              \
  X(sqlite3_db_mutex)               \
  X(sqlite3_enable_load_extension)  \
  X(sqlite3_enable_shared_cache)    \
  X(sqlite3_errcode)                \
  X(sqlite3_errmsg)                 \
  X(sqlite3_errmsg16)               \
  X(sqlite3_exec)                   \
  X(sqlite3_extended_errcode)       \
  X(sqlite3_extended_result_codes)  \
  X(sqlite3_file_control)           \
  X(sqlite3_finalize)               \
  X(sqlite3_free)                   \
  X(sqlite3_free_table)             \
  X(sqlite3_get_autocommit)         \
  X(sqlite3_get_auxdata)            \
  X(sqlite3_get_table)              \
  X(sqlite3_initialize)             \
  X(sqlite3_interrupt)              \
  X(sqlite3_last_insert_rowid)      \
  X(sqlite3_libversion)             \
  X(sqlite3_libversion_number)      \
  X(sqlite3_limit)                  \
  X(sqlite3_load_extension)         \
  X(sqlite3_malloc)                 \
  X(sqlite3_memory_highwater)       \
  X(sqlite3_memory_used)            \
  X(sqlite3_mprintf)                \
  X(sqlite3_mutex_alloc)            \
  X(sqlite3_mutex_enter)            \
  X(sqlite3_mutex_free)             \
  X(sqlite3_mutex_leave)            \
  X(sqlite3_mutex_try)              \
  X(sqlite3_next_stmt)              \
  X(sqlite3_open)                   \
  X(sqlite3_open16)                 \
  X(sqlite3_open_v2)                \
  X(sqlite3_os_end)                 \
  X(sqlite3_os_init)                \
  X(sqlite3_prepare)                \
  X(sqlite3_prepare16)              \
  X(sqlite3_prepare16_v2)           \
  X(sqlite3_prepare_v2)             \
  X(sqlite3_progress_handler)       \
  X(sqlite3_randomness)             \
  X(sqlite3_realloc)                \
  X(sqlite3_release_memory)         \
  X(sqlite3_reset)                  \
  X(sqlite3_reset_auto_extension)   \
  X(sqlite3_result_blob)            \
  X(sqlite3_result_double)          \
  X(sqlite3_result_error)           \
  X(sqlite3_result_error16)         \
  X(sqlite3_result_error_code)      \
  X(sqlite3_result_error_nomem)     \
  X(sqlite3_result_error_toobig)    \
  X(sqlite3_result_int)             \
  X(sqlite3_result_int64)           \
  X(sqlite3_result_null)            \
  X(sqlite3_result_text)            \
  X(sqlite3_result_text16)          \
  X(sqlite3_result_text16be)        \
  X(sqlite3_result_text16le)        \
  X(sqlite3_result_value)           \
  X(sqlite3_result_zeroblob)        \
  X(sqlite3_rollback_hook)          \
  X(sqlite3_set_authorizer)         \
  X(sqlite3_set_auxdata)            \
  X(sqlite3_shutdown)               \
  X(sqlite3_sleep)                  \
  X(sqlite3_snprintf)               \
  X(sqlite3_soft_heap_limit)        \
  X(sqlite3_sourceid)               \
  X(sqlite3_sql)                    \
  X(sqlite3_step)                   \
  X(sqlite3_table_column_metadata)  \
  X(sqlite3_test_control)           \
  X(sqlite3_threadsafe)             \
  X(sqlite3_total_changes)          \
  X(sqlite3_update_hook)            \
  X(sqlite3_user_data)              \
  X(sqlite3_value_blob)             \
  X(sqlite3_value_bytes)            \
  X(sqlite3_value_bytes16)          \
  X(sqlite3_value_double)           \
  X(sqlite3_value_int)              \
  X(sqlite3_value_int64)            \
  X(sqlite3_value_numeric_type)     \
  X(sqlite3_value_text)             \
  X(sqlite3_value_text16)           \
  X(sqlite3_value_text16be)         \
  X(sqlite3_value_text16le)         \
  X(sqlite3_value_type)             \
  X(sqlite3_vfs_find)               \
  X(sqlite3_vfs_register)           \
  X(sqlite3_vfs_unregister)         \
  X(sqlite3_vmprintf)

namespace sqlite3_internal {
// For tests: unloads, and has the next load take the library from AFileName instead.
void UseLibrary(StringView AFileName);
}  // namespace sqlite3_internal

class CFxSQLite3Wrapper {
 public:
  KX_EXCEPTION_CLASS(ESQLite3WrapperLoadLibrary, Exception);
  KX_EXCEPTION_CLASS(ESQLite3WrapperLoadProcedure, Exception);

  CFxSQLite3Wrapper() = delete;

 private:
  enum TSlot : int {
#define KX_SQLITE3_SLOT(name) slot_##name,
    KX_SQLITE3_ENTRY_POINTS(KX_SQLITE3_SLOT)
#undef KX_SQLITE3_SLOT
  };

  // An operation: looks its entry point up on first use, then calls it with the arguments as
  // they are and hands its result back as it is.
  template <class TSignature, int ASlot>
  struct TEntryPoint;
  template <class R, class... A, int ASlot>
  struct TEntryPoint<R(A...), ASlot> {
    R operator()(A... AArgs) const { return reinterpret_cast<R (*)(A...)>(GetProc(ASlot))(AArgs...); }
  };
  template <class R, class... A, int ASlot>
  struct TEntryPoint<R(A..., ...), ASlot> {
    R operator()(A... AArgs) const { return reinterpret_cast<R (*)(A..., ...)>(GetProc(ASlot))(AArgs...); }
  };

  static bool IsLoaded();
  static void Load();
  static void EnsureLoaded();
  // The slot's address, looked up under the entry point's C name when the slot is empty.
  static void* GetProc(int ASlot);
  static void Unload();

  friend void FinalizeSQLite3Wrapper();
  friend void sqlite3_internal::UseLibrary(StringView AFileName);

 public:
#define KX_SQLITE3_OPERATION(name) static constexpr TEntryPoint<decltype(::name), slot_##name> name{};
  KX_SQLITE3_ENTRY_POINTS(KX_SQLITE3_OPERATION)
#undef KX_SQLITE3_OPERATION
};

// Frees the library and empties every slot, as the module's unload does.
void FinalizeSQLite3Wrapper();

}  // namespace kx
