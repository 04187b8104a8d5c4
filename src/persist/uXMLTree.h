// The light XML tree: a document parsed by expat into elements only (a name, one text and an
// ordered attribute list each), a cursor that walks and edits it, and a writer of its own,
// optionally indented with tabs. The business-object value lists load and save through it.
// TKxDynamicLibrary is the small loader that binds expat at run time; the first tree loads expat
// and it stays loaded for the rest of the process, every later tree binds the loaded library.
//
// Choices made here where the behaviour is left open, and what the Linux build answers:
// - expat is the wide build "libexpatw.so.1": its characters are UTF-16 code units as the
//   handlers expect, its version and error texts plain ASCII. The library's declarations are the
//   few below, with their documented values; no expat header is used.
// - No external entity is ever loaded: no handler for them is set and parameter entities stay off,
//   so a reference to one is skipped; expat's own limits refuse entity bombs.
// - A parser error also tells where expat stopped: Line and Column (both from 1) of EKxXMLTree,
//   read through two entry points bound after the twelve. The message is the parser's text alone.
// - Deleting moves every cursor and stacked bookmark of the trees that share the root off what is
//   freed: one inside a deleted subtree goes to the subtree's parent with its first attribute
//   current (nowhere when the root went); one on a deleted attribute goes to the attribute before
//   it. So DeleteAttribute(AName) on the current attribute leaves the one before it current.
//   Bookmarks the caller keeps outside the stack are not followed.
// - PopBookmark on an empty stack is an assertion failure and changes nothing.
// - The convert options are kept and mean nothing.
// - In the byte map for an encoding expat does not know, a byte that decodes to nothing, to the
//   replacement character or to more than one code unit is malformed (-1).
// - An exception inside a parser callback stops the tree's handling of the rest of the document
//   and is raised again once expat returns; it never unwinds through the C library.
// - Elements are written and freed without recursion, so the depth of a document is no limit.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/win/MachineFacts.h"

namespace kx {

inline constexpr StringView SExpatLibraryName = u"libexpatw.so.1";

inline constexpr StringView SKxXMLTreeParserError = u"Chyba XML parsera: %s";
inline constexpr StringView SKxXMLTreeChildNotFound = u"Vnorený element \"%s\" nebol nájdený";
inline constexpr StringView SKxDynamicLibraryOpenError = u"Nepodarilo sa otvoriť zdieľanú knižnicu \"%s\":\r\n%s";
inline constexpr StringView SKxDynamicLibraryProcedureError =
    u"Nepodarilo sa nájsť procedúru \"%s\" v knižnici \"%s\":\r\n%s";
inline constexpr StringView SKxXMLTreeNoElement = u"No element exists";
inline constexpr StringView SKxXMLTreeRootExists = u"Root element exists";
inline constexpr StringView SKxXMLTreeSiblingForRoot = u"Cannot create sibling for root element";

// Parser failures; Line and Column are 0 for the tree's other errors.
class EKxXMLTree : public Exception {
 public:
  using Exception::Exception;
  String ClassName() const override { return u"EKxXMLTree"; }
  std::unique_ptr<Exception> Clone() const override { return std::make_unique<EKxXMLTree>(*this); }
  [[noreturn]] void Raise() const override { throw *this; }
  std::uint64_t Line = 0;
  std::uint64_t Column = 0;
};

KX_EXCEPTION_CLASS(EKxDynamicLibrary, Exception);

// The expat entry points the tree uses, declared from the library's documentation for the wide
// build.
namespace expat {
struct XML_ParserStruct;
using XML_Parser = XML_ParserStruct*;
using XML_Char = char16_t;
using XML_LChar = char;
using XML_Bool = unsigned char;
using XML_Size = unsigned long;
enum XML_Status : int { XML_STATUS_ERROR = 0, XML_STATUS_OK = 1, XML_STATUS_SUSPENDED = 2 };
using XML_Error = int;
inline constexpr XML_Error XML_ERROR_FINISHED = 36;

struct XML_Encoding {
  int map[256];
  void* data;
  int (*convert)(void* data, const char* s);
  void (*release)(void* data);
};

using XML_StartElementHandler = void (*)(void* userData, const XML_Char* name, const XML_Char** atts);
using XML_EndElementHandler = void (*)(void* userData, const XML_Char* name);
using XML_CharacterDataHandler = void (*)(void* userData, const XML_Char* s, int len);
using XML_XmlDeclHandler = void (*)(void* userData, const XML_Char* version, const XML_Char* encoding, int standalone);
using XML_UnknownEncodingHandler = int (*)(void* encodingHandlerData, const XML_Char* name, XML_Encoding* info);

using TXML_ParserCreate = XML_Parser (*)(const XML_Char* encoding);
using TXML_ParserFree = void (*)(XML_Parser parser);
using TXML_ParserReset = XML_Bool (*)(XML_Parser parser, const XML_Char* encoding);
using TXML_SetXmlDeclHandler = void (*)(XML_Parser parser, XML_XmlDeclHandler handler);
using TXML_SetElementHandler = void (*)(XML_Parser parser, XML_StartElementHandler start, XML_EndElementHandler end);
using TXML_SetCharacterDataHandler = void (*)(XML_Parser parser, XML_CharacterDataHandler handler);
using TXML_SetUnknownEncodingHandler = void (*)(XML_Parser parser, XML_UnknownEncodingHandler handler,
                                                void* encodingHandlerData);
using TXML_ParseBuffer = XML_Status (*)(XML_Parser parser, int len, int isFinal);
using TXML_GetBuffer = void* (*)(XML_Parser parser, int len);
using TXML_SetUserData = void (*)(XML_Parser parser, void* userData);
using TXML_GetErrorCode = XML_Error (*)(XML_Parser parser);
using TXML_ErrorString = const XML_LChar* (*)(XML_Error code);
using TXML_GetCurrentPosition = XML_Size (*)(XML_Parser parser);
}  // namespace expat

// Loads a library by file name and finds its entry points; frees the library with itself.
class TKxDynamicLibrary {
 public:
  explicit TKxDynamicLibrary(StringView ALibrary);
  ~TKxDynamicLibrary();
  TKxDynamicLibrary(const TKxDynamicLibrary&) = delete;
  TKxDynamicLibrary& operator=(const TKxDynamicLibrary&) = delete;

  void* GetProcedure(StringView AProcName) const;

 private:
  HMODULE fHandle = nullptr;
  String fLibrary;
};

struct TKxXMLAttribute;
using PKxXMLAttribute = TKxXMLAttribute*;
struct TKxXMLElement;
using PKxXMLElement = TKxXMLElement*;

struct TKxXMLAttribute {
  PKxXMLAttribute Next = nullptr;
  PKxXMLAttribute Prev = nullptr;
  String Name;
  String Value;
};

struct TKxXMLElement {
  PKxXMLElement Parent = nullptr;
  PKxXMLElement PrevSibling = nullptr;
  PKxXMLElement NextSibling = nullptr;
  PKxXMLElement FirstChild = nullptr;
  PKxXMLElement LastChild = nullptr;
  String Name;
  String Text;
  PKxXMLAttribute AttribsHead = nullptr;
  PKxXMLAttribute AttribsTail = nullptr;
};

class TKxXMLTree;

// Shared by a tree and its clones. Trees lists them, so a deletion can move their cursors.
struct TKxXMLTreeRoot {
  PKxXMLElement Element = nullptr;
  std::int32_t RefCount = 1;
  std::vector<TKxXMLTree*> Trees;
};
using PKxXMLTreeRoot = TKxXMLTreeRoot*;

struct TKxXMLTreeBookmark {
  PKxXMLElement Element = nullptr;
  PKxXMLAttribute Attribute = nullptr;
  friend bool operator==(const TKxXMLTreeBookmark&, const TKxXMLTreeBookmark&) = default;
};
using TKxXMLTreeBookmarkArray = std::vector<TKxXMLTreeBookmark>;

// By bit number.
enum TKxXMLConvertOption : std::uint8_t { opDiscardIlSeq = 0, opTransliterate = 1 };
using TKxXMLConvertOptions = std::uint32_t;

class TKxXMLTree {
 public:
  TKxXMLTree() : TKxXMLTree(TKxXMLConvertOptions{0}) {}
  explicit TKxXMLTree(TKxXMLConvertOptions AConvertOptions);
  ~TKxXMLTree();
  TKxXMLTree(const TKxXMLTree&) = delete;
  TKxXMLTree& operator=(const TKxXMLTree&) = delete;

  String ClassName() const { return u"TKxXMLTree"; }

  // Whole tree.
  std::unique_ptr<TKxXMLTree> Clone() const;
  void Clear();
  void LoadFromStream(TStream* AStream, StringView AEncoding = {});
  void LoadFromFile(StringView AFileName, StringView AEncoding = {});
  void SaveToStream(TStream* AStream, StringView AEncoding = {});
  void SaveToFile(StringView AFileName, StringView AEncoding = {});
  String GetPreviewString();

  // Navigation: true when the cursor moved; false leaves it as it was.
  bool GoToRootElement();
  bool GoToParentElement(int ALevel = 1);
  bool GoToFirstChildElement();
  bool GoToLastChildElement();
  bool GoToChildElement(StringView AName);
  bool GoToNextSiblingElement();
  bool GoToPreviousSiblingElement();
  bool GoToSiblingElement(StringView AName);
  bool GoToElementPath(StringView APath, StringView ASeparator);
  void GoToElementPathEnsureExists(StringView APath, StringView ASeparator);
  String GetElementPath(StringView ASeparator);

  // Creating: the new element becomes current.
  void NewRootElement(StringView AName = {});
  void NewChildElement(StringView AName = {});
  void NewSiblingElement(StringView AName = {});
  void NewChildElementBefore(StringView ABeforeElement, StringView AName = {});
  void IncludeElement(StringView AName, StringView AText);
  void EnsureChildElementExists(StringView AName, StringView AText);

  // Deleting frees the element with its subtree.
  bool DeleteElement();
  bool DeleteFirstChild();
  bool DeleteLastChild();
  bool DeleteNextSibling();
  bool DeletePreviousSibling();
  bool DeleteChildElement(StringView AName);

  // Moving within the parent's child list.
  bool MoveElementBack();
  bool MoveElementForth();
  bool MoveElementToBeginning();
  bool MoveElementToEnd();
  bool MoveChildElementBack(StringView AName);
  bool MoveChildElementForth(StringView AName);
  bool MoveChildElementToBeginning(StringView AName);
  bool MoveChildElementToEnd(StringView AName);

  // Element texts; ChildElementText is GetChildElementText / SetChildElementText.
  String ElementName() const;
  void SetElementName(StringView AValue);
  String ElementText() const;
  void SetElementText(StringView AValue);
  String GetChildElementText(StringView AName);
  void SetChildElementText(StringView AName, StringView AText);
  String GetChildElementTextDef(StringView AName, StringView ADefault) const;

  // Attributes; the indexed Attributes is GetAttribute / SetAttribute.
  String GetAttribute(StringView AName) const;
  void SetAttribute(StringView AName, StringView AValue);
  bool HasAttribute(StringView AName) const;
  void AddAttribute(StringView AName, StringView AValue);
  bool GoToFirstAttribute();
  bool GoToLastAttribute();
  bool GoToNextAttribute();
  bool GoToPreviousAttribute();
  bool GoToAttribute(StringView AName);
  String AttributeName() const;
  void SetAttributeName(StringView AValue);
  String AttributeValue() const;
  void SetAttributeValue(StringView AValue);
  bool DeleteAttribute();
  bool DeleteAttribute(StringView AName);

  // Cursor state and settings.
  TKxXMLTreeBookmark Bookmark() const { return {fCurrentElement, fCurrentAttribute}; }
  void SetBookmark(const TKxXMLTreeBookmark& AValue);
  void PushBookmark();
  void PopBookmark();
  bool IsEmpty() const;
  bool IsRootElement() const;
  bool HasChildren() const;
  bool HasNextSiblingElement() const;
  bool HasPreviousSiblingElement() const;
  int ReadBufferSize() const { return fReadBufferSize; }
  void SetReadBufferSize(int AValue);
  const String& DocumentEncoding() const { return fDocumentEncoding; }
  void SetDocumentEncoding(StringView AValue) { fDocumentEncoding = String(AValue); }
  bool Indented() const { return fIndented; }
  void SetIndented(bool AValue) { fIndented = AValue; }
  TKxXMLConvertOptions ConvertOptions() const { return fConvertOptions; }

 private:
  class TParse;

  TKxXMLTree(PKxXMLTreeRoot ARoot, TKxXMLConvertOptions AConvertOptions);
  void BindExpat();
  void SetCurrentElement(PKxXMLElement AElement);
  PKxXMLElement NewElement(StringView AName);
  // Unlinks the element from its parent (or the root record), moves every cursor off it, frees it.
  void FreeElement(PKxXMLElement AElement);
  void FreeAttribute(PKxXMLElement AOwner, PKxXMLAttribute AAttribute);
  void WriteDocument(TStream& AStream, StringView AEncoding, bool ADeclaration);

  std::shared_ptr<TKxDynamicLibrary> fExpatLib;
  PKxXMLTreeRoot fRoot = nullptr;
  PKxXMLElement fCurrentElement = nullptr;
  PKxXMLAttribute fCurrentAttribute = nullptr;
  int fReadBufferSize = 524288;
  String fDocumentEncoding;
  bool fCanProcessText = false;
  expat::TXML_ParserCreate XML_ParserCreate = nullptr;
  expat::TXML_ParserFree XML_ParserFree = nullptr;
  expat::TXML_ParserReset XML_ParserReset = nullptr;
  expat::TXML_SetXmlDeclHandler XML_SetXmlDeclHandler = nullptr;
  expat::TXML_SetElementHandler XML_SetElementHandler = nullptr;
  expat::TXML_SetCharacterDataHandler XML_SetCharacterDataHandler = nullptr;
  expat::TXML_SetUnknownEncodingHandler XML_SetUnknownEncodingHandler = nullptr;
  expat::TXML_ParseBuffer XML_ParseBuffer = nullptr;
  expat::TXML_GetBuffer XML_GetBuffer = nullptr;
  expat::TXML_SetUserData XML_SetUserData = nullptr;
  expat::TXML_GetErrorCode XML_GetErrorCode = nullptr;
  expat::TXML_ErrorString XML_ErrorString = nullptr;
  expat::TXML_GetCurrentPosition XML_GetCurrentLineNumber = nullptr;
  expat::TXML_GetCurrentPosition XML_GetCurrentColumnNumber = nullptr;
  bool fIndented = false;
  TKxXMLTreeBookmarkArray fBookmarkStack;
  TKxXMLConvertOptions fConvertOptions = 0;
};

namespace xmltree_internal {
// The file the trees made from now on load expat from; tests point it at other libraries.
void UseLibrary(StringView AFileName);
}  // namespace xmltree_internal

}  // namespace kx
