// The framework's XML document as the rest of the system sees it: a parsed document with a cursor
// (the current node), loading and saving in a small set of encodings, navigation, element and
// attribute access, typed element values, copies between documents, and the path helpers of CFxXML.
//
// Choices where the behaviour is left open, and where the sound behaviour was built:
// - Every operation other than Clone, CreateEmpty, the loads and GetLastErrors raises KxError
//   "No XML document is loaded by TKxXMLDOMDocument." (esFatal) while the object holds no document,
//   and "TKxXMLDOMDocument has no current node." when the current node is gone (the document node
//   was made current and its element removed); neither state ever reaches a null node.
// - SaveToFile checks the code page first, writes into a new file in the target's folder, flushes
//   it to the disk and puts it into place, so a failed save leaves an existing file whole and no
//   half-written file behind. The new file has no name (O_TMPFILE) and is linked in under the
//   target's name once whole, or under a hidden name renamed over an existing target; where the
//   file system has no files without names it is made under a hidden name (a leading point) and
//   renamed. A process killed while saving thus leaves nothing in the folder that a program taking
//   its files would take (at most a hidden file, on such a file system or in the moment between
//   the link and the rename).
// - SetAttributeValue stores the value as given: the DOM layer escapes every '&' when it writes,
//   so storing it escaped would come back doubly escaped after a save and a load.
// - Elements copied between documents keep their namespace (the tag name with the source's
//   namespace URI): placed by the tag name alone, the children of a namespaced root would land in
//   no namespace and be written with xmlns="". Namespace declarations are copied as declarations.
// - IsInDefaultNamespace tests the prefix of the given node only; above it, only the "xmlns"
//   attributes are looked for, since a prefixed ancestor does not change the default namespace.
// - GetPath joins the segments from the document element downward: "\a[1]\b[2]".
// - OpenParent on the document node, which has no parent, answers false and stays.
// - The copies take another document's object through IKxInstance; any other implementation of
//   the interface raises the platform's invalid-cast error.
#pragma once

#include <cstdint>

#include "core/KxInterfacedObjects.h"
#include "persist/iKRLXml.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Streams.h"

namespace kx {

inline constexpr StringView SXMLUnit = u"base/lib/Core/uXML";
inline constexpr StringView SXMLNotSupportedEncodingName =
    u"Not supported encoding encoding name by TKxXMLDOMDocument.";
inline constexpr StringView SXMLNotSupportedCodePage = u"Not supported encoding code page by TKxXMLDOMDocument.";
inline constexpr StringView SXMLNotSupportedNodeType = u"Not supported node type.";
inline constexpr StringView SXMLUndeclaredPrefix =
    u"Undeclared namespace prefix \"%s\" while creating child element by TKxXMLDOMDocument.";
inline constexpr StringView SXMLNoDocument = u"No XML document is loaded by TKxXMLDOMDocument.";
inline constexpr StringView SXMLNoCurrentNode = u"TKxXMLDOMDocument has no current node.";

enum TKxXMLElementType : std::uint8_t { xeRootElement = 0, xeSubElement = 1, xeText = 2, xeUnknown = 3 };

enum TKxXMLStandAlone : std::uint8_t { xsaYes = 0, xsaNo = 1, xsaUnspecified = 2 };

class IKxXMLDOMDocument : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{3E3E9080-8E81-11D4-A0BA-001060902721}");
  virtual Ref<IKxXMLDOMDocument> Clone() = 0;
  virtual void SaveToStream(TStream& AStream, int AEncodingCodePage) = 0;
  virtual void SaveToStream(TStream& AStream) = 0;
  virtual void SaveToFile(StringView AFileName, int AEncodingCodePage) = 0;
  virtual void SaveToFile(StringView AFileName) = 0;
  virtual void SaveToBytes(TBytes& ABytes, int AEncodingCodePage) = 0;
  virtual void SaveToBytes(TBytes& ABytes) = 0;
  virtual String GetPreviewString() = 0;
  virtual bool LoadFromStream(TStream& AStream, bool ASkipWhiteSpace) = 0;
  virtual bool LoadFromFile(StringView AFile, bool ASkipWhiteSpace) = 0;
  virtual bool LoadFromBytes(const TBytes& ABytes, bool ASkipWhiteSpace) = 0;
  virtual void CreateEmpty(StringView ADocumentElementName, StringView ANamespaceURI) = 0;
  virtual void AppendDocument(const Ref<IKxXMLDOMDocument>& ADocument) = 0;
  virtual void LoadFromDocument(const Ref<IKxXMLDOMDocument>& ADocument, bool AIntoRoot) = 0;
  virtual String GetElement(int AIndex) = 0;
  virtual TKxXMLElementType GetElementType() = 0;
  virtual String GetElementText() = 0;
  virtual String GetElementName() = 0;
  virtual int GetElementCount() = 0;
  virtual TBytes GetElementData() = 0;
  virtual String GetAttribute(int AIndex) = 0;
  virtual int GetAttributeCount() = 0;
  virtual String GetAttributeValue(StringView AName) = 0;
  virtual String GetComment() = 0;
  virtual void OpenRoot() = 0;
  virtual bool OpenParent() = 0;
  virtual bool OpenElement(int AIndex) = 0;
  virtual bool OpenElement(StringView AName) = 0;
  virtual void OpenFirstChild() = 0;
  virtual void OpenLastChild() = 0;
  virtual bool ReadElement(StringView AName, String& AText) = 0;
  virtual bool HasSubElements() = 0;
  virtual bool IsInDefaultNamespace(const Ref<IXMLNode>& ANode) = 0;
  virtual bool FindElement(StringView AElementName, bool ARecursive, int APosition) = 0;
  virtual bool NextElement() = 0;
  virtual bool PreviousElement() = 0;
  virtual String GetPath() = 0;
  virtual String GetFileName() = 0;
  virtual void CreateChildElement(StringView AName) = 0;
  virtual void CreateChildTextNode(StringView AText) = 0;
  virtual void AddChildElementWithText(StringView AName, StringView AText) = 0;
  virtual void AddComment(StringView AComment) = 0;
  virtual void AddCData(StringView ACData) = 0;
  virtual void ClearChildElements() = 0;
  virtual void SetAttributeValue(StringView AName, StringView AValue) = 0;
  virtual String GetLastErrors() = 0;
  virtual String GetEncoding() = 0;
  virtual void SetEncoding(StringView Value) = 0;
  virtual String GetXMLEncodingName(int AEncodingCodePage) = 0;
  virtual int GetXMLEncodingCodePage(StringView AEncodingName) = 0;
  virtual TKxXMLStandAlone GetStandAloneMode() = 0;
  virtual void SetStandAloneMode(TKxXMLStandAlone AValue) = 0;
  virtual void WriteAsFloat(StringView AElementName, double AValue) = 0;
  virtual void WriteAsString(StringView AElementName, StringView AValue) = 0;
  virtual void WriteAsInteger(StringView AElementName, std::int32_t AValue) = 0;
  virtual void WriteAsDate(StringView AElementName, TDateTime AValue) = 0;
  virtual double ReadAsFloat(StringView AElementName, double ADefaultValue) = 0;
  virtual String ReadAsString(StringView AElementName, StringView ADefaultValue) = 0;
  virtual std::int32_t ReadAsInteger(StringView AElementName, std::int32_t ADefaultValue) = 0;
  virtual TDateTime ReadAsDateTime(StringView AElementName, TDateTime ADefaultValue) = 0;
  virtual bool ReadAsBoolean(StringView AElementName, bool ADefaultValue) = 0;

 protected:
  ~IKxXMLDOMDocument() = default;
};

class TKxXMLDOMDocument final : public TKxInterfacedObject, public IKxXMLDOMDocument {
  KX_IMPLEMENTS(TKxInterfacedObject, IKxXMLDOMDocument)
 public:
  TKxXMLDOMDocument() = default;
  // Shares ADocument's document and current node.
  static Ref<TKxXMLDOMDocument> CreateFrom(TKxXMLDOMDocument& ADocument);
  String ClassName() const override { return u"TKxXMLDOMDocument"; }

  Ref<IKxXMLDOMDocument> Clone() override;
  void SaveToStream(TStream& AStream, int AEncodingCodePage) override;
  void SaveToStream(TStream& AStream) override;
  void SaveToFile(StringView AFileName, int AEncodingCodePage) override;
  void SaveToFile(StringView AFileName) override;
  void SaveToBytes(TBytes& ABytes, int AEncodingCodePage) override;
  void SaveToBytes(TBytes& ABytes) override;
  String GetPreviewString() override;
  bool LoadFromStream(TStream& AStream, bool ASkipWhiteSpace) override;
  bool LoadFromFile(StringView AFile, bool ASkipWhiteSpace) override;
  bool LoadFromBytes(const TBytes& ABytes, bool ASkipWhiteSpace) override;
  void CreateEmpty(StringView ADocumentElementName, StringView ANamespaceURI) override;
  void AppendDocument(const Ref<IKxXMLDOMDocument>& ADocument) override;
  void LoadFromDocument(const Ref<IKxXMLDOMDocument>& ADocument, bool AIntoRoot) override;
  String GetElement(int AIndex) override;
  TKxXMLElementType GetElementType() override;
  String GetElementText() override;
  String GetElementName() override;
  int GetElementCount() override;
  TBytes GetElementData() override;
  String GetAttribute(int AIndex) override;
  int GetAttributeCount() override;
  String GetAttributeValue(StringView AName) override;
  String GetComment() override;
  void OpenRoot() override;
  bool OpenParent() override;
  bool OpenElement(int AIndex) override;
  bool OpenElement(StringView AName) override;
  void OpenFirstChild() override;
  void OpenLastChild() override;
  bool ReadElement(StringView AName, String& AText) override;
  bool HasSubElements() override;
  bool IsInDefaultNamespace(const Ref<IXMLNode>& ANode) override;
  bool FindElement(StringView AElementName, bool ARecursive, int APosition) override;
  bool NextElement() override;
  bool PreviousElement() override;
  String GetPath() override;
  String GetFileName() override;
  void CreateChildElement(StringView AName) override;
  void CreateChildTextNode(StringView AText) override;
  void AddChildElementWithText(StringView AName, StringView AText) override;
  void AddComment(StringView AComment) override;
  void AddCData(StringView ACData) override;
  void ClearChildElements() override;
  void SetAttributeValue(StringView AName, StringView AValue) override;
  String GetLastErrors() override { return fLastErrors; }
  String GetEncoding() override;
  void SetEncoding(StringView Value) override;
  String GetXMLEncodingName(int AEncodingCodePage) override;
  int GetXMLEncodingCodePage(StringView AEncodingName) override;
  TKxXMLStandAlone GetStandAloneMode() override;
  void SetStandAloneMode(TKxXMLStandAlone AValue) override;
  void WriteAsFloat(StringView AElementName, double AValue) override;
  void WriteAsString(StringView AElementName, StringView AValue) override;
  void WriteAsInteger(StringView AElementName, std::int32_t AValue) override;
  void WriteAsDate(StringView AElementName, TDateTime AValue) override;
  double ReadAsFloat(StringView AElementName, double ADefaultValue) override;
  String ReadAsString(StringView AElementName, StringView ADefaultValue) override;
  std::int32_t ReadAsInteger(StringView AElementName, std::int32_t ADefaultValue) override;
  TDateTime ReadAsDateTime(StringView AElementName, TDateTime ADefaultValue) override;
  bool ReadAsBoolean(StringView AElementName, bool ADefaultValue) override;

  // The common step of the typed writes: the text of the first child named AName.
  bool WriteElement(StringView AName, StringView AText);

  // Explicit node (fNode) when set, otherwise the document element.
  Ref<IXMLNode> CurrentNode();

  // Makes the next load write the document into AStream, where it stands, as SaveToStream(AStream,
  // ACodePage) right after that load would, without building its tree (KxAdomSaveAsLoaded): a
  // caller that only hands a large document on needs no tree of ten times its size. The document
  // then holds none (SavedOnLoad). One the plain path does not take (a document type, an
  // entity reference, an error) is loaded as ever and AStream left as it stood. UTF-8 and
  // UTF-16LE (65001, 1200); null makes loads ordinary again.
  void SaveOnLoad(TMemoryStream* AStream, int ACodePage);
  // Whether the last load went into the stream SaveOnLoad named instead of into the document.
  bool SavedOnLoad() const { return fSavedOnLoad; }

 private:
  Ref<IKRLXMLDocument> Document();
  void ResetDocument();
  void NewDocument();
  bool IsDocumentElement(const Ref<IXMLNode>& ANode);
  void WriteDocument(TStream& AStream);
  Ref<IXMLNode> ImportNode(const Ref<IXMLNode>& AParent, const Ref<IXMLNode>& ASource, bool ADeep);
  Ref<IXMLNode> ImportAttribute(const Ref<IXMLNode>& AElement, const Ref<IXMLNode>& ASource);
  bool FindIn(const Ref<IXMLNode>& AParent, StringView AElementName, bool ARecursive, int& ACounter);

  Ref<IKRLXMLDocument> fXMLDocument;
  Ref<IXMLNode> fNode;
  String fLastErrors;
  TMemoryStream* fSaveOnLoad = nullptr;
  int fSaveOnLoadCodePage = 0;
  bool fSavedOnLoad = false;
};

// A new document object that holds no document yet.
Ref<IKxXMLDOMDocument> NewXMLDOMDocument();

// The value of a node as text: empty for no node and for a null value.
String NodeValueText(const Ref<IXMLNode>& ANode);
// A text node's value; for any other node its direct text and CDATA children joined.
String NodeText(const Ref<IXMLNode>& ANode);

class CFxXML {
 public:
  CFxXML() = delete;

  // The five XML delimiters replaced by entities, in one pass.
  static String EscapeDelimiters(StringView AText);
  // A clone of AXML moved along the slash-separated child names of APath; empty when a step fails
  // or the path is blank.
  static Ref<IKxXMLDOMDocument> GetXMLFromPath(const Ref<IKxXMLDOMDocument>& AXML, StringView APath);
  static String GetStringFromPath(const Ref<IKxXMLDOMDocument>& AXML, StringView APath, StringView ADefault,
                                  bool ADefaultWhenEmpty, bool AGetAttribute, StringView AAttributeName);
};

}  // namespace kx
