// An object view of one SQLite database file: the connection (open and close, transactions,
// pragmas, schema queries, the two text collations "ansi" and "ansi_ic") and prepared statements
// (parameters bound by index or by ":"-name, stepping, typed column reads). Every library call
// goes through CFxSQLite3Wrapper.
//
// Choices of this build:
// - The collations compare with the run-time's locale-aware comparison (ICU, sk_SK): "ansi" tells
//   case apart, "ansi_ic" does not. Should the comparison fail, the code-unit order answers, since
//   nothing may be thrown back into the library.
// - Parameter names, declared types and collation names of the column metadata are decoded as
//   UTF-8, the form the library hands them out in.
// - SQL is published as the list's text: the run-time's string list is not a TObject.
// Sound behaviour where the original was not:
// - A statement on a closed database raises "Database is not open" instead of handing the
//   library an empty connection.
// - A column name that matches no column raises "Unknown column name: %s" instead of reading
//   column -1.
// - The declared type "BIGINT" is a 64-bit integer, and BindSelectStatement copies integers whole
//   (64-bit), so large values are never cut to 32 bits.
// - A blob read as UTF-16 with an odd byte count ends in a unit made of its last byte and a zero
//   byte, instead of reading one byte past the blob.
// - A statement forgets a database that is freed before it, so it never uses a freed object.
// - Freeing a database whose connection the library refuses to close (statements still open)
//   drops the error, since destructors never throw; the connection then stays with the library.
#pragma once

#include <cstdint>
#include <memory>

#include "persist/libsqlite3.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr StringView SSQLite3DBUnit = u"adopted/sqlite3/SQLite3DB";

inline constexpr StringView SSQLite3DatabaseNotOpen = u"Database is not open";
inline constexpr StringView SSQLite3CannotSetTempStore = u"Cannot set temp store on closed database";
inline constexpr StringView SSQLite3CannotSetCacheSize = u"Cannot set cache size on closed database";
inline constexpr StringView SSQLite3CannotSetDefaultCacheSize = u"Cannot set default cache size on closed database";
inline constexpr StringView SSQLite3CannotSetEncoding = u"Cannot set encoding for active database";
inline constexpr StringView SSQLite3MetadataNotSupported = u"Table column metadata are not supported";
inline constexpr StringView SSQLite3UnknownParameterName = u"Unknown parameter name: %s";
inline constexpr StringView SSQLite3UnknownColumnName = u"Unknown column name: %s";
inline constexpr StringView SSQLite3UnsupposedEnumerationValue = u"Unsupposed enumeration value";

enum TSQLite3TransactionType { sqttDeferred, sqttImmediate, sqttExclusive };
enum TSQLite3TempStore { sqtsDefault, sqtsFile, sqtsMemory };
enum TSQLite3SyncMode { sqsmOff, sqsmNormal, sqsmFull };
enum TSQLite3Encoding { sqeUTF8, sqeUTF16 };
enum TSQLite3DataType { sqdtInteger, sqdtInt64, sqdtFloat, sqdtText, sqdtBlob, sqdtClob, sqdtNull };

KX_EXCEPTION_CLASS(ESQLite3Error, Exception);

class TSQLite3Statement;

class TSQLite3ColumnMetadata {
 public:
  TSQLite3ColumnMetadata(String ADeclDataType, String ACollation, bool ANotNull, bool APrimaryKey, bool AAutoIncrement)
      : fDeclDataType(std::move(ADeclDataType)),
        fCollation(std::move(ACollation)),
        fNotNull(ANotNull),
        fPrimaryKey(APrimaryKey),
        fAutoIncrement(AAutoIncrement) {}

  const String& DeclDataType() const { return fDeclDataType; }
  const String& Collation() const { return fCollation; }
  bool NotNull() const { return fNotNull; }
  bool PrimaryKey() const { return fPrimaryKey; }
  bool AutoIncrement() const { return fAutoIncrement; }

 private:
  String fDeclDataType;
  String fCollation;
  bool fNotNull;
  bool fPrimaryKey;
  bool fAutoIncrement;
};

class TSQLite3Database : public TComponent {
  KX_PUBLISHED(TSQLite3Database)
 public:
  explicit TSQLite3Database(TComponent* AOwner);
  ~TSQLite3Database() override;

  void Open();
  void Close();
  bool Active() const { return fHandle != nullptr; }
  void SetActive(bool AValue);
  String FileName() const { return fFileName; }
  // Closes first.
  void SetFileName(const String& AValue);

  // Runs the first statement of the text, which must finish without producing a row.
  void ExecSQL(StringView ASQL);
  void ExecSQL(StringView ASQL, FormatArgs Args);
  // A new prepared statement without an owner.
  std::unique_ptr<TSQLite3Statement> CreateStatement(StringView ASQL);
  std::unique_ptr<TSQLite3Statement> CreateStatement(StringView ASQL, FormatArgs Args);

  void BeginTransaction(TSQLite3TransactionType AType = sqttDeferred);
  void CommitTransaction();
  void RollBackTransaction();
  bool TransactionIsActive() const { return fInTransaction; }

  std::int64_t LastInsertRowID();

  // Append the names in ascending order; the list is not cleared first.
  void GetTables(TStrings* AList, bool AWithTemp = false);
  void GetViews(TStrings* AList, bool AWithTemp = false);
  // Names compare without regard to case.
  bool TableExists(StringView AName, bool AWithTemp = false);
  bool ViewExists(StringView AName, bool AWithTemp = false);
  bool IndexExists(StringView AName, bool AWithTemp = false);

  bool TableColumnMetadataSupported();
  std::unique_ptr<TSQLite3ColumnMetadata> GetTableColumnMetadata(StringView ATableName, StringView AColumnName);

  // Pragmas.
  int BusyTimeOut() const { return fBusyTimeOut; }
  void SetBusyTimeOut(int AValue);
  TSQLite3TempStore TempStore();
  void SetTempStore(TSQLite3TempStore AValue);
  int CacheSize();
  void SetCacheSize(int AValue);
  int DefaultCacheSize();
  void SetDefaultCacheSize(int AValue);
  // Closed: the value stored for the next Open; open: the library's current page size.
  int PageSize();
  void SetPageSize(int AValue);
  TSQLite3SyncMode Synchronous();
  void SetSynchronous(TSQLite3SyncMode AValue);
  TSQLite3Encoding Encoding() const { return fEncoding; }
  void SetEncoding(TSQLite3Encoding AValue);

 private:
  friend class TSQLite3Statement;

  PSQLite3 GetHandle() const;
  // The connection's current message.
  String ErrorMessage() const;
  [[noreturn]] void RaiseError() const;
  void RegisterCollations();
  bool ObjectExists(StringView AName, StringView AType, bool AWithTemp);
  void GetObjectNames(TStrings* AList, StringView AType, bool AWithTemp);
  // The first column of a pragma's row as an integer; AMissingRow is the assertion's text.
  int ReadPragma(StringView ASQL, StringView AMissingRow);
  void WritePragma(StringView ASQL);

  PSQLite3 fHandle = nullptr;
  String fFileName;
  int fBusyTimeOut = 0;
  int fPageSize = 0;
  int fTableColumnMetadataSupported = -1;
  bool fInTransaction = false;
  TSQLite3Encoding fEncoding = sqeUTF8;
};

class TSQLite3Statement : public TComponent {
  KX_PUBLISHED(TSQLite3Statement)
 public:
  explicit TSQLite3Statement(TComponent* AOwner);
  ~TSQLite3Statement() override;

  TSQLite3Database* Database() const { return fDatabase; }
  // Finalizes a prepared statement.
  void SetDatabase(TSQLite3Database* AValue);
  // Changing the text finalizes a prepared statement.
  TStrings& SQL() { return fSQL; }
  void SetSQL(const TStrings& AValue) { fSQL.Assign(AValue); }
  String SQLText() const { return fSQL.GetTextStr(); }
  void SetSQLText(const String& AValue) { fSQL.SetTextStr(AValue); }

  bool Prepared() const { return fHandle != nullptr; }
  void Prepare();
  void Finalize();
  void Reset();
  // True when a row is available.
  bool Step();
  void ClearBindings();

  // Parameters count from 1; names carry their ':'.
  int ParamCount();
  String ParamName(int AIndex);
  int ParamIndex(StringView AName);

  // The name forms take the parameter's name without its ':'.
  void BindInteger(int AIndex, std::int32_t AValue);
  void BindInteger(StringView AName, std::int32_t AValue);
  void BindInt64(int AIndex, std::int64_t AValue);
  void BindInt64(StringView AName, std::int64_t AValue);
  void BindDouble(int AIndex, double AValue);
  void BindDouble(StringView AName, double AValue);
  void BindText(int AIndex, StringView AValue);
  void BindText(StringView AName, StringView AValue);
  void BindNull(int AIndex);
  void BindNull(StringView AName);
  // The whole stream from its start; its position is kept.
  void BindBlob(int AIndex, TStream* AStream);
  void BindBlob(StringView AName, TStream* AStream);
  // The text in the default code page.
  void BindBlob(int AIndex, StringView AValue);
  void BindBlob(StringView AName, StringView AValue);
  void BindBlobAsWideString(int AIndex, StringView AValue);
  void BindBlobAsWideString(StringView AName, StringView AValue);
  void BindBlobAsAnsiString(int AIndex, const AnsiString& AValue);
  void BindBlobAsAnsiString(StringView AName, const AnsiString& AValue);
  void BindBlobAsBytes(int AIndex, const TBytes& AValue);
  void BindBlobAsBytes(StringView AName, const TBytes& AValue);
  // A clob is a blob of the text's UTF-16 bytes, in a column declared "CLOB".
  void BindClob(int AIndex, StringView AValue);
  void BindClob(StringView AName, StringView AValue);
  void BindClobAsWideString(int AIndex, StringView AValue);
  void BindClobAsWideString(StringView AName, StringView AValue);
  void BindClobAsAnsiString(int AIndex, const AnsiString& AValue);
  void BindClobAsAnsiString(StringView AName, const AnsiString& AValue);
  void BindClobAsBytes(int AIndex, const TBytes& AValue);
  void BindClobAsBytes(StringView AName, const TBytes& AValue);
  // Binds each parameter from the column of AStmt's current row that has its name.
  void BindSelectStatement(TSQLite3Statement* AStmt);

  // Columns count from 0. ColumnIndex answers -1 for a name no column has.
  int ColumnCount();
  int ColumnIndex(StringView AName);
  String ColumnName(int AIndex);
  String ColumnName(StringView AName);
  TSQLite3DataType ColumnType(int AIndex);
  TSQLite3DataType ColumnType(StringView AName);
  String ColumnDeclType(int AIndex);
  String ColumnDeclType(StringView AName);
  TSQLite3DataType ColumnTypeFromDeclType(int AIndex);
  TSQLite3DataType ColumnTypeFromDeclType(StringView AName);
  std::int32_t ColumnAsInteger(int AIndex);
  std::int32_t ColumnAsInteger(StringView AName);
  std::int64_t ColumnAsInt64(int AIndex);
  std::int64_t ColumnAsInt64(StringView AName);
  double ColumnAsDouble(int AIndex);
  double ColumnAsDouble(StringView AName);
  String ColumnAsText(int AIndex);
  String ColumnAsText(StringView AName);
  // The blob's bytes written at the stream's position.
  void ColumnAsBlob(int AIndex, TStream* AStream);
  void ColumnAsBlob(StringView AName, TStream* AStream);
  // The blob's bytes as text of the default code page.
  String ColumnAsBlob(int AIndex);
  String ColumnAsBlob(StringView AName);
  String ColumnAsBlobWideString(int AIndex);
  String ColumnAsBlobWideString(StringView AName);
  AnsiString ColumnAsBlobAnsiString(int AIndex);
  AnsiString ColumnAsBlobAnsiString(StringView AName);
  TBytes ColumnAsBlobBytes(int AIndex);
  TBytes ColumnAsBlobBytes(StringView AName);
  String ColumnAsClob(int AIndex);
  String ColumnAsClob(StringView AName);
  String ColumnAsClobWideString(int AIndex);
  String ColumnAsClobWideString(StringView AName);
  AnsiString ColumnAsClobAnsiString(int AIndex);
  AnsiString ColumnAsClobAnsiString(StringView AName);
  TBytes ColumnAsClobBytes(int AIndex);
  TBytes ColumnAsClobBytes(StringView AName);

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  PSQLite3Stmt GetHandle() const;
  PSQLite3 GetDbHandle() const;
  [[noreturn]] void RaiseError() const;
  void Check(int AResult) const;
  // The current value's bytes; a value without data (NULL or empty) raises.
  std::pair<const std::uint8_t*, int> GetColumnBlob(int AIndex);
  void BindBlobData(int AIndex, const void* AData, std::int64_t ASize);
  // The name forms: the parameter ":" + AName, the column of that name.
  int ParamIndexOf(StringView AName);
  int ColumnIndexOf(StringView AName);
  void SQLChanged(void* ASender);

  PSQLite3Stmt fHandle = nullptr;
  TSQLite3Database* fDatabase = nullptr;
  TStringList fSQL;
};

}  // namespace kx
