/*
 * Builds, edits and streams the in-memory model of a dynamic SQL: the descriptor owns its
 * datasets, conditions and keys, and datasets own their fields and aliases. The New methods append
 * an empty item and hand back a plain pointer to it, which ReadData then fills from the stream.
 * WriteData emits the same values in the same sequence, so the two must be changed together.
 * Conditions and keys refer to a dataset by its position in the list, which is why deleting one
 * renumbers them.
 */
#include "data/uDynamicSQLDescriptors.h"

#include <algorithm>

#include "core/iKRLBuffers.h"
#include "core/iKRLStrings.h"
#include "data/uSql.h"
#include "persist/uKxPersistent.h"

namespace kx {

namespace {

// The position in this table is the bit number in TKxLegislatives, so reordering the codes would
// change the meaning of masks held by callers. The loops in LegislativesOfText and
// TextOfLegislatives run to 3 and must grow with the table.
constexpr StringView LegislationCodes[] = {u"CZ", u"SK", u"CH"};

// Gives a freshly created item a random name, so that new items are unlikely to share one before
// the caller or ReadData sets the real one.
String NewItemName() { return KRLString::Random(8); }

// Finds the item by address, not by content. Erasing the entry destroys the object, so AItem and
// other pointers to it are dead afterwards; a pointer that is not in the list changes nothing.
template <typename T>
void RemoveItem(std::vector<std::unique_ptr<T>>& AList, T* AItem) {
  auto it = std::find_if(AList.begin(), AList.end(), [&](const std::unique_ptr<T>& p) { return p.get() == AItem; });
  if (it != AList.end()) AList.erase(it);
}

// The returned pointer stays valid while the vector grows, because reallocation moves the
// unique_ptr and not the object. It ends with the removal of the item or the clearing of the list.
template <typename T>
T* Append(std::vector<std::unique_ptr<T>>& AList, std::unique_ptr<T> AItem) {
  AList.push_back(std::move(AItem));
  return AList.back().get();
}

// Accepts ASCII letters, digits, "$" and "_"; an accented letter therefore ends a parameter name
// in MasterFields.
bool IsNameChar(char16_t c) {
  return c == u'$' || c == u'_' || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

}  // namespace

// The three integer parts go out low byte first whatever the byte order of the machine, and D4 is
// copied as it stands. A D1 of 0x11223344 becomes the bytes 44 33 22 11.
void WriteGUID(TKxWriter& AWriter, const TGUID& AGuid) {
  std::uint8_t bytes[16];
  for (int i = 0; i < 4; ++i) bytes[i] = std::uint8_t(AGuid.D1 >> (8 * i));
  for (int i = 0; i < 2; ++i) bytes[4 + i] = std::uint8_t(AGuid.D2 >> (8 * i));
  for (int i = 0; i < 2; ++i) bytes[6 + i] = std::uint8_t(AGuid.D3 >> (8 * i));
  for (int i = 0; i < 8; ++i) bytes[8 + i] = AGuid.D4[i];
  AWriter.Write(bytes, 16);
}

TGUID ReadGUID(TKxReader& AReader) {
  std::uint8_t b[16];
  AReader.Read(b, 16);
  TGUID g;
  // Each byte is widened to 32 bits unsigned before shifting; as a plain int, a high top byte
  // shifted by 24 would run into the sign bit.
  g.D1 = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
  g.D2 = std::uint16_t(b[4] | b[5] << 8);
  g.D3 = std::uint16_t(b[6] | b[7] << 8);
  for (int i = 0; i < 8; ++i) g.D4[i] = b[8 + i];
  return g;
}

// "CZ, CH" sets bits 0 and 2 and gives 5; case and blanks around a code do not matter. The scan
// ends at the first blank item, so "CZ,,SK" gives 1, and a text of blanks alone gives 0, unlike
// the empty text, which gives 7.
TKxLegislatives LegislativesOfText(StringView ANationalLocalization) {
  if (ANationalLocalization.empty()) return KxAllLegislatives;
  TKxLegislatives result = 0;
  std::size_t from = 0;
  // After a trailing comma from equals the size, which is still a legal start for substr and
  // yields the blank item that ends the loop. After the last code from is size + 1 and the
  // condition fails.
  while (from <= ANationalLocalization.size()) {
    std::size_t comma = ANationalLocalization.find(u',', from);
    if (comma == StringView::npos) comma = ANationalLocalization.size();
    const String item = Trim(ANationalLocalization.substr(from, comma - from));
    if (item.empty()) break;
    int index = -1;
    for (int i = 0; i < 3; ++i)
      if (SameText(item, LegislationCodes[i])) index = i;
    // Must come before the shift below, since shifting by -1 is undefined.
    Assert(index >= 0, u"uDynamicSQLDescriptors", __LINE__);
    result = TKxLegislatives(result | (1u << index));
    from = comma + 1;
  }
  return result;
}

// The mask 5 gives "CZ, CH". Bits above the third are ignored. Since 0 and 7 both turn into the
// empty text, a mask of 0 comes back from LegislativesOfText as 7.
String TextOfLegislatives(TKxLegislatives ALegislatives) {
  if ((ALegislatives & KxAllLegislatives) == KxAllLegislatives) return String();
  String r;
  for (int i = 0; i < 3; ++i) {
    if (!(ALegislatives & (1u << i))) continue;
    if (!r.empty()) r += u", ";
    r += LegislationCodes[i];
  }
  return r;
}

// --- items -------------------------------------------------------------------------------------

TKxDynamicSQLFieldDesc::TKxDynamicSQLFieldDesc() : Expression(NewItemName()) {}

// fTryMakeMater means the cached binding is final. A blank JoinSQL counts as final with an empty
// binding, and so does an abandoned scan, because FindParentBinding returns true for it. Once the
// flag is set JoinSQL is not looked at again, so it has to be filled in before the first call.
TKxSQLJoinBindingResult TKxDynamicSQLAliasDesc::SQLJoinBinding() {
  if (!fTryMakeMater) {
    if (Trim(JoinSQL).empty()) {
      fTryMakeMater = true;
    } else {
      TKxSQLJoin join;
      fTryMakeMater = join.FindParentBinding(JoinSQL, fSQLJoinBinding);
    }
  }
  return fSQLJoinBinding;
}

TKxDynamicSQLDatasetDesc::TKxDynamicSQLDatasetDesc() : Name(NewItemName()) {}

TKxDynamicSQLFieldDesc* TKxDynamicSQLDatasetDesc::NewField() {
  return Append(fFields, std::make_unique<TKxDynamicSQLFieldDesc>());
}
void TKxDynamicSQLDatasetDesc::DeleteField(TKxDynamicSQLFieldDesc* AField) { RemoveItem(fFields, AField); }

// Ignores case and returns the first match in list order, or null when there is none.
TKxDynamicSQLFieldDesc* TKxDynamicSQLDatasetDesc::FieldByName(StringView AName) const {
  for (const auto& f : fFields)
    if (SameText(f->FieldName, AName)) return f.get();
  return nullptr;
}

TKxDynamicSQLAliasDesc* TKxDynamicSQLDatasetDesc::NewAlias() {
  return Append(fAliases, std::make_unique<TKxDynamicSQLAliasDesc>());
}
void TKxDynamicSQLDatasetDesc::DeleteAlias(TKxDynamicSQLAliasDesc* AAlias) { RemoveItem(fAliases, AAlias); }

// Searches the SQL text itself for colons and takes the run of name characters after each. "A = :X
// AND B = :Y AND C = :X" gives "X,Y". Names are compared with case, so :x and :X are two entries,
// and a colon with no name character after it adds nothing.
String TKxDynamicSQLDatasetDesc::MasterFields() const {
  std::vector<String> names;
  std::size_t pos = SQL.find(u':');
  while (pos != String::npos) {
    std::size_t end = pos + 1;
    while (end < SQL.size() && IsNameChar(SQL[end])) ++end;
    String name = SQL.substr(pos + 1, end - pos - 1);
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    // The character that ends the name is consumed, even when it is the next colon.
    pos = end + 1 < SQL.size() ? SQL.find(u':', end + 1) : String::npos;
  }
  String r;
  for (const String& n : names) {
    if (!r.empty()) r += u',';
    r += n;
  }
  return r;
}

// Tokenizes SQL and opens a new section at each FROM outside parentheses, so the FROM of a
// bracketed subselect does not ask for marks of its own. Two selects joined by UNION make two
// sections, and each needs its own pair of marks.
bool TKxDynamicSQLDatasetDesc::MatchingJoinWhereMarks() const {
  struct Section {
    bool where = false, join = false;
  };
  std::vector<Section> sections;
  int depth = 0;
  IKxSqlTokenizerPtr tokens = TKxSqlTokenizer::New(SQL);
  for (; !tokens->Eof(); tokens->Next()) {
    const auto token = tokens->Current();
    switch (token->GetToken()) {
      case kstLeftParen: ++depth; break;
      case kstRightParen: --depth; break;
      case kstFrom:
        if (depth == 0) sections.emplace_back();
        break;
      case kstReplacement2:
        // A mark before the first top-level FROM has no section to belong to and is skipped, as is
        // one inside parentheses.
        if (depth == 0 && !sections.empty()) {
          const String mark = token->GetValue();
          // Either mark satisfies the WHERE half of the section.
          if (SameText(mark, u"{WHERE}") || SameText(mark, u"{ANDWHERE}")) sections.back().where = true;
          if (SameText(mark, u"{JOIN}")) sections.back().join = true;
        }
        break;
      default: break;
    }
  }
  // With no top-level FROM the list is empty and all_of returns true.
  return std::all_of(sections.begin(), sections.end(), [](const Section& s) { return s.where && s.join; });
}

TKxDynamicSQLConditionDesc::TKxDynamicSQLConditionDesc() : ID(NewItemName()) {}

TKxDynamicSQLConditionKindParamDesc* TKxDynamicSQLConditionDesc::GetKindParams(TKxDynSQLConditionKind AKind) const {
  for (const auto& k : fKindParams)
    if (k->Kind() == AKind) return k.get();
  return nullptr;
}

// Keeps at most one entry per kind by returning the existing one. A caller that sets its SQL
// therefore replaces the text stored earlier for that kind.
TKxDynamicSQLConditionKindParamDesc* TKxDynamicSQLConditionDesc::NewKindParams(TKxDynSQLConditionKind AKind) {
  if (auto* existing = GetKindParams(AKind)) return existing;
  return Append(fKindParams, std::make_unique<TKxDynamicSQLConditionKindParamDesc>(AKind));
}

TKxDynamicSQLKeyDesc::TKxDynamicSQLKeyDesc() : ID(NewItemName()) {}

// --- header ------------------------------------------------------------------------------------

void TKxCustomDynamicDescriptor::ClearData() {
  TKxVersionStreamedDescriptor::ClearData();
  System = false;
  fNationalLocalization.clear();
}

// The localization text exists from stream version 2 on. An older stream leaves the member as it
// was, so a stale value is avoided only if ClearData ran before.
void TKxCustomDynamicDescriptor::ReadData(TKxReader& AReader) {
  TKxVersionStreamedDescriptor::ReadData(AReader);
  System = AReader.ReadBoolean();
  if (fReadVersion > 1) fNationalLocalization = AReader.ReadString();
}

// Writes the newest layout without looking at fReadVersion, so a descriptor read from an old
// stream is saved in the new form. A value added here needs a higher GetVersion and a version test
// at the same place in ReadData.
void TKxCustomDynamicDescriptor::WriteData(TKxWriter& AWriter) {
  TKxVersionStreamedDescriptor::WriteData(AWriter);
  AWriter.WriteBoolean(System);
  AWriter.WriteString(fNationalLocalization);
}

// --- the dynamic SQL ---------------------------------------------------------------------------

TKxDynamicSQLDescriptor::~TKxDynamicSQLDescriptor() { ClearData(); }

TGUID TKxDynamicSQLDescriptor::SQLID() const {
  return KRLGuid::IsValidPackedGUID(fID) ? KRLGuid::Unpack(fID) : TGUID();
}

void TKxDynamicSQLDescriptor::ClearData() {
  TKxCustomDynamicDescriptor::ClearData();
  fConditions.clear();
  fDataSets.clear();
  fKeys.clear();
}

// The stream is positional: a value skipped or read twice shifts all that follow. The version
// tests below mark the values that older streams lack or still carry.
void TKxDynamicSQLDescriptor::ReadData(TKxReader& AReader) {
  ClearData();
  TKxCustomDynamicDescriptor::ReadData(AReader);
  const int version = fReadVersion;
  Name = AReader.ReadString();
  ControllerCLSID = ReadGUID(AReader);
  // The presence of SingleKeys is told by the type of the next value rather than by version.
  // Without it the integer count of conditions comes next, which must be left unread for the loop
  // below.
  const TValueType next = AReader.NextValue();
  SingleKeys = (next == vaFalse || next == vaTrue) ? AReader.ReadBoolean() : false;

  for (int n = AReader.ReadInteger(); n > 0; --n) {
    TKxDynamicSQLConditionDesc* c = NewCondition();
    c->ID = AReader.ReadString();
    c->DataSet = AReader.ReadInteger();
    c->ParentID = AReader.ReadString();
    c->DataType = TKxDynamicConditionDataType(AReader.ReadInteger());
    // Streams before version 6 hold one more string here; it is read and dropped to keep the
    // position right.
    if (version < 6) AReader.ReadString();
    c->SpecialSubtype = AReader.ReadInteger();
    c->Caption = AReader.ReadString();
    c->Params().SetTextStr(AReader.ReadString());
    c->Template = AReader.ReadString();
    c->Alias = AReader.ReadString();
    if (version > 1) c->SetNationalLocalization(AReader.ReadString());
    // The kinds come as a list of pairs, an integer kind and its SQL text, with no count in front,
    // so the list end decides when to stop.
    AReader.CheckValue(vaList);
    while (!AReader.EndOfList()) {
      const auto kind = TKxDynSQLConditionKind(AReader.ReadInteger());
      c->NewKindParams(kind)->SQL().SetTextStr(AReader.ReadString());
    }
    // EndOfList only looks at the end marker; this takes it off the stream, so that the next
    // condition starts at its ID.
    AReader.CheckValue(vaNull);
  }

  for (int n = AReader.ReadInteger(); n > 0; --n) {
    TKxDynamicSQLDatasetDesc* d = NewDataSet();
    d->Name = AReader.ReadString();
    d->SQL = AReader.ReadString();
    d->Master = AReader.ReadString();
    d->DisplayLabel = AReader.ReadString();
    if (version > 1) d->SetNationalLocalization(AReader.ReadString());
    for (int a = AReader.ReadInteger(); a > 0; --a) {
      TKxDynamicSQLAliasDesc* alias = d->NewAlias();
      alias->Alias = AReader.ReadString();
      alias->CLSID = AReader.ReadString();
      alias->Prefix = AReader.ReadString();
      alias->Description = AReader.ReadString();
      // Aliases from streams before version 5 keep an empty JoinSQL, for which SQLJoinBinding
      // returns an empty binding.
      if (version >= 5) alias->JoinSQL = AReader.ReadString();
    }
    for (int f = AReader.ReadInteger(); f > 0; --f) {
      TKxDynamicSQLFieldDesc* field = d->NewField();
      field->Expression = AReader.ReadString();
      field->FieldName = AReader.ReadString();
      field->DisplayLabel = AReader.ReadString();
      field->PackedCLSID = AReader.ReadString();
      field->FieldSize = AReader.ReadInteger();
      field->DataType = TKxDataType(AReader.ReadInteger());
      if (version >= 2) field->SetNationalLocalization(AReader.ReadString());
    }
  }

  for (int n = AReader.ReadInteger(); n > 0; --n) {
    TKxDynamicSQLKeyDesc* k = NewKey();
    k->ID = AReader.ReadString();
    k->SQL = AReader.ReadString();
    k->DataSet = AReader.ReadInteger();
    k->DisplayLabel = AReader.ReadString();
    if (version > 1) k->SetNationalLocalization(AReader.ReadString());
    // Keys from version 1 and 2 streams keep the default, not hidden.
    if (version > 2) k->Hidden = AReader.ReadBoolean();
  }
}

// Mirrors the version 6 branch of ReadData value by value. Some members are not stored and last
// only as long as the object: the dataset's Limit, the alias's Clearable, the condition's
// Description, and the field's PrefixedField, MasterMonikerPCLSID, SQLJoinBinding and
// OriginalFieldName.
void TKxDynamicSQLDescriptor::WriteData(TKxWriter& AWriter) {
  TKxCustomDynamicDescriptor::WriteData(AWriter);
  AWriter.WriteString(Name);
  WriteGUID(AWriter, ControllerCLSID);
  AWriter.WriteBoolean(SingleKeys);

  AWriter.WriteInteger(std::int32_t(fConditions.size()));
  for (const auto& c : fConditions) {
    AWriter.WriteString(c->ID);
    AWriter.WriteInteger(c->DataSet);
    AWriter.WriteString(c->ParentID);
    AWriter.WriteInteger(std::int32_t(c->DataType));
    AWriter.WriteInteger(c->SpecialSubtype);
    AWriter.WriteString(c->Caption);
    AWriter.WriteString(c->Params().GetTextStr());
    AWriter.WriteString(c->Template);
    AWriter.WriteString(c->Alias);
    AWriter.WriteString(c->NationalLocalization());
    AWriter.WriteValue(vaList);
    // Going through the enumeration stores the kinds in numeric order, whatever order they were
    // added in. ckNull is the upper bound, so a kind added after it would not be saved unless the
    // bound moves too.
    for (int kind = ckUnknown; kind <= ckNull; ++kind) {
      if (auto* params = c->GetKindParams(TKxDynSQLConditionKind(kind))) {
        AWriter.WriteInteger(std::int32_t(kind));
        AWriter.WriteString(params->SQL().GetTextStr());
      }
    }
    AWriter.WriteValue(vaNull);
  }

  // The order written here is part of the data, because the DataSet numbers of conditions and keys
  // are positions in this list.
  AWriter.WriteInteger(std::int32_t(fDataSets.size()));
  for (const auto& d : fDataSets) {
    AWriter.WriteString(d->Name);
    AWriter.WriteString(d->SQL);
    AWriter.WriteString(d->Master);
    AWriter.WriteString(d->DisplayLabel);
    AWriter.WriteString(d->NationalLocalization());
    AWriter.WriteInteger(std::int32_t(d->AliasCount()));
    for (int i = 0; i < d->AliasCount(); ++i) {
      const TKxDynamicSQLAliasDesc* a = d->Aliases(i);
      AWriter.WriteString(a->Alias);
      AWriter.WriteString(a->CLSID);
      AWriter.WriteString(a->Prefix);
      AWriter.WriteString(a->Description);
      AWriter.WriteString(a->JoinSQL);
    }
    AWriter.WriteInteger(std::int32_t(d->FieldCount()));
    for (int i = 0; i < d->FieldCount(); ++i) {
      const TKxDynamicSQLFieldDesc* f = d->Fields(i);
      AWriter.WriteString(f->Expression);
      AWriter.WriteString(f->FieldName);
      AWriter.WriteString(f->DisplayLabel);
      AWriter.WriteString(f->PackedCLSID);
      AWriter.WriteInteger(f->FieldSize);
      AWriter.WriteInteger(std::int32_t(f->DataType));
      AWriter.WriteString(f->NationalLocalization());
    }
  }

  AWriter.WriteInteger(std::int32_t(fKeys.size()));
  for (const auto& k : fKeys) {
    AWriter.WriteString(k->ID);
    AWriter.WriteString(k->SQL);
    AWriter.WriteInteger(k->DataSet);
    AWriter.WriteString(k->DisplayLabel);
    AWriter.WriteString(k->NationalLocalization());
    AWriter.WriteBoolean(k->Hidden);
  }
}

TKxDynamicSQLDatasetDesc* TKxDynamicSQLDescriptor::NewDataSet() {
  return Append(fDataSets, std::make_unique<TKxDynamicSQLDatasetDesc>());
}

// A pointer that is not in the list leaves both the datasets and the references untouched.
// Otherwise ADataSet is destroyed and must not be used after the call.
void TKxDynamicSQLDescriptor::DeleteDataSet(TKxDynamicSQLDatasetDesc* ADataSet) {
  auto it = std::find_if(fDataSets.begin(), fDataSets.end(), [&](const auto& p) { return p.get() == ADataSet; });
  if (it == fDataSets.end()) return;
  // The position has to be taken before the erase, which invalidates the iterator.
  const auto index = std::int32_t(it - fDataSets.begin());
  fDataSets.erase(it);
  // With dataset 1 removed, references 0, 1, 2, 3 become 0, 0, 1, 2. A reference just reset to 0
  // is not lowered by the second test, since index is at least 0.
  auto renumber = [index](std::int32_t& ADataSet) {
    if (ADataSet == index) ADataSet = 0;
    if (ADataSet > index) --ADataSet;
  };
  for (const auto& c : fConditions) renumber(c->DataSet);
  for (const auto& k : fKeys) renumber(k->DataSet);
}

TKxDynamicSQLDatasetDesc* TKxDynamicSQLDescriptor::DataSetByName(StringView AName) const {
  for (const auto& d : fDataSets)
    if (SameText(d->Name, AName)) return d.get();
  return nullptr;
}

TKxDynamicSQLConditionDesc* TKxDynamicSQLDescriptor::NewCondition() {
  return Append(fConditions, std::make_unique<TKxDynamicSQLConditionDesc>());
}
void TKxDynamicSQLDescriptor::DeleteCondition(TKxDynamicSQLConditionDesc* ACondition) {
  RemoveItem(fConditions, ACondition);
}

TKxDynamicSQLConditionDesc* TKxDynamicSQLDescriptor::GetCondition(StringView AName) const {
  for (const auto& c : fConditions)
    if (SameText(c->ID, AName)) return c.get();
  return nullptr;
}

TKxDynamicSQLKeyDesc* TKxDynamicSQLDescriptor::NewKey() { return Append(fKeys, std::make_unique<TKxDynamicSQLKeyDesc>()); }
void TKxDynamicSQLDescriptor::DeleteKey(TKxDynamicSQLKeyDesc* AKey) { RemoveItem(fKeys, AKey); }

// The same ID may occur in several datasets, so the dataset number is part of the match.
TKxDynamicSQLKeyDesc* TKxDynamicSQLDescriptor::GetKey(StringView AName, std::int32_t ADataSet) const {
  for (const auto& k : fKeys)
    if (k->ID == AName && k->DataSet == ADataSet) return k.get();
  return nullptr;
}

}  // namespace kx
