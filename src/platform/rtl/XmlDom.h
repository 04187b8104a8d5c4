// The platform's DOM interfaces and its registry of DOM vendors: the W3C DOM Level 2 Core surface
// (nodes, lists, attribute maps, documents) that the XML document component reads and edits, the
// extensions for text and serialisation, persistence, parse options, the parse error and the prolog.
// A vendor registers under a description and hands out DOM implementations; the component finds it
// by that description.
//
// What the Linux build answers: only the operations the framework's XML layer calls are declared;
// XPath selection, getElementsByTagName, getElementById, importNode, normalize, splitText and the
// substring editing of character data are not part of this surface.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace kx {

// The registry raises this one. EDOMParseError is a sibling, not a descendant, so a handler for
// DOMException does not catch a failed parse.
KX_EXCEPTION_CLASS(DOMException, Exception);
KX_EXCEPTION_CLASS(EDOMParseError, Exception);

inline constexpr StringView SDOMNotSupported = u"Property or method \"%s\" is not supported by DOM Vendor \"%s\"";
// GetDOMImplementation fills in the description it was asked for. With only "A" registered, asking
// for "B" gives: No matching DOM Vendor: "B". With an empty registry the next message is raised
// instead.
inline constexpr StringView SNoMatchingDOMVendor = u"No matching DOM Vendor: \"%s\"";
inline constexpr StringView SNoDOMVendorSelected = u"No DOM Vendor selected";

// W3C node type numbers.
inline constexpr int ELEMENT_NODE = 1;
inline constexpr int ATTRIBUTE_NODE = 2;
inline constexpr int TEXT_NODE = 3;
inline constexpr int CDATA_SECTION_NODE = 4;
inline constexpr int ENTITY_REFERENCE_NODE = 5;
inline constexpr int ENTITY_NODE = 6;
inline constexpr int PROCESSING_INSTRUCTION_NODE = 7;
inline constexpr int COMMENT_NODE = 8;
inline constexpr int DOCUMENT_NODE = 9;
inline constexpr int DOCUMENT_TYPE_NODE = 10;
inline constexpr int DOCUMENT_FRAGMENT_NODE = 11;
// The numbers 1 to 12 equal the ordinals of TNodeType, where ntReserved takes 0: ELEMENT_NODE and
// ntElement are both 1, NOTATION_NODE and ntNotation both 12. Renumbering one side breaks that
// match.
inline constexpr int NOTATION_NODE = 12;

// Declared ahead because IDOMNode returns references to these three, while they in turn need
// IDOMNode.
class IDOMNodeList;
class IDOMNamedNodeMap;
class IDOMDocument;

class IDOMNode : public IInterface {
 public:
  // The first argument names the same base as the class heading, here and in every interface
  // below. Keep the two in step, and give a new interface an id of its own.
  KX_INTERFACE(IInterface, "{613A6538-A9DA-4C4F-9A6E-36A3C1F7D2B1}");
  virtual String nodeName() = 0;
  // A plain String cannot carry the Null that IXMLNode::NodeValue reports for elements and
  // documents, so a caller that needs the difference has to look at nodeType.
  virtual String nodeValue() = 0;
  virtual void set_nodeValue(StringView value) = 0;
  virtual int nodeType() = 0;
  // Under DOM rules this is null for a document, an attribute, and a node not yet inserted or
  // already removed.
  virtual Ref<IDOMNode> parentNode() = 0;
  virtual Ref<IDOMNodeList> childNodes() = 0;
  virtual Ref<IDOMNode> firstChild() = 0;
  virtual Ref<IDOMNode> lastChild() = 0;
  virtual Ref<IDOMNode> previousSibling() = 0;
  virtual Ref<IDOMNode> nextSibling() = 0;
  virtual Ref<IDOMNamedNodeMap> attributes() = 0;
  // Null for the document node itself, so code that walks from any node to its document must test
  // for DOCUMENT_NODE first.
  virtual Ref<IDOMDocument> ownerDocument() = 0;
  virtual String namespaceURI() = 0;
  virtual String prefix() = 0;
  // For the name "a:b" the prefix is "a" and the local name "b". DOM gives a local name only to
  // nodes made with a namespace-aware method such as createElementNS.
  virtual String localName() = 0;
  // A null refChild means append. A newChild that is already in the tree is first taken out of its
  // old place, so this also moves nodes.
  virtual Ref<IDOMNode> insertBefore(const Ref<IDOMNode>& newChild, const Ref<IDOMNode>& refChild) = 0;
  // The new node comes first and the old one second; the result is the node taken out.
  virtual Ref<IDOMNode> replaceChild(const Ref<IDOMNode>& newChild, const Ref<IDOMNode>& oldChild) = 0;
  virtual Ref<IDOMNode> removeChild(const Ref<IDOMNode>& child) = 0;
  virtual Ref<IDOMNode> appendChild(const Ref<IDOMNode>& newChild) = 0;
  virtual bool hasChildNodes() = 0;
  // The copy has no parent until it is inserted. Without deep, an element still brings its
  // attributes but not its children, and so not its text.
  virtual Ref<IDOMNode> cloneNode(bool deep) = 0;
  virtual bool supports(StringView feature, StringView version) = 0;
  // The node of the underlying tree: two wrappers denote one node exactly when these are equal.
  virtual const void* NativeNode() = 0;

 protected:
  // Protected and non-virtual, so nobody can delete through the interface; lifetime is governed by
  // the Ref counts.
  ~IDOMNode() = default;
};

// It derives from IDOMNode beside IDOMElement and the others, not beneath them, so an IDOMElement
// reference does not show these members and the node has to be asked for this interface.
class IDOMNodeEx : public IDOMNode {
 public:
  KX_INTERFACE(IDOMNode, "{8D2B0C31-5E1B-4C9E-8F7A-0C6F4D1B7A21}");
  virtual String text() = 0;
  virtual void set_text(StringView value) = 0;
  virtual String xml() = 0;
  virtual void transformNode(const Ref<IDOMNode>& stylesheet) = 0;

 protected:
  ~IDOMNodeEx() = default;
};

class IDOMNodeList : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{1F0D5E52-3B7A-4D6C-9E21-7C4A9B0E5D13}");
  // Valid indexes run from 0 to length - 1. DOM answers null outside them, unlike
  // IXMLNodeList::Nodes, which raises.
  virtual Ref<IDOMNode> item(int index) = 0;
  virtual int length() = 0;

 protected:
  ~IDOMNodeList() = default;
};

// The index serves only to walk through the entries; DOM promises no order, so look attributes up
// by name.
class IDOMNamedNodeMap : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{4B6E2D91-0A3C-4F57-8B1E-2D9C6A7F3E45}");
  virtual Ref<IDOMNode> item(int index) = 0;
  virtual int length() = 0;
  virtual Ref<IDOMNode> getNamedItem(StringView name) = 0;
  // The key is the node's own name. An entry with the same name is replaced and returned;
  // otherwise the result is null.
  virtual Ref<IDOMNode> setNamedItem(const Ref<IDOMNode>& arg) = 0;
  virtual Ref<IDOMNode> removeNamedItem(StringView name) = 0;
  // Matches on URI and local name, never on prefix: "x:id" and "y:id" are the same attribute when
  // both prefixes are bound to one URI.
  virtual Ref<IDOMNode> getNamedItemNS(StringView namespaceURI, StringView localName) = 0;
  virtual Ref<IDOMNode> setNamedItemNS(const Ref<IDOMNode>& arg) = 0;
  virtual Ref<IDOMNode> removeNamedItemNS(StringView namespaceURI, StringView localName) = 0;

 protected:
  ~IDOMNamedNodeMap() = default;
};

class IDOMCharacterData : public IDOMNode {
 public:
  KX_INTERFACE(IDOMNode, "{7E3A1C64-2B9D-4E0F-A6C3-5D8B2F1E9A37}");
  virtual String data() = 0;
  virtual void set_data(StringView value) = 0;
  // Counts 16-bit units, so a character outside the basic plane adds 2.
  virtual int length() = 0;
  virtual void appendData(StringView value) = 0;

 protected:
  ~IDOMCharacterData() = default;
};

class IDOMText : public IDOMCharacterData {
 public:
  KX_INTERFACE(IDOMCharacterData, "{9C4F2A17-6D3E-4B81-B05A-3E7D1C8F2B69}");

 protected:
  ~IDOMText() = default;
};

class IDOMComment : public IDOMCharacterData {
 public:
  KX_INTERFACE(IDOMCharacterData, "{2A8E5B36-1F4C-4D9A-8E27-6B0C3D9F1A54}");

 protected:
  ~IDOMComment() = default;
};

// Being an IDOMText too, a CDATA section passes where text is expected; nodeType tells them apart,
// 4 against 3.
class IDOMCDATASection : public IDOMText {
 public:
  KX_INTERFACE(IDOMText, "{5D1B8C72-4E6A-4F03-9B48-1A7E2C6D3F80}");

 protected:
  ~IDOMCDATASection() = default;
};

// An attribute is a node but not a child of its element: it is reached through attributes or
// getAttributeNode, and leads back through ownerElement, not parentNode.
class IDOMAttr : public IDOMNode {
 public:
  KX_INTERFACE(IDOMNode, "{3C7D9E18-5A2B-4C6F-A1D4-8E0B7F3A2C96}");
  virtual String name() = 0;
  // False when the value comes from a default in the DTD and was not written in the document.
  virtual bool specified() = 0;
  virtual String value() = 0;
  virtual void set_value(StringView value) = 0;
  virtual Ref<IDOMNode> ownerElement() = 0;

 protected:
  ~IDOMAttr() = default;
};

class IDOMElement : public IDOMNode {
 public:
  KX_INTERFACE(IDOMNode, "{6E2F4A83-9B1C-4D7E-B3A5-0F8C1D6E4B27}");
  virtual String tagName() = 0;
  // An absent attribute and an empty one both give empty text; hasAttribute separates them.
  virtual String getAttribute(StringView name) = 0;
  virtual void setAttribute(StringView name, StringView value) = 0;
  virtual void removeAttribute(StringView name) = 0;
  virtual Ref<IDOMAttr> getAttributeNode(StringView name) = 0;
  virtual Ref<IDOMAttr> setAttributeNode(const Ref<IDOMAttr>& newAttr) = 0;
  virtual Ref<IDOMAttr> removeAttributeNode(const Ref<IDOMAttr>& oldAttr) = 0;
  virtual String getAttributeNS(StringView namespaceURI, StringView localName) = 0;
  // Takes the qualified name, while the NS getters and removers take the local one. Set "a:id"
  // here and read it back with "id" and the same URI.
  virtual void setAttributeNS(StringView namespaceURI, StringView qualifiedName, StringView value) = 0;
  virtual void removeAttributeNS(StringView namespaceURI, StringView localName) = 0;
  virtual Ref<IDOMAttr> getAttributeNodeNS(StringView namespaceURI, StringView localName) = 0;
  virtual Ref<IDOMAttr> setAttributeNodeNS(const Ref<IDOMAttr>& newAttr) = 0;
  virtual bool hasAttribute(StringView name) = 0;
  virtual bool hasAttributeNS(StringView namespaceURI, StringView localName) = 0;

 protected:
  ~IDOMElement() = default;
};

class IDOMProcessingInstruction : public IDOMNode {
 public:
  KX_INTERFACE(IDOMNode, "{0B9A3E56-7C2D-4F18-9A6E-4D1B8C3F7E02}");
  // In <?a b c?> the target is "a" and the data is "b c".
  virtual String target() = 0;
  virtual String data() = 0;
  virtual void set_data(StringView value) = 0;

 protected:
  ~IDOMProcessingInstruction() = default;
};

class IDOMEntityReference : public IDOMNode {
 public:
  KX_INTERFACE(IDOMNode, "{E4C1A7B9-3D5F-4A26-8C0E-7B2D9F4A1C63}");

 protected:
  ~IDOMEntityReference() = default;
};

// Inserting a fragment moves its children into the tree and leaves the fragment itself empty and
// outside.
class IDOMDocumentFragment : public IDOMNode {
 public:
  KX_INTERFACE(IDOMNode, "{A3F6D1C8-2E7B-4905-B1C4-9D6E3A8F0B75}");

 protected:
  ~IDOMDocumentFragment() = default;
};

class IDOMDocumentType : public IDOMNode {
 public:
  KX_INTERFACE(IDOMNode, "{C8B2E4F1-6A9D-4C3E-A7F0-2B5D8E1C4A96}");
  virtual String name() = 0;
  virtual Ref<IDOMNamedNodeMap> entities() = 0;
  virtual Ref<IDOMNamedNodeMap> notations() = 0;
  virtual String publicId() = 0;
  virtual String systemId() = 0;
  virtual String internalSubset() = 0;

 protected:
  ~IDOMDocumentType() = default;
};

class IDOMImplementation;

// Creates the nodes of its own tree. A created node belongs to this document but has no parent, so
// it stays out of the tree until it is inserted or, for an attribute, set on an element.
class IDOMDocument : public IDOMNode {
 public:
  KX_INTERFACE(IDOMNode, "{D1E7A4B2-8C3F-4E69-9B0D-5A2C7E1F3B48}");
  virtual Ref<IDOMDocumentType> doctype() = 0;
  virtual Ref<IDOMImplementation> domImplementation() = 0;
  // Null while the document has no root element.
  virtual Ref<IDOMElement> documentElement() = 0;
  virtual Ref<IDOMElement> createElement(StringView tagName) = 0;
  virtual Ref<IDOMDocumentFragment> createDocumentFragment() = 0;
  virtual Ref<IDOMText> createTextNode(StringView data) = 0;
  virtual Ref<IDOMComment> createComment(StringView data) = 0;
  virtual Ref<IDOMCDATASection> createCDATASection(StringView data) = 0;
  virtual Ref<IDOMProcessingInstruction> createProcessingInstruction(StringView target, StringView data) = 0;
  virtual Ref<IDOMAttr> createAttribute(StringView name) = 0;
  virtual Ref<IDOMEntityReference> createEntityReference(StringView name) = 0;
  virtual Ref<IDOMElement> createElementNS(StringView namespaceURI, StringView qualifiedName) = 0;
  virtual Ref<IDOMAttr> createAttributeNS(StringView namespaceURI, StringView qualifiedName) = 0;

 protected:
  ~IDOMDocument() = default;
};

class IDOMImplementation : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{B7D3F9A0-1C6E-4B82-8E5A-3F0D6C2B9E14}");
  virtual bool hasFeature(StringView feature, StringView version) = 0;
  virtual Ref<IDOMDocumentType> createDocumentType(StringView qualifiedName, StringView publicId,
                                                   StringView systemId) = 0;
  // The qualified name becomes the root element, and doctype may be null. A document type already
  // used by one document cannot be given to another.
  virtual Ref<IDOMDocument> createDocument(StringView namespaceURI, StringView qualifiedName,
                                           const Ref<IDOMDocumentType>& doctype) = 0;

 protected:
  ~IDOMImplementation() = default;
};

// Loading and saving a whole document.
class IDOMPersist : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{F2A8C5D3-4B1E-4F7A-9C6D-0E3B8A5F2D17}");
  virtual String xml() = 0;
  virtual bool async() = 0;
  // Takes the location of a document, whereas loadxml takes the markup itself. Both report failure
  // through the result, and IDOMParseError holds the details.
  virtual bool load(StringView source) = 0;
  virtual bool loadxml(StringView value) = 0;
  // Reads Stream from its beginning, whatever its position.
  virtual bool loadFromStream(TStream& stream) = 0;
  virtual void save(StringView destination) = 0;
  virtual void saveToStream(TStream& stream) = 0;
  virtual void set_OnAsyncLoad() = 0;

 protected:
  ~IDOMPersist() = default;
};

// The four switches pair with the bits of TParseOption: a value of 5 is Flag(0) + Flag(2), that is
// resolveExternals and preserveWhiteSpace. They steer parsing, so set them before loading.
class IDOMParseOptions : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{08C4E6B1-9D3A-4E52-A7F8-6B1D4C9E3A20}");
  virtual bool async() = 0;
  virtual bool preserveWhiteSpace() = 0;
  virtual bool resolveExternals() = 0;
  virtual bool validate() = 0;
  virtual void set_async(bool value) = 0;
  virtual void set_preserveWhiteSpace(bool value) = 0;
  virtual void set_resolveExternals(bool value) = 0;
  virtual void set_validate(bool value) = 0;

 protected:
  ~IDOMParseOptions() = default;
};

// Describes a failed load. The document component builds its message from reason, line and the
// start of srcText.
class IDOMParseError : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{9A5F1E7C-3B2D-4C08-8E6A-1D7B4F0C2E93}");
  virtual int errorCode() = 0;
  virtual String url() = 0;
  virtual String reason() = 0;
  virtual String srcText() = 0;
  virtual int line() = 0;
  virtual int linePos() = 0;
  virtual int filePos() = 0;

 protected:
  ~IDOMParseError() = default;
};

// The XML declaration is not a node of the DOM tree, so walking the children does not find it and
// its three values are reached here.
class IDOMXMLProlog : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{4E9B2C6A-7F1D-4A35-B8C0-2D6E9A3F1B58}");
  virtual String Version() = 0;
  virtual void SetVersion(StringView value) = 0;
  virtual String Encoding() = 0;
  virtual void SetEncoding(StringView value) = 0;
  // "yes", "no" or empty (unspecified); any text other than exactly "yes" or "no" makes it unspecified.
  virtual String Standalone() = 0;
  // The comparison is case-sensitive: "YES" leaves the value unspecified.
  virtual void SetStandalone(StringView value) = 0;

 protected:
  ~IDOMXMLProlog() = default;
};

// The registry of DOM vendors: a description and a factory of implementations.
using TDOMImplementationFactory = std::function<Ref<IDOMImplementation>()>;

// Registering a known description again replaces its factory and adds no second entry.
void RegisterDOMVendor(StringView description, TDOMImplementationFactory factory);
// An unknown description is ignored. Implementations already handed out live on through their own
// references.
void UnRegisterDOMVendor(StringView description);
// A new implementation of the vendor registered under Description. Raises DOMException
// "No matching DOM Vendor: "…"" when none has that description, "No DOM Vendor selected" when
// none is registered at all.
Ref<IDOMImplementation> GetDOMImplementation(StringView description);
// The answer holds only for the moment of the call, since another thread may change the registry
// right after it.
bool IsDOMVendorRegistered(StringView description);

}  // namespace kx
