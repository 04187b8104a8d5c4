/*
 * Keeps an XML document together with a current node: navigation moves that node, and reading and
 * writing work on it or on its direct children. An empty fNode stands for the document element,
 * which is the state after a plain load. Clones share the document but have their own position, so
 * path lookups walk a clone and leave the caller's position alone. A document must be loaded or
 * created first, since Document raises without one. File saves go through a new file beside the
 * target, and a load can be told to write its input straight to a stream, keeping no document.
 */
#include "persist/uXML.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>

#include "core/KRLTempFunc.h"
#include "core/iKRLBuffers.h"
#include "core/iKRLEncodings.h"
#include "core/iKRLStreams.h"
#include "core/iKRLStrings.h"
#include "core/iKRLSystem.h"
#include "core/uCoreFunc.h"
#include "core/uKxError.h"
#include "persist/KxAdomXml.h"
#include "persist/iKRLXmlFunc.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/NumberText.h"

namespace kx {

namespace {

struct TXMLEncoding {
  StringView name;
  int codePage;
};

// Both lookups, by name and by code page, search this table, so an encoding is supported when it
// has a row here and fails with an assertion otherwise.
constexpr TXMLEncoding XMLEncodings[] = {
    {u"UTF-8", 65001}, {u"UTF-16LE", 1200}, {u"windows-1250", 1250}, {u"windows-1252", 1252}};

// Being noreturn, it can end functions that return a value without a dummy return after it.
[[noreturn]] void XMLAssertionFailure(StringView AMessage, int ALine) { AssertionFailure(AMessage, SXMLUnit, ALine); }

// Compares the native nodes underneath, because two wrapper objects can stand for the same node. A
// null on either side gives false, even when both are null.
bool SameNode(const Ref<IXMLNode>& A, const Ref<IXMLNode>& B) {
  return A && B && A->DOMNode()->NativeNode() == B->DOMNode()->NativeNode();
}

// Null for a node without children, which ends the child loops of this unit before their first
// pass.
Ref<IXMLNode> FirstChild(const Ref<IXMLNode>& ANode) {
  Ref<IXMLNodeList> children = ANode->ChildNodes();
  return children->Count() > 0 ? children->Nodes(0) : nullptr;
}

// The first child whose name is AName without regard to case.
Ref<IXMLNode> ChildNamed(const Ref<IXMLNode>& ANode, StringView AName) {
  // Direct children only, and the first match wins, so reading or writing by name does not reach a
  // later sibling of the same name.
  for (Ref<IXMLNode> child = FirstChild(ANode); child; child = child->NextSibling())
    if (CFxString::AnsiSame(child->NodeName(), AName)) return child;
  return nullptr;
}

// Replaces text that is already there and adds no text node of its own.
void SetNodeText(const Ref<IXMLNode>& ANode, StringView AText) {
  if (ANode->NodeType() == ntText) {
    ANode->SetNodeValue(Variant(String(AText)));
    return;
  }
  for (Ref<IXMLNode> child = FirstChild(ANode); child; child = child->NextSibling())
    if (child->NodeType() == ntText) child->SetNodeValue(Variant(String(AText)));
}

}  // namespace

// Folds a null node and a null value into the empty string, so callers need not test for either.
String NodeValueText(const Ref<IXMLNode>& ANode) {
  if (!ANode) return String();
  const Variant value = ANode->NodeValue();
  return VarIsNull(value) ? String() : VarToStr(value);
}

// Joins the direct text and CDATA children in document order. Text inside nested elements is left
// out: an element holding the text x, a child element with the text y and a CDATA section z gives
// xz. ANode must not be null.
String NodeText(const Ref<IXMLNode>& ANode) {
  if (ANode->NodeType() == ntText) return NodeValueText(ANode);
  String text;
  for (Ref<IXMLNode> child = FirstChild(ANode); child; child = child->NextSibling())
    if (child->NodeType() == ntText || child->NodeType() == ntCData) text += NodeValueText(child);
  return text;
}

Ref<IKxXMLDOMDocument> NewXMLDOMDocument() { return Ref<IKxXMLDOMDocument>(new TKxXMLDOMDocument); }

// ---------------------------------------------------------------------------------------------
// The document and its current node

Ref<TKxXMLDOMDocument> TKxXMLDOMDocument::CreateFrom(TKxXMLDOMDocument& ADocument) {
  // The document is shared, not copied: a change made through one object shows in the other, while
  // each moves its own position. A pending SaveOnLoad request is not carried over.
  Ref<TKxXMLDOMDocument> result(new TKxXMLDOMDocument);
  result->fXMLDocument = ADocument.fXMLDocument;
  result->fNode = ADocument.fNode;
  return result;
}

// The temporary from CreateFrom holds the object until the interface reference has taken its own
// count.
Ref<IKxXMLDOMDocument> TKxXMLDOMDocument::Clone() { return Ref<IKxXMLDOMDocument>(CreateFrom(*this).get()); }

// The one gate to fXMLDocument that checks for its presence. Some methods call it and drop the
// result just to raise early when no document is there.
Ref<IKRLXMLDocument> TKxXMLDOMDocument::Document() {
  if (!fXMLDocument) throw KxError(0, SXMLNoDocument, esFatal);
  return fXMLDocument;
}

// An empty fNode falls back to the document element, both after a load and after OpenFirstChild or
// OpenLastChild found no child. A document without a root element has nothing to fall back to and
// raises.
Ref<IXMLNode> TKxXMLDOMDocument::CurrentNode() {
  if (fNode) return fNode;
  Ref<IXMLNode> root = Document()->DocumentElement();
  if (!root) throw KxError(0, SXMLNoCurrentNode, esFatal);
  return root;
}

bool TKxXMLDOMDocument::IsDocumentElement(const Ref<IXMLNode>& ANode) {
  return SameNode(ANode, Document()->DocumentElement());
}

// The position goes together with the document, since a node of the old one must not be used on
// the next. Clones have references of their own and keep the old document.
void TKxXMLDOMDocument::ResetDocument() {
  fNode = nullptr;
  fXMLDocument = nullptr;
  fLastErrors.clear();
}

// Leaves a document without a root element, so CurrentNode raises until a load or CreateEmpty
// supplies one.
void TKxXMLDOMDocument::NewDocument() {
  ResetDocument();
  fXMLDocument = KRLXmlFunc::NewXmlDocument(u"1.0");
}

// ---------------------------------------------------------------------------------------------
// Encodings

int TKxXMLDOMDocument::GetXMLEncodingCodePage(StringView AEncodingName) {
  // Both sides are upper-cased, so utf-8 and UTF-8 both give 65001.
  const String name = UpperCase(AEncodingName);
  for (const TXMLEncoding& e : XMLEncodings)
    if (UpperCase(e.name) == name) return e.codePage;
  XMLAssertionFailure(SXMLNotSupportedEncodingName, 616);
}

String TKxXMLDOMDocument::GetXMLEncodingName(int AEncodingCodePage) {
  for (const TXMLEncoding& e : XMLEncodings)
    if (e.codePage == AEncodingCodePage) return String(e.name);
  XMLAssertionFailure(SXMLNotSupportedCodePage, 631);
}

String TKxXMLDOMDocument::GetEncoding() { return Document()->Encoding(); }

void TKxXMLDOMDocument::SetEncoding(StringView Value) { Document()->SetEncoding(Value); }

TKxXMLStandAlone TKxXMLDOMDocument::GetStandAloneMode() {
  const String value = LowerCase(Document()->StandAlone());
  // Any value besides yes and no, in whatever case, reads as unspecified.
  if (value == u"yes") return xsaYes;
  if (value == u"no") return xsaNo;
  return xsaUnspecified;
}

void TKxXMLDOMDocument::SetStandAloneMode(TKxXMLStandAlone AValue) {
  Document()->SetStandAlone(AValue == xsaYes ? u"yes" : AValue == xsaNo ? u"no" : u"");
}

// ---------------------------------------------------------------------------------------------
// Loading, creating and saving

void TKxXMLDOMDocument::SaveOnLoad(TMemoryStream* AStream, int ACodePage) {
  if (AStream != nullptr) GetXMLEncodingName(ACodePage);  // an unsupported code page fails here
  // Arms the next LoadFromStream; a null AStream disarms it. The stream is not owned and has to
  // live until that load.
  fSaveOnLoad = AStream;
  fSaveOnLoadCodePage = ACodePage;
}

// With a request from SaveOnLoad pending, the input is first offered to KxAdomSaveAsLoaded, which
// writes it to the requested stream. If that declines, the stream is put back and the ordinary
// load builds the document, so fSavedOnLoad tells which way was taken.
bool TKxXMLDOMDocument::LoadFromStream(TStream& AStream, bool ASkipWhiteSpace) {
  fSavedOnLoad = false;
  // The exchange uses the request up at once, so it applies to this load alone, even when the load
  // throws.
  if (TMemoryStream* const out = std::exchange(fSaveOnLoad, nullptr); out != nullptr) {
    // Marks where this attempt's output begins, as the stream may already hold data in front of
    // it.
    const std::int64_t start = out->Position();
    const String encoding = GetXMLEncodingName(fSaveOnLoadCodePage);
    bool saved = false;
    // A memory stream is read where it lies, as the ordinary load reads it.
    if (auto* memory = dynamic_cast<TCustomMemoryStream*>(&AStream); memory != nullptr) {
      // Takes the whole memory block, whatever the stream's position is. That position is not
      // moved, so this branch has nothing to rewind when the attempt is declined.
      saved = KxAdomSaveAsLoaded(memory->Memory(), static_cast<std::size_t>(memory->Size()), !ASkipWhiteSpace,
                                 encoding, *out);
      // Leaves the source at its end, where reading it through would have left it.
      if (saved) AStream.SetPosition(memory->Size());
    } else {
      // A stream may report a negative size; without the clamp to 0 the cast would ask for an
      // enormous buffer.
      TBytes bytes(static_cast<std::size_t>(std::max<std::int64_t>(AStream.Size(), 0)));
      AStream.SetPosition(0);
      if (!bytes.empty()) AStream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
      saved = KxAdomSaveAsLoaded(bytes.data(), bytes.size(), !ASkipWhiteSpace, encoding, *out);
      // The ordinary load below has to find the input at its start again.
      if (!saved) AStream.SetPosition(0);
    }
    if (saved) {
      // After a direct save no document is held, so calls that need one raise until the next load
      // or CreateEmpty.
      ResetDocument();
      fSavedOnLoad = true;
      return true;
    }
    // Removes what the declined attempt wrote: a stream that stood at 100 and grew to 140 goes
    // back to 100, for both size and position.
    out->SetSize(start);
    out->SetPosition(start);
  }
  NewDocument();
  // Has to be set before the parse, which is where white space is kept or dropped.
  fXMLDocument->SetPreserveWhiteSpace(!ASkipWhiteSpace);
  fXMLDocument->LoadFromStream(AStream);
  return true;
}

// Does not look at a SaveOnLoad request; one that is pending stays armed for the next
// LoadFromStream.
bool TKxXMLDOMDocument::LoadFromFile(StringView AFile, bool ASkipWhiteSpace) {
  NewDocument();
  fXMLDocument->SetPreserveWhiteSpace(!ASkipWhiteSpace);
  fXMLDocument->LoadFromFile(AFile);
  return true;
}

bool TKxXMLDOMDocument::LoadFromBytes(const TBytes& ABytes, bool ASkipWhiteSpace) {
  // Wrapped in a stream and passed to LoadFromStream, so a pending SaveOnLoad applies to bytes as
  // well.
  TKRLMemoryStream stream(ABytes);
  return LoadFromStream(stream, ASkipWhiteSpace);
}

void TKxXMLDOMDocument::CreateEmpty(StringView ADocumentElementName, StringView ANamespaceURI) {
  NewDocument();
  fXMLDocument->SetActive(true);
  fXMLDocument->SetEncoding(GetXMLEncodingName(65001));
  fXMLDocument->SetVersion(u"1.0");
  fXMLDocument->SetDocumentElement(fXMLDocument->CreateElement(ADocumentElementName, ANamespaceURI));
  // Puts the position on the new root, so children can be added right away.
  OpenRoot();
}

// Both stream saves and both byte saves end here, and the file saves reach it through
// SaveToStream.
void TKxXMLDOMDocument::WriteDocument(TStream& AStream) { Document()->SaveToStream(AStream); }

// The document's encoding is switched for the length of the write and put back on success and on
// failure alike.
void TKxXMLDOMDocument::SaveToStream(TStream& AStream, int AEncodingCodePage) {
  const String previous = GetEncoding();
  // The name is looked up before the encoding is changed, so an unsupported code page raises with
  // the document as it was.
  SetEncoding(GetXMLEncodingName(AEncodingCodePage));
  try {
    WriteDocument(AStream);
  } catch (...) {
    SetEncoding(previous);
    throw;
  }
  SetEncoding(previous);
}

void TKxXMLDOMDocument::SaveToStream(TStream& AStream) { WriteDocument(AStream); }

namespace {

// The file a save writes before it is put into place: a file without a name in the target's
// folder where the file system makes one (O_TMPFILE), else one under a hidden name there, so that
// nothing a program taking the folder's files would take is ever seen, even when the process is
// killed while writing. Closed, and a hidden one removed, unless it was put into place.
class TNewFile {
 public:
  TNewFile() = default;
  // Each object owns a descriptor and perhaps a file on disk, and a copy would close and remove
  // them twice.
  TNewFile(const TNewFile&) = delete;
  TNewFile& operator=(const TNewFile&) = delete;
  // A file without a name vanishes when its descriptor closes, but a hidden one needs the unlink.
  // After a successful PutInPlace the descriptor is -1 and the name empty, so neither step runs.
  ~TNewFile() {
    if (fFd >= 0) ::close(fFd);
    if (!fHiddenName.empty()) ::unlink(fHiddenName.c_str());
  }

  // False with errno set when neither kind of file can be made in AFolder.
  bool Create(const std::string& AFolder) {
    // The mode 0666 is narrowed by the process's umask, as for an ordinary new file. O_CLOEXEC
    // keeps the descriptor out of programs started meanwhile.
    fFd = ::open(AFolder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fFd >= 0) return true;
    // EOPNOTSUPP: the file system has no files without names; EISDIR: the kernel does not know them.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
    // A fresh name clashes by chance hardly ever: a clash again and again is no chance (a name cut
    // short, a folder that is a file), and ends the attempts with the clash's error.
    for (int clashes = 0;;) {
      std::string name = HiddenName(AFolder);
      // O_EXCL makes the open fail on an existing name instead of opening a file that belongs to
      // someone else.
      fFd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fFd >= 0) {
        fHiddenName = std::move(name);
        return true;
      }
      // Only a name clash is worth another try. The sixteenth clash gives up with errno still
      // EEXIST; any other error ends the loop at once.
      if (errno != EEXIST || ++clashes == kMaxNameClashes) return false;
    }
  }
  int Handle() const { return fFd; }

  // Gives the written file the name ATarget, replacing a file of that name; false with errno set.
  bool PutInPlace(const std::string& AFolder, const std::string& ATarget) {
    if (fHiddenName.empty()) {
      // Linked in whole under the target's name when it has none yet; else under a hidden name
      // first, since a link never replaces a file, and renamed over it from there.
      if (Link(ATarget)) return Close();
      // EEXIST means the target is already there and must be replaced, which the hidden name and
      // the rename below take care of.
      if (errno != EEXIST) return false;
      for (int clashes = 0;;) {
        std::string name = HiddenName(AFolder);
        if (Link(name)) {
          // Remembered at once, so that the destructor removes the link if the rename fails.
          fHiddenName = std::move(name);
          break;
        }
        if (errno != EEXIST || ++clashes == kMaxNameClashes) return false;
      }
    }
    // Within one folder the rename swaps the files in a single step, so a reader opening the name
    // gets the old file or the new one. This is why the new file is made in the target's folder
    // and not in a temporary one.
    if (::rename(fHiddenName.c_str(), ATarget.c_str()) != 0) return false;
    // The hidden name no longer exists; leaving it set would make the destructor unlink a path
    // that is not this object's any more.
    fHiddenName.clear();
    return Close();
  }

 private:
  static std::string HiddenName(const std::string& AFolder) {
    // The leading dot hides the file from ordinary listings, and the new GUID makes each call give
    // another name, which the retry loops rely on.
    return AFolder + "/." + StringToUtf8(KRLGuid::CreateNewPacked()) + "_" + StringToUtf8(SKRLTempFileSuffix);
  }
  bool Link(const std::string& AName) const {
    // Through the process's own descriptor link, which needs no privilege; without /proc, by the
    // descriptor itself, which needs it.
    const std::string own = "/proc/self/fd/" + std::to_string(fFd);
    // The entry under /proc is a symbolic link, and AT_SYMLINK_FOLLOW makes the new name refer to
    // the open file instead of to that link.
    if (::linkat(AT_FDCWD, own.c_str(), AT_FDCWD, AName.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    // ENOENT is taken as a missing /proc. Other errors go back with errno untouched, since
    // PutInPlace tells a clash by EEXIST.
    if (errno != ENOENT) return false;
    return ::linkat(fFd, "", AT_FDCWD, AName.c_str(), AT_EMPTY_PATH) == 0;
  }
  // The bytes are on the disk already (fsync): what closing reports changes nothing.
  bool Close() {
    ::close(std::exchange(fFd, -1));
    // A constant true, so that PutInPlace can return the call directly as its own success.
    return true;
  }

  static constexpr int kMaxNameClashes = 16;
  int fFd = -1;
  // Empty while the file has no name, and again once it has been renamed into place.
  std::string fHiddenName;
};

// Writes through AWrite into a new file in AFileName's folder, flushes it to the disk and puts it
// into place: a failure, or the process's end, leaves neither a half-written file under the name
// nor a damaged earlier one, and no other file in the folder.
template <typename F>
void SaveReplacing(StringView AFileName, F&& AWrite) {
  // A NUL would end the name there for the system, which would write another file.
  if (AFileName.find(u'\0') != StringView::npos)
    throw EFCreateError(SFCreateError, {String(AFileName), KRLSystem::SysErrorMessage(EINVAL)});
  const std::filesystem::path target(StringToUtf8(AFileName));
  std::filesystem::path folder = target.parent_path();
  // A bare name such as out.xml has no parent path, and an empty folder would turn the hidden name
  // into one at the file system's root.
  if (folder.empty()) folder = ".";
  TNewFile file;
  if (!file.Create(folder.string())) {
    // Saved first, because the file system calls below may overwrite errno before the message is
    // built.
    const int error = errno;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(target, ec);
    throw EFCreateError(SFCreateError, {ec ? String(AFileName) : Utf8ToString(absolute.lexically_normal().string()),
                                        KRLSystem::SysErrorMessage(error)});
  }
  {
    // A THandleStream does not close its handle, which stays with TNewFile. If AWrite throws, the
    // destructor of TNewFile discards the file and the target is left as it was.
    THandleStream stream(file.Handle());
    AWrite(stream);
  }
  // Flushed before the name is given, so that after a crash the name does not lead to a file whose
  // content had not reached the disk.
  if (::fsync(file.Handle()) != 0) throw EWriteError(KRLSystem::SysErrorMessage(errno));
  struct stat existing {};
  // The replaced file's permissions carry over: an old file with mode 0640 gives a new one with
  // 0640. The mask removes the file type bits of st_mode. A failing fchmod does not stop the save.
  if (::stat(target.c_str(), &existing) == 0) ::fchmod(file.Handle(), existing.st_mode & 07777);
  if (!file.PutInPlace(folder.string(), target.string()))
    throw EFCreateError(SFCreateError, {String(AFileName), KRLSystem::SysErrorMessage(errno)});
}

}  // namespace

void TKxXMLDOMDocument::SaveToFile(StringView AFileName, int AEncodingCodePage) {
  // Raises when there is no document, before a file is created.
  Document();
  GetXMLEncodingName(AEncodingCodePage);  // an unsupported code page fails before any file is touched
  SaveReplacing(AFileName, [&](TStream& AStream) { SaveToStream(AStream, AEncodingCodePage); });
}

void TKxXMLDOMDocument::SaveToFile(StringView AFileName) {
  // As in the overload above, a missing document is found out before a file is created.
  Document();
  SaveReplacing(AFileName, [&](TStream& AStream) { SaveToStream(AStream); });
}

void TKxXMLDOMDocument::SaveToBytes(TBytes& ABytes, int AEncodingCodePage) {
  // The document keeps this encoding afterwards, unlike in SaveToStream, so a later save without a
  // code page uses it too.
  SetEncoding(GetXMLEncodingName(AEncodingCodePage));
  TKRLMemoryStream stream;
  WriteDocument(stream);
  ABytes = stream.ToBytes();
}

void TKxXMLDOMDocument::SaveToBytes(TBytes& ABytes) {
  TKRLMemoryStream stream;
  WriteDocument(stream);
  ABytes = KRLStream::ReadBytes(&stream, 0, stream.Size(), true);
}

String TKxXMLDOMDocument::GetPreviewString() { return Document()->GetTrimmedXML(); }

// ---------------------------------------------------------------------------------------------
// Copies between documents

Ref<IXMLNode> TKxXMLDOMDocument::ImportAttribute(const Ref<IXMLNode>& AElement, const Ref<IXMLNode>& ASource) {
  const String value = NodeValueText(ASource);
  Ref<IXMLNodeList> attributes = AElement->AttributeNodes();
  // A namespace declaration is set as one, so that the elements copied below it find their prefix
  // bound; the declaration an element got on insertion is the same one and is only set again.
  const String name = ASource->NodeName();
  if (name == u"xmlns" || name.starts_with(u"xmlns:")) {
    As<IDOMElement>(AElement->DOMNode())->setAttributeNS(SXmlnsNamespace, name, value);
    // Looked up again because setAttributeNS works on the DOM element and gives back no wrapper
    // node to return.
    return attributes->FindNode(name);
  }
  Ref<IXMLNode> attribute = Document()->CreateNode(ASource->NodeName(), ntAttribute, value);
  attribute->SetNodeValue(Variant(value));
  attributes->Add(attribute);
  return attribute;
}

// Builds the copy under AParent and returns it, working down through the children when ADeep is
// set. Elements and document nodes reach that last step; the other kinds return from their case,
// so their children are not copied. ASource must not be null.
Ref<IXMLNode> TKxXMLDOMDocument::ImportNode(const Ref<IXMLNode>& AParent, const Ref<IXMLNode>& ASource, bool ADeep) {
  if (!ASource) XMLAssertionFailure(u"", 1020);
  Ref<IKRLXMLDocument> document = Document();
  Ref<IXMLNode> result;
  switch (ASource->NodeType()) {
    case ntElement: {
      result = AParent->AddChild(ASource->NodeName(), ASource->NamespaceURI(), false);
      Ref<IXMLNodeList> attributes = ASource->AttributeNodes();
      // The attributes come before the children, so a namespace declared on this element is in
      // place when a prefixed child is added below it.
      for (int i = 0; i < attributes->Count(); ++i) ImportAttribute(result, attributes->Nodes(i));
      break;
    }
    case ntAttribute:
      return ImportAttribute(AParent, ASource);
    case ntText:
    case ntComment:
      // Text or a comment without a value is skipped, so null is a possible result for these
      // kinds. The recursive call ignores it and goes on with the next child.
      if (VarIsNull(ASource->NodeValue())) return nullptr;
      result = document->CreateNode(NodeValueText(ASource), ASource->NodeType());
      AParent->ChildNodes()->Add(result);
      return result;
    case ntCData:
      result = document->CreateNode(NodeValueText(ASource), ntCData);
      AParent->ChildNodes()->Add(result);
      return result;
    case ntEntityRef:
    case ntProcessingInstr:
      result = document->CreateNode(ASource->NodeName(), ASource->NodeType(), NodeValueText(ASource));
      AParent->ChildNodes()->Add(result);
      return result;
    case ntDocument:
      result = document->CreateNode(ASource->NodeName(), ntDocument, NodeValueText(ASource));
      AParent->ChildNodes()->Add(result);
      break;
    default:
      // Raises in the middle of a deep copy; the nodes copied before it stay under AParent.
      XMLAssertionFailure(SXMLNotSupportedNodeType, 1080);
  }
  if (ADeep)
    for (Ref<IXMLNode> child = FirstChild(ASource); child; child = child->NextSibling())
      ImportNode(result, child, true);
  return result;
}

namespace {

// Gets from the interface to the implementing object, whose own methods are needed here. Another
// implementation of the interface raises EInvalidCast. The result is borrowed and lasts as long as
// ADocument holds the object.
TKxXMLDOMDocument& DocumentObject(const Ref<IKxXMLDOMDocument>& ADocument) {
  Ref<IKxInstance> instance = As<IKxInstance>(ADocument);
  auto* object = dynamic_cast<TKxXMLDOMDocument*>(instance->GetInstance());
  if (object == nullptr) throw EInvalidCast(SInvalidCast);
  return *object;
}

}  // namespace

void TKxXMLDOMDocument::AppendDocument(const Ref<IKxXMLDOMDocument>& ADocument) {
  TKxXMLDOMDocument& source = DocumentObject(ADocument);
  // Copies the source's root element, wherever the source is positioned, and moves this document's
  // position onto the copy.
  fNode = ImportNode(CurrentNode(), source.Document()->DocumentElement(), true);
}

void TKxXMLDOMDocument::LoadFromDocument(const Ref<IKxXMLDOMDocument>& ADocument, bool AIntoRoot) {
  // The source is taken first: loading into itself would otherwise drop what is to be copied.
  TKxXMLDOMDocument& source = DocumentObject(ADocument);
  // Copies from the source's current node, so a positioned source passes on just that branch.
  Ref<IXMLNode> sourceNode = source.CurrentNode();
  // Holds the source's document when the source is this object, since CreateEmpty below lets go of
  // it.
  Ref<IKRLXMLDocument> keep = source.Document();
  if (AIntoRoot) {
    // ImportNode needs a parent to copy under, so the branch first goes below a temporary root,
    // which the copy then replaces.
    CreateEmpty(u"Dummy", u"");
    Ref<IXMLNode> copy = ImportNode(CurrentNode(), sourceNode, true);
    fXMLDocument->ReplaceDocumentElement(copy);
    // The position still pointed at the temporary root, which is no longer part of the document.
    OpenRoot();
  } else {
    Ref<IXMLNode> copy = ImportNode(CurrentNode(), sourceNode, true);
    // Goes to the parent that received the copy, whereas AppendDocument moves onto the copy
    // itself.
    fNode = copy->ParentNode();
  }
}

// ---------------------------------------------------------------------------------------------
// Navigation

void TKxXMLDOMDocument::OpenRoot() { fNode = Document()->DocumentElement(); }

// Stops at the document element, so the document node above it is not reached. When the result is
// false the position is unchanged.
bool TKxXMLDOMDocument::OpenParent() {
  Ref<IXMLNode> current = CurrentNode();
  if (IsDocumentElement(current)) return false;
  Ref<IXMLNode> parent = current->ParentNode();
  if (!parent) return false;
  fNode = parent;
  return true;
}

bool TKxXMLDOMDocument::OpenElement(int AIndex) {
  Ref<IXMLNodeList> children = CurrentNode()->ChildNodes();
  // The index starts at 0 and counts child nodes of every kind, text and comments included, in
  // step with GetElementCount.
  if (AIndex >= children->Count()) return false;
  fNode = children->Nodes(AIndex);
  return true;
}

bool TKxXMLDOMDocument::OpenElement(StringView AName) {
  Ref<IXMLNode> child = ChildNamed(CurrentNode(), AName);
  if (!child) return false;
  fNode = child;
  return true;
}

void TKxXMLDOMDocument::OpenFirstChild() {
  Ref<IXMLNodeList> children = CurrentNode()->ChildNodes();
  // Without children the position becomes empty, and CurrentNode then reads as the document
  // element. A caller that must stay in this branch should ask HasSubElements first.
  fNode = children->Count() > 0 ? children->Nodes(0) : nullptr;
}

void TKxXMLDOMDocument::OpenLastChild() {
  Ref<IXMLNodeList> children = CurrentNode()->ChildNodes();
  // The same fallback to the document element applies here when there are no children.
  fNode = children->Count() > 0 ? children->Nodes(children->Count() - 1) : nullptr;
}

// Steps over nodes of every kind, so the next one may be text or a comment. At the last sibling
// the position stays where it is.
bool TKxXMLDOMDocument::NextElement() {
  Ref<IXMLNode> next = CurrentNode()->NextSibling();
  if (!next) return false;
  fNode = next;
  return true;
}

bool TKxXMLDOMDocument::PreviousElement() {
  Ref<IXMLNode> previous = CurrentNode()->PreviousSibling();
  if (!previous) return false;
  fNode = previous;
  return true;
}

// Walks depth first in document order with one ACounter shared by all levels. Take position 2 for
// the name a, in a root holding an a and then a b with an a inside: the first a lowers the counter
// to 1, b does not match, and the inner a brings it to 0 and is taken.
bool TKxXMLDOMDocument::FindIn(const Ref<IXMLNode>& AParent, StringView AElementName, bool ARecursive, int& ACounter) {
  for (Ref<IXMLNode> child = FirstChild(AParent); child; child = child->NextSibling()) {
    if (ACounter != 0 && CFxString::AnsiSame(child->NodeName(), AElementName)) --ACounter;  // 0 takes this child
    // A counter that starts at 0 takes the very first child, whatever its name.
    if (ACounter == 0) {
      fNode = child;
      return true;
    }
    // The children of a match that was counted but not taken are searched too, before its next
    // sibling.
    if (ARecursive && child->NodeType() != ntText && FindIn(child, AElementName, ARecursive, ACounter)) return true;
  }
  return false;
}

bool TKxXMLDOMDocument::FindElement(StringView AElementName, bool ARecursive, int APosition) {
  // A local copy, as FindIn counts it down. Position 1 means the first match, and fNode moves just
  // when one is found.
  int counter = APosition;
  return FindIn(CurrentNode(), AElementName, ARecursive, counter);
}

// Builds the path from the node upwards, putting each step in front: the third Item below the
// first Order gives \Order[1]\Item[3]. The document element is left out, so at the root the path
// is empty. GetXMLFromPath splits at slashes and does not read this form.
String TKxXMLDOMDocument::GetPath() {
  Document();
  String path;
  for (Ref<IXMLNode> node = fNode; node && !IsDocumentElement(node); node = node->ParentNode()) {
    // Counts from 1, over preceding elements with exactly the same name.
    int index = 1;
    for (Ref<IXMLNode> sibling = node->PreviousSibling(); sibling; sibling = sibling->PreviousSibling())
      if (sibling->NodeType() == ntElement && sibling->NodeName() == node->NodeName()) ++index;
    path = u"\\" + node->NodeName() + u"[" + IntToStr(index) + u"]" + path;
  }
  return path;
}

// ---------------------------------------------------------------------------------------------
// Reading

String TKxXMLDOMDocument::GetElement(int AIndex) {
  Ref<IXMLNodeList> children = CurrentNode()->ChildNodes();
  if (AIndex >= children->Count()) return String();
  Ref<IXMLNode> child = children->Nodes(AIndex);
  // A text child is shown by its content, as its node name says nothing about it.
  return child->NodeType() == ntText ? NodeValueText(child) : child->NodeName();
}

TKxXMLElementType TKxXMLDOMDocument::GetElementType() {
  Ref<IXMLNode> current = CurrentNode();
  // Tested first, because the document element is an ordinary ntElement as well and would be
  // reported as a sub-element.
  if (IsDocumentElement(current)) return xeRootElement;
  switch (current->NodeType()) {
    case ntElement:
      return xeSubElement;
    case ntText:
      return xeText;
    default:
      return xeUnknown;
  }
}

String TKxXMLDOMDocument::GetElementText() { return NodeText(CurrentNode()); }

String TKxXMLDOMDocument::GetElementName() { return CurrentNode()->NodeName(); }

int TKxXMLDOMDocument::GetElementCount() { return CurrentNode()->ChildNodes()->Count(); }

// Gives the current node's XML as bytes in the document's own encoding, converted by way of
// UTF-16. An encoding that is not in the XMLEncodings table raises.
TBytes TKxXMLDOMDocument::GetElementData() {
  std::unique_ptr<TEncoding> encoding = KRLEncoding::NewEncoding(GetXMLEncodingCodePage(GetEncoding()));
  std::unique_ptr<TEncoding> unicode = KRLEncoding::NewEncoding(1200);
  TBytes bytes = unicode->GetBytes(Document()->GetNodeXML(CurrentNode()));
  // A byte order mark at the front would be converted along with the text and end up in the
  // result.
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) bytes.erase(bytes.begin(), bytes.begin() + 2);
  bytes = TEncoding::Convert(*unicode, *encoding, bytes);
  // Cuts one closing line break, the bytes 13 and 10: in UTF-8 a four-character element followed
  // by it shrinks from 6 bytes to 4.
  if (bytes.size() > 1 && bytes[bytes.size() - 2] == 13 && bytes.back() == 10) bytes.resize(bytes.size() - 2);
  return bytes;
}

int TKxXMLDOMDocument::GetAttributeCount() { return CurrentNode()->AttributeNodes()->Count(); }

String TKxXMLDOMDocument::GetAttribute(int AIndex) {
  Ref<IXMLNodeList> attributes = CurrentNode()->AttributeNodes();
  if (AIndex >= attributes->Count()) return String();
  return attributes->Nodes(AIndex)->NodeName();
}

// Matches the full name or the name without its prefix, so id also finds x:id; the first match in
// attribute order wins, and case matters. A missing attribute and an empty one give the same empty
// result.
String TKxXMLDOMDocument::GetAttributeValue(StringView AName) {
  Ref<IXMLNode> current = CurrentNode();
  if (current->NodeType() != ntElement) return String();
  Ref<IXMLNodeList> attributes = current->AttributeNodes();
  for (int i = 0; i < attributes->Count(); ++i) {
    Ref<IXMLNode> attribute = attributes->Nodes(i);
    if (attribute->NodeName() == AName || attribute->LocalName() == AName) return NodeValueText(attribute);
  }
  return String();
}

String TKxXMLDOMDocument::GetComment() {
  // Collects the comments directly below the current node, joined without a separator.
  String text;
  for (Ref<IXMLNode> child = FirstChild(CurrentNode()); child; child = child->NextSibling())
    if (child->NodeType() == ntComment) text += NodeValueText(child);
  return text;
}

bool TKxXMLDOMDocument::ReadElement(StringView AName, String& AText) {
  // Cleared before the search, so AText holds nothing from earlier when the result is false. True
  // with an empty AText means the element is there but has no text, a difference the ReadAs
  // methods build on.
  AText.clear();
  Ref<IXMLNode> child = ChildNamed(CurrentNode(), AName);
  if (!child) return false;
  AText = NodeText(child);
  return true;
}

// Text counts as a child here, so an element with nothing but text also gives true.
bool TKxXMLDOMDocument::HasSubElements() { return CurrentNode()->HasChildNodes(); }

bool TKxXMLDOMDocument::IsInDefaultNamespace(const Ref<IXMLNode>& ANode) {
  // A null ANode stands for the current node.
  Ref<IXMLNode> node = ANode ? ANode : CurrentNode();
  if (!node->Prefix().empty()) return false;
  // Goes up through the ancestors; the nearest xmlns declaration decides, and outer ones are not
  // looked at.
  for (; node; node = node->ParentNode()) {
    if (Ref<IXMLNode> declaration = node->AttributeNodes()->FindNode(u"xmlns"))
      return !VarIsNull(declaration->NodeValue());
  }
  return false;
}

String TKxXMLDOMDocument::GetFileName() {
  String systemId = Document()->GetDocTypeSystemId();
  // GetToken cuts what it returns off systemId. The cut-off part is dropped on purpose, and the
  // rest goes on as the file name.
  KRLToken::GetToken(systemId, u":/");
  return KRLString::SearchReplace(systemId, u"/", u"\\", {srAll});
}

// ---------------------------------------------------------------------------------------------
// Writing

void TKxXMLDOMDocument::CreateChildElement(StringView AName) {
  // In each of the three cases below the position moves into the new element, so a caller adding
  // siblings has to call OpenParent in between.
  Ref<IXMLNode> current = CurrentNode();
  // A prefix must already be declared where the new element goes, as AddChild needs its URI; an
  // undeclared one raises before anything is added.
  if (KRLCustomXmlFunc::IsPrefixed(AName)) {
    const String prefix = KRLCustomXmlFunc::ExtractPrefix(AName);
    const String uri = current->FindNamespaceURI(prefix);
    if (uri.empty()) XMLAssertionFailure(Format(SXMLUndeclaredPrefix, {prefix}), 917);
    fNode = current->AddChild(AName, uri, false);
  } else if (IsInDefaultNamespace(current)) {
    fNode = current->AddChild(AName);
  } else {
    fNode = current->AddChild(AName, u"", false);
  }
}

void TKxXMLDOMDocument::CreateChildTextNode(StringView AText) {
  Ref<IXMLNode> current = CurrentNode();
  if (current->NodeType() != ntElement) XMLAssertionFailure(u"", 983);
  current->SetText(AText);
  Ref<IXMLNode> text = FirstChild(current);
  // The position is to move onto the text node, so a text that leaves no such node behind is an
  // error here.
  if (!text || text->NodeType() != ntText) XMLAssertionFailure(u"", 979);
  fNode = text;
}

void TKxXMLDOMDocument::AddChildElementWithText(StringView AName, StringView AText) {
  // The position stays where it was, unlike in CreateChildElement, so several calls in a row add
  // siblings.
  CurrentNode()->AddChild(AName)->SetText(AText);
}

void TKxXMLDOMDocument::AddComment(StringView AComment) {
  Ref<IXMLNode> current = CurrentNode();
  current->ChildNodes()->Add(current->OwnerDocument()->CreateNode(AComment, ntComment));
}

void TKxXMLDOMDocument::AddCData(StringView ACData) {
  Ref<IXMLNode> current = CurrentNode();
  current->ChildNodes()->Add(current->OwnerDocument()->CreateNode(ACData, ntCData));
}

void TKxXMLDOMDocument::ClearChildElements() {
  // The loop deletes index 0 each time because the remaining children move up. Attributes are
  // kept.
  Ref<IXMLNode> current = CurrentNode();
  while (current->HasChildNodes()) current->ChildNodes()->Delete(0);
}

void TKxXMLDOMDocument::SetAttributeValue(StringView AName, StringView AValue) {
  Ref<IXMLNode> current = CurrentNode();
  // Nodes that cannot carry attributes are passed over without an error.
  if (current->NodeType() != ntElement) return;
  Ref<IXMLNodeList> attributes = current->AttributeNodes();
  Ref<IXMLNode> found;
  // Runs through to the end, so if several names match, the last one is changed.
  for (int i = 0; i < attributes->Count(); ++i)
    if (Ref<IXMLNode> attribute = attributes->Nodes(i); KRLString::Same(attribute->NodeName(), AName, false))
      found = attribute;
  const Variant value{String(AValue)};
  if (found) {
    found->SetNodeValue(value);
    return;
  }
  Ref<IXMLNode> attribute = Document()->CreateNode(AName, ntAttribute, AValue);
  attribute->SetNodeValue(value);
  attributes->Add(attribute);
}

// Changes an existing child and does not create a missing one; false tells the caller that there
// was none.
bool TKxXMLDOMDocument::WriteElement(StringView AName, StringView AText) {
  Ref<IXMLNode> child = ChildNamed(CurrentNode(), AName);
  if (!child) return false;
  SetNodeText(child, AText);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Typed values

void TKxXMLDOMDocument::WriteAsString(StringView AElementName, StringView AValue) {
  // The result is dropped here and in the other WriteAs methods: when the element is missing,
  // nothing is written and nothing is reported.
  WriteElement(AElementName, AValue);
}

void TKxXMLDOMDocument::WriteAsInteger(StringView AElementName, std::int32_t AValue) {
  WriteElement(AElementName, IntToStr(AValue));
}

void TKxXMLDOMDocument::WriteAsFloat(StringView AElementName, double AValue) {
  WriteElement(AElementName, FloatToStr(AValue));
}

void TKxXMLDOMDocument::WriteAsDate(StringView AElementName, TDateTime AValue) {
  // Written in the form that ReadAsDateTime reads back.
  WriteElement(AElementName, DateToYYYYMMDD(AValue));
}

String TKxXMLDOMDocument::ReadAsString(StringView AElementName, StringView ADefaultValue) {
  String text;
  // The default stands in for a missing element. One that is present but empty gives the empty
  // text.
  return ReadElement(AElementName, text) ? text : String(ADefaultValue);
}

// Has two different fallbacks. With a default of 5, a missing element gives 5, the text 12 gives
// 12, and the text abc gives 0, not 5.
std::int32_t TKxXMLDOMDocument::ReadAsInteger(StringView AElementName, std::int32_t ADefaultValue) {
  String text;
  if (!ReadElement(AElementName, text)) return ADefaultValue;
  try {
    return StrToInt(text);
  } catch (const EConvertError&) {
    return 0;
  }
}

double TKxXMLDOMDocument::ReadAsFloat(StringView AElementName, double ADefaultValue) {
  String text;
  return ReadElement(AElementName, text) ? StrToFloatDot(text) : ADefaultValue;
}

TDateTime TKxXMLDOMDocument::ReadAsDateTime(StringView AElementName, TDateTime ADefaultValue) {
  String text;
  return ReadElement(AElementName, text) ? YYYYMMDDToDate(text) : ADefaultValue;
}

bool TKxXMLDOMDocument::ReadAsBoolean(StringView AElementName, bool ADefaultValue) {
  String text;
  return ReadElement(AElementName, text) ? ANToBool(text) : ADefaultValue;
}

// ---------------------------------------------------------------------------------------------
// CFxXML

String CFxXML::EscapeDelimiters(StringView AText) {
  struct TEntity {
    char16_t delimiter;
    StringView entity;
  };
  static constexpr TEntity Entities[] = {
      {u'&', u"&amp;"}, {u'<', u"&lt;"}, {u'>', u"&gt;"}, {u'"', u"&quot;"}, {u'\'', u"&apos;"}};
  String result;
  result.reserve(AText.size());
  // Each input character is looked at once and the inserted entities are not scanned again, so
  // their own ampersands are not escaped a second time. The three characters R&D become seven.
  for (char16_t c : AText) {
    const auto* e = std::find_if(std::begin(Entities), std::end(Entities),
                                 [c](const TEntity& entity) { return entity.delimiter == c; });
    if (e == std::end(Entities))
      result += c;
    else
      result += e->entity;
  }
  return result;
}

// Opens one child per step from the current node of AXML, matching names without regard to case. A
// step takes the first child of that name and does not go back: if the first Order has no Item,
// Order/Item gives null even when a second Order has one.
Ref<IKxXMLDOMDocument> CFxXML::GetXMLFromPath(const Ref<IKxXMLDOMDocument>& AXML, StringView APath) {
  String rest(APath);
  String token = KRLToken::GetToken(rest, u"/");
  // A blank path gives null, not the starting node.
  if (KRLString::IsBlank(token)) return nullptr;
  // Walking a clone leaves the position of AXML unmoved, also when a step fails halfway.
  Ref<IKxXMLDOMDocument> cursor = AXML->Clone();
  // The first blank step ends the walk, and the node reached by then is the result.
  while (!KRLString::IsBlank(token)) {
    if (!cursor->OpenElement(StringView(token))) return nullptr;
    token = KRLToken::GetToken(rest, u"/");
  }
  return cursor;
}

// ADefault is used when the path is not found and, with ADefaultWhenEmpty, also for a blank
// result. A missing attribute on a found element reads as empty, so it takes the default just when
// that flag is set.
String CFxXML::GetStringFromPath(const Ref<IKxXMLDOMDocument>& AXML, StringView APath, StringView ADefault,
                                 bool ADefaultWhenEmpty, bool AGetAttribute, StringView AAttributeName) {
  Ref<IKxXMLDOMDocument> found = GetXMLFromPath(AXML, APath);
  if (!found) return String(ADefault);
  String result = AGetAttribute ? found->GetAttributeValue(AAttributeName) : found->GetElementText();
  if (ADefaultWhenEmpty && KRLString::IsBlank(result)) result = String(ADefault);
  return result;
}

}  // namespace kx
