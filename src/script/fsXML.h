// The script engine's small XML tree: a language grammar and an XML-coded program are both kept
// in it. Only elements and their attributes live in the tree; the attribute text of an element is
// kept escaped as it stands in the file and one attribute is unescaped only when it is read.
// Element names are read and written in the system's single-byte code page, attribute text in UTF-8.
//
// Choices of this build: every '&' of a value is written as "&#38;", so a value holding "&#65;" or
// "&quot;" comes back unchanged (the reader has always decoded "&#38;"); a numeric reference with no
// ';' before the end of the text stays as it is. Data that ends inside an open element closes the
// open elements without an error, so a cut-off stored program loads as far as it goes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Objects.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr StringView SfsInvalidFileFormat = u"Invalid file format";

// The escaped form of an attribute value: line feed, carriage return, '"', '<', '>' and '&'
// become decimal character references.
String EscapeXMLText(StringView AValue);
// The value of an escaped attribute text: decimal references and "&quot;" are decoded; a
// reference whose digits are not a number raises EConvertError.
String UnescapeXMLText(StringView AValue);

class TfsXMLItem : public TObject {
 public:
  TfsXMLItem() = default;
  // Destroys the children first, then leaves the parent's child list.
  ~TfsXMLItem() override;
  String ClassName() const override { return u"TfsXMLItem"; }

  // A new empty child at the end.
  TfsXMLItem* Add();
  // Takes AItem over from its parent (if any) and appends it.
  void AddItem(TfsXMLItem* AItem);
  void InsertItem(int AIndex, TfsXMLItem* AItem);
  // Destroys all children and drops the child list.
  void Clear();
  TfsXMLItem* GetItems(int AIndex) const;
  // The first child with that name, case ignored; -1 when there is none.
  int Find(StringView AName) const;
  // The first child with that name, case ignored; a missing one is appended and returned.
  TfsXMLItem* FindItem(StringView AName);
  TfsXMLItem* Root();
  int IndexOf(const TfsXMLItem* AItem) const;

  String GetProp(StringView AName) const;
  void SetProp(StringView AName, StringView AValue);
  bool PropExists(StringView AName) const;

  // Clears this item; then copies name, attribute text, data pointer and copies of all children.
  void Assign(const TfsXMLItem* AItem);

  int Count() const { return FItems ? static_cast<int>(FItems->size()) : 0; }
  void* Data() const { return FData; }
  void SetData(void* AValue) { FData = AValue; }
  const String& Name() const { return FName; }
  void SetName(StringView AValue) { FName = String(AValue); }
  TfsXMLItem* Parent() const { return FParent; }
  // Leaves the old parent's child list; the new parent is only stored, the item is not added
  // to its list (AddItem does both).
  void SetParent(TfsXMLItem* AValue);
  const String& Text() const { return FText; }
  void SetText(StringView AValue) { FText = String(AValue); }

 private:
  // The text index of the attribute name, or npos.
  std::size_t FindProp(StringView AName) const;
  void RemoveChild(TfsXMLItem* AItem);

  void* FData = nullptr;
  std::unique_ptr<std::vector<TfsXMLItem*>> FItems;
  String FName;
  TfsXMLItem* FParent = nullptr;
  String FText;
};

class TfsXMLDocument : public TObject {
 public:
  TfsXMLDocument();
  ~TfsXMLDocument() override;
  String ClassName() const override { return u"TfsXMLDocument"; }

  // Clears the root's children; the root's own name and text stay.
  void Clear();
  void LoadFromStream(TStream& AStream);
  void SaveToStream(TStream& AStream);
  void LoadFromFile(StringView AFileName);
  void SaveToFile(StringView AFileName);

  bool AutoIndent() const { return FAutoIndent; }
  void SetAutoIndent(bool AValue) { FAutoIndent = AValue; }
  TfsXMLItem* Root() const { return FRoot.get(); }

 private:
  bool FAutoIndent = false;
  std::unique_ptr<TfsXMLItem> FRoot;
};

// Reads tags from a stream through its own buffer; on destruction the stream stands right after
// the last byte the reader consumed, not after its read-ahead.
class TfsXMLReader : public TObject {
 public:
  explicit TfsXMLReader(TStream& AStream);
  ~TfsXMLReader() override;
  String ClassName() const override { return u"TfsXMLReader"; }

  void ReadHeader();
  // Reads one element into AItem with all its children; false when the tag read ends the
  // enclosing element instead (a closing tag, or the end of the data).
  bool ReadRootItem(TfsXMLItem* AItem);
  [[noreturn]] void RaiseException();

  std::int64_t Position() const { return FPosition; }
  void SetPosition(std::int64_t AValue);
  std::int64_t Size() const { return FSize; }

 private:
  static constexpr int kBufferSize = 4096;
  bool ReadByte(char& AByte);
  void FillBuffer();
  // One tag: its name and attribute text; both empty at the end of the data.
  void ReadTag(String& AName, String& AText);

  std::unique_ptr<char[]> FBuffer;
  std::int32_t FBufPos = 0;
  std::int32_t FBufEnd = 0;
  std::int64_t FPosition = 0;
  std::int64_t FSize = 0;
  TStream* FStream;
  String FLastTag;
};

class TfsXMLWriter : public TObject {
 public:
  explicit TfsXMLWriter(TStream& AStream) : FStream(&AStream) {}
  String ClassName() const override { return u"TfsXMLWriter"; }

  void WriteHeader();
  // Writes the root and its children, then everything still buffered.
  void WriteRootItem(const TfsXMLItem* ARoot);

  bool AutoIndent() const { return FAutoIndent; }
  void SetAutoIndent(bool AValue) { FAutoIndent = AValue; }
  TStream* TempStream() const { return FTempStream; }
  void SetTempStream(TStream* AValue) { FTempStream = AValue; }

 private:
  static constexpr std::size_t kBufferSizeForFlush = 4096;
  void WriteLine(const std::string& ALine);
  void WriteItem(const TfsXMLItem* AItem, int ALevel);
  void Flush();

  bool FAutoIndent = false;
  std::string FBuffer;
  TStream* FStream;
  TStream* FTempStream = nullptr;
};

}  // namespace kx
