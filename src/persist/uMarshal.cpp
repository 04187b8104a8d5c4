// The marshaller, serializable objects and their factory, and the table forms.
#include "persist/uMarshal.h"

#include <limits>
#include <memory>

#include "core/KxCollections.h"
#include "core/iKRLStrings.h"
#include "core/iKRLZLib.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/ZLib.h"

namespace kx {

// ---------------------------------------------------------------------------------------------
// Serializable objects.

Ref<IKxSerializable> TKxSerializableObjectClassInfo::NewObject() const {
  // Create is null when SerializableConstructor was instantiated for an abstract class. Such a
  // class can still stand as the Parent of others, but asking it for an object raises here instead
  // of calling through a null pointer.
  Assert(Create != nullptr, u"Abstract serializable class", SKxMarshalUnit, 0);
  return Create();
}

// The root of the class chain, with neither a parent nor a constructor. The record is a
// function-local static, so it is built on the first call and can be used while other static
// objects are still being set up; its address stays the same and serves as the class's identity.
const TKxSerializableObjectClassInfo& TKxSerializableObject::StaticClass() {
  static const TKxSerializableObjectClassInfo info{u"TKxSerializableObject", nullptr, nullptr, &DefaultClassID,
                                                   &DefaultClassDisplayName};
  return info;
}

// Drops the three-character prefix, so TKxInvoice gets the ID Invoice. The length test comes first
// because substr(3) throws on a shorter name; names of up to three characters give an empty ID.
// The result is what goes into saved trees, so renaming a class that uses this default cuts it off
// from trees saved earlier.
String TKxSerializableObject::DefaultClassID(const TKxSerializableObjectClassInfo& AClass) {
  return AClass.Name.size() <= 3 ? String() : String(AClass.Name.substr(3));
}

String TKxSerializableObject::DefaultClassDisplayName(const TKxSerializableObjectClassInfo& AClass) {
  return AClass.ClassID();
}

// A null AData amounts to a Clear. A throw from DoLoad is passed on and nothing is rolled back:
// the object keeps what had been read up to then.
void TKxSerializableObject::Load(const Ref<IKxDataTreeNode>& AData) {
  fLoading = true;
  try {
    // Runs first so that fields AData does not mention hold their cleared values, not those of an
    // earlier load. It stands inside the try because a throwing DoClear must reset fLoading too.
    Clear();
    if (AData) DoLoad(AData);
  } catch (...) {
    fLoading = false;
    throw;
  }
  fLoading = false;
}

// Writes content alone. The ClassID attribute comes from TKxMarshal::Save, and TKxMarshal::Load
// needs it to choose the class, so a node meant for the marshaller has to be written through the
// marshaller.
void TKxSerializableObject::Save(const Ref<IKxDataTreeNode>& AData) {
  Assert(AData != nullptr, SKxMarshalUnit, 751);
  DoSave(AData);
}

// The ID test runs before DoSameAs, so an override is handed just objects that carry its own class
// ID. The base DoSameAs returns false: a class without an override does not even compare equal to
// itself.
bool TKxSerializableObject::SameAs(const Ref<IKxSerializable>& AObject) {
  if (!AObject) return false;
  if (AObject->GetClassID() != GetClassID()) return false;
  return DoSameAs(AObject);
}

// ---------------------------------------------------------------------------------------------
// The factory.

TKxSerializableObjectFactory::TKxSerializableObjectFactory()
    : fClasses(CFxCollectionsFactory<TKxSerializableObjectClass>::NewStrings()) {
  fClasses->SetSorted(true);
}

// The ID is worked out once, here, and is the key from then on. IDs must be unique within a
// factory: with the default operations TKxItem and TFxItem both become Item, and registering the
// second one raises.
void TKxSerializableObjectFactory::RegisterClass(TKxSerializableObjectClass AClass) {
  Assert(AClass != nullptr, SKxMarshalUnit, 797);
  const String id = AClass->ClassID();
  Assert(fClasses->IndexOf(id) < 0, SKxMarshalUnit, 799);
  fClasses->AddData(id, AClass);
}

// The entry is found by ID, not by the class reference, so passing a class that merely shares the
// ID removes the registered one.
void TKxSerializableObjectFactory::UnregisterClass(TKxSerializableObjectClass AClass) {
  Assert(AClass != nullptr, SKxMarshalUnit, 808);
  const int index = fClasses->IndexOf(AClass->ClassID());
  if (index >= 0) fClasses->Delete(index);
}

// Null for an unknown ID lets TKxMarshal::CreateObject go on to the next factory. A registered
// abstract class is different: NewObject raises, and that ends the search.
Ref<IKxSerializable> TKxSerializableObjectFactory::CreateObject(StringView AClassID) {
  const int index = fClasses->IndexOf(String(AClassID));
  if (index < 0) return nullptr;
  return fClasses->GetDataValue(index)->NewObject();
}

// An empty name is the signal by which TKxMarshal::GetClassDisplayName goes on to the next
// factory, so a known class with an empty display name is passed over as if it were unknown.
String TKxSerializableObjectFactory::GetClassDisplayName(StringView AClassID) {
  const int index = fClasses->IndexOf(String(AClassID));
  if (index < 0) return String();
  return fClasses->GetDataValue(index)->ClassDisplayName();
}

// ---------------------------------------------------------------------------------------------
// The marshaller: objects.

void TKxMarshal::RegisterFactory(const Ref<IKxSerializableFactory>& AFactory) { fFactories.push_back(AFactory); }

void TKxMarshal::UnregisterFactory(const Ref<IKxSerializableFactory>& AFactory) {
  for (auto it = fFactories.begin(); it != fFactories.end(); ++it) {
    // Factories are told apart by interface pointer, not by what they can make.
    if (it->get() == AFactory.get()) {
      // Erasing invalidates the iterator, so the loop has to end here. One call undoes one
      // registration.
      fFactories.erase(it);
      return;
    }
  }
}

// Registration order decides when several factories know the same ID. The copied references also
// keep a factory alive through its own call, even if it unregisters itself meanwhile.
Ref<IKxSerializable> TKxMarshal::CreateObject(StringView AClassID) {
  // A copy: a factory may register or unregister others while it is asked.
  const std::vector<Ref<IKxSerializableFactory>> factories = fFactories;
  for (const auto& factory : factories) {
    if (Ref<IKxSerializable> object = factory->CreateObject(AClassID)) return object;
  }
  throw EKxMarshal(Format(SKxMarshalCannotCreateObject, {String(AClassID)}));
}

// Unlike CreateObject, an ID that no factory knows is no error here and gives an empty name.
String TKxMarshal::GetClassDisplayName(StringView AClassID) {
  const std::vector<Ref<IKxSerializableFactory>> factories = fFactories;
  for (const auto& factory : factories) {
    String name = factory->GetClassDisplayName(AClassID);
    if (!name.empty()) return name;
  }
  return String();
}

// The null test precedes AddChild, so a null object leaves no child behind and the named Load
// gives null back for it. If the object's own Save throws, the child already added stays in AData,
// partly written.
void TKxMarshal::Save(const Ref<IKxDataTreeNode>& AData, StringView AName, const Ref<IKxSerializable>& AObject) {
  Assert(AData != nullptr, SKxMarshalUnit, 427);
  if (!AObject) return;
  Save(AData->AddChild(AName), AObject);
}

// The class ID and the object's content share one node, so a DoSave must not use an attribute
// named ClassID for its own purposes.
void TKxMarshal::Save(const Ref<IKxDataTreeNode>& AData, const Ref<IKxSerializable>& AObject) {
  Assert(AData != nullptr, SKxMarshalUnit, 652);
  Assert(AObject != nullptr, SKxMarshalUnit, 653);
  AData->WriteStringAttribute(u"ClassID", AObject->GetClassID(), u"");
  AObject->Save(AData);
}

// A missing child is a normal case and gives null, but a null AData is a caller's error here,
// while the overload without a name accepts it.
Ref<IKxSerializable> TKxMarshal::Load(const Ref<IKxDataTreeNode>& AData, StringView AName) {
  Assert(AData != nullptr, SKxMarshalUnit, 171);
  Ref<IKxDataTreeNode> child = AData->GetChild(AName);
  if (!child) return nullptr;
  return Load(child);
}

// The ID is resolved before anything is read, so an unknown class raises EKxMarshal with no object
// made. If reading throws, the half-loaded object is released with the local reference.
Ref<IKxSerializable> TKxMarshal::Load(const Ref<IKxDataTreeNode>& AData) {
  if (!AData) return nullptr;
  Ref<IKxSerializable> object = CreateObject(AData->ReadStringAttribute(u"ClassID", u""));
  object->Load(AData);
  return object;
}

// Copies by saving into a temporary tree and loading from it. The clone therefore holds just what
// DoSave writes and DoLoad reads back, and its class must be known to a factory registered with
// this marshaller, or CreateObject raises.
Ref<IKxSerializable> TKxMarshal::CloneObject(const Ref<IKxSerializable>& AObject) {
  if (!AObject) return nullptr;
  Ref<IKxDataTreeNode> tree = NewBinaryDataTree();
  Save(tree, AObject);
  return Load(tree);
}

// ---------------------------------------------------------------------------------------------
// The marshaller: data sets.

namespace marshal_detail {

// How a field's value is kept in its node, by the field's type.
enum class TNodeValue { String, Integer, Boolean, Float, Base64, Int64 };

// SaveField and LoadField both choose the stored form here, so the two directions cannot drift
// apart. AAssertionLine tells in the error which of them met an unsupported type; ftUnknown and
// ftSingle, for instance, are not in the list and raise.
TNodeValue NodeValueOf(TFieldType AType, int AAssertionLine) {
  switch (AType) {
    case ftString:
    case ftMemo:
    case ftWideString:
    case ftGuid:
    case ftWideMemo:
      return TNodeValue::String;
    case ftSmallint:
    case ftInteger:
    case ftWord:
      return TNodeValue::Integer;
    case ftBoolean:
      return TNodeValue::Boolean;
    // Dates and times are kept as numbers, so no text format for dates enters the tree.
    case ftFloat:
    case ftCurrency:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
      return TNodeValue::Float;
    // Bytes become Base64 text in this form, while SaveColumn stores blob bytes directly as data.
    // A tree written by one table form therefore has to be read by the loader of that same form.
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
      return TNodeValue::Base64;
    case ftLargeint:
      return TNodeValue::Int64;
    default:
      AssertionFailure(StringView(), SKxMarshalUnit, AAssertionLine);
  }
}

// The node receives the value and nothing else, neither field name nor type. LoadDataSet pairs
// values with fields by position.
void SaveField(TField* AField, const Ref<IKxDataTreeNode>& ANode) {
  switch (NodeValueOf(AField->DataType(), 496)) {
    case TNodeValue::String:
      return ANode->SetAsString(AField->AsString());
    case TNodeValue::Integer:
      return ANode->SetAsInteger(AField->AsInteger());
    case TNodeValue::Boolean:
      return ANode->SetAsBoolean(AField->AsBoolean());
    case TNodeValue::Float:
      return ANode->SetAsFloat(AField->AsFloat());
    case TNodeValue::Base64:
      return ANode->SetAsString(KRLBase64::EncodeBase64(AField->AsBytes()));
    case TNodeValue::Int64:
      return ANode->SetAsInt64(AField->AsLargeInt());
  }
}

// The type is taken from the open data set's field, not from the node, which is why LoadDataSet
// restores the field definitions before it reads a row.
void LoadField(TField* AField, const Ref<IKxDataTreeNode>& ANode) {
  switch (NodeValueOf(AField->DataType(), 260)) {
    case TNodeValue::String:
      return AField->SetAsString(ANode->GetAsString());
    case TNodeValue::Integer:
      return AField->SetAsInteger(ANode->GetAsInteger());
    case TNodeValue::Boolean:
      return AField->SetAsBoolean(ANode->GetAsBoolean());
    case TNodeValue::Float:
      return AField->SetAsFloat(ANode->GetAsFloat());
    case TNodeValue::Base64:
      return AField->SetAsBytes(KRLBase64::DecodeBase64(ANode->GetAsString()));
    case TNodeValue::Int64:
      return AField->SetAsLargeInt(ANode->GetAsInt64());
  }
}

// The number comes from a stored tree, so its range is tested before the cast: -1 and ftSingle + 1
// both give ftUnknown, while 0 up to ftSingle are cast as they are.
TFieldType FieldTypeOf(std::int32_t AValue) {
  if (AValue < 0 || AValue > static_cast<std::int32_t>(ftSingle)) return ftUnknown;
  return static_cast<TFieldType>(AValue);
}

}  // namespace marshal_detail

// Writes a child AName with two parts: FieldDefs, with name, type and size per field, and Rows,
// with a Row per record and a Field per value. Three records of two fields give three Row nodes of
// two Field nodes each.
void TKxMarshal::SaveDataSet(const Ref<IKxDataTreeNode>& AData, StringView AName, TDataSet* ADataSet) {
  using namespace marshal_detail;
  Assert(AData != nullptr, SKxMarshalUnit, 447);
  if (ADataSet == nullptr) return;
  // Comes before the bookmark and the field definitions are asked for, since both belong to an
  // open data set.
  if (!ADataSet->Active()) ADataSet->Open();
  const TBookmark position = ADataSet->GetBookmark();
  auto restore = [&] {
    if (!position.empty()) ADataSet->GotoBookmark(position);
  };
  try {
    // Done before the first AddChild, so a failure to move leaves AData untouched. An empty data
    // set is at Eof right after this and gets a Rows node without children.
    ADataSet->First();
    Ref<IKxDataTreeNode> table = AData->AddChild(AName);
    Ref<IKxDataTreeNode> defs = table->AddChild(u"FieldDefs");
    TFieldDefs& fieldDefs = ADataSet->FieldDefs();
    for (int i = 0; i < fieldDefs.Count(); ++i) {
      const TFieldDef* fieldDef = fieldDefs.Items(i);
      Ref<IKxDataTreeNode> def = defs->AddChild(u"FieldDef");
      def->WriteString(u"Name", fieldDef->GetName(), u"");
      def->WriteInteger(u"DataType", fieldDef->DataType(), 0);
      def->WriteInteger(u"Size", fieldDef->Size(), 0);
    }
    Ref<IKxDataTreeNode> rows = table->AddChild(u"Rows");
    while (!ADataSet->Eof()) {
      Ref<IKxDataTreeNode> row = rows->AddChild(u"Row");
      // The nth value belongs to the nth definition, so FieldDefs and Fields have to list the
      // fields in the same order.
      for (int i = 0; i < ADataSet->FieldCount(); ++i) SaveField(ADataSet->Fields()[i], row->AddChild(u"Field"));
      ADataSet->Next();
    }
  } catch (...) {
    try {
      restore();
    } catch (...) {
      // The first failure is the one the caller learns of.
    }
    throw;
  }
  restore();
}

// The old records and field definitions go before the tree is looked at. When AData has no child
// AName, or that child has no FieldDefs, the data set is left closed and without definitions.
void TKxMarshal::LoadDataSet(const Ref<IKxDataTreeNode>& AData, StringView AName, TDataSet* ADataSet) {
  using namespace marshal_detail;
  Assert(AData != nullptr, SKxMarshalUnit, 186);
  Assert(ADataSet != nullptr, SKxMarshalUnit, 187);
  if (ADataSet->Active()) {
    if (!ADataSet->IsEmpty()) {
      // Each Delete leaves the set on a following record, so starting from the first one the loop
      // works through to the end.
      ADataSet->First();
      try {
        while (!ADataSet->IsEmpty()) ADataSet->Delete();
      } catch (...) {
        // Takes the set out of whatever state the failed delete left before the error is passed
        // on.
        ADataSet->Cancel();
        throw;
      }
    }
    ADataSet->Close();
  }
  // Replaced while the set is closed; the Open further down builds the fields from the new
  // definitions.
  ADataSet->FieldDefs().Clear();

  Ref<IKxDataTreeNode> table = AData->GetChild(AName);
  if (!table) return;
  Ref<IKxDataTreeNode> defs = table->GetChild(u"FieldDefs");
  if (!defs) return;
  for (Ref<IKxDataTreeNode> def = defs->GetFirstChild(); def; def = def->GetNext()) {
    // The last argument is the Required flag of the definition. The tree does not record it, so
    // loaded fields accept being left empty.
    ADataSet->FieldDefs().Add(def->ReadString(u"Name", u""), FieldTypeOf(def->ReadInteger(u"DataType", 0)),
                              def->ReadInteger(u"Size", 0), false);
  }
  ADataSet->Open();

  Ref<IKxDataTreeNode> rows = table->GetChild(u"Rows");
  // Without Rows the data set stays open and empty, unlike the returns above, which leave it
  // closed.
  if (!rows) return;
  try {
    for (Ref<IKxDataTreeNode> row = rows->GetFirstChild(); row; row = row->GetNext()) {
      ADataSet->Append();
      int index = 0;
      for (Ref<IKxDataTreeNode> value = row->GetFirstChild(); value; value = value->GetNext()) {
        // The place of a value in its row selects the field. A row with fewer values leaves the
        // later fields as Append set them.
        LoadField(ADataSet->Fields()[index++], value);
      }
      ADataSet->Post();
    }
  } catch (...) {
    // Drops the record being filled. Rows posted before the failure stay in the data set.
    ADataSet->Cancel();
    throw;
  }
  // Appending leaves the set on its last row.
  ADataSet->First();
}

// ---------------------------------------------------------------------------------------------
// The marshaller: SQLite tables.

namespace marshal_detail {

// Gives the type code that stands in the tree for a declared column type. The codes returned here
// all have a case in ColumnTypeText and in BindColumn, so a saved table can be created and filled
// again; a new code needs a case in both.
std::int32_t FieldTypeOfColumn(TSQLite3DataType AType) {
  switch (AType) {
    case sqdtInteger:
      return ftInteger;
    case sqdtInt64:
      return ftLargeint;
    case sqdtFloat:
      return ftFloat;
    case sqdtText:
      return ftString;
    case sqdtBlob:
      return ftBlob;
    case sqdtClob:
      return ftMemo;
    case sqdtNull:
      return ftString;
  }
  AssertionFailure(StringView(), SKxMarshalUnit, 550);
}

// The form follows the type of the value in this row, since SQLite lets a column hold values of
// other types than the declared one. For a NULL the declared type decides instead.
void SaveColumn(TSQLite3Statement& AStatement, int AIndex, const Ref<IKxDataTreeNode>& ANode) {
  switch (AStatement.ColumnType(AIndex)) {
    case sqdtInteger:
    case sqdtInt64: {
      const std::int64_t value = AStatement.ColumnAsInt64(AIndex);
      // Small values keep the 32-bit form: 2147483647 is stored as an Integer node, 2147483648 as
      // an Int64 node. BindColumn reads both through GetAsInt64.
      if (value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max()) {
        ANode->SetAsInteger(static_cast<std::int32_t>(value));
      } else {
        ANode->SetAsInt64(value);
      }
      return;
    }
    case sqdtFloat:
      ANode->SetAsFloat(AStatement.ColumnAsDouble(AIndex));
      return;
    case sqdtText:
      ANode->SetAsString(AStatement.ColumnAsText(AIndex));
      return;
    case sqdtBlob:
      ANode->SetAsData(AStatement.ColumnAsBlobBytes(AIndex));
      return;
    case sqdtClob:
      ANode->SetAsString(AStatement.ColumnAsClob(AIndex));
      return;
    case sqdtNull:
      // A NULL is stored as the zero or empty value of the column's declared type, so one in an
      // INTEGER column is written as 0 and also comes back as 0.
      switch (AStatement.ColumnTypeFromDeclType(AIndex)) {
        case sqdtInteger:
          ANode->SetAsInteger(0);
          return;
        case sqdtInt64:
          ANode->SetAsInt64(0);
          return;
        case sqdtFloat:
          ANode->SetAsFloat(0);
          return;
        case sqdtBlob:
          ANode->SetAsData(TBytes());
          return;
        case sqdtText:
        case sqdtClob:
          ANode->SetAsString(u"");
          return;
        default:
          AssertionFailure(StringView(), SKxMarshalUnit, 588);
      }
  }
  AssertionFailure(StringView(), SKxMarshalUnit, 591);
}

String ColumnTypeText(std::uint8_t AType) {
  switch (AType) {
    case ftString:
      // ANSI is not among SQLite's built-in collations, so the connection must have registered it
      // before the column can be used for comparing or sorting.
      return u"TEXT COLLATE ANSI";
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftBoolean:
      return u"INTEGER";
    case ftFloat:
    case ftCurrency:
    case ftDate:
    case ftTime:
    case ftDateTime:
      return u"DOUBLE";
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
      return u"BLOB";
    case ftMemo:
      return u"CLOB";
    case ftLargeint:
      return u"BIGINT";
    default:
      AssertionFailure(StringView(), SKxMarshalUnit, 341);
  }
}

String QuotedName(StringView AName) {
  String result = u"\"";
  for (char16_t c : AName) {
    result += c;
    // A quote inside a quoted SQL name is written twice: the three characters a"b become "a""b".
    if (c == u'"') result += c;
  }
  return result + u"\"";
}

// Accepts ASCII letters, digits and underscores with no digit in front. Total_1 passes; 1st, Unit
// price and names with accented letters do not and get a numbered parameter in LoadSQLite3Table.
bool IsPlainName(StringView AName) {
  if (AName.empty() || (AName[0] >= u'0' && AName[0] <= u'9')) return false;
  for (char16_t c : AName) {
    const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
    if (!plain) return false;
  }
  return true;
}

// The bytes of a blob value: compressed ones are stored expanded, anything else as it is.
void BlobStreamOf(const TBytes& ABytes, TMemoryStream& AStream) {
  if (ABytes.empty()) return;
  TBytesStream source(ABytes);
  try {
    KRLZLibFunc::Decompress(source, AStream, 0);
  } catch (const EZDecompressionError&) {
    // A failed attempt may already have written some output, which has to go before the original
    // bytes are stored. Errors of other kinds are not caught and reach the caller.
    AStream.SetSize(0);
    AStream.WriteBuffer(ABytes.data(), static_cast<std::int64_t>(ABytes.size()));
  }
  // Both ways of filling leave the position at the end, while the reader has to begin at the first
  // byte.
  AStream.SetPosition(0);
}

// The type code from FieldDefs decides how the node is read, whatever form SaveColumn chose for
// that row. AParam counts from 1, as SQLite numbers its parameters.
void BindColumn(TSQLite3Statement& AStatement, int AParam, std::uint8_t AType, const Ref<IKxDataTreeNode>& ANode) {
  switch (AType) {
    case ftString:
    case ftWideString:
      AStatement.BindText(AParam, ANode->GetAsString());
      return;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftBoolean:
      AStatement.BindInt64(AParam, ANode->GetAsInt64());
      return;
    case ftFloat:
    case ftCurrency:
    case ftDate:
    case ftTime:
    case ftDateTime:
      AStatement.BindDouble(AParam, ANode->GetAsFloat());
      return;
    case ftBytes:
    case ftVarBytes:
    case ftBlob: {
      TMemoryStream stream;
      BlobStreamOf(ANode->GetAsData(), stream);
      AStatement.BindBlob(AParam, &stream);
      return;
    }
    case ftMemo:
      AStatement.BindClob(AParam, ANode->GetAsString());
      return;
    case ftLargeint:
      AStatement.BindInt64(AParam, ANode->GetAsInt64());
      return;
    default:
      AssertionFailure(StringView(), SKxMarshalUnit, 395);
  }
}

}  // namespace marshal_detail

void TKxMarshal::SaveSQLite3Table(const Ref<IKxDataTreeNode>& AData, StringView AName, TSQLite3Database* ADatabase,
                                  StringView ATableName) {
  using namespace marshal_detail;
  Assert(AData != nullptr, SKxMarshalUnit, 523);
  Assert(ADatabase != nullptr, SKxMarshalUnit, 524);
  // Sorting by ROWID gives a repeatable row order. It also means ATableName must name a table that
  // has a rowid; one declared WITHOUT ROWID makes the statement fail.
  std::unique_ptr<TSQLite3Statement> select =
      ADatabase->CreateStatement(u"SELECT * FROM " + String(ATableName) + u" ORDER BY ROWID");
  // The first row is fetched before any node is added, so an empty table leaves no trace in AData,
  // and a later LoadSQLite3Table finds no child and creates no table.
  if (!select->Step()) return;
  Ref<IKxDataTreeNode> table = AData->AddChild(AName);
  Ref<IKxDataTreeNode> defs = table->AddChild(u"FieldDefs");
  const int columns = select->ColumnCount();
  for (int i = 0; i < columns; ++i) {
    Ref<IKxDataTreeNode> def = defs->AddChild(u"FieldDef");
    def->WriteInteger(u"DataType", FieldTypeOfColumn(select->ColumnTypeFromDeclType(i)), 0);
    def->WriteString(u"Name", select->ColumnName(i), u"");
  }
  Ref<IKxDataTreeNode> rows = table->AddChild(u"Rows");
  // Tests at the end because the Step above already stands on the first row.
  do {
    Ref<IKxDataTreeNode> row = rows->AddChild(u"R");
    for (int i = 0; i < columns; ++i) SaveColumn(*select, i, row->AddChild(u"F"));
  } while (select->Step());
}

// Reads the definitions, builds the SQL, creates the table and inserts row by row. No transaction
// is opened here: when a row fails, the new table and the rows before it remain unless the
// caller's own transaction takes them back.
void TKxMarshal::LoadSQLite3Table(const Ref<IKxDataTreeNode>& AData, StringView AName, TSQLite3Database* ADatabase,
                                  StringView ATableName) {
  using namespace marshal_detail;
  Ref<IKxDataTreeNode> table = AData ? AData->GetChild(AName) : nullptr;
  if (!table) return;
  Ref<IKxDataTreeNode> defs = table->GetChild(u"FieldDefs");
  if (!defs) return;
  std::vector<std::uint8_t> types;
  std::vector<String> names;
  for (Ref<IKxDataTreeNode> def = defs->GetFirstChild(); def; def = def->GetNext()) {
    types.push_back(static_cast<std::uint8_t>(def->ReadInteger(u"DataType", 0)));
    names.push_back(def->ReadString(u"Name", u""));
  }
  // A CREATE TABLE without columns is a syntax error in SQLite.
  if (types.empty()) return;
  // Tested this late because a tree with nothing to load does not need a database.
  Assert(ADatabase != nullptr, u"ADatabase must be assigned", SKxMarshalUnit, __LINE__);

  String columns, insertNames, insertParams;
  for (std::size_t i = 0; i < types.size(); ++i) {
    // The type texts are all resolved before any SQL runs, so an unsupported code raises with no
    // table created.
    const String typeText = ColumnTypeText(types[i]);
    if (i > 0) {
      columns += u",\r\n";
      insertNames += u", ";
      insertParams += u", ";
    }
    columns += QuotedName(names[i]) + u" " + typeText;
    insertNames += QuotedName(names[i]);
    // Columns Id and Unit price give the parameters :Id and ?2. SQLite numbers a new named
    // parameter one above the highest so far, so either form gets i + 1, the number BindColumn is
    // called with.
    insertParams += IsPlainName(names[i]) ? u":" + names[i] : u"?" + IntToStr(static_cast<std::int64_t>(i + 1));
  }
  // There is no IF NOT EXISTS, so a table that already has this name raises here and nothing is
  // inserted into it.
  ADatabase->ExecSQL(u"CREATE TABLE " + String(ATableName) + u" (\r\n" + columns + u"\r\n)");

  Ref<IKxDataTreeNode> rows = table->GetChild(u"Rows");
  // A tree without rows still leaves the empty table created.
  if (!rows || !rows->GetFirstChild()) return;
  std::unique_ptr<TSQLite3Statement> insert = ADatabase->CreateStatement(
      u"INSERT INTO " + String(ATableName) + u" (" + insertNames + u") VALUES (" + insertParams + u")");
  for (Ref<IKxDataTreeNode> row = rows->GetFirstChild(); row; row = row->GetNext()) {
    // Resetting an SQLite statement keeps its bindings, so without this a short row would take
    // over values of the row before.
    insert->ClearBindings();
    std::size_t position = 0;
    // Values beyond the known columns are ignored.
    for (Ref<IKxDataTreeNode> value = row->GetFirstChild(); value && position < types.size();
         value = value->GetNext(), ++position) {
      BindColumn(*insert, static_cast<int>(position + 1), types[position], value);
    }
    insert->Step();
    // A statement that has been stepped must be reset before new values can be bound to it.
    insert->Reset();
  }
}

// ---------------------------------------------------------------------------------------------
// The one marshaller.

namespace {
// Holds a pointer rather than the marshaller itself, so that its life runs between the two
// explicit calls below and not until the program's static objects are destroyed.
std::unique_ptr<TKxMarshal>& GlobalMarshalInstance() {
  static std::unique_ptr<TKxMarshal> instance;
  return instance;
}
}  // namespace

// The reference stays good until FinalizeKxMarshal or another InitializeKxMarshal, so callers
// should fetch it anew instead of keeping it.
TKxMarshal& GlobalMarshal() {
  auto& instance = GlobalMarshalInstance();
  Assert(instance != nullptr, u"GlobalMarshal is not started", SKxMarshalUnit, 0);
  return *instance;
}

// A second call replaces the marshaller, and the factories registered with the old one are gone.
// Registration therefore has to follow this call.
void InitializeKxMarshal() { GlobalMarshalInstance() = std::make_unique<TKxMarshal>(); }

// Releases the registered factories together with the marshaller. Calling it again does nothing.
void FinalizeKxMarshal() { GlobalMarshalInstance().reset(); }

}  // namespace kx
