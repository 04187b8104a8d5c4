// The platform's XML document component: a counted document (IXMLDocument) bound to a DOM vendor of
// the registry, with node wrappers (IXMLNode) and node lists (IXMLNodeList) over the DOM interfaces.
// The framework's document object descends it and uses only what is declared here.
//
// What the Linux build answers: the component is created without an owner and lives as long as an
// interface reference to it exists; node wrappers keep their document alive. Options and parse
// options keep the platform's bit numbers. Loading raises EDOMParseError with the parser's reason,
// CR LF, "Line: <n>", CR LF and the first 40 characters of the offending source text.
#pragma once

#include <cstdint>

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Variants.h"
#include "platform/rtl/XmlDom.h"

namespace kx {

KX_EXCEPTION_CLASS(EXMLDocError, Exception);

inline constexpr StringView SNotSingleTextNode = u"Element \"%s\" does not contain a single text node";
inline constexpr StringView SMissingNode = u"IDOMNode required";
inline constexpr StringView SNotActive = u"No active document";
inline constexpr StringView SLine = u"Line";

enum TNodeType : std::uint8_t {
  ntReserved,
  ntElement,
  ntAttribute,
  ntText,
  ntCData,
  ntEntityRef,
  ntEntity,
  ntProcessingInstr,
  ntComment,
  ntDocument,
  ntDocType,
  ntDocFragment,
  ntNotation
};

// Document options, by bit number.
enum TXMLDocOption : std::uint8_t {
  doNodeAutoCreate = 0,
  doNodeAutoIndent = 1,
  doAttrNull = 2,
  doAutoPrefix = 3,
  doNamespaceDecl = 4,
  doAutoSave = 5
};
using TXMLDocOptions = std::uint32_t;

// Parse options, by bit number.
enum TParseOption : std::uint8_t {
  poResolveExternals = 0,
  poValidateOnParse = 1,
  poPreserveWhiteSpace = 2,
  poAsyncLoad = 3
};
using TParseOptions = std::uint32_t;

constexpr std::uint32_t Flag(std::uint8_t bit) { return 1u << bit; }

class IXMLDocument;
class IXMLNodeList;

class IXMLNode : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{5B8E0C47-2D1A-4F96-9E3B-71C4A0D58E12}");
  virtual Ref<IXMLNodeList> AttributeNodes() = 0;
  virtual Ref<IXMLNodeList> ChildNodes() = 0;
  virtual Ref<IDOMNode> DOMNode() = 0;
  virtual bool HasChildNodes() = 0;
  // An element with no child or exactly one text or CDATA child.
  virtual bool IsTextElement() = 0;
  virtual String LocalName() = 0;
  virtual String NamespaceURI() = 0;
  virtual String NodeName() = 0;
  virtual TNodeType NodeType() = 0;
  // Null for elements, documents and the other nodes without a value.
  virtual Variant NodeValue() = 0;
  virtual void SetNodeValue(const Variant& value) = 0;
  virtual Ref<IXMLDocument> OwnerDocument() = 0;
  virtual Ref<IXMLNode> ParentNode() = 0;
  virtual String Prefix() = 0;
  virtual String Text() = 0;
  virtual void SetText(StringView value) = 0;
  virtual String XML() = 0;
  virtual Ref<IXMLNode> NextSibling() = 0;
  virtual Ref<IXMLNode> PreviousSibling() = 0;
  // The namespace URI bound to Prefix at this node ("" asks for the default namespace).
  virtual String FindNamespaceURI(StringView prefix) = 0;
  virtual Ref<IXMLNode> AddChild(StringView tagName, int index = -1) = 0;
  virtual Ref<IXMLNode> AddChild(StringView tagName, StringView namespaceURI, bool generatePrefix, int index = -1) = 0;
  // The attribute's value; Null (doAttrNull) or empty text when it is absent.
  virtual Variant GetAttribute(StringView name) = 0;
  virtual void SetAttribute(StringView name, const Variant& value) = 0;

 protected:
  ~IXMLNode() = default;
};

class IXMLNodeList : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{5B8E0C48-2D1A-4F96-9E3B-71C4A0D58E12}");
  virtual int Count() = 0;
  // Raises EListError "List index out of bounds (%d)" outside 0 .. Count-1.
  virtual Ref<IXMLNode> Nodes(int index) = 0;
  virtual Ref<IXMLNode> FindNode(StringView nodeName) = 0;
  virtual Ref<IXMLNode> FindNode(StringView localName, StringView namespaceURI) = 0;
  virtual int IndexOf(const Ref<IXMLNode>& node) = 0;
  virtual int Add(const Ref<IXMLNode>& node) = 0;
  virtual void Insert(int index, const Ref<IXMLNode>& node) = 0;
  virtual int Remove(const Ref<IXMLNode>& node) = 0;
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;

 protected:
  ~IXMLNodeList() = default;
};

class IXMLDocument : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{5B8E0C49-2D1A-4F96-9E3B-71C4A0D58E12}");
  virtual bool Active() = 0;
  virtual void SetActive(bool value) = 0;
  virtual Ref<IXMLNode> CreateElement(StringView tagOrData, StringView namespaceURI) = 0;
  virtual Ref<IXMLNode> CreateNode(StringView nameOrData, TNodeType nodeType = ntElement,
                                   StringView addlData = u"") = 0;
  virtual Ref<IXMLNode> DocumentElement() = 0;
  virtual void SetDocumentElement(const Ref<IXMLNode>& value) = 0;
  virtual Ref<IXMLNode> Node() = 0;
  virtual Ref<IDOMDocument> DOMDocument() = 0;
  virtual String Encoding() = 0;
  virtual void SetEncoding(StringView value) = 0;
  virtual String StandAlone() = 0;
  virtual void SetStandAlone(StringView value) = 0;
  virtual String Version() = 0;
  virtual void SetVersion(StringView value) = 0;
  virtual TXMLDocOptions Options() = 0;
  virtual void SetOptions(TXMLDocOptions value) = 0;
  virtual TParseOptions ParseOptions() = 0;
  virtual void SetParseOptions(TParseOptions value) = 0;
  virtual String NSPrefixBase() = 0;
  virtual void SetNSPrefixBase(StringView value) = 0;
  virtual String NodeIndentStr() = 0;
  virtual void SetNodeIndentStr(StringView value) = 0;
  virtual void LoadFromFile(StringView fileName) = 0;
  virtual void LoadFromStream(TStream& stream) = 0;
  virtual void LoadFromXML(StringView xml) = 0;
  virtual void SaveToFile(StringView fileName) = 0;
  virtual void SaveToStream(TStream& stream) = 0;
  // The document's text without the declaration, as lines.
  virtual void XML(TStrings& lines) = 0;

 protected:
  ~IXMLDocument() = default;
};

// IXMLDocument is a virtual base so that an interface widening it can be implemented by a descendant.
class TXMLDocument : public TInterfacedObject, public virtual IXMLDocument {
  KX_IMPLEMENTS(TInterfacedObject, IXMLDocument)
 public:
  TXMLDocument();
  String ClassName() const override { return u"TXMLDocument"; }

  // Selects the vendor registered under Description (raises the registry's error when none is).
  void SetDOMVendor(StringView description);
  const String& DOMVendorDescription() const { return vendor_; }

  bool Active() override { return static_cast<bool>(dom_); }
  void SetActive(bool value) override;
  Ref<IXMLNode> CreateElement(StringView tagOrData, StringView namespaceURI) override;
  Ref<IXMLNode> CreateNode(StringView nameOrData, TNodeType nodeType = ntElement, StringView addlData = u"") override;
  Ref<IXMLNode> DocumentElement() override;
  void SetDocumentElement(const Ref<IXMLNode>& value) override;
  Ref<IXMLNode> Node() override;
  Ref<IDOMDocument> DOMDocument() override;
  String Encoding() override;
  void SetEncoding(StringView value) override;
  String StandAlone() override;
  void SetStandAlone(StringView value) override;
  String Version() override;
  void SetVersion(StringView value) override;
  TXMLDocOptions Options() override { return options_; }
  void SetOptions(TXMLDocOptions value) override { options_ = value; }
  TParseOptions ParseOptions() override { return parseOptions_; }
  void SetParseOptions(TParseOptions value) override { parseOptions_ = value; }
  String NSPrefixBase() override { return nsPrefixBase_; }
  void SetNSPrefixBase(StringView value) override { nsPrefixBase_ = String(value); }
  String NodeIndentStr() override { return nodeIndentStr_; }
  void SetNodeIndentStr(StringView value) override { nodeIndentStr_ = String(value); }
  void LoadFromFile(StringView fileName) override;
  void LoadFromStream(TStream& stream) override;
  void LoadFromXML(StringView xml) override;
  void SaveToFile(StringView fileName) override;
  void SaveToStream(TStream& stream) override;
  void XML(TStrings& lines) override;

  // A wrapper of DOM node Node of this document (nil for nil).
  Ref<IXMLNode> WrapNode(const Ref<IDOMNode>& node);

 private:
  Ref<IDOMDocument> RequireDOM();
  void BeforeLoad();
  void CheckLoaded(bool ok);

  String vendor_;
  Ref<IDOMDocument> dom_;
  TXMLDocOptions options_;
  TParseOptions parseOptions_ = 0;
  String nsPrefixBase_ = u"NS";
  String nodeIndentStr_ = u"  ";
};

}  // namespace kx
