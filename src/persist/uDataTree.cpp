// The binary data tree's records, handles, conversions and stream form.
#include "persist/uDataTree.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "core/iKRLBuffers.h"
#include "core/iKRLStreams.h"
#include "core/iKRLStrings.h"
#include "core/iKRLSystem.h"
#include "core/uCoreFunc.h"
#include "platform/rtl/Exceptions.h"

namespace kx {

// Named, so that the unity build keeps these helpers apart from other units' own.
namespace data_tree_detail {

// Keeps a tree of named nodes, each with one typed value, a list of attributes and a list of child
// nodes, and gives access to it through reference-counted handles. A handle method goes through
// Rec() to the record, then uses the Set and As functions to store or convert its value, or the
// Append, Unlink and Find functions to change or walk the linked lists. All handles of a tree
// share one root, and the tree is freed when the last of them goes. Saving and loading walk the
// same records recursively, so WriteNode and ReadNode must stay in step.
constexpr StringView kUnit = u"base/lib/Core/uDataTree";

// Names and string values are zero-terminated in the stored form: they end at the first NUL.
String CutAtNul(StringView AText) {
  // The text "ab", NUL, "cd" gives "ab"; text without a NUL is kept whole.
  const auto p = AText.find(u'\0');
  return String(p == StringView::npos ? AText : AText.substr(0, p));
}

// DataType tells which one of the other fields counts. The Set functions reset the whole value
// first, so the unused fields stay at their defaults and no old text or bytes are kept after a
// change of type.
struct TKxBinaryValue {
  TKxBinaryDataType DataType = bdtInteger;
  std::int32_t Integer = 0;
  std::int64_t Int64 = 0;
  double Float = 0;
  bool Boolean = false;
  String Text;
  TGUID Guid;
  TBytes Data;
};

struct TKxBinaryDataTreeRec;

// Owned by its parent through the FirstAttr list. Parent is null only once the record has been
// freed or marked deleted, because AppendAttr sets it at once and FreeAttr alone clears it.
struct TKxBinaryDataTreeAttrRec {
  TKxBinaryDataTreeRec* Parent = nullptr;
  TKxBinaryDataTreeAttrRec* Prev = nullptr;
  TKxBinaryDataTreeAttrRec* Next = nullptr;
  String Name;
  TKxBinaryValue Value;
  // Handles pointing here; a deleted record is kept, marked, until the last of them goes.
  int Handles = 0;
  bool Deleted = false;
};

// A node owns its children and attributes; the lists are doubly linked, so removal needs no
// search. In a live tree only the root record has no parent, and several methods use that to
// recognise it.
struct TKxBinaryDataTreeRec {
  TKxBinaryDataTreeRec* Parent = nullptr;
  TKxBinaryDataTreeRec* Prev = nullptr;
  TKxBinaryDataTreeRec* Next = nullptr;
  TKxBinaryDataTreeRec* FirstChild = nullptr;
  TKxBinaryDataTreeRec* LastChild = nullptr;
  TKxBinaryDataTreeAttrRec* FirstAttr = nullptr;
  TKxBinaryDataTreeAttrRec* LastAttr = nullptr;
  String Name;
  TKxBinaryValue Value;
  // Counts the handles to this record only, while RefCount in the root counts those of the whole
  // tree. A record with handles must not be deleted, since each of them still holds a plain
  // pointer to it.
  int Handles = 0;
  bool Deleted = false;
};

// Shared by all handles of one tree; the ID and the extensions belong to the tree and not to a
// node, and neither is written to a stream. RefCount is a plain integer, so handles of one tree
// must not be made and dropped in several threads at once without a lock.
struct TKxBinaryDataTreeRoot {
  String ID;
  TKxBinaryDataTreeRec* Rec = nullptr;
  std::int32_t RefCount = 0;
  std::vector<Ref<IInterface>> Extensions;
};

// ---- Values

void SetInteger(TKxBinaryValue& V, std::int32_t A) {
  // The default value already has the type bdtInteger, so this is the one setter that need not
  // name its type.
  V = TKxBinaryValue();
  V.Integer = A;
}
void SetInt64(TKxBinaryValue& V, std::int64_t A) {
  V = TKxBinaryValue();
  V.DataType = bdtInt64;
  V.Int64 = A;
}
void SetFloat(TKxBinaryValue& V, double A) {
  V = TKxBinaryValue();
  V.DataType = bdtFloat;
  V.Float = A;
}
void SetBoolean(TKxBinaryValue& V, bool A) {
  V = TKxBinaryValue();
  V.DataType = bdtBoolean;
  V.Boolean = A;
}
void SetString(TKxBinaryValue& V, StringView A) {
  // V is reset before A is read, so A must not be a view into V's own text. The same holds for
  // SetGUID and SetData, which take references.
  V = TKxBinaryValue();
  V.DataType = bdtString;
  V.Text = CutAtNul(A);
}
void SetGUID(TKxBinaryValue& V, const TGUID& A) {
  V = TKxBinaryValue();
  V.DataType = bdtGUID;
  V.Guid = A;
}
void SetData(TKxBinaryValue& V, const TBytes& A) {
  V = TKxBinaryValue();
  V.DataType = bdtData;
  V.Data = A;
}

// Guards the switches that follow, which have no branch for an unknown type; it relies on bdtData
// being the highest type. The number passed on differs for each caller, so a failed assertion can
// be told apart.
void CheckType(const TKxBinaryValue& V, int ALine) { Assert(V.DataType <= bdtData, kUnit, ALine); }

// Truncation toward zero; a value out of the target's range (or NaN) gives 0 rather than
// undefined behaviour.
template <typename I>
I Truncated(double A) {
  // The bounds are one past the range, since truncation brings the fraction back in: for 32 bits
  // 2147483647.9 passes and gives 2147483647, while 2147483648.0 gives 0. The test is written as a
  // negated "inside", because comparisons with NaN are false and NaN then takes the 0 path too.
  if (!(A > static_cast<double>(std::numeric_limits<I>::min()) - 1.0 &&
        A < static_cast<double>(std::numeric_limits<I>::max()) + 1.0))
    return 0;
  return static_cast<I>(A);
}

// The text form is also the middle step for the other conversions: they parse what this returns
// for string and data values, so a change here changes numbers, booleans and GUIDs read from text
// as well.
String AsString(const TKxBinaryValue& V) {
  CheckType(V, 728);
  switch (V.DataType) {
    case bdtInteger:
      return IntToStr(V.Integer);
    case bdtInt64:
      return IntToStr(V.Int64);
    case bdtFloat:
      return FloatToStrDot(V.Float);
    case bdtBoolean:
      return BoolToAN(V.Boolean);
    case bdtString:
      return V.Text;
    case bdtGUID:
      return KRLGuid::Pack(V.Guid);
    case bdtData:
      // The bytes are taken as text and, like any string value here, end at the first NUL, so a
      // block with a terminator or padding after its text still converts.
      return CutAtNul(KRLString::UnicodeStringOf(V.Data));
  }
  return String();
}

// A float loses its fraction toward zero, so 3.9 gives 3 and -3.9 gives -3. Text is parsed with 0
// as the fallback, and a GUID has no number and gives 0.
std::int64_t AsInt64(const TKxBinaryValue& V) {
  CheckType(V, 751);
  switch (V.DataType) {
    case bdtInteger:
      return V.Integer;
    case bdtInt64:
      return V.Int64;
    case bdtFloat:
      return Truncated<std::int64_t>(V.Float);
    case bdtBoolean:
      return V.Boolean ? 1 : 0;
    case bdtGUID:
      return 0;
    case bdtString:
    case bdtData:
      return KRLString::StrToInt64Def(AsString(V), 0);
  }
  return 0;
}

// Integers, booleans and GUIDs go through AsInt64, whose result for them fits in 32 bits. The
// other types need their own branches, because cutting down a 64-bit result would differ from
// converting to 32 bits directly.
std::int32_t AsInteger(const TKxBinaryValue& V) {
  CheckType(V, 670);
  switch (V.DataType) {
    case bdtInt64:
      // Keeps the low 32 bits instead of limiting the value: 4294967297, which is 2 to the 32nd
      // plus 1, gives 1. The steps through unsigned types make the cut explicit.
      return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(V.Int64)));
    case bdtFloat:
      return Truncated<std::int32_t>(V.Float);
    case bdtString:
    case bdtData:
      return KRLString::StrToIntDef(AsString(V), 0);
    default:
      return static_cast<std::int32_t>(AsInt64(V));
  }
}

double AsFloat(const TKxBinaryValue& V) {
  CheckType(V, 771);
  switch (V.DataType) {
    case bdtFloat:
      return V.Float;
    case bdtInt64:
      // A double holds whole numbers exactly only up to 2 to the 53rd, so 9007199254740993 comes
      // back as 9007199254740992.
      return static_cast<double>(V.Int64);
    case bdtString:
    case bdtData:
      return StrToFloatDot(AsString(V));
    default:
      return static_cast<double>(AsInt64(V));
  }
}

// Numbers are tested in their own type and not through AsInteger, which would turn 0.5, or an
// Int64 of 4294967296, into 0 and so into false.
bool AsBoolean(const TKxBinaryValue& V) {
  CheckType(V, 794);
  switch (V.DataType) {
    case bdtInteger:
      return V.Integer != 0;
    case bdtInt64:
      return V.Int64 != 0;
    case bdtFloat:
      return V.Float != 0;
    case bdtBoolean:
      return V.Boolean;
    case bdtGUID:
      return !V.Guid.IsEmpty();
    case bdtString:
    case bdtData:
      return ANToBool(AsString(V));
  }
  return false;
}

// Only a GUID or its text form can give a GUID; numbers and booleans give the default one instead
// of raising an error.
TGUID AsGUID(const TKxBinaryValue& V) {
  CheckType(V, 817);
  switch (V.DataType) {
    case bdtGUID:
      return V.Guid;
    case bdtString:
    case bdtData:
      return KRLGuid::Unpack(AsString(V));
    default:
      return TGUID();
  }
}

template <typename T>
void AppendLE(TBytes& ABytes, T AValue) {
  // Writes the low byte first whatever the machine's own order: the 16-bit value 0x1234 becomes 34
  // 12. Widening to 64 bits first keeps the shift valid for each size used here, the largest shift
  // being 56.
  for (std::size_t i = 0; i < sizeof(T); ++i)
    ABytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(AValue) >> (8 * i)));
}

// The result's length follows from the type: 4 bytes for an integer, 8 for an Int64 or a float, 1
// for a boolean, and 2 per character for a string, with no terminator added.
TBytes AsData(const TKxBinaryValue& V) {
  CheckType(V, 840);
  TBytes R;
  switch (V.DataType) {
    case bdtInteger:
      AppendLE(R, static_cast<std::uint32_t>(V.Integer));
      break;
    case bdtInt64:
      AppendLE(R, static_cast<std::uint64_t>(V.Int64));
      break;
    case bdtFloat: {
      std::uint64_t bits = 0;
      // Copies the bit pattern; a cast would convert the number and lose its fraction.
      std::memcpy(&bits, &V.Float, sizeof bits);
      AppendLE(R, bits);
      break;
    }
    case bdtBoolean:
      R.push_back(V.Boolean ? 1 : 0);
      break;
    case bdtString:
      for (char16_t c : V.Text) AppendLE(R, static_cast<std::uint16_t>(c));
      break;
    case bdtGUID:
      // The first three fields are numbers and go low byte first, while D4 is a byte array and
      // keeps its order.
      AppendLE(R, V.Guid.D1);
      AppendLE(R, V.Guid.D2);
      AppendLE(R, V.Guid.D3);
      R.insert(R.end(), V.Guid.D4, V.Guid.D4 + 8);
      break;
    case bdtData:
      R = V.Data;
      break;
  }
  return R;
}

// ---- Records

void FreeAttr(TKxBinaryDataTreeAttrRec* A) {
  A->Parent = nullptr;
  A->Prev = A->Next = nullptr;
  if (A->Handles > 0)
    A->Deleted = true;
  else
    delete A;
}

// Frees a whole subtree, children before their parent, with recursion as deep as the tree. A
// descendant that still has handles survives alone, marked and cut off from its former relatives,
// while those without handles are deleted.
void FreeNode(TKxBinaryDataTreeRec* N) {
  for (auto* C = N->FirstChild; C != nullptr;) {
    // Read before the call, because FreeNode clears the link and may delete C.
    auto* next = C->Next;
    FreeNode(C);
    C = next;
  }
  for (auto* A = N->FirstAttr; A != nullptr;) {
    auto* next = A->Next;
    FreeAttr(A);
    A = next;
  }
  N->FirstChild = N->LastChild = nullptr;
  N->FirstAttr = N->LastAttr = nullptr;
  N->Parent = N->Prev = N->Next = nullptr;
  if (N->Handles > 0)
    N->Deleted = true;
  else
    delete N;
}

// Adds at the end, so list order is the order of adding and also the order in the stream. Names
// are not checked for duplicates. The new record belongs to the parent; the caller gets a pointer
// it must not delete.
TKxBinaryDataTreeRec* AppendChild(TKxBinaryDataTreeRec* AParent, StringView AName) {
  auto* N = new TKxBinaryDataTreeRec();
  N->Name = CutAtNul(AName);
  N->Parent = AParent;
  N->Prev = AParent->LastChild;
  if (AParent->LastChild != nullptr)
    AParent->LastChild->Next = N;
  else
    AParent->FirstChild = N;
  AParent->LastChild = N;
  return N;
}

// Works as AppendChild does, on the attribute list: added at the end, duplicates allowed, owned by
// the parent.
TKxBinaryDataTreeAttrRec* AppendAttr(TKxBinaryDataTreeRec* AParent, StringView AName) {
  auto* A = new TKxBinaryDataTreeAttrRec();
  A->Name = CutAtNul(AName);
  A->Parent = AParent;
  A->Prev = AParent->LastAttr;
  if (AParent->LastAttr != nullptr)
    AParent->LastAttr->Next = A;
  else
    AParent->FirstAttr = A;
  AParent->LastAttr = A;
  return A;
}

// Takes a node out of its parent's list and frees its subtree. With children a, b, c, removing b
// sets a's Next to c and c's Prev to a; for the first or last child the parent's own end pointer
// is moved instead. After the call N may be gone.
void UnlinkChild(TKxBinaryDataTreeRec* N) {
  auto* P = N->Parent;
  // The root has no list to leave and must outlive all handles, so it is left as it is.
  if (P == nullptr) return;
  (N->Prev != nullptr ? N->Prev->Next : P->FirstChild) = N->Next;
  (N->Next != nullptr ? N->Next->Prev : P->LastChild) = N->Prev;
  // Must come last, since it clears the links that the two steps above read.
  FreeNode(N);
}

// The attribute counterpart of UnlinkChild. A record without a parent is left alone, so one that
// is already deleted is not freed twice.
void UnlinkAttr(TKxBinaryDataTreeAttrRec* A) {
  auto* P = A->Parent;
  if (P == nullptr) return;
  (A->Prev != nullptr ? A->Prev->Next : P->FirstAttr) = A->Next;
  (A->Next != nullptr ? A->Next->Prev : P->LastAttr) = A->Prev;
  FreeAttr(A);
}

// Walks the list from the front, so among children of the same name the one added first is found;
// the cost grows with the number of children.
TKxBinaryDataTreeRec* FindChild(TKxBinaryDataTreeRec* N, StringView AName) {
  for (auto* C = N->FirstChild; C != nullptr; C = C->Next)
    if (KRLString::Same(C->Name, AName)) return C;
  return nullptr;
}

TKxBinaryDataTreeAttrRec* FindAttr(TKxBinaryDataTreeRec* N, StringView AName) {
  for (auto* A = N->FirstAttr; A != nullptr; A = A->Next)
    if (KRLString::Same(A->Name, AName)) return A;
  return nullptr;
}

// ---- Stream form

void WriteValue(TKxWriterDcc& W, const TKxBinaryValue& V) {
  CheckType(V, 878);
  // The type goes ahead of the value because ReadValueInto picks its read call by it. The numbers
  // of the types are thus part of the stored form, and changing them makes saved trees unreadable.
  W.WriteInteger(static_cast<std::int32_t>(V.DataType));
  switch (V.DataType) {
    case bdtInteger:
      W.WriteInteger(V.Integer);
      break;
    case bdtInt64:
      W.WriteInteger(V.Int64);
      break;
    case bdtFloat:
      W.WriteFloat(V.Float);
      break;
    case bdtBoolean:
      W.WriteBoolean(V.Boolean);
      break;
    case bdtString:
      W.WriteString(V.Text);
      break;
    case bdtGUID:
      // A GUID is stored as its text form, so the reader has to unpack a string here.
      W.WriteString(KRLGuid::Pack(V.Guid));
      break;
    case bdtData:
      // Raw bytes carry no end mark, so their count goes first, also when it is 0.
      W.WriteInteger(static_cast<std::int32_t>(V.Data.size()));
      if (!V.Data.empty()) W.Write(V.Data.data(), static_cast<std::int64_t>(V.Data.size()));
      break;
  }
}

// Reads what WriteValue wrote, in the same order. Each branch reads its data before it calls a
// setter, so a read that throws leaves V as it was.
void ReadValueInto(TKxReaderDcc& R, TKxBinaryValue& V) {
  const auto type = static_cast<std::uint8_t>(static_cast<std::uint32_t>(R.ReadInteger()));
  // Checked before the cast, so that the switch sees only known types.
  Assert(type <= bdtData, kUnit, 3098);
  switch (static_cast<TKxBinaryDataType>(type)) {
    case bdtInteger:
      SetInteger(V, R.ReadInteger());
      break;
    case bdtInt64:
      SetInt64(V, R.ReadInt64());
      break;
    case bdtFloat:
      SetFloat(V, R.ReadFloat());
      break;
    case bdtBoolean:
      SetBoolean(V, R.ReadBoolean());
      break;
    case bdtString:
      SetString(V, R.ReadString());
      break;
    case bdtGUID:
      SetGUID(V, KRLGuid::Unpack(R.ReadString()));
      break;
    case bdtData: {
      const std::int32_t count = R.ReadInteger();
      // Tested before the buffer is made: a damaged count then ends in a read error and not in a
      // huge allocation.
      if (count < 0 || count > R.BytesLeft()) throw EReadError(SReadError);
      TBytes bytes(static_cast<std::size_t>(count));
      if (count > 0) R.Read(bytes.data(), count);
      SetData(V, bytes);
      break;
    }
  }
}

// The form is name, value, then a list of attributes and a list of children, each opened by vaList
// and closed by vaNull. A node "a" with one attribute "b" gives "a", its value, vaList, "b", its
// value, vaNull, vaList, vaNull. Both lists are written even when empty, as the reader expects
// both.
void WriteNode(TKxWriterDcc& W, const TKxBinaryDataTreeRec* N) {
  W.WriteString(N->Name);
  WriteValue(W, N->Value);
  W.WriteValue(vaList);
  for (auto* A = N->FirstAttr; A != nullptr; A = A->Next) {
    W.WriteString(A->Name);
    WriteValue(W, A->Value);
  }
  W.WriteValue(vaNull);
  W.WriteValue(vaList);
  for (auto* C = N->FirstChild; C != nullptr; C = C->Next) WriteNode(W, C);
  W.WriteValue(vaNull);
}

// Sets the name and value of N but appends the attributes and children to those N already has.
// Each record is linked into the tree before its content is read, so after a failed read the part
// already loaded stays in the tree and is freed with it.
void ReadNode(TKxReaderDcc& R, TKxBinaryDataTreeRec* N) {
  N->Name = CutAtNul(R.ReadString());
  ReadValueInto(R, N->Value);
  R.CheckValue(vaList);
  while (!R.EndOfList()) {
    auto* A = AppendAttr(N, R.ReadString());
    ReadValueInto(R, A->Value);
  }
  // Takes the vaNull that EndOfList only looked at; without this the next CheckValue would meet it
  // instead of vaList.
  R.ReadValue();
  R.CheckValue(vaList);
  while (!R.EndOfList()) ReadNode(R, AppendChild(N, String()));
  R.ReadValue();
}

// ---- Handles

// What both handle classes share: the tree's count and the extension answers to queries.
class THandleBase : public TInterfacedObject {
 public:
  explicit THandleBase(TKxBinaryDataTreeRoot* ARoot) : fRoot(ARoot) {
    // Each handle counts once for the tree, whatever record it points to, so one handle to any
    // node or attribute keeps the whole tree alive.
    Assert(ARoot != nullptr, kUnit, 2569);
    ++fRoot->RefCount;
  }
  ~THandleBase() override {
    // Runs after the derived destructor has given up its record. When the tree's count reaches 0
    // no record has handles left, so FreeNode deletes every record still linked and merely marks
    // none.
    if (--fRoot->RefCount == 0) {
      FreeNode(fRoot->Rec);
      delete fRoot;
    }
  }

  // The handle's own interfaces come first, then the extensions in the order they were added; the
  // first to answer wins. A null obj returns at once, since there is nowhere to put an answer.
  HRESULT QueryInterface(const TGUID& iid, void** obj) override {
    const HRESULT own = TInterfacedObject::QueryInterface(iid, obj);
    if (own == S_OK || obj == nullptr) return own;
    // A copy: an extension answering may not change the list under the walk.
    const auto extensions = fRoot->Extensions;
    for (const auto& E : extensions)
      if (E && E->QueryInterface(iid, obj) == S_OK) return S_OK;
    *obj = nullptr;
    return E_NOINTERFACE;
  }

 protected:
  TKxBinaryDataTreeRoot* fRoot;
};

class TKxBinaryDataTreeAttribute;
// Declared ahead because the two handle classes call these functions, which in turn need both
// classes complete to create them.
Ref<IKxDataTreeAttribute> AttrHandle(TKxBinaryDataTreeRoot* ARoot, TKxBinaryDataTreeAttrRec* A);
Ref<IKxDataTreeNode> NodeHandle(TKxBinaryDataTreeRoot* ARoot, TKxBinaryDataTreeRec* N);

// A handle to one attribute. It holds no copy of the data: all handles to the same record see each
// other's changes at once.
class TKxBinaryDataTreeAttribute : public THandleBase, public IKxDataTreeAttribute {
 public:
  TKxBinaryDataTreeAttribute(TKxBinaryDataTreeRoot* ARoot, TKxBinaryDataTreeAttrRec* AAttr)
      : THandleBase(ARoot), fAttr(AAttr) {
    Assert(AAttr != nullptr, kUnit, 3408);
    ++fAttr->Handles;
  }
  ~TKxBinaryDataTreeAttribute() override {
    // Completes what FreeAttr put off: a deleted record goes with its last handle. A record not
    // marked still belongs to its node and is left there.
    if (--fAttr->Handles == 0 && fAttr->Deleted) delete fAttr;
  }
  String ClassName() const override { return u"TKxBinaryDataTreeAttribute"; }

  // These three send the calls that arrive through the interface to the base class, so both bases
  // share one reference count. That count is the handle's own and not the tree's.
  HRESULT QueryInterface(const TGUID& iid, void** obj) override { return THandleBase::QueryInterface(iid, obj); }
  std::int32_t _AddRef() override { return THandleBase::_AddRef(); }
  std::int32_t _Release() override { return THandleBase::_Release(); }

  String GetName() override { return Rec()->Name; }
  std::int32_t GetAsInteger() override { return AsInteger(Rec()->Value); }
  std::int64_t GetAsInt64() override { return AsInt64(Rec()->Value); }
  double GetAsFloat() override { return AsFloat(Rec()->Value); }
  bool GetAsBoolean() override { return AsBoolean(Rec()->Value); }
  String GetAsString() override { return AsString(Rec()->Value); }
  TGUID GetAsGUID() override { return AsGUID(Rec()->Value); }
  // Moving along the list gives a new handle for each step and null past either end; this handle
  // stays where it is.
  Ref<IKxDataTreeAttribute> GetNext() override { return AttrHandle(fRoot, Rec()->Next); }
  Ref<IKxDataTreeAttribute> GetPrev() override { return AttrHandle(fRoot, Rec()->Prev); }
  Ref<IKxDataTreeAttribute> GetFirst() override { return AttrHandle(fRoot, Owner()->FirstAttr); }
  Ref<IKxDataTreeAttribute> GetLast() override { return AttrHandle(fRoot, Owner()->LastAttr); }
  void SetName(StringView AValue) override { Rec()->Name = CutAtNul(AValue); }
  void SetAsInteger(std::int32_t AValue) override { SetInteger(Rec()->Value, AValue); }
  void SetAsInt64(std::int64_t AValue) override { SetInt64(Rec()->Value, AValue); }
  void SetAsFloat(double AValue) override { SetFloat(Rec()->Value, AValue); }
  void SetAsBoolean(bool AValue) override { SetBoolean(Rec()->Value, AValue); }
  void SetAsString(StringView AValue) override { SetString(Rec()->Value, AValue); }
  void SetAsGUID(const TGUID& AValue) override { SetGUID(Rec()->Value, AValue); }
  // Adds to the end of the owning node's list, not right after this attribute.
  Ref<IKxDataTreeAttribute> Add(StringView AName) override { return AttrHandle(fRoot, AppendAttr(Owner(), AName)); }
  // This handle still counts on the record, so the record is marked and not freed at once. From
  // then on Rec() asserts for each handle to it, and only letting the handle go remains useful.
  void Delete() override { UnlinkAttr(Rec()); }

 protected:
  bool GetInterface(const TGUID& iid, void** obj) override {
    return FindInterface<TKxBinaryDataTreeAttribute, IKxDataTreeAttribute>(this, iid, obj) ||
           THandleBase::GetInterface(iid, obj);
  }

 private:
  // The record, or the assertion when it was deleted under this handle.
  TKxBinaryDataTreeAttrRec* Rec() const {
    Assert(!fAttr->Deleted, kUnit, 3408);
    return fAttr;
  }
  // Never null for a live attribute, which is why the callers use it without a test.
  TKxBinaryDataTreeRec* Owner() const { return Rec()->Parent; }

  TKxBinaryDataTreeAttrRec* fAttr;
};

// A handle to one node, with the same rules as the attribute handle. Besides moving through the
// tree and editing it, it offers Read and Write methods that use child nodes or attributes as a
// set of named settings.
class TKxBinaryDataTreeNode : public THandleBase, public IKxBinaryDataTreeNode {
 public:
  TKxBinaryDataTreeNode(TKxBinaryDataTreeRoot* ARoot, TKxBinaryDataTreeRec* ARec) : THandleBase(ARoot), fRec(ARec) {
    Assert(ARec != nullptr, kUnit, 2570);
    ++fRec->Handles;
  }
  ~TKxBinaryDataTreeNode() override {
    // Deletes only a record already cut out of the tree; a live one belongs to its parent or to
    // the root.
    if (--fRec->Handles == 0 && fRec->Deleted) delete fRec;
  }
  String ClassName() const override { return u"TKxBinaryDataTreeNode"; }

  HRESULT QueryInterface(const TGUID& iid, void** obj) override { return THandleBase::QueryInterface(iid, obj); }
  std::int32_t _AddRef() override { return THandleBase::_AddRef(); }
  std::int32_t _Release() override { return THandleBase::_Release(); }

  String GetTreeID() override { return fRoot->ID; }
  String GetName() override { return Rec()->Name; }
  std::int32_t GetAsInteger() override { return AsInteger(Rec()->Value); }
  std::int64_t GetAsInt64() override { return AsInt64(Rec()->Value); }
  double GetAsFloat() override { return AsFloat(Rec()->Value); }
  bool GetAsBoolean() override { return AsBoolean(Rec()->Value); }
  String GetAsString() override { return AsString(Rec()->Value); }
  TBytes GetAsData() override { return AsData(Rec()->Value); }
  TGUID GetAsGUID() override { return AsGUID(Rec()->Value); }
  // Keeps the low byte of the integer value, so a stored 300 gives 44.
  std::uint8_t GetAsEnum() override { return static_cast<std::uint8_t>(GetAsInteger()); }
  // Does not go through Rec(), so the root can be reached even from a handle whose own node has
  // been deleted.
  Ref<IKxDataTreeNode> GetRoot() override { return NodeHandle(fRoot, fRoot->Rec); }
  Ref<IKxDataTreeNode> GetParent() override { return NodeHandle(fRoot, Rec()->Parent); }
  Ref<IKxDataTreeNode> GetNext() override { return NodeHandle(fRoot, Rec()->Next); }
  Ref<IKxDataTreeNode> GetPrev() override { return NodeHandle(fRoot, Rec()->Prev); }
  Ref<IKxDataTreeNode> GetFirst() override {
    auto* P = Rec()->Parent;
    // The root has no siblings, so it is its own first and last. The plain fRec is enough here, as
    // Rec() has just checked it.
    return NodeHandle(fRoot, P != nullptr ? P->FirstChild : fRec);
  }
  Ref<IKxDataTreeNode> GetLast() override {
    auto* P = Rec()->Parent;
    return NodeHandle(fRoot, P != nullptr ? P->LastChild : fRec);
  }
  Ref<IKxDataTreeNode> GetFirstChild() override { return NodeHandle(fRoot, Rec()->FirstChild); }
  Ref<IKxDataTreeNode> GetLastChild() override { return NodeHandle(fRoot, Rec()->LastChild); }
  Ref<IKxDataTreeNode> GetChild(StringView AName) override { return NodeHandle(fRoot, FindChild(Rec(), AName)); }
  Ref<IKxDataTreeAttribute> GetFirstAttribute() override { return AttrHandle(fRoot, Rec()->FirstAttr); }
  Ref<IKxDataTreeAttribute> GetLastAttribute() override { return AttrHandle(fRoot, Rec()->LastAttr); }
  Ref<IKxDataTreeAttribute> GetAttribute(StringView AName) override {
    return AttrHandle(fRoot, FindAttr(Rec(), AName));
  }
  // Changes the ID of the whole tree, whichever node it is called on.
  void SetTreeID(StringView AValue) override { fRoot->ID = CutAtNul(AValue); }
  void SetName(StringView AValue) override { Rec()->Name = CutAtNul(AValue); }
  void SetAsInteger(std::int32_t AValue) override { SetInteger(Rec()->Value, AValue); }
  void SetAsInt64(std::int64_t AValue) override { SetInt64(Rec()->Value, AValue); }
  void SetAsFloat(double AValue) override { SetFloat(Rec()->Value, AValue); }
  void SetAsBoolean(bool AValue) override { SetBoolean(Rec()->Value, AValue); }
  void SetAsString(StringView AValue) override { SetString(Rec()->Value, AValue); }
  void SetAsData(const TBytes& AValue) override { SetData(Rec()->Value, AValue); }
  void SetAsGUID(const TGUID& AValue) override { SetGUID(Rec()->Value, AValue); }
  void SetAsEnum(std::uint8_t AValue) override { SetAsInteger(AValue); }

  // Applies to all handles of the tree, including attribute handles and ones made earlier. An
  // extension that itself holds a counted handle to this tree keeps the tree alive until it is
  // removed.
  void AddExtension(const Ref<IInterface>& AExtension) override { fRoot->Extensions.push_back(AExtension); }
  void RemoveExtension(const Ref<IInterface>& AExtension) override {
    auto& list = fRoot->Extensions;
    for (auto it = list.begin(); it != list.end(); ++it)
      if (*it == AExtension) {
        // Removes one entry only, so an extension added twice needs two calls. The return must
        // follow, because erase makes the iterator invalid.
        list.erase(it);
        return;
      }
  }

  Ref<IKxDataTreeNode> AddNode(StringView AName) override {
    auto* P = Rec()->Parent;
    // Adds a sibling at the end of the parent's list; the root can have none, as a tree has
    // exactly one root.
    Assert(P != nullptr, kUnit, 2570);
    return NodeHandle(fRoot, AppendChild(P, AName));
  }
  // Any node but the root leaves the tree with its subtree, and handles into that subtree assert
  // when next used. The root is only emptied, so its handles stay usable and the tree keeps its ID
  // and extensions.
  void Delete() override {
    auto* N = Rec();
    if (N->Parent != nullptr) {
      UnlinkChild(N);
    } else {
      DeleteChildren();
      DeleteAttributes();
      N->Name.clear();
      N->Value = TKxBinaryValue();
    }
  }
  Ref<IKxDataTreeNode> AddChild(StringView AName) override { return NodeHandle(fRoot, AppendChild(Rec(), AName)); }
  void DeleteChild(StringView AName) override {
    // Removes the first child of that name; later ones with the same name stay, and a missing name
    // is no error.
    if (auto* C = FindChild(Rec(), AName)) UnlinkChild(C);
  }
  // Takes the first child away until none is left. UnlinkChild moves FirstChild on each time,
  // which is what ends the loop.
  void DeleteChildren() override {
    while (Rec()->FirstChild != nullptr) UnlinkChild(fRec->FirstChild);
  }
  Ref<IKxDataTreeAttribute> AddAttribute(StringView AName) override {
    return AttrHandle(fRoot, AppendAttr(Rec(), AName));
  }
  void DeleteAttribute(StringView AName) override {
    if (auto* A = FindAttr(Rec(), AName)) UnlinkAttr(A);
  }
  void DeleteAttributes() override {
    while (Rec()->FirstAttr != nullptr) UnlinkAttr(fRec->FirstAttr);
  }

  void LoadFromStream(TStream& AStream) override {
    TKxReaderDcc R(AStream, 1024);
    LoadFromReader(R);
  }
  void SaveToStream(TStream& AStream) override {
    TKxWriterDcc W(AStream, 1024);
    SaveToWriter(W);
    // Hands the stream what the writer still has in its buffer before the call returns.
    W.FlushBuffer();
  }
  void LoadFromFile(StringView AFileName) override {
    TKxFileStream S(AFileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(S);
  }
  void SaveToFile(StringView AFileName) override {
    TKxFileStream S(AFileName, fmCreate);
    SaveToStream(S);
  }
  // Loads into this node, which need not be the root, and gives it the name from the stream. To
  // replace the content instead of adding to it, delete the children and attributes first.
  void LoadFromReader(TKxReaderDcc& R) override { ReadNode(R, Rec()); }
  void SaveToWriter(TKxWriterDcc& W) override { WriteNode(W, Rec()); }

  String GetPreviewString() override { KRLSystem::NotImplemented(); }
  void Assign(const Ref<IKxDataTreeNode>&) override { AssertionFailure(u"not implemented", kUnit, 2290); }

  // A value equal to the default is not stored, and an existing child of that name is removed.
  // WriteInteger("x", 5, 5) thus leaves no "x", and ReadInteger("x", 5) still gives 5, but reading
  // with default 7 would give 7: both sides must use the same default.
  void WriteInteger(StringView AName, std::int32_t AValue, std::int32_t ADefault) override {
    WriteChild(AName, AValue != ADefault, [&](TKxBinaryValue& V) { SetInteger(V, AValue); });
  }
  void WriteInt64(StringView AName, std::int64_t AValue, std::int64_t ADefault) override {
    WriteChild(AName, AValue != ADefault, [&](TKxBinaryValue& V) { SetInt64(V, AValue); });
  }
  void WriteFloat(StringView AName, double AValue, double ADefault) override {
    WriteChild(AName, !(AValue == ADefault), [&](TKxBinaryValue& V) { SetFloat(V, AValue); });
  }
  void WriteBoolean(StringView AName, bool AValue, bool ADefault) override {
    WriteChild(AName, AValue != ADefault, [&](TKxBinaryValue& V) { SetBoolean(V, AValue); });
  }
  void WriteString(StringView AName, StringView AValue, StringView ADefault) override {
    WriteChild(AName, AValue != ADefault, [&](TKxBinaryValue& V) { SetString(V, AValue); });
  }
  // Empty data plays the part of the default: it removes the child, and ReadData gives empty bytes
  // for a missing one. WriteGUID and ReadGUID work the same way with the empty GUID.
  void WriteData(StringView AName, const TBytes& AValue) override {
    WriteChild(AName, !AValue.empty(), [&](TKxBinaryValue& V) { SetData(V, AValue); });
  }
  void WriteGUID(StringView AName, const TGUID& AValue) override {
    WriteChild(AName, !AValue.IsEmpty(), [&](TKxBinaryValue& V) { SetGUID(V, AValue); });
  }
  // Stored as a number with 0 as the default, so 0 removes the child; the list of names is not
  // used.
  void WriteEnum(StringView AName, std::uint8_t AValue, const std::vector<String>&) override {
    WriteInteger(AName, AValue, 0);
  }
  void WriteSet(StringView AName, std::uint8_t AValue) override { WriteInteger(AName, AValue, 0); }

  std::int32_t ReadInteger(StringView AName, std::int32_t ADefault) override {
    return ReadFrom(FindChild(Rec(), AName), ADefault, AsInteger);
  }
  std::int64_t ReadInt64(StringView AName, std::int64_t ADefault) override {
    return ReadFrom(FindChild(Rec(), AName), ADefault, AsInt64);
  }
  double ReadFloat(StringView AName, double ADefault) override {
    return ReadFrom(FindChild(Rec(), AName), ADefault, AsFloat);
  }
  bool ReadBoolean(StringView AName, bool ADefault) override {
    return ReadFrom(FindChild(Rec(), AName), ADefault, AsBoolean);
  }
  String ReadString(StringView AName, StringView ADefault) override {
    // Turned into a String first because ReadFrom needs the default and the converter's result to
    // be of the same type.
    return ReadFrom(FindChild(Rec(), AName), String(ADefault), AsString);
  }
  TBytes ReadData(StringView AName) override { return ReadFrom(FindChild(Rec(), AName), TBytes(), AsData); }
  TGUID ReadGUID(StringView AName) override { return ReadFrom(FindChild(Rec(), AName), TGUID(), AsGUID); }
  std::uint8_t ReadEnum(StringView AName, const std::vector<String>&) override {
    return static_cast<std::uint8_t>(ReadInteger(AName, 0));
  }
  std::uint8_t ReadSet(StringView AName) override { return static_cast<std::uint8_t>(ReadInteger(AName, 0)); }

  // The attribute methods from here on follow the rules of the child versions above, but work on
  // this node's attribute list.
  void WriteIntegerAttribute(StringView AName, std::int32_t AValue, std::int32_t ADefault) override {
    WriteAttr(AName, AValue != ADefault, [&](TKxBinaryValue& V) { SetInteger(V, AValue); });
  }
  void WriteInt64Attribute(StringView AName, std::int64_t AValue, std::int64_t ADefault) override {
    WriteAttr(AName, AValue != ADefault, [&](TKxBinaryValue& V) { SetInt64(V, AValue); });
  }
  void WriteFloatAttribute(StringView AName, double AValue, double ADefault) override {
    WriteAttr(AName, !(AValue == ADefault), [&](TKxBinaryValue& V) { SetFloat(V, AValue); });
  }
  void WriteBooleanAttribute(StringView AName, bool AValue, bool ADefault) override {
    WriteAttr(AName, AValue != ADefault, [&](TKxBinaryValue& V) { SetBoolean(V, AValue); });
  }
  void WriteStringAttribute(StringView AName, StringView AValue, StringView ADefault) override {
    WriteAttr(AName, AValue != ADefault, [&](TKxBinaryValue& V) { SetString(V, AValue); });
  }
  void WriteGUIDAttribute(StringView AName, const TGUID& AValue) override {
    WriteAttr(AName, !AValue.IsEmpty(), [&](TKxBinaryValue& V) { SetGUID(V, AValue); });
  }
  void WriteEnumAttribute(StringView AName, std::uint8_t AValue, const std::vector<String>&) override {
    WriteIntegerAttribute(AName, AValue, 0);
  }

  std::int32_t ReadIntegerAttribute(StringView AName, std::int32_t ADefault) override {
    return ReadFrom(FindAttr(Rec(), AName), ADefault, AsInteger);
  }
  std::int64_t ReadInt64Attribute(StringView AName, std::int64_t ADefault) override {
    return ReadFrom(FindAttr(Rec(), AName), ADefault, AsInt64);
  }
  double ReadFloatAttribute(StringView AName, double ADefault) override {
    return ReadFrom(FindAttr(Rec(), AName), ADefault, AsFloat);
  }
  bool ReadBooleanAttribute(StringView AName, bool ADefault) override {
    return ReadFrom(FindAttr(Rec(), AName), ADefault, AsBoolean);
  }
  String ReadStringAttribute(StringView AName, StringView ADefault) override {
    return ReadFrom(FindAttr(Rec(), AName), String(ADefault), AsString);
  }
  TGUID ReadGUIDAttribute(StringView AName) override { return ReadFrom(FindAttr(Rec(), AName), TGUID(), AsGUID); }
  std::uint8_t ReadEnumAttribute(StringView AName, const std::vector<String>&) override {
    return static_cast<std::uint8_t>(ReadIntegerAttribute(AName, 0));
  }

 protected:
  bool GetInterface(const TGUID& iid, void** obj) override {
    return FindInterface<TKxBinaryDataTreeNode, IKxBinaryDataTreeNode>(this, iid, obj) ||
           THandleBase::GetInterface(iid, obj);
  }

 private:
  // Each access to the record goes through this check or directly follows one, so that a handle to
  // a deleted node asserts instead of working on a record cut out of the tree.
  TKxBinaryDataTreeRec* Rec() const {
    Assert(!fRec->Deleted, kUnit, 2570);
    return fRec;
  }

  // The value of the entry found, converted, or the default when there is none.
  template <typename Entry, typename T>
  static T ReadFrom(const Entry* AEntry, T ADefault, T (*AConvert)(const TKxBinaryValue&)) {
    // The default stands in only for a missing entry. One that exists is converted from whatever
    // type it has, and if its text is no number the result is the conversion's own fallback and
    // not ADefault.
    return AEntry != nullptr ? AConvert(AEntry->Value) : ADefault;
  }

  // Creates, overwrites or removes the first child of that name, so that only values differing
  // from their default take up space. Overwriting may change the value's type but keeps the
  // child's own children and attributes; removing takes them along.
  template <typename SetValue>
  void WriteChild(StringView AName, bool ADiffers, SetValue ASet) {
    auto* C = FindChild(Rec(), AName);
    if (ADiffers) {
      if (C == nullptr) C = AppendChild(fRec, AName);
      ASet(C->Value);
    } else if (C != nullptr) {
      UnlinkChild(C);
    }
  }
  template <typename SetValue>
  void WriteAttr(StringView AName, bool ADiffers, SetValue ASet) {
    auto* A = FindAttr(Rec(), AName);
    if (ADiffers) {
      if (A == nullptr) A = AppendAttr(fRec, AName);
      ASet(A->Value);
    } else if (A != nullptr) {
      UnlinkAttr(A);
    }
  }

  TKxBinaryDataTreeRec* fRec;
};

// Turns a null record into a null handle, so that callers can pass on a link or a search result
// untested. Two calls for one record give two handle objects, so comparing handles does not tell
// whether they mean the same record.
Ref<IKxDataTreeAttribute> AttrHandle(TKxBinaryDataTreeRoot* ARoot, TKxBinaryDataTreeAttrRec* A) {
  if (A == nullptr) return nullptr;
  return MakeRef<TKxBinaryDataTreeAttribute>(ARoot, A);
}

Ref<IKxDataTreeNode> NodeHandle(TKxBinaryDataTreeRoot* ARoot, TKxBinaryDataTreeRec* N) {
  if (N == nullptr) return nullptr;
  return MakeRef<TKxBinaryDataTreeNode>(ARoot, N);
}

}  // namespace data_tree_detail

// Creates an empty tree and returns a handle to its root node. There is no separate owner: the
// caller must keep this or another handle of the tree, or the tree is freed.
Ref<IKxDataTreeNode> NewBinaryDataTree() {
  using namespace data_tree_detail;
  auto* root = new TKxBinaryDataTreeRoot();
  root->Rec = new TKxBinaryDataTreeRec();
  // The first handle takes the count to 1; until then nothing can free the tree but a failure here.
  try {
    return NodeHandle(root, root->Rec);
  } catch (...) {
    // Nothing has been added to the record yet, so deleting it directly is enough.
    delete root->Rec;
    delete root;
    throw;
  }
}

}  // namespace kx
