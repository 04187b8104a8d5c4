/*
 * Keeps an XML document in memory as doubly linked elements and attributes, fills it through
 * expat's callbacks and writes it back. Each TKxXMLTree is a cursor, an element plus one of its
 * attributes, over a root that several trees can share, so an edit through one shows in the
 * others. Loading runs from stream to expat buffer to the TParse handlers, which hang nodes below
 * the cursor; saving runs from WriteDocument through WriteElements and TTreeOutput to the stream.
 * Before a node is freed, FreeElement or FreeAttribute moves the cursors and stacked bookmarks of
 * the trees sharing the root off it.
 */
#include "persist/uXMLTree.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <mutex>
#include <utility>

#include "core/iKRLEncodings.h"
#include "core/iKRLFileUtils.h"
#include "core/iKRLStreams.h"
#include "core/iKRLStrings.h"
#include "core/iKRLSystem.h"
#include "persist/uXML.h"
#include "platform/rtl/Format.h"
#include "platform/win/Library.h"

namespace kx {

namespace {

constexpr StringView kUnit = u"base/lib/Core/uXMLTree";
constexpr StringView kDefaultDocumentEncoding = u"UTF-16";
// Pieces of output gather up to this many characters before they are encoded and written.
constexpr std::size_t kWriteChunk = 32768;

// A function-local static is built on first use, so the name is ready even for a tree made during
// static initialization. The reference is writable: UseLibrary stores through it and SharedExpat
// compares it with the name it last loaded.
String& LibraryFileName() {
  static String name{SExpatLibraryName};
  return name;
}

// FindChild and FindAttribute both decide by this test, so changing it changes every lookup by
// name, paths included.
bool SameName(const String& AName, const String& AWanted) {
  return KRLSystem::StrIComp(AName.c_str(), AWanted.c_str()) == 0;
}

// Returns the first match in list order, so a later child with the same name cannot be reached
// this way. A null parent yields null, which lets callers pass the cursor without checking it.
PKxXMLElement FindChild(PKxXMLElement AParent, StringView AName) {
  if (AParent == nullptr) return nullptr;
  // A view need not end in a zero, and the comparison takes c_str(), so the name is copied once
  // before the loop.
  const String wanted(AName);
  for (PKxXMLElement child = AParent->FirstChild; child != nullptr; child = child->NextSibling)
    if (SameName(child->Name, wanted)) return child;
  return nullptr;
}

PKxXMLAttribute FindAttribute(PKxXMLElement AElement, StringView AName) {
  if (AElement == nullptr) return nullptr;
  const String wanted(AName);
  for (PKxXMLAttribute attribute = AElement->AttribsHead; attribute != nullptr; attribute = attribute->Next)
    if (SameName(attribute->Name, wanted)) return attribute;
  return nullptr;
}

// Climbs the Parent links, so the subtree's own top counts as inside and a null element does not.
// The nodes must still be allocated when this runs.
bool IsInside(PKxXMLElement AElement, PKxXMLElement ASubtree) {
  for (; AElement != nullptr; AElement = AElement->Parent)
    if (AElement == ASubtree) return true;
  return false;
}

// The links of one doubly linked list whose ends its owner records: the children of an element
// or its attributes.
template <typename TOwner, typename TItem>
struct TListLinks {
  // Pointers to members let the same linking code serve the child list and the attribute list.
  TItem* TOwner::*First;
  TItem* TOwner::*Last;
  TItem* TItem::*Prev;
  TItem* TItem::*Next;

  // Links the item in right after AAfter, or first when AAfter is null.
  void InsertAfter(TOwner* AOwner, TItem* AItem, TItem* AAfter) const {
    // Inserting b after a in the list a, c takes next = c, then sets a.Next and c.Prev to b. Where
    // a neighbour is missing, the owner's First or Last is set instead, so an insert into an empty
    // list sets both ends. The item must not be in a list already.
    TItem* next = AAfter != nullptr ? AAfter->*Next : AOwner->*First;
    AItem->*Prev = AAfter;
    AItem->*Next = next;
    (AAfter != nullptr ? AAfter->*Next : AOwner->*First) = AItem;
    (next != nullptr ? next->*Prev : AOwner->*Last) = AItem;
  }

  void Unlink(TOwner* AOwner, TItem* AItem) const {
    // Both neighbours are read before any link changes. The owner must be the one that holds the
    // item, because its First or Last is overwritten when the item sits at an end; removing the
    // sole item leaves both null.
    TItem* prev = AItem->*Prev;
    TItem* next = AItem->*Next;
    (prev != nullptr ? prev->*Next : AOwner->*First) = next;
    (next != nullptr ? next->*Prev : AOwner->*Last) = prev;
    AItem->*Prev = nullptr;
    AItem->*Next = nullptr;
  }
};

constexpr TListLinks<TKxXMLElement, TKxXMLElement> kChildren{&TKxXMLElement::FirstChild, &TKxXMLElement::LastChild,
                                                             &TKxXMLElement::PrevSibling, &TKxXMLElement::NextSibling};
constexpr TListLinks<TKxXMLElement, TKxXMLAttribute> kAttributes{
    &TKxXMLElement::AttribsHead, &TKxXMLElement::AttribsTail, &TKxXMLAttribute::Prev, &TKxXMLAttribute::Next};

void AppendChild(PKxXMLElement AParent, PKxXMLElement AChild) {
  // The list links know nothing of Parent, so each helper that inserts a child has to set it as
  // well.
  AChild->Parent = AParent;
  kChildren.InsertAfter(AParent, AChild, AParent->LastChild);
}

// A null PrevSibling makes the element the new first child. ABefore needs a parent, so the root
// element cannot be passed here.
void InsertBefore(PKxXMLElement AElement, PKxXMLElement ABefore) {
  AElement->Parent = ABefore->Parent;
  kChildren.InsertAfter(ABefore->Parent, AElement, ABefore->PrevSibling);
}

void InsertAfter(PKxXMLElement AElement, PKxXMLElement AAfter) {
  AElement->Parent = AAfter->Parent;
  kChildren.InsertAfter(AAfter->Parent, AElement, AAfter);
}

// Takes a child out of its parent's list; the element keeps its parent link.
void UnlinkChild(PKxXMLElement AElement) { kChildren.Unlink(AElement->Parent, AElement); }

void AppendAttribute(PKxXMLElement AElement, PKxXMLAttribute AAttribute) {
  kAttributes.InsertAfter(AElement, AAttribute, AElement->AttribsTail);
}

PKxXMLAttribute NewAttribute(StringView AName, StringView AValue) {
  auto attribute = std::make_unique<TKxXMLAttribute>();
  attribute->Name = String(AName);
  attribute->Value = String(AValue);
  return attribute.release();
}

// Leaves the element's head and tail pointers as they were, so the element itself has to be
// deleted next, as FreeSubtree does.
void FreeAttributes(PKxXMLElement AElement) {
  for (PKxXMLAttribute attribute = AElement->AttribsHead; attribute != nullptr;) {
    PKxXMLAttribute next = attribute->Next;
    delete attribute;
    attribute = next;
  }
}

// Frees an unlinked element with its subtree, leaves first, without recursion.
void FreeSubtree(PKxXMLElement ASubtree) {
  PKxXMLElement element = ASubtree;
  for (;;) {
    // For r with children a and b, where b holds c, the order is a, c, b, r. Each freed node's
    // parent gets the next sibling as its FirstChild, so a parent becomes a leaf once its children
    // are gone. The other links go stale on the way, which is harmless because only FirstChild,
    // NextSibling and Parent are read.
    if (element->FirstChild != nullptr) {
      element = element->FirstChild;
      continue;
    }
    PKxXMLElement parent = element->Parent;
    PKxXMLElement next = element->NextSibling;
    // Decided before the delete, and the parent is left untouched when it holds, because the
    // parent of the subtree's top can be an element that stays in the document.
    const bool last = element == ASubtree;
    FreeAttributes(element);
    delete element;
    if (last) return;
    parent->FirstChild = next;
    element = parent;
  }
}

bool IsWhiteText(const String& AText) {
  // Everything up to the space counts as white, control characters included, and so does an empty
  // text. A no-break space (160) counts as real text.
  return std::all_of(AText.begin(), AText.end(), [](char16_t c) { return c <= 32; });
}

bool IsUtf16Name(StringView AEncoding) { return SameText(AEncoding, kDefaultDocumentEncoding); }

// The output step of the writer: each piece loses its CR before LF and is encoded into the
// stream, UTF-16 as little-endian code units and any other name through the framework's
// encodings. Pieces gather into chunks, which encode as the pieces would one by one.
class TTreeOutput {
 public:
  TTreeOutput(TStream& AStream, StringView AEncoding) : fStream(AStream) {
    // A null fEncoding stands for UTF-16, and Flush picks its conversion by that.
    if (!IsUtf16Name(AEncoding)) fEncoding = KRLEncoding::NewEncoding(AEncoding);
  }

  void Write(StringView APiece) {
    for (std::size_t i = 0; i < APiece.size(); ++i) {
      // Turns "a\r\nb" into "a\nb" and keeps a lone CR. The look-ahead ends with the piece, so a
      // CR LF pair has to arrive in one call, which is why a text is written whole.
      if (APiece[i] == u'\r' && i + 1 < APiece.size() && APiece[i + 1] == u'\n') continue;
      fPending += APiece[i];
    }
    // Checked only after a complete piece, so a chunk can exceed the limit, but a surrogate pair
    // inside a piece is not split between two conversions.
    if (fPending.size() >= kWriteChunk) Flush();
  }

  // Must also be called once after the last Write, since there is no destructor to send what is
  // still pending.
  void Flush() {
    if (fPending.empty()) return;
    const TBytes bytes =
        fEncoding ? KRLEncoding::Convert(fPending, *fEncoding) : TEncoding::Unicode().GetBytes(fPending);
    fPending.clear();
    if (!bytes.empty()) fStream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  }

 private:
  TStream& fStream;
  std::unique_ptr<TEncoding> fEncoding;
  String fPending;
};

void WriteElements(PKxXMLElement ARoot, bool AIndented, TTreeOutput& AOutput) {
  const auto tabs = [AIndented](int ALevel) {
    return AIndented ? String(static_cast<std::size_t>(ALevel), u'\t') : String();
  };
  const StringView lineBreak = AIndented ? StringView(u"\n") : StringView();
  PKxXMLElement element = ARoot;
  int level = 0;
  // Walks depth first without recursion, with level as the tab count. For a holding an empty b,
  // indented output is the line <a>, a tab with <b/> on the next line, then </a> on its own line.
  for (;;) {
    String opening = tabs(level) + u"<" + element->Name;
    if (element->AttribsHead != nullptr) {
      for (PKxXMLAttribute attribute = element->AttribsHead; attribute != nullptr; attribute = attribute->Next)
        opening += u" " + attribute->Name + u"=\"" + CFxXML::EscapeDelimiters(attribute->Value) + u"\"";
    }
    // An element with neither text nor children takes the short form <b/>. One with children
    // writes its text straight after the opening tag, and its closing tag waits for the inner loop
    // below.
    if (!element->Text.empty() || element->FirstChild != nullptr) {
      AOutput.Write(opening + u">");
      AOutput.Write(CFxXML::EscapeDelimiters(element->Text));
      if (element->FirstChild != nullptr) {
        AOutput.Write(lineBreak);
        element = element->FirstChild;
        ++level;
        continue;
      }
      AOutput.Write(u"</" + element->Name + u">");
    } else {
      AOutput.Write(opening + u"/>");
    }
    AOutput.Write(lineBreak);
    // Up to the next element to open, closing every parent whose children are all written.
    for (;;) {
      // Tested before the sibling step, so the walk ends at ARoot, whether ARoot is a leaf or has
      // just been closed.
      if (element == ARoot) return;
      if (element->NextSibling != nullptr) {
        element = element->NextSibling;
        break;
      }
      // No sibling is left, so the parent's content is complete and its closing tag goes out one
      // level higher. The loop then looks for the parent's own next sibling.
      element = element->Parent;
      --level;
      AOutput.Write(tabs(level) + u"</" + element->Name + u">");
      AOutput.Write(lineBreak);
    }
  }
}

}  // namespace

namespace xmltree_internal {
void UseLibrary(StringView AFileName) { LibraryFileName() = String(AFileName); }
}  // namespace xmltree_internal

// ---------------------------------------------------------------------------------------------
// TKxDynamicLibrary

TKxDynamicLibrary::TKxDynamicLibrary(StringView ALibrary) : fLibrary(ALibrary) {
  TLoadFailure failure;
  fHandle = LoadLibrary(fLibrary, &failure);
  // A shortage of memory is told as one (the next load may succeed), not as a library missing.
  if (fHandle == nullptr && failure.Code == ENOMEM) throw EOutOfMemory(SOutOfMemory);
  // Throwing here means an existing object holds an open library. The loader's message is passed
  // on with the file name.
  if (fHandle == nullptr) throw EKxDynamicLibrary(SKxDynamicLibraryOpenError, {fLibrary, failure.Message});
}

TKxDynamicLibrary::~TKxDynamicLibrary() {
  if (fHandle != nullptr) FreeLibrary(fHandle);
}

// The address is only usable while this object lives, so whoever keeps it must keep the library
// too, as the trees do with fExpatLib.
void* TKxDynamicLibrary::GetProcedure(StringView AProcName) const {
  Assert(fHandle != nullptr, kUnit, __LINE__);
  TLoadFailure failure;
  void* address = GetProcAddress(fHandle, AProcName, &failure);
  if (address == nullptr)
    throw EKxDynamicLibrary(SKxDynamicLibraryProcedureError, {AProcName, fLibrary, failure.Message});
  return address;
}

// ---------------------------------------------------------------------------------------------
// Parsing: the state of one LoadFromStream, handed to expat as the handlers' data.

class TKxXMLTree::TParse {
 public:
  explicit TParse(TKxXMLTree& ATree) : fTree(ATree) {}

  static void OnXmlDecl(void* AData, const expat::XML_Char* AVersion, const expat::XML_Char* AEncoding, int) {
    Guarded(AData, [&](TKxXMLTree& tree) {
      // expat passes a null version for the text declaration of an external entity, and a null
      // encoding when none is declared. Neither may replace the document's encoding.
      if (AVersion != nullptr && AEncoding != nullptr) tree.fDocumentEncoding = String(AEncoding);
    });
  }

  static void OnStartElement(void* AData, const expat::XML_Char* AName, const expat::XML_Char** AAttributes) {
    Guarded(AData, [&](TKxXMLTree& tree) {
      auto element = std::make_unique<TKxXMLElement>();
      element->Name = String(AName);
      // expat hands attributes over as name, value, name, value, ended by a null, hence the step
      // of two. Document order is kept.
      for (const expat::XML_Char** pair = AAttributes; pair != nullptr && *pair != nullptr; pair += 2)
        AppendAttribute(element.get(), NewAttribute(pair[0], pair[1]));
      // The cursor doubles as the parse stack: a start tag moves it down to the new element and an
      // end tag moves it back to the parent.
      PKxXMLElement current = tree.fCurrentElement;
      if (tree.fRoot->Element == nullptr) {
        tree.fRoot->Element = element.get();
      } else {
        // Drops the indentation between a parent's opening tag and its first child. In <a>, line
        // break, two spaces, <b>, the text of a was CR LF and two spaces and becomes empty; a text
        // with any visible character stays whole.
        if (IsWhiteText(current->Text)) current->Text.clear();
        AppendChild(current, element.get());
      }
      // Ownership passes to the tree only after the element is linked in, and nothing between the
      // linking and the release can throw.
      tree.SetCurrentElement(element.release());
      tree.fCanProcessText = true;
    });
  }

  static void OnEndElement(void* AData, const expat::XML_Char*) {
    Guarded(AData, [&](TKxXMLTree& tree) {
      // The root's end tag leaves the cursor on the root, since there is no parent to go to.
      if (tree.fCurrentElement->Parent != nullptr) tree.SetCurrentElement(tree.fCurrentElement->Parent);
      // Text counts only between an opening tag and the next tag. For <a>x<b>y</b>z</a>, a gets
      // "x", b gets "y" and z is not kept.
      tree.fCanProcessText = false;
    });
  }

  static void OnCharacterData(void* AData, const expat::XML_Char* AChars, int ALength) {
    Guarded(AData, [&](TKxXMLTree& tree) {
      if (!tree.fCanProcessText) return;
      // expat may deliver one run of text in several calls, so each call appends.
      String& text = tree.fCurrentElement->Text;
      for (int i = 0; i < ALength; ++i) {
        // expat reports line ends as a bare LF, while texts in the tree hold CR LF: "a\nb" arrives
        // as three characters and is stored as four. TTreeOutput removes the CR again on saving.
        if (AChars[i] == u'\n' && (i == 0 || AChars[i - 1] != u'\r')) text += u'\r';
        text += AChars[i];
      }
    });
  }

  // The map for a single-byte encoding expat does not know; a name the framework does not know
  // either is declined and expat reports the encoding as unknown.
  static int OnUnknownEncoding(void*, const expat::XML_Char* AName, expat::XML_Encoding* AInfo) {
    try {
      const std::unique_ptr<TEncoding> encoding = KRLEncoding::NewEncoding(String(AName));
      // The lower half is taken as ASCII without asking the encoding; only the upper half is
      // decoded byte by byte.
      for (int b = 0; b < 128; ++b) AInfo->map[b] = b;
      for (int b = 128; b < 256; ++b) {
        const std::uint8_t byte = static_cast<std::uint8_t>(b);
        String decoded;
        try {
          decoded = encoding->GetString(&byte, 1);
        } catch (const Exception&) {
          decoded.clear();
        }
        // In expat's map -1 marks a byte as invalid. With windows-1251, byte 192 decodes to U+0410
        // and gets 1040; a byte that fails to decode, gives the replacement character or gives
        // more than one character gets -1.
        AInfo->map[b] = decoded.size() == 1 && decoded[0] != u'\uFFFD' ? static_cast<int>(decoded[0]) : -1;
      }
      AInfo->data = nullptr;
      // No entry is below -1, so expat meets no multi-byte sequences and needs no convert
      // function.
      AInfo->convert = nullptr;
      AInfo->release = nullptr;
      // An exception must not cross expat's C frames, so this handler catches everything itself
      // and answers by status. It does not go through Guarded because it leaves the tree alone.
      return expat::XML_STATUS_OK;
    } catch (...) {
      return expat::XML_STATUS_ERROR;
    }
  }

  void RaiseIfFailed() const {
    // Called after each XML_ParseBuffer, once control is back in C++ code and throwing is possible
    // again.
    if (fFailure) std::rethrow_exception(fFailure);
  }

 private:
  // Runs a handler's work unless an earlier one failed; a failure is kept for the caller of
  // expat instead of unwinding through the library.
  template <typename F>
  static void Guarded(void* AData, F&& AWork) {
    auto* parse = static_cast<TParse*>(AData);
    // expat goes on calling handlers for the rest of the buffer after a failure. Skipping them
    // keeps the first exception and stops changes to a half-updated tree.
    if (parse->fFailure) return;
    try {
      AWork(parse->fTree);
    } catch (...) {
      parse->fFailure = std::current_exception();
    }
  }

  TKxXMLTree& fTree;
  std::exception_ptr fFailure;
};

// ---------------------------------------------------------------------------------------------
// Construction and the whole tree

TKxXMLTree::TKxXMLTree(TKxXMLConvertOptions AConvertOptions)
    : fDocumentEncoding(kDefaultDocumentEncoding), fConvertOptions(AConvertOptions) {
  // Bound before the root is allocated, so a missing library or function throws with nothing to
  // undo.
  BindExpat();
  fRoot = new TKxXMLTreeRoot;
  fRoot->Trees.push_back(this);
}

TKxXMLTree::TKxXMLTree(PKxXMLTreeRoot ARoot, TKxXMLConvertOptions AConvertOptions)
    : fDocumentEncoding(kDefaultDocumentEncoding), fConvertOptions(AConvertOptions) {
  BindExpat();
  // Registers the cursor before counting it, so if the list cannot grow the shared root's count is
  // unchanged.
  ARoot->Trees.push_back(this);
  ++ARoot->RefCount;
  fRoot = ARoot;
}

TKxXMLTree::~TKxXMLTree() {
  // Leaves the list first, so a later FreeElement through another tree does not touch this dead
  // cursor. The last tree to go frees the document, directly with FreeSubtree, as no cursor is
  // left to move.
  std::erase(fRoot->Trees, this);
  if (--fRoot->RefCount > 0) return;
  if (fRoot->Element != nullptr) FreeSubtree(fRoot->Element);
  delete fRoot;
}

namespace {

// expat stays loaded from the first tree to the end of the process: loading and freeing it for
// every tree cost more than a small document's whole parse. A changed library name (the tests'
// UseLibrary) loads the new one on the next tree.
std::shared_ptr<TKxDynamicLibrary> SharedExpat() {
  static std::mutex lock;
  static std::shared_ptr<TKxDynamicLibrary> library;
  static String loadedName;
  std::lock_guard guard(lock);
  const String& name = LibraryFileName();
  // The name is recorded only after the load succeeds, so a failed load is tried again by the next
  // tree. Trees bound to a replaced library hold their own reference, which keeps their function
  // pointers valid.
  if (!library || loadedName != name) {
    library = std::make_shared<TKxDynamicLibrary>(name);
    loadedName = name;
  }
  return library;
}

}  // namespace

void TKxXMLTree::BindExpat() {
  fExpatLib = SharedExpat();
  const auto bind = [this](auto& AEntry, StringView AName) {
    // The pointer type comes from the member being filled, and nothing checks it against the
    // library, so a member's declaration has to match expat's signature exactly.
    AEntry = reinterpret_cast<std::remove_reference_t<decltype(AEntry)>>(fExpatLib->GetProcedure(AName));
  };
  bind(XML_ParserCreate, u"XML_ParserCreate");
  bind(XML_ParserFree, u"XML_ParserFree");
  bind(XML_ParserReset, u"XML_ParserReset");
  bind(XML_SetElementHandler, u"XML_SetElementHandler");
  bind(XML_SetCharacterDataHandler, u"XML_SetCharacterDataHandler");
  bind(XML_SetUnknownEncodingHandler, u"XML_SetUnknownEncodingHandler");
  bind(XML_ParseBuffer, u"XML_ParseBuffer");
  bind(XML_GetBuffer, u"XML_GetBuffer");
  bind(XML_SetUserData, u"XML_SetUserData");
  bind(XML_GetErrorCode, u"XML_GetErrorCode");
  bind(XML_ErrorString, u"XML_ErrorString");
  bind(XML_SetXmlDeclHandler, u"XML_SetXmlDeclHandler");
  bind(XML_GetCurrentLineNumber, u"XML_GetCurrentLineNumber");
  bind(XML_GetCurrentColumnNumber, u"XML_GetCurrentColumnNumber");
}

std::unique_ptr<TKxXMLTree> TKxXMLTree::Clone() const {
  // Shares the root instead of copying elements: a change made through the clone appears in this
  // tree too. Only the cursor and settings are separate, and the clone starts with an empty
  // bookmark stack.
  std::unique_ptr<TKxXMLTree> clone(new TKxXMLTree(fRoot, TKxXMLConvertOptions{0}));
  clone->fIndented = fIndented;
  clone->fCurrentElement = fCurrentElement;
  clone->fCurrentAttribute = fCurrentAttribute;
  clone->fReadBufferSize = fReadBufferSize;
  clone->fDocumentEncoding = fDocumentEncoding;
  return clone;
}

void TKxXMLTree::Clear() {
  // Goes through FreeElement so that other trees on this root lose their cursors as well. The
  // encoding is reset for this tree alone.
  if (fRoot->Element != nullptr) FreeElement(fRoot->Element);
  fCurrentElement = nullptr;
  fCurrentAttribute = nullptr;
  fDocumentEncoding = String(kDefaultDocumentEncoding);
}

// Puts the attribute cursor on the first attribute, or on null if there is none. Some callers pass
// the element that is already current just for this reset.
void TKxXMLTree::SetCurrentElement(PKxXMLElement AElement) {
  fCurrentElement = AElement;
  fCurrentAttribute = AElement != nullptr ? AElement->AttribsHead : nullptr;
}

// The element belongs to no tree yet; the caller has to link it in, or it is lost.
PKxXMLElement TKxXMLTree::NewElement(StringView AName) {
  auto element = std::make_unique<TKxXMLElement>();
  if (!AName.empty()) element->Name = String(AName);
  return element.release();
}

void TKxXMLTree::FreeElement(PKxXMLElement AElement) {
  PKxXMLElement parent = AElement->Parent;
  // An element without a parent is taken to be the root, so only linked elements may be passed.
  if (parent == nullptr)
    fRoot->Element = nullptr;
  else
    UnlinkChild(AElement);
  // Has to run before the memory goes, because IsInside climbs from each cursor through the doomed
  // nodes. A cursor anywhere in the subtree lands on the parent, or on null when the root is
  // freed.
  for (TKxXMLTree* tree : fRoot->Trees) {
    if (IsInside(tree->fCurrentElement, AElement)) tree->SetCurrentElement(parent);
    for (TKxXMLTreeBookmark& bookmark : tree->fBookmarkStack)
      if (IsInside(bookmark.Element, AElement)) bookmark = {parent, parent != nullptr ? parent->AttribsHead : nullptr};
  }
  FreeSubtree(AElement);
}

void TKxXMLTree::FreeAttribute(PKxXMLElement AOwner, PKxXMLAttribute AAttribute) {
  // Read before Unlink, which clears it. Deleting b from a, b, c moves a cursor on b to a;
  // deleting a leaves such a cursor null even though b and c remain.
  PKxXMLAttribute previous = AAttribute->Prev;
  kAttributes.Unlink(AOwner, AAttribute);
  for (TKxXMLTree* tree : fRoot->Trees) {
    if (tree->fCurrentAttribute == AAttribute) tree->fCurrentAttribute = previous;
    for (TKxXMLTreeBookmark& bookmark : tree->fBookmarkStack)
      if (bookmark.Attribute == AAttribute) bookmark.Attribute = previous;
  }
  delete AAttribute;
}

void TKxXMLTree::LoadFromStream(TStream* AStream, StringView AEncoding) {
  Assert(AStream != nullptr, kUnit, __LINE__);
  // The old document goes before reading begins. If parsing then fails, the elements read so far
  // stay in the tree.
  Clear();
  fCanProcessText = false;
  if (!AEncoding.empty()) fDocumentEncoding = String(AEncoding);
  const String encoding(AEncoding);
  // Null lets expat work out the encoding from the document itself. A given name overrides the
  // declaration for decoding, though OnXmlDecl still stores a declared encoding in
  // fDocumentEncoding.
  expat::XML_Parser parser = XML_ParserCreate(encoding.empty() ? nullptr : encoding.c_str());
  if (parser == nullptr) throw EOutOfMemory(SOutOfMemory);
  // Frees the parser on every way out, including the exceptions thrown from the loop below.
  struct TParserFree {
    TKxXMLTree& Tree;
    expat::XML_Parser Parser;
    ~TParserFree() {
      Tree.XML_ParserFree(Parser);
      Tree.fCanProcessText = false;
    }
  } parserFree{*this, parser};

  TParse parse(*this);
  // The handlers receive this address, so parse has to outlive the last XML_ParseBuffer call.
  XML_SetUserData(parser, &parse);
  XML_SetXmlDeclHandler(parser, &TParse::OnXmlDecl);
  XML_SetElementHandler(parser, &TParse::OnStartElement, &TParse::OnEndElement);
  XML_SetCharacterDataHandler(parser, &TParse::OnCharacterData);
  XML_SetUnknownEncodingHandler(parser, &TParse::OnUnknownEncoding, &parse);

  const auto fail = [&]() {
    const char* text = XML_ErrorString(XML_GetErrorCode(parser));
    EKxXMLTree error(SKxXMLTreeParserError, {Utf8ToString(text != nullptr ? text : "")});
    error.Line = XML_GetCurrentLineNumber(parser);
    // expat counts columns from 0 and lines from 1, so only the column is raised by one.
    error.Column = XML_GetCurrentColumnNumber(parser) + 1;
    throw error;
  };
  for (;;) {
    void* buffer = XML_GetBuffer(parser, fReadBufferSize);
    if (buffer == nullptr) {
      // A parser that is already finished gives out no buffer, which ends the loop normally; any
      // other null buffer is an error.
      if (XML_GetErrorCode(parser) == expat::XML_ERROR_FINISHED) break;
      fail();
    }
    const std::int64_t read = AStream->Read(buffer, fReadBufferSize);
    // The end of the stream is told to expat by an empty final block. Only then can it report an
    // unclosed element or an empty document.
    const bool final = read <= 0;
    const expat::XML_Status status = XML_ParseBuffer(parser, final ? 0 : static_cast<int>(read), final ? 1 : 0);
    // A handler's exception comes before expat's status, so the caller sees the real cause.
    parse.RaiseIfFailed();
    if (status != expat::XML_STATUS_OK) fail();
    if (final) break;
  }
  // The cursor starts on the root element whatever was parsed last.
  SetCurrentElement(fRoot->Element);
}

void TKxXMLTree::LoadFromFile(StringView AFileName, StringView AEncoding) {
  TKxFileStream stream(AFileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&stream, AEncoding);
}

void TKxXMLTree::WriteDocument(TStream& AStream, StringView AEncoding, bool ADeclaration) {
  TTreeOutput output(AStream, AEncoding);
  // The line break here is written even when indenting is off. An empty tree produces this line
  // and nothing else.
  if (ADeclaration) output.Write(u"<?xml version=\"1.0\" encoding=\"" + String(AEncoding) + u"\"?>\n");
  if (fRoot->Element != nullptr) {
    WriteElements(fRoot->Element, fIndented, output);
    // Keeps the element but returns the attribute cursor to the first attribute, so saving loses
    // the caller's place among the attributes.
    SetCurrentElement(fCurrentElement);
  }
  output.Flush();
}

void TKxXMLTree::SaveToStream(TStream* AStream, StringView AEncoding) {
  Assert(AStream != nullptr, kUnit, __LINE__);
  // The argument wins, then the document's own encoding, then UTF-8. Clear sets UTF-16, so a
  // document loaded with no encoding given or declared is saved as UTF-16 unless the caller names
  // another.
  const StringView encoding = !AEncoding.empty()           ? AEncoding
                              : !fDocumentEncoding.empty() ? StringView(fDocumentEncoding)
                                                           : StringView(u"UTF-8");
  WriteDocument(*AStream, encoding, true);
}

void TKxXMLTree::SaveToFile(StringView AFileName, StringView AEncoding) {
  if (KRLFile::Exists(AFileName)) {
    TKxFileStream stream(AFileName, fmOpenWrite);
    // Without this, a document shorter than the file's old content would leave the old tail behind
    // it.
    stream.SetSize(0);
    SaveToStream(&stream, AEncoding);
  } else {
    TKxFileStream stream(AFileName, fmCreate);
    SaveToStream(&stream, AEncoding);
  }
}

String TKxXMLTree::GetPreviewString() {
  if (fRoot->Element == nullptr) return String();
  const String encoding = fDocumentEncoding.empty() ? String(u"UTF-8") : fDocumentEncoding;
  TMemoryStream stream;
  // Encodes and then decodes again, so the preview shows the characters as the document's encoding
  // would store them. Like saving, it resets the attribute cursor.
  WriteDocument(stream, encoding, false);
  const auto* data = static_cast<const std::uint8_t*>(stream.Memory());
  const TBytes bytes = data == nullptr ? TBytes() : TBytes(data, data + stream.Size());
  if (IsUtf16Name(encoding)) return TEncoding::Unicode().GetString(bytes);
  return KRLEncoding::NewEncoding(encoding)->GetString(bytes);
}

// ---------------------------------------------------------------------------------------------
// Navigation

bool TKxXMLTree::GoToRootElement() {
  if (fRoot->Element == nullptr) return false;
  SetCurrentElement(fRoot->Element);
  return true;
}

bool TKxXMLTree::GoToParentElement(int ALevel) {
  if (fCurrentElement == nullptr) return false;
  PKxXMLElement element = fCurrentElement;
  // Climbs on a local pointer, so asking for too many levels returns false with the cursor
  // unmoved. From b in r, a, b, level 2 reaches r and level 3 fails. Level 0 succeeds and leaves
  // the attribute cursor alone too.
  for (int i = 0; i < ALevel; ++i) {
    element = element->Parent;
    if (element == nullptr) return false;
  }
  if (element != fCurrentElement) SetCurrentElement(element);
  return true;
}

bool TKxXMLTree::GoToFirstChildElement() {
  if (fCurrentElement == nullptr || fCurrentElement->FirstChild == nullptr) return false;
  SetCurrentElement(fCurrentElement->FirstChild);
  return true;
}

bool TKxXMLTree::GoToLastChildElement() {
  if (fCurrentElement == nullptr || fCurrentElement->LastChild == nullptr) return false;
  SetCurrentElement(fCurrentElement->LastChild);
  return true;
}

bool TKxXMLTree::GoToChildElement(StringView AName) {
  PKxXMLElement child = FindChild(fCurrentElement, AName);
  if (child == nullptr) return false;
  SetCurrentElement(child);
  return true;
}

bool TKxXMLTree::GoToNextSiblingElement() {
  if (fCurrentElement == nullptr || fCurrentElement->NextSibling == nullptr) return false;
  SetCurrentElement(fCurrentElement->NextSibling);
  return true;
}

bool TKxXMLTree::GoToPreviousSiblingElement() {
  if (fCurrentElement == nullptr || fCurrentElement->PrevSibling == nullptr) return false;
  SetCurrentElement(fCurrentElement->PrevSibling);
  return true;
}

bool TKxXMLTree::GoToSiblingElement(StringView AName) {
  if (fCurrentElement == nullptr) return false;
  Assert(fCurrentElement->Parent != nullptr, kUnit, __LINE__);
  // Searches from the parent's first child, so the match can lie before the current element or be
  // that element itself.
  PKxXMLElement sibling = FindChild(fCurrentElement->Parent, AName);
  if (sibling == nullptr) return false;
  SetCurrentElement(sibling);
  return true;
}

bool TKxXMLTree::GoToElementPath(StringView APath, StringView ASeparator) {
  // Kept so that a missing step or an exception brings the element cursor back; the attribute
  // cursor then goes to the first attribute.
  PKxXMLElement remembered = fCurrentElement;
  try {
    bool found = GoToRootElement();
    String path(APath);
    while (found) {
      const String token = KRLToken::GetToken(path, ASeparator);
      // A blank token ends the path, so an empty path succeeds on the root. The names start below
      // the root, whose own name is not part of the path.
      if (KRLString::IsBlank(token)) break;
      found = GoToChildElement(token);
    }
    if (!found) SetCurrentElement(remembered);
    return found;
  } catch (...) {
    SetCurrentElement(remembered);
    throw;
  }
}

void TKxXMLTree::GoToElementPathEnsureExists(StringView APath, StringView ASeparator) {
  // The root is not created here; an empty tree stays empty.
  if (!GoToRootElement()) return;
  String path(APath);
  for (;;) {
    const String token = KRLToken::GetToken(path, ASeparator);
    if (KRLString::IsBlank(token)) break;
    // Leaves the cursor on the parent whether or not it adds the child, so the step down below
    // finds it. With only a present, the path a, b adds an empty b under a and ends on b.
    EnsureChildElementExists(token, StringView());
    GoToChildElement(token);
  }
}

String TKxXMLTree::GetElementPath(StringView ASeparator) {
  if (fCurrentElement == nullptr) return String();
  std::vector<const String*> names;
  // The climb yields names from the inside out, so they are gathered first and joined in reverse.
  for (PKxXMLElement element = fCurrentElement; element != nullptr; element = element->Parent)
    names.push_back(&element->Name);
  String path;
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    // The separator goes before each name, so with "/" the element b in a in root r gives
    // "/r/a/b".
    path += ASeparator;
    path += **name;
  }
  SetCurrentElement(fCurrentElement);
  return path;
}

// ---------------------------------------------------------------------------------------------
// Creating

void TKxXMLTree::NewRootElement(StringView AName) {
  // A document has one root element, so an existing one has to be deleted or cleared first.
  Assert(fRoot->Element == nullptr, SKxXMLTreeRootExists, kUnit, __LINE__);
  fRoot->Element = NewElement(AName);
  SetCurrentElement(fRoot->Element);
}

void TKxXMLTree::NewChildElement(StringView AName) {
  Assert(fCurrentElement != nullptr, SKxXMLTreeNoElement, kUnit, __LINE__);
  PKxXMLElement element = NewElement(AName);
  AppendChild(fCurrentElement, element);
  SetCurrentElement(element);
}

void TKxXMLTree::NewSiblingElement(StringView AName) {
  Assert(fCurrentElement != nullptr, SKxXMLTreeNoElement, kUnit, __LINE__);
  // A sibling of the root would be a second root, which XML does not allow.
  Assert(fCurrentElement->Parent != nullptr, SKxXMLTreeSiblingForRoot, kUnit, __LINE__);
  PKxXMLElement element = NewElement(AName);
  InsertAfter(element, fCurrentElement);
  SetCurrentElement(element);
}

void TKxXMLTree::NewChildElementBefore(StringView ABeforeElement, StringView AName) {
  Assert(fCurrentElement != nullptr, SKxXMLTreeNoElement, kUnit, __LINE__);
  PKxXMLElement before = FindChild(fCurrentElement, ABeforeElement);
  // With no such child, the new element goes to the end instead of failing.
  if (before == nullptr) {
    NewChildElement(AName);
    return;
  }
  PKxXMLElement element = NewElement(AName);
  InsertBefore(element, before);
  SetCurrentElement(element);
}

void TKxXMLTree::IncludeElement(StringView AName, StringView AText) {
  NewChildElement(AName);
  if (!AText.empty()) fCurrentElement->Text = String(AText);
  // Returns to the parent so that calls can follow each other to add several children. The
  // parent's attribute cursor is back on its first attribute.
  SetCurrentElement(fCurrentElement->Parent);
}

void TKxXMLTree::EnsureChildElementExists(StringView AName, StringView AText) {
  Assert(fCurrentElement != nullptr, SKxXMLTreeNoElement, kUnit, __LINE__);
  // An existing child keeps its text; AText is used only for a new one.
  if (FindChild(fCurrentElement, AName) == nullptr) IncludeElement(AName, AText);
}

// ---------------------------------------------------------------------------------------------
// Deleting

bool TKxXMLTree::DeleteElement() {
  Assert(fCurrentElement != nullptr, SKxXMLTreeNoElement, kUnit, __LINE__);
  // Every cursor inside it, this one included, moves to the parent.
  FreeElement(fCurrentElement);
  return true;
}

bool TKxXMLTree::DeleteFirstChild() {
  if (fCurrentElement == nullptr || fCurrentElement->FirstChild == nullptr) return false;
  // The cursor is outside the freed child and stays where it is; cursors of other trees inside it
  // move up to this element.
  FreeElement(fCurrentElement->FirstChild);
  return true;
}

bool TKxXMLTree::DeleteLastChild() {
  if (fCurrentElement == nullptr || fCurrentElement->LastChild == nullptr) return false;
  FreeElement(fCurrentElement->LastChild);
  return true;
}

bool TKxXMLTree::DeleteNextSibling() {
  if (fCurrentElement == nullptr || fCurrentElement->NextSibling == nullptr) return false;
  FreeElement(fCurrentElement->NextSibling);
  return true;
}

bool TKxXMLTree::DeletePreviousSibling() {
  if (fCurrentElement == nullptr || fCurrentElement->PrevSibling == nullptr) return false;
  FreeElement(fCurrentElement->PrevSibling);
  return true;
}

bool TKxXMLTree::DeleteChildElement(StringView AName) {
  PKxXMLElement child = FindChild(fCurrentElement, AName);
  if (child == nullptr) return false;
  FreeElement(child);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Moving

namespace {

// Back means one place later: for a, b, c, moving a gives b, a, c. The node itself is relinked, so
// cursors and bookmarks on it stay valid.
bool MoveBack(PKxXMLElement AElement) {
  if (AElement == nullptr || AElement->NextSibling == nullptr) return false;
  // Read first, because UnlinkChild clears the sibling links.
  PKxXMLElement next = AElement->NextSibling;
  UnlinkChild(AElement);
  InsertAfter(AElement, next);
  return true;
}

// The opposite step, one place earlier. The root has no siblings, so it is refused here and in the
// other moves.
bool MoveForth(PKxXMLElement AElement) {
  if (AElement == nullptr || AElement->PrevSibling == nullptr) return false;
  PKxXMLElement previous = AElement->PrevSibling;
  UnlinkChild(AElement);
  InsertBefore(AElement, previous);
  return true;
}

bool MoveToBeginning(PKxXMLElement AElement) {
  if (AElement == nullptr || AElement->Parent == nullptr || AElement->PrevSibling == nullptr) return false;
  UnlinkChild(AElement);
  // A previous sibling was present, so the list still has a first child after the unlinking. The
  // element keeps its Parent link, which is how the list is found.
  InsertBefore(AElement, AElement->Parent->FirstChild);
  return true;
}

bool MoveToEnd(PKxXMLElement AElement) {
  if (AElement == nullptr || AElement->Parent == nullptr || AElement->NextSibling == nullptr) return false;
  UnlinkChild(AElement);
  AppendChild(AElement->Parent, AElement);
  return true;
}

}  // namespace

bool TKxXMLTree::MoveElementBack() { return MoveBack(fCurrentElement); }
bool TKxXMLTree::MoveElementForth() { return MoveForth(fCurrentElement); }
bool TKxXMLTree::MoveElementToBeginning() { return MoveToBeginning(fCurrentElement); }
bool TKxXMLTree::MoveElementToEnd() { return MoveToEnd(fCurrentElement); }
bool TKxXMLTree::MoveChildElementBack(StringView AName) { return MoveBack(FindChild(fCurrentElement, AName)); }
bool TKxXMLTree::MoveChildElementForth(StringView AName) { return MoveForth(FindChild(fCurrentElement, AName)); }
bool TKxXMLTree::MoveChildElementToBeginning(StringView AName) {
  return MoveToBeginning(FindChild(fCurrentElement, AName));
}
bool TKxXMLTree::MoveChildElementToEnd(StringView AName) { return MoveToEnd(FindChild(fCurrentElement, AName)); }

// ---------------------------------------------------------------------------------------------
// Element texts

String TKxXMLTree::ElementName() const { return fCurrentElement != nullptr ? fCurrentElement->Name : String(); }

// Without a current element the change is silently dropped, unlike SetAttributeName, which
// asserts.
void TKxXMLTree::SetElementName(StringView AValue) {
  if (fCurrentElement != nullptr) fCurrentElement->Name = String(AValue);
}

String TKxXMLTree::ElementText() const { return fCurrentElement != nullptr ? fCurrentElement->Text : String(); }

void TKxXMLTree::SetElementText(StringView AValue) {
  if (fCurrentElement != nullptr) fCurrentElement->Text = String(AValue);
}

String TKxXMLTree::GetChildElementText(StringView AName) {
  PKxXMLElement child = FindChild(fCurrentElement, AName);
  // Also reached when there is no current element, since FindChild then returns null.
  if (child == nullptr) throw EKxXMLTree(SKxXMLTreeChildNotFound, {AName});
  // Resets the attribute cursor even though this only reads; GetChildElementTextDef leaves it
  // alone.
  SetCurrentElement(fCurrentElement);
  return child->Text;
}

void TKxXMLTree::SetChildElementText(StringView AName, StringView AText) {
  PKxXMLElement child = FindChild(fCurrentElement, AName);
  if (child == nullptr) throw EKxXMLTree(SKxXMLTreeChildNotFound, {AName});
  child->Text = String(AText);
  SetCurrentElement(fCurrentElement);
}

String TKxXMLTree::GetChildElementTextDef(StringView AName, StringView ADefault) const {
  PKxXMLElement child = FindChild(fCurrentElement, AName);
  // The default stands in for a missing child only; a child with empty text returns the empty
  // text.
  return child != nullptr ? child->Text : String(ADefault);
}

// ---------------------------------------------------------------------------------------------
// Attributes

String TKxXMLTree::GetAttribute(StringView AName) const {
  PKxXMLAttribute attribute = FindAttribute(fCurrentElement, AName);
  return attribute != nullptr ? attribute->Value : String();
}

void TKxXMLTree::SetAttribute(StringView AName, StringView AValue) {
  if (fCurrentElement == nullptr) return;
  PKxXMLAttribute attribute = FindAttribute(fCurrentElement, AName);
  // An existing attribute keeps its place and the spelling of its name. Neither branch moves the
  // attribute cursor.
  if (attribute != nullptr)
    attribute->Value = String(AValue);
  else
    AppendAttribute(fCurrentElement, NewAttribute(AName, AValue));
}

bool TKxXMLTree::HasAttribute(StringView AName) const { return FindAttribute(fCurrentElement, AName) != nullptr; }

void TKxXMLTree::AddAttribute(StringView AName, StringView AValue) {
  Assert(fCurrentElement != nullptr, SKxXMLTreeNoElement, kUnit, __LINE__);
  // Appends without looking for the name, so the caller has to know it is new: XML allows a name
  // once per element. SetAttribute does the lookup.
  PKxXMLAttribute attribute = NewAttribute(AName, AValue);
  AppendAttribute(fCurrentElement, attribute);
  fCurrentAttribute = attribute;
}

bool TKxXMLTree::GoToFirstAttribute() {
  if (fCurrentElement == nullptr || fCurrentElement->AttribsHead == nullptr) return false;
  fCurrentAttribute = fCurrentElement->AttribsHead;
  return true;
}

bool TKxXMLTree::GoToLastAttribute() {
  if (fCurrentElement == nullptr || fCurrentElement->AttribsTail == nullptr) return false;
  fCurrentAttribute = fCurrentElement->AttribsTail;
  return true;
}

bool TKxXMLTree::GoToNextAttribute() {
  // A null cursor does not start at the first attribute; GoToFirstAttribute has to be called for
  // that.
  if (fCurrentAttribute == nullptr || fCurrentAttribute->Next == nullptr) return false;
  fCurrentAttribute = fCurrentAttribute->Next;
  return true;
}

bool TKxXMLTree::GoToPreviousAttribute() {
  if (fCurrentAttribute == nullptr || fCurrentAttribute->Prev == nullptr) return false;
  fCurrentAttribute = fCurrentAttribute->Prev;
  return true;
}

bool TKxXMLTree::GoToAttribute(StringView AName) {
  PKxXMLAttribute attribute = FindAttribute(fCurrentElement, AName);
  if (attribute == nullptr) return false;
  fCurrentAttribute = attribute;
  return true;
}

String TKxXMLTree::AttributeName() const { return fCurrentAttribute != nullptr ? fCurrentAttribute->Name : String(); }

void TKxXMLTree::SetAttributeName(StringView AValue) {
  Assert(fCurrentAttribute != nullptr, kUnit, __LINE__);
  fCurrentAttribute->Name = String(AValue);
}

String TKxXMLTree::AttributeValue() const { return fCurrentAttribute != nullptr ? fCurrentAttribute->Value : String(); }

void TKxXMLTree::SetAttributeValue(StringView AValue) {
  Assert(fCurrentAttribute != nullptr, kUnit, __LINE__);
  fCurrentAttribute->Value = String(AValue);
}

bool TKxXMLTree::DeleteAttribute() {
  // The attribute cursor has to belong to the current element, because unlinking updates that
  // element's head and tail.
  if (fCurrentAttribute == nullptr) return false;
  // Every cursor on it, this one included, moves to the attribute before it.
  FreeAttribute(fCurrentElement, fCurrentAttribute);
  return true;
}

bool TKxXMLTree::DeleteAttribute(StringView AName) {
  PKxXMLAttribute attribute = FindAttribute(fCurrentElement, AName);
  if (attribute == nullptr) return false;
  FreeAttribute(fCurrentElement, attribute);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Cursor state

void TKxXMLTree::SetBookmark(const TKxXMLTreeBookmark& AValue) {
  // A bookmark with no element is accepted only for an empty tree.
  if (AValue.Element == nullptr) Assert(fRoot->Element == nullptr, kUnit, __LINE__);
  // Assigned directly, since SetCurrentElement would replace the remembered attribute with the
  // first one.
  fCurrentElement = AValue.Element;
  fCurrentAttribute = AValue.Attribute;
}

// Entries on this stack are corrected when nodes are freed. A bookmark the caller keeps elsewhere
// is not, and must not be used after its element or attribute is deleted.
void TKxXMLTree::PushBookmark() { fBookmarkStack.push_back(Bookmark()); }

void TKxXMLTree::PopBookmark() {
  Assert(!fBookmarkStack.empty(), kUnit, __LINE__);
  // Restored before the pop, because SetBookmark takes a reference into the stack.
  SetBookmark(fBookmarkStack.back());
  fBookmarkStack.pop_back();
}

bool TKxXMLTree::IsEmpty() const { return fRoot->Element == nullptr; }

bool TKxXMLTree::IsRootElement() const { return fCurrentElement != nullptr && fCurrentElement->Parent == nullptr; }

bool TKxXMLTree::HasChildren() const { return fCurrentElement != nullptr && fCurrentElement->FirstChild != nullptr; }

bool TKxXMLTree::HasNextSiblingElement() const {
  return fCurrentElement != nullptr && fCurrentElement->NextSibling != nullptr;
}

bool TKxXMLTree::HasPreviousSiblingElement() const {
  return fCurrentElement != nullptr && fCurrentElement->PrevSibling != nullptr;
}

void TKxXMLTree::SetReadBufferSize(int AValue) {
  // Zero and negative sizes are ignored, so LoadFromStream asks expat and the stream for a
  // positive count.
  if (AValue > 0) fReadBufferSize = AValue;
}

}  // namespace kx
