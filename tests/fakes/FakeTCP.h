// A stream writer and reader over one list of items, for tests of what the backend sends: each
// item keeps its kind and value, so a test compares a message item by item or changes one item
// before reading it back. Reading an item of another kind, a binary item of another size, or past
// the end raises ETCPError.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "backend/iTCPComm.h"
#include "core/KxInterfacedObjects.h"
#include "core/iKRLBuffers.h"
#include "persist/uKxParameters.h"
#include "platform/rtl/NumberText.h"

namespace kx::fakes {

// Carries a message from writer to reader as a list of typed items instead of bytes. The writer
// appends one item per write call to a list the test owns, and the reader steps through such a
// list by position, checking that each read asks for the kind that was written. Both hold the list
// by reference, so it must outlive them, and a change the test makes to an item before it is read
// is what the reader sees. Only binary items can be read in pieces, which the reader tracks with
// an offset next to its position.
enum class TTCPItemKind { Integer, String, Float, Binary, Boolean, Parameters, Guid, OleVariant, Int64, Bytes };

// Kind decides which of the other fields counts; the rest keep their defaults.
struct TTCPItem {
  TTCPItemKind Kind = TTCPItemKind::Integer;
  std::int64_t Int = 0;  // Integer, Int64 and Boolean
  double Float = 0;
  String Text;
  TBytes Data;  // Binary and Bytes
  TGUID Guid;
  Variant Value;
  // Shared ownership lets items be copied, but the copies then point to one parameters object, so
  // a change through one copy shows in the others. Stays nil when nil parameters were written.
  std::shared_ptr<TKxParameters> Params;

  static TTCPItem OfInteger(std::int32_t AValue) {
    TTCPItem item;
    item.Kind = TTCPItemKind::Integer;
    item.Int = AValue;
    return item;
  }
  static TTCPItem OfBoolean(bool AValue) {
    TTCPItem item;
    item.Kind = TTCPItemKind::Boolean;
    item.Int = AValue ? 1 : 0;
    return item;
  }
  static TTCPItem OfString(StringView AValue) {
    TTCPItem item;
    item.Kind = TTCPItemKind::String;
    item.Text = String(AValue);
    return item;
  }
  static TTCPItem OfBinary(TBytes AValue) {
    TTCPItem item;
    item.Kind = TTCPItemKind::Binary;
    item.Data = std::move(AValue);
    return item;
  }

  // "Integer 5", "Boolean true", "String abc", "Binary 33": kinds, values and binary sizes.
  String Describe() const {
    // Parameters and OleVariant give only their kind, and Binary only its size, so two such items
    // can have equal texts and different contents. Bytes are written out in hex.
    switch (Kind) {
      case TTCPItemKind::Integer:
        return u"Integer " + IntToStr(Int);
      case TTCPItemKind::String:
        return u"String " + Text;
      case TTCPItemKind::Float:
        return u"Float " + FloatToStr(Float);
      case TTCPItemKind::Binary:
        return u"Binary " + IntToStr(static_cast<std::int64_t>(Data.size()));
      case TTCPItemKind::Boolean:
        return Int != 0 ? u"Boolean true" : u"Boolean false";
      case TTCPItemKind::Parameters:
        return u"Parameters";
      case TTCPItemKind::Guid:
        return u"Guid " + Guid.ToString();
      case TTCPItemKind::OleVariant:
        return u"OleVariant";
      case TTCPItemKind::Int64:
        return u"Int64 " + IntToStr(Int);
      case TTCPItemKind::Bytes:
        return u"Bytes " + KRLBuffer::BinToHex(Data);
    }
    return u"?";
  }
};

using TTCPItems = std::vector<TTCPItem>;

// Keeps the order of the items, so a whole message can be compared with a list of expected texts.
inline std::vector<String> Describe(const TTCPItems& AItems) {
  std::vector<String> texts;
  for (const auto& item : AItems) texts.push_back(item.Describe());
  return texts;
}

class TFakeTCPWriter : public TKRLInterfacedObject, public IKxTCPWriter {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxTCPWriter)

 public:
  explicit TFakeTCPWriter(TTCPItems& AItems) : fItems(AItems) {}
  String ClassName() const override { return u"TFakeTCPWriter"; }

  // Nothing is buffered: an item is in the list as soon as its write call returns, with or without
  // Send.
  void BeginWrite() override {}
  void EndWrite() override {}
  void Send() override {}
  void WriteInteger(std::int32_t AValue) override { fItems.push_back(TTCPItem::OfInteger(AValue)); }
  void WriteString(StringView AValue) override { fItems.push_back(TTCPItem::OfString(AValue)); }
  void WriteFloat(double AValue) override {
    TTCPItem item;
    item.Kind = TTCPItemKind::Float;
    item.Float = AValue;
    fItems.push_back(std::move(item));
  }
  void WriteBinary(const void* AData, std::int32_t ASize) override {
    const auto* bytes = static_cast<const std::uint8_t*>(AData);
    // A size of zero or less gives an empty binary item, and AData is not read then, so it may be
    // nil.
    fItems.push_back(TTCPItem::OfBinary(ASize > 0 ? TBytes(bytes, bytes + ASize) : TBytes()));
  }
  void WriteBoolean(bool AValue) override { fItems.push_back(TTCPItem::OfBoolean(AValue)); }
  void WriteParameters(TKxParameters* AParams) override {
    TTCPItem item;
    item.Kind = TTCPItemKind::Parameters;
    // Stores a clone that the item owns, so later changes to the caller's parameters do not reach
    // the message.
    if (AParams != nullptr) item.Params.reset(AParams->Clone());
    fItems.push_back(std::move(item));
  }
  void WriteGuid(const TGUID& AValue) override {
    TTCPItem item;
    item.Kind = TTCPItemKind::Guid;
    item.Guid = AValue;
    fItems.push_back(std::move(item));
  }
  void WriteOleVariant(const Variant& AValue) override {
    TTCPItem item;
    item.Kind = TTCPItemKind::OleVariant;
    item.Value = AValue;
    fItems.push_back(std::move(item));
  }
  void WriteInt64(std::int64_t AValue) override {
    TTCPItem item;
    item.Kind = TTCPItemKind::Int64;
    item.Int = AValue;
    fItems.push_back(std::move(item));
  }
  void WriteBytes(const TBytes& AValue) override {
    TTCPItem item;
    item.Kind = TTCPItemKind::Bytes;
    item.Data = AValue;
    fItems.push_back(std::move(item));
  }
  // The exception becomes an ordinary String item holding its message; the reader gets it with
  // ReadString, as ReadException does nothing.
  void HandleException(const Exception& AException) override { WriteString(AException.Message()); }
  // Counts items, not bytes: after one integer and one long string it is 2.
  std::int64_t GetBytesSent() override { return static_cast<std::int64_t>(fItems.size()); }

 private:
  TTCPItems& fItems;
};

class TFakeTCPReader : public TKRLInterfacedObject, public IKxTCPReader {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxTCPReader)

 public:
  explicit TFakeTCPReader(const TTCPItems& AItems) : fItems(AItems) {}
  String ClassName() const override { return u"TFakeTCPReader"; }

  // Items not read yet (a binary item read in part counts as not read).
  std::size_t Left() const { return fItems.size() - fPosition + (fBinaryOffset != 0 ? 1 : 0); }

  void BeginRead() override {}
  void EndRead() override {}
  void ReadException() override {}
  std::int32_t ReadInteger() override { return static_cast<std::int32_t>(Next(TTCPItemKind::Integer).Int); }
  String ReadString() override { return Next(TTCPItemKind::String).Text; }
  double ReadFloat() override { return Next(TTCPItemKind::Float).Float; }
  // A binary item may be read whole or in pieces, as a transport's byte stream allows; a piece
  // must not reach past the item, and nothing else is read before the item is read to its end.
  void ReadBinary(void* AData, std::int32_t ASize) override {
    // An offset other than zero means that an earlier call read part of the item, and this call
    // goes on from there.
    const std::size_t offset = fBinaryOffset;
    // Cleared first because Next raises while an offset is set; it is set again below if bytes
    // remain.
    fBinaryOffset = 0;
    // The first piece already moved the position past the item, so later pieces find it one place
    // back.
    const TTCPItem& item = offset == 0 ? Next(TTCPItemKind::Binary) : fItems[fPosition - 1];
    const std::size_t left = item.Data.size() - offset;
    // A binary item of 33 bytes can be read as 16 and then 17, but asking for 18 the second time
    // raises. A read of zero bytes is accepted only for an empty item.
    if (ASize < 0 || static_cast<std::size_t>(ASize) > left || (ASize == 0 && left != 0))
      throw ETCPError(u"binary item of " + IntToStr(static_cast<std::int64_t>(item.Data.size())) + u" bytes read as " +
                      IntToStr(ASize) + (offset == 0 ? String() : u" after " + IntToStr(static_cast<std::int64_t>(offset))));
    const auto first = item.Data.begin() + static_cast<std::ptrdiff_t>(offset);
    if (ASize > 0) std::copy(first, first + ASize, static_cast<std::uint8_t*>(AData));
    // Records the progress only while bytes remain: after 16 of 33 the offset is 16, and after the
    // other 17 it stays 0, which lets the next item be read.
    if (static_cast<std::size_t>(ASize) < left) fBinaryOffset = offset + static_cast<std::size_t>(ASize);
  }
  bool ReadBoolean() override { return Next(TTCPItemKind::Boolean).Int != 0; }
  void ReadParameters(TKxParameters* AParams) override {
    const TTCPItem& item = Next(TTCPItemKind::Parameters);
    if (AParams != nullptr) AParams->Assign(item.Params.get());
  }
  TGUID ReadGuid() override { return Next(TTCPItemKind::Guid).Guid; }
  Variant ReadOleVariant() override { return Next(TTCPItemKind::OleVariant).Value; }
  std::int64_t ReadInt64() override { return Next(TTCPItemKind::Int64).Int; }
  void ReadEndTag() override {}
  TBytes ReadBytes() override { return Next(TTCPItemKind::Bytes).Data; }
  // Counts the items begun, so a binary item read in part is already included, although Left still
  // counts it as unread.
  std::int64_t GetBytesRecv() override { return static_cast<std::int64_t>(fPosition); }
  // The number of bytes asked for is ignored; it is enough that an item, or the rest of one, is
  // left.
  bool CanRead(std::int32_t) override { return Left() > 0; }

 private:
  // Makes all its checks before it advances, so a read of the wrong kind raises and leaves the
  // item in place for a read of the right kind. The returned reference points into the list and
  // holds only while the list is not resized.
  const TTCPItem& Next(TTCPItemKind AKind) {
    if (fBinaryOffset != 0) throw ETCPError(u"read another item inside a binary item");
    if (fPosition >= fItems.size()) throw ETCPError(u"read past the end of the message");
    const TTCPItem& item = fItems[fPosition];
    if (item.Kind != AKind) throw ETCPError(u"read another kind of item: " + item.Describe());
    ++fPosition;
    return item;
  }

  const TTCPItems& fItems;
  // Index of the next item to begin; while a binary item is read in pieces, that item is at
  // fPosition - 1.
  std::size_t fPosition = 0;
  std::size_t fBinaryOffset = 0;  // how much of the last binary item was read, while not all of it
};

}  // namespace kx::fakes
