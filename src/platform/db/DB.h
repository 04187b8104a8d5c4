// The platform's data-set layer that the framework's data sets descend from and the data-aware
// controls bind to: the data set with its states, record-buffer window, navigation, bookmarks and
// editing protocol; fields and field definitions; data sources and data links; the database error.
// It holds no data itself: a descendant supplies records through the get-record protocol.
//
// Notice order (what links see, in this order, through DataEvent):
// - Open: deUpdateState (links become active: ActiveChanged), then AfterOpen and AfterScroll.
// - Close: BeforeClose, deUpdateState (ActiveChanged), AfterClose. Close never cancels an edit.
// - First, Last, MoveBy and GotoBookmark: BeforeScroll, the move, deDataSetChange when the window
//   was refilled or its record count changed, else deDataSetScroll with the shift of the buffers
//   (a link turns it into DataSetScrolled(distance its first record moved)), then AfterScroll.
// - Edit: BeforeEdit, deUpdateState (EditingChanged), deRecordChange, AfterEdit.
// - Insert and Append: BeforeInsert, BeforeScroll, deUpdateState, OnNewRecord, deDataSetChange,
//   AfterInsert, AfterScroll.
// - Post: deUpdateRecord (UpdateData), deCheckBrowseMode, BeforePost, deUpdateState,
//   deDataSetChange, AfterPost. Cancel: deCheckBrowseMode, BeforeCancel, deUpdateState,
//   deDataSetChange, AfterCancel. Delete: deCheckBrowseMode, BeforeDelete, BeforeScroll,
//   deDataSetChange, AfterDelete, AfterScroll.
// - A data source passes each notice to its non-visual links first, then to the visual ones,
//   each group from the most recently added link back.
// - Between DisableControls and the last EnableControls nothing reaches the links except
//   deDisabledStateChange (Info 1 when disabled, 0 when enabled again); EnableControls then sends
//   deUpdateState if the state changed, and one deDataSetChange (deLayoutChange when the layout
//   changed meanwhile).
//
// Choices of the Linux build: record buffers are plain bytes in the layouts the descendants give;
// variants and blobs live in side slots of the descendant, never as bytes in a buffer. A C++
// destructor cannot reach a descendant's overrides, so a descendant that allocates buffers closes
// itself in its own destructor. InternalHandleException rethrows the exception being handled (no
// application object exists to show it). Sizes are computed in size_t and an overflow is refused.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Variants.h"

namespace kx {

// The platform's database messages.
inline constexpr StringView SNotEditing = u"Dataset not in edit or insert mode";
inline constexpr StringView SFieldNotFound = u"Field '%s' not found";
inline constexpr StringView SFieldReadOnly = u"Field '%s' cannot be modified";
inline constexpr StringView SFieldNotReadable = u"Field '%s' cannot be read";
inline constexpr StringView SNoFieldAccess = u"Cannot access field '%s' in a filter";
inline constexpr StringView SDataSetOpen = u"Cannot perform this operation on an open dataset";
inline constexpr StringView SDataSetClosed = u"Cannot perform this operation on a closed dataset";
inline constexpr StringView SDataSetEmpty = u"Cannot perform this operation on an empty dataset";
inline constexpr StringView SDataSetReadOnly = u"Cannot modify a read-only dataset";
inline constexpr StringView SDataSetUnidirectional = u"Operation not allowed on a unidirectional dataset";
inline constexpr StringView SRecordNotFound = u"Record not found";
inline constexpr StringView SFieldRequired = u"Field '%s' must have a value";
inline constexpr StringView SFieldAccessError = u"Cannot access field '%s' as type %s";
inline constexpr StringView SFieldRangeError = u"%g is not a valid value for field '%s'. The allowed range is %g to %g";
inline constexpr StringView SInvalidIntegerValue = u"'%s' is not a valid integer value for field '%s'";
inline constexpr StringView SInvalidFloatValue = u"'%s' is not a valid floating point value for field '%s'";
inline constexpr StringView SInvalidBoolValue = u"'%s' is not a valid boolean value for field '%s'";
inline constexpr StringView SDataSetMissing = u"Field '%s' has no dataset";
inline constexpr StringView SFieldTypeMismatch = u"Type mismatch for field '%s', expecting: %s actual: %s";
inline constexpr StringView SDuplicateFieldName = u"Duplicate field name '%s'";
inline constexpr StringView SFieldIndexError = u"Field index out of range";
inline constexpr StringView SInvalidFieldSize = u"Invalid field size";
inline constexpr StringView SCircularDataLink = u"Circular datalinks are not allowed";
inline constexpr StringView SDataSourceChange = u"DataSource cannot be changed";
inline constexpr StringView SUnknownFieldType = u"Field '%s' is of an unknown type";
inline constexpr StringView SNotAllowedInCtrlGrid = u"Operation not allowed in a DBCtrlGrid";
inline constexpr StringView SNotReplicatable = u"Control cannot be used in a DBCtrlGrid";

KX_EXCEPTION_CLASS(EDatabaseError, Exception);

class TDataSet;
class TDataSource;
class TField;
class TFieldDef;
class TFieldDefs;
class TObjectField;

// Raises EDatabaseError; with a named component the message reads "<Name>: <message>".
[[noreturn]] void DatabaseError(StringView AMessage, const TComponent* AComponent = nullptr);
[[noreturn]] void DatabaseErrorFmt(StringView AFormat, FormatArgs AArgs, const TComponent* AComponent = nullptr);

// Whether texts read right to left in the user's locale; never on Linux.
inline bool SysLocaleMiddleEast() { return false; }

// ---- Enumerations in the platform's order ----

enum TDataSetState {
  dsInactive,
  dsBrowse,
  dsEdit,
  dsInsert,
  dsSetKey,
  dsCalcFields,
  dsFilter,
  dsNewValue,
  dsOldValue,
  dsCurValue,
  dsBlockRead,
  dsInternalCalc,
  dsOpening
};
bool IsEditMode(TDataSetState AState);   // dsEdit, dsInsert, dsSetKey
bool IsWriteMode(TDataSetState AState);  // the edit modes and the calculating and filtering ones

enum TFieldType {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftBytes,
  ftVarBytes,
  ftAutoInc,
  ftBlob,
  ftMemo,
  ftGraphic,
  ftFmtMemo,
  ftParadoxOle,
  ftDBaseOle,
  ftTypedBinary,
  ftCursor,
  ftFixedChar,
  ftWideString,
  ftLargeint,
  ftADT,
  ftArray,
  ftReference,
  ftDataSet,
  ftOraBlob,
  ftOraClob,
  ftVariant,
  ftInterface,
  ftIDispatch,
  ftGuid,
  ftTimeStamp,
  ftFMTBcd,
  ftFixedWideChar,
  ftWideMemo,
  ftOraTimeStamp,
  ftOraInterval,
  ftLongWord,
  ftShortint,
  ftByte,
  ftExtended,
  ftConnection,
  ftParams,
  ftStream,
  ftTimeStampOffset,
  ftObject,
  ftSingle
};
// The platform's type names ("String", "Integer", … "Single").
String FieldTypeName(TFieldType AType);

enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };
enum TFieldLifeCycle { lcAutomatic, lcPersistent };
enum TGetMode { gmCurrent, gmNext, gmPrior };
enum TGetResult { grOK, grBOF, grEOF, grError };
enum TBookmarkFlag { bfCurrent, bfBOF, bfEOF, bfInserted };
enum TDataAction { daFail, daAbort, daRetry };
enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };
enum TDataEvent {
  deFieldChange,
  deRecordChange,
  deDataSetChange,
  deDataSetScroll,
  deLayoutChange,
  deUpdateRecord,
  deUpdateState,
  deCheckBrowseMode,
  dePropertyChange,
  deFieldListChange,
  deFocusControl,
  deParentScroll,
  deConnectChange,
  deReconcileError,
  deDisabledStateChange
};

// Sets with bit = ordinal.
enum TResyncModeFlag { rmExact, rmCenter };
using TResyncMode = std::uint32_t;
inline constexpr TResyncMode ResyncMode(std::initializer_list<TResyncModeFlag> AFlags) {
  TResyncMode m = 0;
  for (auto f : AFlags) m |= 1u << f;
  return m;
}
enum TLocateOption { loCaseInsensitive, loPartialKey };
using TLocateOptions = std::uint32_t;
inline constexpr TLocateOptions LocateOptions(std::initializer_list<TLocateOption> AOptions) {
  TLocateOptions m = 0;
  for (auto o : AOptions) m |= 1u << o;
  return m;
}

using TRecordBuffer = std::uint8_t*;
using TBookmark = std::vector<std::uint8_t>;
using TBytes = std::vector<std::uint8_t>;

// ---- Events: comparable method values (the object and the member) ----

template <class... Args>
struct TMethodEvent {
  using TCode = void (*)(void* data, Args...);
  TCode Code = nullptr;
  void* Data = nullptr;

  constexpr TMethodEvent() = default;
  constexpr TMethodEvent(std::nullptr_t) {}
  constexpr TMethodEvent(TCode ACode, void* AData) : Code(ACode), Data(AData) {}
  template <auto Method, typename C>
  static TMethodEvent Of(C* AObject) {
    return TMethodEvent(&Thunk<Method, C>, static_cast<void*>(AObject));
  }
  explicit operator bool() const { return Code != nullptr; }
  void operator()(Args... AArgs) const {
    if (Code != nullptr) Code(Data, AArgs...);
  }
  friend bool operator==(const TMethodEvent& a, const TMethodEvent& b) { return a.Code == b.Code && a.Data == b.Data; }

 private:
  template <auto Method, typename C>
  static void Thunk(void* AData, Args... AArgs) {
    (static_cast<C*>(AData)->*Method)(AArgs...);
  }
};

using TDataSetNotifyEvent = TMethodEvent<TDataSet*>;
using TDataSetErrorEvent = TMethodEvent<TDataSet*, EDatabaseError&, TDataAction&>;
using TFilterRecordEvent = TMethodEvent<TDataSet*, bool&>;
using TFieldNotifyEvent = TMethodEvent<TField*>;
using TFieldGetTextEvent = TMethodEvent<TField*, String&, bool>;
using TFieldSetTextEvent = TMethodEvent<TField*, const String&>;
using TDataChangeEvent = TMethodEvent<TObject*, TField*>;

// ---- Native data formats ----

// A date and time as days since 0001-01-01 (plus one) and milliseconds of the day.
struct TTimeStamp {
  std::int32_t Time = 0;
  std::int32_t Date = 0;
};
inline constexpr std::int32_t DateDelta = 693594;  // the day number of 1899-12-30
inline constexpr std::int32_t MSecsPerDay = 86400000;
TTimeStamp DateTimeToTimeStamp(TDateTime ADateTime);
TDateTime TimeStampToDateTime(const TTimeStamp& ATimeStamp);
double TimeStampToMSecs(const TTimeStamp& ATimeStamp);
// A day number below 1 or a time outside the day raises EConvertError.
TTimeStamp MSecsToTimeStamp(double AMSecs);

// The platform's binary-coded decimal, 34 bytes: precision, sign (bit 7) and decimal places
// (bits 0-5), then 32 digits packed two to a byte, high nibble first, left-aligned.
struct TBcd {
  std::uint8_t Precision = 0;
  std::uint8_t SignSpecialPlaces = 0;
  std::uint8_t Fraction[32] = {};
};
static_assert(sizeof(TBcd) == 34);
TBcd CurrToBCD(Currency AValue);
// A value that does not fit a currency raises EOverflow.
Currency BCDToCurr(const TBcd& AValue);
String BcdToStr(const TBcd& AValue);

// Checked size arithmetic for buffer layouts: ERangeError instead of wrapping.
std::size_t AddBufferSize(std::size_t ALeft, std::size_t ARight);

// ---- Field definitions ----

class TFieldDef : public TCollectionItem {
  KX_PUBLISHED(TFieldDef)
 public:
  explicit TFieldDef(TCollection* ACollection);
  ~TFieldDef() override;

  String GetName() const { return fName; }
  void SetName(const String& AValue) { fName = AValue; }
  TFieldType DataType() const { return fDataType; }
  void SetDataType(TFieldType AValue) { fDataType = AValue; }
  int Size() const { return fSize; }
  void SetSize(int AValue) { fSize = AValue; }
  int Precision() const { return fPrecision; }
  void SetPrecision(int AValue) { fPrecision = AValue; }
  bool Required() const { return fRequired; }
  void SetRequired(bool AValue) { fRequired = AValue; }
  bool InternalCalcField() const { return fInternalCalcField; }
  void SetInternalCalcField(bool AValue) { fInternalCalcField = AValue; }
  // The 1-based number in the flattened list of the data set's definitions.
  int FieldNo() const { return fFieldNo; }
  void SetFieldNo(int AValue) { fFieldNo = AValue; }
  // Children of an ADT or array definition; made on first use.
  TFieldDefs& ChildDefs();
  bool HasChildDefs() const;
  TFieldDef* ParentDef() const;
  String DisplayName() const override { return fName; }

  // A field of the default class for the type, named FieldName (the definition's name when empty).
  TField* CreateField(TComponent* AOwner, TObjectField* AParentField = nullptr, StringView AFieldName = u"");

  void Assign(const TPersistent* ASource) override;

 private:
  TDataSet* DataSetOf() const;

  String fName;
  TFieldType fDataType = ftUnknown;
  int fSize = 0;
  int fPrecision = 0;
  bool fRequired = false;
  bool fInternalCalcField = false;
  int fFieldNo = 0;
  std::unique_ptr<TFieldDefs> fChildDefs;
};

class TFieldDefs : public TOwnedCollection {
  KX_PUBLISHED(TFieldDefs)
 public:
  // The owner is the data set or, for child definitions, the parent definition.
  explicit TFieldDefs(TPersistent* AOwner);

  TFieldDef* Items(int AIndex) const { return static_cast<TFieldDef*>(TCollection::Items(AIndex)); }
  TFieldDef* AddFieldDef() { return static_cast<TFieldDef*>(TCollection::Add()); }
  // A name already in the list raises "Duplicate field name '%s'".
  TFieldDef* Add(StringView AName, TFieldType ADataType, int ASize = 0, bool ARequired = false);
  int IndexOf(StringView AName) const;
  TFieldDef* Find(StringView AName) const;  // "Field '%s' not found"
  TDataSet* DataSet() const;
  TFieldDef* ParentDef() const;
  // Asks the data set for its definitions (InitFieldDefs) unless they are current.
  void Update();
  bool Updated() const { return fUpdated; }
  void SetUpdated(bool AValue) { fUpdated = AValue; }

 protected:
  using TCollection::Update;

 private:
  bool fUpdated = false;
};

// The flattened definitions: children follow their parent, named "Parent.Child".
struct TFieldDefListEntry {
  String FullName;
  TFieldDef* Def;
};

// ---- Fields ----

class TFields {
 public:
  explicit TFields(TDataSet* ADataSet) : fDataSet(ADataSet) {}
  int Count() const { return static_cast<int>(fList.size()); }
  TField* Fields(int AIndex) const;  // "Field index out of range"
  TField* operator[](int AIndex) const { return Fields(AIndex); }
  TField* FindField(StringView AFieldName) const;
  TField* FieldByName(StringView AFieldName) const;  // "Field '%s' not found", named by the data set
  TField* FieldByNumber(int AFieldNo) const;
  int IndexOf(const TField* AField) const;
  // Moves AField to AIndex (kept within the list); "Field index out of range" for a field not here.
  void SetFieldIndex(TField* AField, int AIndex);
  void Add(TField* AField);
  void Remove(TField* AField);
  void Clear() { fList.clear(); }
  TDataSet* DataSet() const { return fDataSet; }
  auto begin() const { return fList.begin(); }
  auto end() const { return fList.end(); }

 private:
  TDataSet* fDataSet;
  std::vector<TField*> fList;
};

class TField : public TComponent {
  KX_PUBLISHED(TField)
 public:
  explicit TField(TComponent* AOwner);
  ~TField() override;

  TDataSet* DataSet() const { return fDataSet; }
  // Moves the field to another data set's fields; both must be closed.
  void SetDataSet(TDataSet* AValue);
  TObjectField* ParentField() const { return fParentField; }
  void SetParentField(TObjectField* AValue);

  String FieldName() const { return fFieldName; }
  void SetFieldName(const String& AValue);
  // "Parent.Child" for a child of an object field, else the field name.
  String FullName() const;
  TFieldType DataType() const { return fDataType; }
  TFieldKind FieldKind() const { return fFieldKind; }
  void SetFieldKind(TFieldKind AValue);
  TFieldLifeCycle Lifecycle() const { return fLifecycle; }
  void SetLifecycle(TFieldLifeCycle AValue) { fLifecycle = AValue; }
  bool Calculated() const { return fFieldKind == fkCalculated; }
  bool Lookup() const { return fFieldKind == fkLookup; }
  int FieldNo() const { return fFieldNo; }
  int Index() const;
  // Moves the field within its list (the parent field's or the data set's); controls relayout.
  void SetIndex(int AValue);
  int Size() const { return fSize; }
  void SetSize(int AValue);
  // The bytes of the native form in a record buffer.
  virtual std::size_t DataSize() const { return 0; }
  // Place in the calculated area: the flag byte at Offset, the data after it.
  std::size_t Offset() const { return fOffset; }
  int BlobIndex() const { return fBlobIndex; }
  virtual bool IsBlob() const { return false; }

  String DisplayLabel() const { return fDisplayLabel.empty() ? fFieldName : fDisplayLabel; }
  void SetDisplayLabel(const String& AValue) { fDisplayLabel = AValue; }
  String DisplayName() const { return DisplayLabel(); }
  int DisplayWidth() const { return fDisplayWidth >= 0 ? fDisplayWidth : DefaultWidth(); }
  void SetDisplayWidth(int AValue) { fDisplayWidth = AValue; }
  TAlignment Alignment() const { return fAlignment; }
  void SetAlignment(TAlignment AValue);
  String EditMask() const { return fEditMask; }
  void SetEditMask(const String& AValue) { fEditMask = AValue; }
  bool ReadOnly() const { return fReadOnly; }
  void SetReadOnly(bool AValue) { fReadOnly = AValue; }
  bool Required() const { return fRequired; }
  void SetRequired(bool AValue) { fRequired = AValue; }
  bool Visible() const { return fVisible; }
  void SetVisible(bool AValue);
  // Characters 0-255 allowed in text; any other character is allowed while all of these are.
  const std::bitset<256>& ValidChars() const { return fValidChars; }
  void SetValidChars(const std::bitset<256>& AValue) { fValidChars = AValue; }
  virtual bool IsValidChar(char16_t AInputChar) const;
  bool CanModify() const;

  // Lookup fields: the key fields here, the data set looked in, its key and result fields.
  String KeyFields() const { return fKeyFields; }
  void SetKeyFields(const String& AValue) { fKeyFields = AValue; }
  TDataSet* LookupDataSet() const { return fLookupDataSet; }
  void SetLookupDataSet(TDataSet* AValue);
  String LookupKeyFields() const { return fLookupKeyFields; }
  void SetLookupKeyFields(const String& AValue) { fLookupKeyFields = AValue; }
  String LookupResultField() const { return fLookupResultField; }
  void SetLookupResultField(const String& AValue) { fLookupResultField = AValue; }

  // Text through OnGetText/OnSetText; Text is the edit form, DisplayText the shown one.
  String Text() const { return GetTextOf(false); }
  void SetText(const String& AValue);
  String DisplayText() const { return GetTextOf(true); }

  // Typed access; a type the field has no form in raises "Cannot access field '%s' as type %s".
  virtual String AsString() const;
  virtual void SetAsString(const String& AValue);
  String AsWideString() const { return AsString(); }
  void SetAsWideString(const String& AValue) { SetAsString(AValue); }
  virtual int AsInteger() const;
  virtual void SetAsInteger(int AValue);
  virtual std::int64_t AsLargeInt() const;
  virtual void SetAsLargeInt(std::int64_t AValue);
  virtual double AsFloat() const;
  virtual void SetAsFloat(double AValue);
  virtual Currency AsCurrency() const;
  virtual void SetAsCurrency(Currency AValue);
  virtual bool AsBoolean() const;
  virtual void SetAsBoolean(bool AValue);
  virtual TDateTime AsDateTime() const;
  virtual void SetAsDateTime(TDateTime AValue);
  virtual TBytes AsBytes() const;
  virtual void SetAsBytes(const TBytes& AValue);
  // Null when the field has no value.
  virtual Variant Value() const;
  virtual void SetValue(const Variant& AValue);
  virtual bool IsNull() const;
  virtual void Clear();

  // Reads the native form into ABuffer (DataSize bytes, or a Variant for a variant field);
  // false when the field is null.
  bool GetData(void* ABuffer, bool ANativeFormat = true) const;
  // Writes the native form through the data set; nil clears the field.
  void SetData(const void* ABuffer, bool ANativeFormat = true);
  // The value being written while OnValidate runs.
  const void* ValueBuffer() const { return fValueBuffer; }
  // Required check and OnValidate; the data set calls it before it stores ABuffer.
  virtual void Validate(const void* ABuffer);
  // OnChange; the data set calls it after a field-change notice.
  virtual void Change();
  void FocusControl();

  TFieldNotifyEvent OnChange;
  TFieldNotifyEvent OnValidate;
  TFieldGetTextEvent OnGetText;
  TFieldSetTextEvent OnSetText;

  void Assign(const TPersistent* ASource) override;

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  void SetDataType(TFieldType AValue) { fDataType = AValue; }
  // The text, DisplayText true for the shown form; a typed field formats its value.
  virtual void GetText(String& AText, bool ADisplayText) const;
  virtual void SetTextValue(const String& AValue) { SetAsString(AValue); }
  virtual int DefaultWidth() const { return 10; }
  [[noreturn]] void AccessError(StringView ATypeName) const;
  [[noreturn]] void RangeError(double AValue, double AMin, double AMax) const;
  void CheckInactive() const;
  void SetValidCharsFrom(StringView AChars);

 private:
  friend class TDataSet;
  String GetTextOf(bool ADisplayText) const;

  TDataSet* fDataSet = nullptr;
  TObjectField* fParentField = nullptr;
  String fFieldName;
  TFieldType fDataType = ftUnknown;
  TFieldKind fFieldKind = fkData;
  TFieldLifeCycle fLifecycle = lcPersistent;
  int fFieldNo = 0;
  int fSize = 0;
  std::size_t fOffset = 0;
  int fBlobIndex = -1;
  String fDisplayLabel;
  int fDisplayWidth = -1;
  TAlignment fAlignment = taLeftJustify;
  String fEditMask;
  bool fReadOnly = false;
  bool fRequired = false;
  bool fVisible = true;
  std::bitset<256> fValidChars;
  String fKeyFields;
  TDataSet* fLookupDataSet = nullptr;
  String fLookupKeyFields;
  String fLookupResultField;
  const void* fValueBuffer = nullptr;
};

// 8-bit text, zero-terminated (Size + 1 bytes) in the process's code page.
class TStringField : public TField {
  KX_PUBLISHED(TStringField)
 public:
  explicit TStringField(TComponent* AOwner);
  std::size_t DataSize() const override;
  String AsString() const override;
  void SetAsString(const String& AValue) override;
  int AsInteger() const override;
  void SetAsInteger(int AValue) override { SetAsString(IntToStr(AValue)); }
  std::int64_t AsLargeInt() const override;
  double AsFloat() const override;
  void SetAsFloat(double AValue) override;
  bool AsBoolean() const override;
  void SetAsBoolean(bool AValue) override { SetAsString(AValue ? u"T" : u"F"); }
  TDateTime AsDateTime() const override;
  void SetAsDateTime(TDateTime AValue) override;
  Variant Value() const override;

 protected:
  int DefaultWidth() const override { return Size(); }
  virtual bool ReadText(String& AText) const;
};

// UTF-16 text, zero-terminated ((Size + 1) × 2 bytes).
class TWideStringField : public TStringField {
  KX_PUBLISHED(TWideStringField)
 public:
  explicit TWideStringField(TComponent* AOwner);
  std::size_t DataSize() const override;
  void SetAsString(const String& AValue) override;

 protected:
  bool ReadText(String& AText) const override;
};

// The shared part of the number fields: right-aligned, display and edit formats.
class TNumericField : public TField {
  KX_PUBLISHED(TNumericField)
 public:
  explicit TNumericField(TComponent* AOwner);
  String DisplayFormat() const { return fDisplayFormat; }
  void SetDisplayFormat(const String& AValue) { fDisplayFormat = AValue; }
  String EditFormat() const { return fEditFormat; }
  void SetEditFormat(const String& AValue) { fEditFormat = AValue; }

 private:
  String fDisplayFormat;
  String fEditFormat;
};

// Integer fields read and write through a 64-bit value; each type keeps its own width and range.
class TIntegerField : public TNumericField {
  KX_PUBLISHED(TIntegerField)
 public:
  explicit TIntegerField(TComponent* AOwner);
  std::size_t DataSize() const override { return 4; }
  std::int64_t MinValue() const { return fMinValue; }
  std::int64_t MaxValue() const { return fMaxValue; }
  // 0 and 0 mean the range of the type.
  void SetRange(std::int64_t AMin, std::int64_t AMax) {
    fMinValue = AMin;
    fMaxValue = AMax;
  }
  String AsString() const override;
  void SetAsString(const String& AValue) override;
  int AsInteger() const override;
  void SetAsInteger(int AValue) override { SetAsLargeInt(AValue); }
  std::int64_t AsLargeInt() const override;
  void SetAsLargeInt(std::int64_t AValue) override;
  double AsFloat() const override { return static_cast<double>(AsLargeInt()); }
  void SetAsFloat(double AValue) override;
  Variant Value() const override;

 protected:
  void GetText(String& AText, bool ADisplayText) const override;
  int DefaultWidth() const override { return 11; }
  virtual std::int64_t TypeMin() const { return INT32_MIN; }
  virtual std::int64_t TypeMax() const { return INT32_MAX; }
  virtual bool ReadNumber(std::int64_t& AValue) const;
  virtual void WriteNumber(std::int64_t AValue);

 private:
  std::int64_t fMinValue = 0;
  std::int64_t fMaxValue = 0;
};

class TSmallintField : public TIntegerField {
  KX_PUBLISHED(TSmallintField)
 public:
  explicit TSmallintField(TComponent* AOwner);
  std::size_t DataSize() const override { return 2; }

 protected:
  int DefaultWidth() const override { return 6; }
  std::int64_t TypeMin() const override { return INT16_MIN; }
  std::int64_t TypeMax() const override { return INT16_MAX; }
  bool ReadNumber(std::int64_t& AValue) const override;
  void WriteNumber(std::int64_t AValue) override;
};

class TWordField : public TIntegerField {
  KX_PUBLISHED(TWordField)
 public:
  explicit TWordField(TComponent* AOwner);
  std::size_t DataSize() const override { return 2; }

 protected:
  int DefaultWidth() const override { return 6; }
  std::int64_t TypeMin() const override { return 0; }
  std::int64_t TypeMax() const override { return UINT16_MAX; }
  bool ReadNumber(std::int64_t& AValue) const override;
  void WriteNumber(std::int64_t AValue) override;
};

class TAutoIncField : public TIntegerField {
  KX_PUBLISHED(TAutoIncField)
 public:
  explicit TAutoIncField(TComponent* AOwner);
};

class TLargeintField : public TIntegerField {
  KX_PUBLISHED(TLargeintField)
 public:
  explicit TLargeintField(TComponent* AOwner);
  std::size_t DataSize() const override { return 8; }
  Variant Value() const override;

 protected:
  int DefaultWidth() const override { return 15; }
  std::int64_t TypeMin() const override { return INT64_MIN; }
  std::int64_t TypeMax() const override { return INT64_MAX; }
  bool ReadNumber(std::int64_t& AValue) const override;
  void WriteNumber(std::int64_t AValue) override;
};

// A double; Precision digits in the general form unless a format is given.
class TFloatField : public TNumericField {
  KX_PUBLISHED(TFloatField)
 public:
  explicit TFloatField(TComponent* AOwner);
  std::size_t DataSize() const override { return 8; }
  int Precision() const { return fPrecision; }
  void SetPrecision(int AValue) { fPrecision = AValue < 2 ? 2 : (AValue > 15 ? 15 : AValue); }
  bool IsCurrency() const { return fCurrency; }
  void SetCurrency(bool AValue) { fCurrency = AValue; }
  void SetRange(double AMin, double AMax) {
    fMinValue = AMin;
    fMaxValue = AMax;
  }
  String AsString() const override;
  void SetAsString(const String& AValue) override;
  int AsInteger() const override;
  std::int64_t AsLargeInt() const override;
  double AsFloat() const override;
  void SetAsFloat(double AValue) override;
  Currency AsCurrency() const override { return Currency::FromDouble(AsFloat()); }
  void SetAsCurrency(Currency AValue) override { SetAsFloat(AValue.ToDouble()); }
  void SetAsInteger(int AValue) override { SetAsFloat(AValue); }
  void SetAsLargeInt(std::int64_t AValue) override { SetAsFloat(static_cast<double>(AValue)); }
  Variant Value() const override;

 protected:
  void GetText(String& AText, bool ADisplayText) const override;

 private:
  int fPrecision = 15;
  bool fCurrency = false;
  double fMinValue = 0;
  double fMaxValue = 0;
};

// Money kept as a double, shown with the currency format.
class TCurrencyField : public TFloatField {
  KX_PUBLISHED(TCurrencyField)
 public:
  explicit TCurrencyField(TComponent* AOwner);
  Variant Value() const override;
};

// Money kept as a TBcd.
class TBCDField : public TNumericField {
  KX_PUBLISHED(TBCDField)
 public:
  explicit TBCDField(TComponent* AOwner);
  std::size_t DataSize() const override { return sizeof(TBcd); }
  String AsString() const override;
  void SetAsString(const String& AValue) override;
  Currency AsCurrency() const override;
  void SetAsCurrency(Currency AValue) override;
  double AsFloat() const override { return AsCurrency().ToDouble(); }
  void SetAsFloat(double AValue) override { SetAsCurrency(Currency::FromDouble(AValue)); }
  int AsInteger() const override;
  void SetAsInteger(int AValue) override { SetAsCurrency(Currency::FromScaled(std::int64_t{AValue} * 10000)); }
  Variant Value() const override;

 protected:
  void GetText(String& AText, bool ADisplayText) const override;
};

// A 16-bit Boolean; texts from DisplayValues "True;False" (either part may be empty).
class TBooleanField : public TField {
  KX_PUBLISHED(TBooleanField)
 public:
  explicit TBooleanField(TComponent* AOwner);
  std::size_t DataSize() const override { return 2; }
  String DisplayValues() const { return fDisplayValues; }
  void SetDisplayValues(const String& AValue);
  String AsString() const override;
  void SetAsString(const String& AValue) override;
  bool AsBoolean() const override;
  void SetAsBoolean(bool AValue) override;
  int AsInteger() const override { return AsBoolean() ? 1 : 0; }
  void SetAsInteger(int AValue) override { SetAsBoolean(AValue != 0); }
  Variant Value() const override;

 protected:
  int DefaultWidth() const override { return 5; }

 private:
  String fDisplayValues = u"True;False";
  String fTrueText = u"True";
  String fFalseText = u"False";
};

// Date (int32 day number), time (int32 milliseconds) and date-time (double milliseconds).
class TDateTimeField : public TField {
  KX_PUBLISHED(TDateTimeField)
 public:
  explicit TDateTimeField(TComponent* AOwner);
  std::size_t DataSize() const override;
  String DisplayFormat() const { return fDisplayFormat; }
  void SetDisplayFormat(const String& AValue) { fDisplayFormat = AValue; }
  String AsString() const override;
  void SetAsString(const String& AValue) override;
  double AsFloat() const override { return AsDateTime(); }
  void SetAsFloat(double AValue) override { SetAsDateTime(AValue); }
  TDateTime AsDateTime() const override;
  void SetAsDateTime(TDateTime AValue) override;
  Variant Value() const override;

 protected:
  void GetText(String& AText, bool ADisplayText) const override;
  int DefaultWidth() const override { return 18; }

 private:
  String fDisplayFormat;
};

class TDateField : public TDateTimeField {
  KX_PUBLISHED(TDateField)
 public:
  explicit TDateField(TComponent* AOwner);

 protected:
  int DefaultWidth() const override { return 10; }
};

class TTimeField : public TDateTimeField {
  KX_PUBLISHED(TTimeField)
 public:
  explicit TTimeField(TComponent* AOwner);

 protected:
  int DefaultWidth() const override { return 10; }
};

// Fixed bytes (Size); var-bytes carry a 2-byte length before them.
class TBytesField : public TField {
  KX_PUBLISHED(TBytesField)
 public:
  explicit TBytesField(TComponent* AOwner);
  std::size_t DataSize() const override;
  TBytes AsBytes() const override;
  void SetAsBytes(const TBytes& AValue) override;
  String AsString() const override;
  Variant Value() const override;
};

class TVarBytesField : public TBytesField {
  KX_PUBLISHED(TVarBytesField)
 public:
  explicit TVarBytesField(TComponent* AOwner);
};

// The braced GUID text, 38 characters and a zero byte.
class TGuidField : public TStringField {
  KX_PUBLISHED(TGuidField)
 public:
  explicit TGuidField(TComponent* AOwner);
  TGUID AsGuid() const;
  void SetAsGuid(const TGUID& AValue);
  void SetAsString(const String& AValue) override;
};

// A value in a side slot of the data set, read and written as a Variant.
class TVariantField : public TField {
  KX_PUBLISHED(TVariantField)
 public:
  explicit TVariantField(TComponent* AOwner);
  Variant Value() const override;
  void SetValue(const Variant& AValue) override;
  String AsString() const override;
  void SetAsString(const String& AValue) override { SetValue(AValue); }
  int AsInteger() const override { return VarToInteger(Value()); }
  void SetAsInteger(int AValue) override { SetValue(AValue); }
  double AsFloat() const override { return VarToDouble(Value()); }
  void SetAsFloat(double AValue) override { SetValue(AValue); }
  bool AsBoolean() const override { return VarToBoolean(Value()); }
  void SetAsBoolean(bool AValue) override { SetValue(AValue); }
  TDateTime AsDateTime() const override { return VarToDateTime(Value()); }
  void SetAsDateTime(TDateTime AValue) override { SetValue(Variant::FromDate(AValue)); }
  bool IsNull() const override;
};

// Bytes kept by the data set beside the record, reached through blob streams.
class TBlobField : public TField {
  KX_PUBLISHED(TBlobField)
 public:
  explicit TBlobField(TComponent* AOwner);
  bool IsBlob() const override { return true; }
  bool Modified() const { return fModified; }
  void SetModified(bool AValue) { fModified = AValue; }
  std::int64_t BlobSize() const;
  void LoadFromStream(TStream& AStream);
  void SaveToStream(TStream& AStream) const;
  TBytes AsBytes() const override;
  void SetAsBytes(const TBytes& AValue) override;
  // A memo's text is 8-bit in the process's code page (UTF-16 for a wide memo); a plain blob's
  // text is its bytes one to a character.
  String AsString() const override;
  void SetAsString(const String& AValue) override;
  Variant Value() const override;
  bool IsNull() const override { return BlobSize() == 0; }
  void Clear() override;

 protected:
  void GetText(String& AText, bool ADisplayText) const override;

 private:
  bool fModified = false;
};

class TMemoField : public TBlobField {
  KX_PUBLISHED(TMemoField)
 public:
  explicit TMemoField(TComponent* AOwner);
};

class TWideMemoField : public TBlobField {
  KX_PUBLISHED(TWideMemoField)
 public:
  explicit TWideMemoField(TComponent* AOwner);
};

class TGraphicField : public TBlobField {
  KX_PUBLISHED(TGraphicField)
 public:
  explicit TGraphicField(TComponent* AOwner);
};

// A field made of child fields (ADT, array); its value is the array of the children's values.
class TObjectField : public TField {
  KX_PUBLISHED(TObjectField)
 public:
  explicit TObjectField(TComponent* AOwner);
  ~TObjectField() override;
  TFields& Fields() { return fFields; }
  const TFields& Fields() const { return fFields; }
  Variant Value() const override;
  void SetValue(const Variant& AValue) override;
  String AsString() const override;
  bool IsNull() const override;

 private:
  TFields fFields;
};

class TADTField : public TObjectField {
  KX_PUBLISHED(TADTField)
 public:
  explicit TADTField(TComponent* AOwner);
};

class TArrayField : public TObjectField {
  KX_PUBLISHED(TArrayField)
 public:
  explicit TArrayField(TComponent* AOwner);
};

// A reference to an object of a table, kept as bytes.
class TReferenceField : public TBytesField {
  KX_PUBLISHED(TReferenceField)
 public:
  explicit TReferenceField(TComponent* AOwner);
  String ReferenceTableName() const { return fReferenceTableName; }
  void SetReferenceTableName(const String& AValue) { fReferenceTableName = AValue; }

 private:
  String fReferenceTableName;
};

// A field whose value is a nested data set, which the owning data set provides.
class TDataSetField : public TObjectField {
  KX_PUBLISHED(TDataSetField)
 public:
  explicit TDataSetField(TComponent* AOwner);
  TDataSet* NestedDataSet() const { return fNestedDataSet; }
  void SetNestedDataSet(TDataSet* AValue) { fNestedDataSet = AValue; }

 private:
  TDataSet* fNestedDataSet = nullptr;
};

// A published table entry for an event member of a class.
template <class C, class E>
TPropInfo PublishedEvent(StringView AName, E C::*AMember) {
  TPropInfo info;
  info.Name = String(AName);
  info.TypeOf = +[]() { return TypeInfoOf<TNotifyEvent>(); };
  info.Get = [AMember](const TObject& AInstance) {
    const E& e = static_cast<const C&>(AInstance).*AMember;
    return TPropValue(TMethod{reinterpret_cast<TMethod::TCode>(e.Code), e.Data});
  };
  info.Set = [AMember](TObject& AInstance, const TPropValue& AValue) {
    const TMethod& m = std::get<TMethod>(AValue);
    static_cast<C&>(AInstance).*AMember = E(reinterpret_cast<typename E::TCode>(m.Code), m.Data);
  };
  return info;
}

// The field class the data set makes by default for a type; nil for a type without one.
TField* CreateDefaultField(TFieldType AType, TComponent* AOwner);

// ---- The data set ----

class TDataLink;

// The data set answers interface queries for what its descendants implement; references are not
// counted (the owner frees the data set), so a descendant only extends QueryInterface.
class TDataSet : public TComponent, public IInterface {
  KX_PUBLISHED(TDataSet)
 public:
  explicit TDataSet(TComponent* AOwner);
  ~TDataSet() override;

  HRESULT QueryInterface(const TGUID& AIID, void** AObj) override;
  std::int32_t _AddRef() override { return -1; }
  std::int32_t _Release() override { return -1; }

  // Activation. While the component is being read or loaded the value is kept and applied by Loaded.
  bool Active() const { return fState != dsInactive && fState != dsOpening; }
  virtual void SetActive(bool AValue);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const { return fState; }
  void Loaded() override;

  // Fields.
  TFields& Fields() { return fFields; }
  const TFields& Fields() const { return fFields; }
  int FieldCount() const { return fFields.Count(); }
  TFieldDefs& FieldDefs() { return fFieldDefs; }
  // Every field including the children of object fields, in order.
  std::vector<TField*> FieldList() const;
  std::vector<TFieldDefListEntry> FieldDefList();
  TField* FindField(StringView AFieldName) const;
  TField* FieldByName(StringView AFieldName) const;
  // Fields named in "A;B"; an unknown name raises "Field '%s' not found".
  std::vector<TField*> GetFieldList(StringView AFieldNames) const;
  // One value, or for several names a variant array of them.
  Variant FieldValues(StringView AFieldNames) const;
  bool DefaultFields() const { return fDefaultFields; }
  // Whether controls show an object field as one (true) or its children one by one; Fields
  // holds the top-level fields either way and FieldList every field.
  bool ObjectView() const { return fObjectView; }
  void SetObjectView(bool AValue);
  void ClearFields();

  // Navigation.
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  // The number of records actually moved (negative backwards).
  int MoveBy(int ADistance);
  bool Bof() const { return fBOF; }
  bool Eof() const { return fEOF; }
  bool IsEmpty() const { return Active() && fRecordCount == 0 && fState != dsInsert; }
  virtual int RecNo() const { return -1; }
  virtual void SetRecNo(int) {}
  virtual int RecordCount() const { return -1; }
  virtual bool IsSequenced() const { return false; }
  bool IsUniDirectional() const { return fUniDirectional; }
  void SetUniDirectional(bool AValue) { fUniDirectional = AValue; }

  // Bookmarks: bytes the descendant gives; empty when there is no current record.
  TBookmark GetBookmark() const;
  void GotoBookmark(const TBookmark& ABookmark);
  TBookmark Bookmark() const { return GetBookmark(); }
  void SetBookmark(const TBookmark& AValue) { GotoBookmark(AValue); }
  virtual bool BookmarkValid(const TBookmark&) const { return false; }
  // <0, 0, >0 by position; an empty bookmark comes before any other and equals another empty one.
  virtual int CompareBookmarks(const TBookmark&, const TBookmark&) const { return 0; }

  // Editing.
  void Edit();
  void Insert();
  void Append();
  void Post();
  void Cancel();
  void Delete();
  // Append or Insert, the values into the fields in order (an unassigned value leaves its field
  // alone, Null clears it), then Post.
  void AppendRecord(const std::vector<Variant>& AValues);
  void InsertRecord(const std::vector<Variant>& AValues);
  void SetFields(const std::vector<Variant>& AValues);
  void CheckBrowseMode();
  void UpdateRecord();
  bool Modified() const { return fModified; }
  bool CanModify() const { return GetCanModify(); }
  void Refresh();
  void Resync(TResyncMode AMode);
  void CursorPosChanged() { fCurrentRecord = -1; }
  void UpdateCursorPos();
  void CheckActive() const;
  void CheckInactive() const;

  // Controls and links.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return fDisableCount != 0; }
  bool IsLinkedTo(TDataSource* ADataSource) const;
  virtual TDataSource* GetDataSource() const { return nullptr; }
  // Sends a notice to the data sources (and so to the links).
  void DataEvent(TDataEvent AEvent, std::intptr_t AInfo);

  // Filter.
  bool Filtered() const { return fFiltered; }
  virtual void SetFiltered(bool AValue);
  String Filter() const { return fFilter; }
  virtual void SetFilterText(const String& AValue) { fFilter = AValue; }
  TFilterRecordEvent OnFilterRecord;
  virtual void SetOnFilterRecord(const TFilterRecordEvent& AValue) { OnFilterRecord = AValue; }

  bool AutoCalcFields() const { return fAutoCalcFields; }
  void SetAutoCalcFields(bool AValue) { fAutoCalcFields = AValue; }

  // Locating and blobs; the base finds nothing and has no blobs.
  virtual bool Locate(StringView AKeyFields, const Variant& AKeyValues, TLocateOptions AOptions);
  virtual Variant Lookup(StringView AKeyFields, const Variant& AKeyValues, StringView AResultFields);
  virtual std::unique_ptr<TStream> CreateBlobStream(TField* AField, TBlobStreamMode AMode);
  virtual void CloseBlob(TField*) {}

  // Field data: the native form of AField in the record the state selects; false when null.
  // ABuffer nil only asks whether the field has a value.
  virtual bool GetFieldData(const TField* AField, void* ABuffer, bool ANativeFormat = true) const;
  bool GetFieldData(const TField* AField, TBytes& ABuffer) const;
  // Stores it (nil: null) and sends the field-change notice; the base has no record to store in.
  virtual void SetFieldData(TField* AField, const void* ABuffer, bool ANativeFormat = true);
  void SetFieldData(TField* AField, const TBytes& ABuffer) { SetFieldData(AField, ABuffer.data()); }

  // The window, as links and descendants see it.
  int BufferCount() const { return fBufferCount; }
  int ActiveRecord() const { return fActiveRecord; }
  void SetActiveRecordIndex(int AValue) { fActiveRecord = AValue; }
  int WindowRecordCount() const { return fRecordCount; }
  TRecordBuffer ActiveBuffer() const {
    return fRecordCount > 0 || fState == dsInsert ? fBuffers[fActiveRecord] : nullptr;
  }
  TRecordBuffer CalcBuffer() const { return fCalcBuffer; }
  TRecordBuffer Buffers(int AIndex) const { return fBuffers[static_cast<std::size_t>(AIndex)]; }
  // The spare buffer after the window.
  TRecordBuffer TempBuffer() const { return fBuffers.empty() ? nullptr : fBuffers.back(); }
  void UpdateBufferCount();
  // Moves the window over the records, the current record kept, so that it is the window's
  // ARow-th where the records before and after it allow: a view that keeps its selection's row.
  // The window stays filled from after the current record, then from before it.
  void PlaceActiveRecord(int ARow);

  std::size_t BookmarkSize() const { return fBookmarkSize; }
  void SetBookmarkSize(std::size_t AValue) { fBookmarkSize = AValue; }
  std::size_t CalcFieldsSize() const { return fCalcFieldsSize; }
  void SetCalcFieldsSize(std::size_t AValue) { fCalcFieldsSize = AValue; }
  int BlobFieldCount() const { return fBlobFieldCount; }
  void SetBlobFieldCount(int AValue) { fBlobFieldCount = AValue; }

  // Events.
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert, BeforeEdit, AfterEdit,
      BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete, AfterDelete, BeforeScroll, AfterScroll,
      BeforeRefresh, AfterRefresh, OnCalcFields, OnNewRecord;
  TDataSetErrorEvent OnEditError, OnPostError, OnDeleteError;

 protected:
  // The record-buffer protocol a descendant fills in.
  virtual TRecordBuffer AllocRecordBuffer() { return nullptr; }
  virtual void FreeRecordBuffer(TRecordBuffer& ABuffer) { ABuffer = nullptr; }
  virtual void InternalInitRecord(TRecordBuffer) {}
  virtual void InitRecord(TRecordBuffer ABuffer);
  virtual void ClearCalcFields(TRecordBuffer) {}
  virtual std::size_t GetRecordSize() const { return 0; }
  virtual TGetResult GetRecord(TRecordBuffer ABuffer, TGetMode AGetMode, bool ADoCheck);
  virtual bool GetCurrentRecord(TRecordBuffer) { return false; }
  virtual void InternalOpen() {}
  virtual void InternalClose() {}
  virtual void InternalInitFieldDefs() {}
  virtual void InternalFirst() {}
  virtual void InternalLast() {}
  virtual void InternalSetToRecord(TRecordBuffer) {}
  virtual void InternalGotoBookmark(const TBookmark&) {}
  virtual void InternalAddRecord(TRecordBuffer, bool) {}
  virtual void InternalInsert() {}
  virtual void InternalEdit() {}
  virtual void InternalPost();
  virtual void InternalDelete() {}
  virtual void InternalCancel() {}
  virtual void InternalRefresh() {}
  virtual void InternalHandleException();
  virtual bool GetCanModify() const { return true; }
  virtual void GetBookmarkData(TRecordBuffer, std::uint8_t*) const {}
  virtual void SetBookmarkData(TRecordBuffer, const std::uint8_t*) {}
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer) const { return bfCurrent; }
  virtual void SetBookmarkFlag(TRecordBuffer, TBookmarkFlag) {}

  // Activation steps a descendant may replace.
  virtual void OpenCursor(bool AInfoQuery);
  virtual void CloseCursor();
  void OpenCursorComplete();
  virtual void InitFieldDefs();
  void InitFieldDefsFromFields();
  virtual void CreateFields();
  virtual void BindFields(bool ABinding);
  virtual void DestroyFields();
  void SetState(TDataSetState AValue);
  // A state while a value is computed or filtered, and back.
  TDataSetState SetTempState(TDataSetState AValue);
  void RestoreState(TDataSetState AValue);
  void SetModified(bool AValue) { fModified = AValue; }
  void SetBOF(bool AValue) { fBOF = AValue; }
  void SetEOF(bool AValue) { fEOF = AValue; }
  void CheckBiDirectional() const;
  void CheckCanModify() const;
  // Empties the window and rebuilds it with ACount buffers; on failure the data set closes.
  void SetBufListSize(int ACount);
  void ClearBuffers();
  void SetBufferCount(int AValue);

  // Calculated and lookup fields: the state is dsCalcFields while they run.
  void GetCalcFields(TRecordBuffer ABuffer);
  virtual void CalculateFields(TRecordBuffer ABuffer);
  // Reads and writes a calculated field in a calculated area laid out by BindFields.
  static bool ReadCalcField(const std::uint8_t* ACalcArea, const TField* AField, void* ABuffer);
  static void WriteCalcField(std::uint8_t* ACalcArea, const TField* AField, const void* ABuffer);
  // The checks before a field is stored: write mode, read-only, Validate.
  void CheckFieldWrite(TField* AField, const void* ABuffer);
  // The field-change notice, unless the state computes or filters.
  void FieldChanged(TField* AField);

  virtual void DoBeforeOpen() { BeforeOpen(this); }
  virtual void DoAfterOpen() { AfterOpen(this); }
  virtual void DoBeforeClose() { BeforeClose(this); }
  virtual void DoAfterClose() { AfterClose(this); }
  virtual void DoBeforeInsert() { BeforeInsert(this); }
  virtual void DoAfterInsert() { AfterInsert(this); }
  virtual void DoBeforeEdit() { BeforeEdit(this); }
  virtual void DoAfterEdit() { AfterEdit(this); }
  virtual void DoBeforePost() { BeforePost(this); }
  virtual void DoAfterPost() { AfterPost(this); }
  virtual void DoBeforeCancel() { BeforeCancel(this); }
  virtual void DoAfterCancel() { AfterCancel(this); }
  virtual void DoBeforeDelete() { BeforeDelete(this); }
  virtual void DoAfterDelete() { AfterDelete(this); }
  virtual void DoBeforeScroll() { BeforeScroll(this); }
  virtual void DoAfterScroll() { AfterScroll(this); }
  virtual void DoBeforeRefresh() { BeforeRefresh(this); }
  virtual void DoAfterRefresh() { AfterRefresh(this); }
  virtual void DoOnCalcFields() { OnCalcFields(this); }
  virtual void DoOnNewRecord() { OnNewRecord(this); }

  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  friend class TDataSource;
  friend class TDataLink;
  friend class TField;
  friend class TFieldDefs;

  void Refill(bool AFromLast);
  bool GetNextRecord();
  bool GetPriorRecord();
  int GetNextRecords();
  int GetPriorRecords();
  void SetCurrentRecord(int AIndex);
  void ActivateBuffers();
  void MoveBuffer(int ACurIndex, int ANewIndex);
  void DoInternalOpen();
  void BeginInsertAppend();
  void EndInsertAppend();
  void CheckOperation(void (TDataSet::*AOperation)(), const TDataSetErrorEvent& AErrorEvent);
  void CheckRequiredFields();
  void CalcLookupValue(TField* AField);
  void AddDataSource(TDataSource* ADataSource);
  void RemoveDataSource(TDataSource* ADataSource);

  TDataSetState fState = dsInactive;
  TDataSetState fDisableState = dsInactive;
  TDataEvent fEnableEvent = deDataSetChange;
  TFields fFields;
  TFieldDefs fFieldDefs;
  std::vector<TDataSource*> fDataSources;
  std::vector<TRecordBuffer> fBuffers;  // the window, then the spare buffer
  TRecordBuffer fCalcBuffer = nullptr;
  int fBufferCount = 0;
  int fRecordCount = 0;
  int fActiveRecord = 0;
  int fCurrentRecord = -1;
  int fDisableCount = 0;
  std::size_t fBookmarkSize = 0;
  std::size_t fCalcFieldsSize = 0;
  int fBlobFieldCount = 0;
  bool fBOF = true;
  bool fEOF = true;
  bool fModified = false;
  bool fStreamedActive = false;
  bool fInternalOpenComplete = false;
  bool fDefaultFields = false;
  bool fFiltered = false;
  bool fAutoCalcFields = true;
  bool fObjectView = false;
  bool fUniDirectional = false;
  bool fHasCalcFields = false;
  String fFilter;
};

// ---- Data sources and links ----

class TDataSource : public TComponent {
  KX_PUBLISHED(TDataSource)
 public:
  explicit TDataSource(TComponent* AOwner);
  ~TDataSource() override;

  TDataSet* DataSet() const { return fDataSet; }
  // A data set that is linked back to this source raises "Circular datalinks are not allowed".
  void SetDataSet(TDataSet* AValue);
  bool Enabled() const { return fEnabled; }
  void SetEnabled(bool AValue);
  bool AutoEdit() const { return fAutoEdit; }
  void SetAutoEdit(bool AValue) { fAutoEdit = AValue; }
  TDataSetState State() const { return fState; }
  // Edit of the data set when AutoEdit and browsing.
  void Edit();
  bool IsLinkedTo(const TDataSet* ADataSet) const;
  int DataLinkCount() const { return static_cast<int>(fDataLinks.size()); }

  TNotifyEvent OnStateChange;
  TDataChangeEvent OnDataChange;
  TNotifyEvent OnUpdateData;

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  friend class TDataSet;
  friend class TDataLink;
  void DataEvent(TDataEvent AEvent, std::intptr_t AInfo);
  void NotifyLinkTypes(TDataEvent AEvent, std::intptr_t AInfo, bool AVisual);
  void UpdateState();
  void SetState(TDataSetState AValue);
  void AddDataLink(TDataLink* ALink);
  void RemoveDataLink(TDataLink* ALink);

  TDataSet* fDataSet = nullptr;
  std::vector<TDataLink*> fDataLinks;
  TDataSetState fState = dsInactive;
  bool fEnabled = true;
  bool fAutoEdit = true;
};

// A view of a data source's buffer window for one control; the notices arrive through the
// overridable methods.
class TDataLink : public TPersistent {
  KX_PUBLISHED(TDataLink)
 public:
  TDataLink() = default;
  ~TDataLink() override;

  TDataSource* DataSource() const { return fDataSource; }
  // A fixed link refuses another source: "DataSource cannot be changed".
  void SetDataSource(TDataSource* AValue);
  bool DataSourceFixed() const { return fDataSourceFixed; }
  void SetDataSourceFixed(bool AValue) { fDataSourceFixed = AValue; }
  TDataSet* DataSet() const { return fDataSource != nullptr ? fDataSource->DataSet() : nullptr; }
  bool Active() const { return fActive; }
  bool Editing() const { return fEditing; }
  bool ReadOnly() const { return fReadOnly; }
  void SetReadOnly(bool AValue);
  bool VisualControl() const { return fVisualControl; }
  void SetVisualControl(bool AValue) { fVisualControl = AValue; }
  int BufferCount() const { return fBufferCount; }
  // Virtual: a link may react once the window has its new size.
  virtual void SetBufferCount(int AValue);
  // The active record within this link's part of the window.
  int ActiveRecord() const;
  // Makes the record at AValue of this link's part the data set's active one (to read a row).
  void SetActiveRecord(int AValue);
  int RecordCount() const;
  bool Eof() const;
  int FirstRecord() const { return fFirstRecord; }
  // Puts the data set into edit mode through the source; true when the link is editing then.
  bool Edit();
  void UpdateRecord();
  virtual bool ExecuteAction(TObject*) { return false; }
  virtual bool UpdateAction(TObject*) { return false; }

 protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataEvent(TDataEvent AEvent, std::intptr_t AInfo);
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int) { DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void FocusControl(TField**) {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField*) {}
  virtual void UpdateData() {}

 private:
  friend class TDataSource;
  friend class TDataSet;
  void UpdateState();
  void SetActive(bool AValue);
  void SetEditing(bool AValue);
  void UpdateRange();

  TDataSource* fDataSource = nullptr;
  int fFirstRecord = 0;
  int fBufferCount = 1;
  bool fActive = false;
  bool fEditing = false;
  bool fReadOnly = false;
  bool fUpdating = false;
  bool fVisualControl = false;
  bool fDataSourceFixed = false;
};

}  // namespace kx
