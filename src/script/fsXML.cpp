/*
 * Keeps a tree of named elements and moves it to and from a stream. Loading checks the header and
 * then builds the tree by recursion, one call per tag; saving walks the tree and collects the
 * output in a buffer that is passed on in blocks. A parent owns its children, and the two sides of
 * that link, the parent's list and the child's parent pointer, have to change together. Attributes
 * are not split into a list: reading or setting one searches and edits the element's raw text,
 * which travels between file and tree still escaped.
 */
#include "script/fsXML.h"

#include <algorithm>

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/NumberText.h"

namespace kx {

// Values are written between double quotes, so an apostrophe can stay as it is: a<b becomes
// a&#60;b, and a line feed becomes &#10;.
String EscapeXMLText(StringView AValue) {
  String result;
  result.reserve(AValue.size());
  for (const char16_t c : AValue) {
    switch (c) {
      case u'\n':
      case u'\r':
      case u'"':
      case u'<':
      case u'>':
      case u'&':
        result += u"&#";
        result += IntToStr(c);
        result += u';';
        break;
      default:
        result += c;
    }
  }
  return result;
}

String UnescapeXMLText(StringView AValue) {
  String result(AValue);
  constexpr StringView kQuot = u"&quot;";
  // Every position before the last character; what a replacement produced is not looked at again.
  for (std::size_t i = 0; i + 1 < result.size(); ++i) {
    if (result[i] != u'&') continue;
    if (result[i + 1] == u'#' && i + 2 < result.size()) {
      const std::size_t semicolon = result.find(u';', i + 2);
      if (semicolon == String::npos) continue;
      // For "&#60;" at index 0 the semicolon is at 4, so the two digits from index 2 are read and
      // five characters shrink to one. The loop then goes on behind that character, which keeps
      // "&#38;#65;" from being decoded twice.
      const int code = StrToInt(StringView(result).substr(i + 2, semicolon - i - 2));
      result.replace(i, semicolon - i + 1, 1, static_cast<char16_t>(code));
    } else if (StringView(result).substr(i, kQuot.size()) == kQuot) {
      result.replace(i, kQuot.size(), 1, u'"');
    }
  }
  return result;
}

// --- TfsXMLItem ---

TfsXMLItem::~TfsXMLItem() {
  Clear();
  if (FParent) FParent->RemoveChild(this);
}

// Only unlinks: the item is not destroyed and its own FParent is left as it was, so the caller has
// to set or drop that pointer.
void TfsXMLItem::RemoveChild(TfsXMLItem* AItem) {
  if (!FItems) return;
  const auto it = std::find(FItems->begin(), FItems->end(), AItem);
  if (it != FItems->end()) FItems->erase(it);
}

TfsXMLItem* TfsXMLItem::Add() {
  auto* item = new TfsXMLItem;
  AddItem(item);
  return item;
}

void TfsXMLItem::AddItem(TfsXMLItem* AItem) {
  // The item leaves its old list before it is appended, so adding it again to the same parent
  // moves it to the end instead of listing it twice.
  if (AItem->FParent) AItem->FParent->RemoveChild(AItem);
  if (!FItems) FItems = std::make_unique<std::vector<TfsXMLItem*>>();
  FItems->push_back(AItem);
  AItem->FParent = this;
}

void TfsXMLItem::InsertItem(int AIndex, TfsXMLItem* AItem) {
  AddItem(AItem);
  FItems->pop_back();
  // The index is clamped after the item was taken off the end again. With three other children, -1
  // inserts at 0 and 10 inserts at 3, the end.
  FItems->insert(FItems->begin() + std::clamp(AIndex, 0, static_cast<int>(FItems->size())), AItem);
}

void TfsXMLItem::Clear() {
  if (!FItems) return;
  // Each child leaves the list as it is destroyed; take the list first so that never disturbs the walk.
  const std::unique_ptr<std::vector<TfsXMLItem*>> items = std::move(FItems);
  for (TfsXMLItem* item : *items) {
    // Without a parent the child's destructor has no list to leave.
    item->FParent = nullptr;
    delete item;
  }
}

TfsXMLItem* TfsXMLItem::GetItems(int AIndex) const {
  // Count is 0 while there is no list, so this check also covers the missing list.
  if (AIndex < 0 || AIndex >= Count()) throw EListError(SListIndexError, {AIndex});
  return (*FItems)[static_cast<std::size_t>(AIndex)];
}

int TfsXMLItem::Find(StringView AName) const {
  for (int i = 0; i < Count(); ++i)
    if (AnsiSameText((*FItems)[static_cast<std::size_t>(i)]->FName, AName)) return i;
  return -1;
}

// A lookup that can change the tree; use Find where a missing child must stay missing.
TfsXMLItem* TfsXMLItem::FindItem(StringView AName) {
  const int index = Find(AName);
  if (index >= 0) return GetItems(index);
  TfsXMLItem* item = Add();
  item->FName = String(AName);
  return item;
}

TfsXMLItem* TfsXMLItem::Root() {
  TfsXMLItem* item = this;
  while (item->FParent) item = item->FParent;
  return item;
}

int TfsXMLItem::IndexOf(const TfsXMLItem* AItem) const {
  if (!FItems) return -1;
  const auto it = std::find(FItems->begin(), FItems->end(), AItem);
  return it == FItems->end() ? -1 : static_cast<int>(it - FItems->begin());
}

void TfsXMLItem::SetParent(TfsXMLItem* AValue) {
  // The item's destructor calls back into the stored parent, so that parent has to live at least
  // as long as the link to it.
  if (FParent) FParent->RemoveChild(this);
  FParent = AValue;
}

std::size_t TfsXMLItem::FindProp(StringView AName) const {
  if (FText.size() <= AName.size() + 3) return String::npos;
  // The blanks in front make only a whole name match.
  const String pattern = u" " + AnsiUpperCase(AName) + u"=\"";
  const String text = u" " + AnsiUpperCase(FText);
  // Case mapping keeps lengths, so the index in the padded text is the name's index in FText.
  return text.find(pattern);
}

String TfsXMLItem::GetProp(StringView AName) const {
  const std::size_t at = FindProp(AName);
  if (at == String::npos) return u"";
  // Skips the name, the equals sign and the opening quote: for id at index 6 the value starts at
  // 10. A missing attribute and an empty one both give an empty text; PropExists is there to ask
  // for presence.
  const std::size_t start = at + AName.size() + 2;
  const std::size_t end = FText.find(u'"', start);
  if (end == String::npos) return u"";
  return UnescapeXMLText(StringView(FText).substr(start, end - start));
}

bool TfsXMLItem::PropExists(StringView AName) const { return FindProp(AName) != String::npos; }

void TfsXMLItem::SetProp(StringView AName, StringView AValue) {
  std::size_t at = FindProp(AName);
  if (at != String::npos) {
    const std::size_t end = FText.find(u'"', at + AName.size() + 2);
    // Removes the attribute through its closing quote, or to the end of the text if that quote is
    // missing. The new piece goes in at the same index, so a changed attribute keeps its place.
    FText.erase(at, end == String::npos ? String::npos : end - at + 1);
  } else {
    at = FText.size();
  }
  String piece = String(AName) + u"=\"" + EscapeXMLText(AValue) + u"\"";
  if (at > 0 && FText[at - 1] != u' ') piece.insert(piece.begin(), u' ');
  FText.insert(at, piece);
}

void TfsXMLItem::Assign(const TfsXMLItem* AItem) {
  // The children go before anything is copied, so AItem must not be this item or lie below it.
  // With a null AItem the children are gone, but name, text and data pointer stay.
  Clear();
  if (!AItem) return;
  FName = AItem->FName;
  FText = AItem->FText;
  FData = AItem->FData;
  for (int i = 0; i < AItem->Count(); ++i) Add()->Assign(AItem->GetItems(i));
}

// --- TfsXMLDocument ---

TfsXMLDocument::TfsXMLDocument() : FRoot(std::make_unique<TfsXMLItem>()) {}

TfsXMLDocument::~TfsXMLDocument() = default;

void TfsXMLDocument::Clear() { FRoot->Clear(); }

void TfsXMLDocument::LoadFromStream(TStream& AStream) {
  // The old children go first, so a load that raises does not bring them back; the root then holds
  // the children completed up to the error.
  Clear();
  TfsXMLReader reader(AStream);
  reader.ReadHeader();
  reader.ReadRootItem(FRoot.get());
}

void TfsXMLDocument::SaveToStream(TStream& AStream) {
  TfsXMLWriter writer(AStream);
  writer.SetAutoIndent(FAutoIndent);
  writer.WriteHeader();
  writer.WriteRootItem(FRoot.get());
}

void TfsXMLDocument::LoadFromFile(StringView AFileName) {
  TFileStream stream(AFileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void TfsXMLDocument::SaveToFile(StringView AFileName) {
  TFileStream stream(AFileName, fmCreate);
  SaveToStream(stream);
}

// --- TfsXMLReader ---

TfsXMLReader::TfsXMLReader(TStream& AStream)
    : FBuffer(std::make_unique<char[]>(kBufferSize)),
      FPosition(AStream.Position()),
      FSize(AStream.Size()),
      FStream(&AStream) {}

TfsXMLReader::~TfsXMLReader() {
  try {
    FStream->SetPosition(FPosition);
  } catch (...) {
    // A stream that cannot seek back keeps its position; a destructor never raises.
  }
}

void TfsXMLReader::SetPosition(std::int64_t AValue) {
  FStream->SetPosition(AValue);
  FPosition = AValue;
  // The buffered bytes belong to the old place, so they are dropped and the next ReadByte fills
  // the buffer again.
  FBufPos = 0;
  FBufEnd = 0;
}

void TfsXMLReader::RaiseException() { throw Exception(SfsInvalidFileFormat); }

void TfsXMLReader::FillBuffer() {
  FBufPos = 0;
  FBufEnd = 0;
  // Called when the buffer is used up, so FPosition, which counts consumed bytes, again agrees
  // with the stream's own position. An empty buffer afterwards tells ReadByte that the data has
  // ended.
  const std::int64_t left = FSize - FPosition;
  if (left <= 0) return;
  FBufEnd = static_cast<std::int32_t>(FStream->Read(FBuffer.get(), std::min<std::int64_t>(left, kBufferSize)));
  if (FBufEnd < 0) FBufEnd = 0;
}

bool TfsXMLReader::ReadByte(char& AByte) {
  if (FBufPos >= FBufEnd) {
    FillBuffer();
    if (FBufEnd == 0) return false;
  }
  AByte = FBuffer[static_cast<std::size_t>(FBufPos++)];
  ++FPosition;
  return true;
}

void TfsXMLReader::ReadTag(String& AName, String& AText) {
  AName.clear();
  AText.clear();
  std::string tag;
  bool inTag = false;
  char c = 0;
  for (;;) {
    if (!ReadByte(c)) {
      // Data may end between tags, which gives an empty name, but not inside one.
      if (inTag) RaiseException();
      return;
    }
    if (!inTag) {
      if (c == '<') {
        inTag = true;
        tag.clear();
      }
      // Characters between tags are skipped, so element content other than child elements does not
      // reach the tree.
      continue;
    }
    // Both angle brackets end or break a tag even inside quotes, which is why EscapeXMLText has to
    // encode them in values.
    if (c == '<') RaiseException();
    if (c == '>') break;
    tag += c;
    if (tag.size() == 3 && tag == "!--") {
      // A comment ends at "-->", counted by a dash counter that a third dash resets.
      int dashes = 0;
      for (;;) {
        if (!ReadByte(c)) return;
        if (c == '-') {
          dashes = dashes == 2 ? 0 : dashes + 1;
        } else if (c == '>' && dashes == 2) {
          break;
        } else {
          dashes = 0;
        }
      }
      // After a comment the search for a real tag starts over.
      inTag = false;
      tag.clear();
    }
  }
  if (!tag.empty() && tag.back() == ' ') tag.pop_back();
  // The tag is split while still in bytes, because its two parts use different encodings. "a /"
  // gives the name "a" and the text "/"; "a/" has no blank and stays a name.
  const std::size_t blank = tag.find(' ');
  if (blank == std::string::npos) {
    AName = AnsiBytesToString(tag, DefaultSystemCodePage());
  } else {
    AName = AnsiBytesToString(std::string_view(tag).substr(0, blank), DefaultSystemCodePage());
    AText = Utf8ToString(std::string_view(tag).substr(blank + 1));
  }
}

void TfsXMLReader::ReadHeader() {
  String name, text;
  ReadTag(name, text);
  // A test for the beginning only. The declaration's attributes are not used, so an encoding named
  // there changes nothing.
  if (name.rfind(u"?xml", 0) != 0) RaiseException();
}

bool TfsXMLReader::ReadRootItem(TfsXMLItem* AItem) {
  String name, text;
  ReadTag(name, text);
  AItem->SetName(name);
  AItem->SetText(text);
  // Hands the tag just read to the calling level: when this call returns false, the caller
  // compares FLastTag with its own name. The item filled here is then thrown away by the caller.
  FLastTag = name;
  if (name.empty() || name.front() == u'/') return false;
  if (name.back() == u'/') {
    name.pop_back();
    AItem->SetName(name);
    return true;
  }
  // Covers an empty element with attributes, such as <a b="1"/>, where the slash ends the text and
  // not the name.
  if (!text.empty() && text.back() == u'/') {
    text.pop_back();
    AItem->SetText(text);
    return true;
  }
  for (;;) {
    auto child = std::make_unique<TfsXMLItem>();
    if (!ReadRootItem(child.get())) {
      // An empty last tag means the data ended, which closes the element silently; a closing tag
      // with another name raises.
      if (!FLastTag.empty() && !AnsiSameText(FLastTag, u"/" + AItem->Name())) RaiseException();
      return true;
    }
    AItem->AddItem(child.release());
  }
}

// --- TfsXMLWriter ---

void TfsXMLWriter::Flush() {
  if (FBuffer.empty()) return;
  FStream->WriteBuffer(FBuffer.data(), static_cast<std::int64_t>(FBuffer.size()));
  FBuffer.clear();
}

void TfsXMLWriter::WriteLine(const std::string& ALine) {
  FBuffer += ALine;
  if (FAutoIndent) FBuffer += "\r\n";
  // Output gathers until it passes the limit. A header written alone may therefore still be in the
  // buffer until WriteRootItem flushes it.
  if (FBuffer.size() > kBufferSizeForFlush) Flush();
}

void TfsXMLWriter::WriteHeader() { WriteLine("<?xml version=\"1.0\"?>"); }

void TfsXMLWriter::WriteItem(const TfsXMLItem* AItem, int ALevel) {
  const std::string indent(FAutoIndent ? static_cast<std::size_t>(ALevel) : 0, ' ');
  const std::string name = StringToAnsi(AItem->Name()).Bytes();
  std::string line = indent + "<" + name;
  if (!AItem->Text().empty()) {
    if (AItem->Text().front() != u' ') line += ' ';
    // The text is already in its escaped form, so it is written without another pass of
    // EscapeXMLText.
    line += StringToUtf8(AItem->Text());
  }
  line += AItem->Count() > 0 ? ">" : "/>";
  WriteLine(line);
  if (AItem->Count() == 0) return;
  for (int i = 0; i < AItem->Count(); ++i) WriteItem(AItem->GetItems(i), FAutoIndent ? ALevel + 2 : 0);
  WriteLine(indent + "</" + name + ">");
}

void TfsXMLWriter::WriteRootItem(const TfsXMLItem* ARoot) {
  WriteItem(ARoot, 0);
  Flush();
}

}  // namespace kx
