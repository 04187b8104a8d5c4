/*
 * Puts a scripting-style node and document interface over a DOM implementation that is looked up
 * by vendor name. The document object owns the current DOM, creating it when it is activated or
 * loaded, and hands out nodes through one wrapping function. Nodes and node lists keep no XML data
 * of their own: each holds a counted reference to the document and to a DOM node, and passes reads
 * and edits straight to that DOM. Calls that need a DOM raise an error while the document is
 * inactive, so activating or loading comes first.
 */
#include "platform/rtl/XMLDoc.h"

#include "platform/rtl/Streams.h"

namespace kx {

namespace {

constexpr StringView SXmlnsURI = u"http://www.w3.org/2000/xmlns/";

// Splits at the first colon: "a:item" gives "a", while "item" gives the empty text, which callers
// take to mean unprefixed.
String PrefixOf(StringView name) {
  const auto colon = name.find(u':');
  return colon == StringView::npos ? String() : String(name.substr(0, colon));
}

// A thin view of one DOM node. WrapNode makes a new one on every call, so two wrappers of the same
// node are different objects; compare NativeNode of their DOM nodes instead, as IndexOf does.
class TXMLNode final : public TInterfacedObject, public IXMLNode {
  KX_IMPLEMENTS(TInterfacedObject, IXMLNode)
 public:
  TXMLNode(Ref<TXMLDocument> document, Ref<IDOMNode> node) : document_(std::move(document)), node_(std::move(node)) {}
  String ClassName() const override { return u"TXMLNode"; }

  Ref<IXMLNodeList> AttributeNodes() override;
  Ref<IXMLNodeList> ChildNodes() override;
  Ref<IDOMNode> DOMNode() override { return node_; }
  bool HasChildNodes() override { return node_->hasChildNodes(); }
  // True for an element that is empty or whose only child is text or CDATA. An element holding
  // text followed by a child element answers false, and SetText then refuses to write to it.
  bool IsTextElement() override {
    if (node_->nodeType() != ELEMENT_NODE) return false;
    Ref<IDOMNode> first = node_->firstChild();
    if (!first) return true;
    const int t = first->nodeType();
    return (t == TEXT_NODE || t == CDATA_SECTION_NODE) && !first->nextSibling();
  }
  String LocalName() override { return node_->localName(); }
  String NamespaceURI() override { return node_->namespaceURI(); }
  String NodeName() override { return node_->nodeName(); }
  // The cast relies on TNodeType numbering its members like the DOM node type constants.
  TNodeType NodeType() override { return static_cast<TNodeType>(node_->nodeType()); }
  // Node types that carry no value of their own, such as elements, answer Null rather than empty
  // text.
  Variant NodeValue() override {
    switch (node_->nodeType()) {
      case TEXT_NODE:
      case CDATA_SECTION_NODE:
      case COMMENT_NODE:
      case ATTRIBUTE_NODE:
      case PROCESSING_INSTRUCTION_NODE:
        return Variant(node_->nodeValue());
      default:
        return Null();
    }
  }
  // Elements have no DOM value, so the write becomes their text content. VarToStr turns Null and
  // Empty into empty text, so either one blanks the value.
  void SetNodeValue(const Variant& value) override {
    if (node_->nodeType() == ELEMENT_NODE)
      SetText(VarToStr(value));
    else
      node_->set_nodeValue(VarToStr(value));
  }
  Ref<IXMLDocument> OwnerDocument() override { return Ref<IXMLDocument>(document_); }
  Ref<IXMLNode> ParentNode() override { return document_->WrapNode(node_->parentNode()); }
  String Prefix() override { return node_->prefix(); }
  String Text() override { return As<IDOMNodeEx>(node_)->text(); }
  void SetText(StringView value) override {
    if (node_->nodeType() != ELEMENT_NODE) {
      node_->set_nodeValue(value);
      return;
    }
    // Replacing the text of an element with child elements would leave its content ambiguous, so
    // this raises before anything is changed.
    if (!IsTextElement()) throw EXMLDocError(SNotSingleTextNode, {node_->nodeName()});
    // After the check above, a first child can only be the single text or CDATA node, which is
    // reused and so keeps its kind. An empty element gets a new text node.
    if (Ref<IDOMNode> child = node_->firstChild())
      child->set_nodeValue(value);
    else
      node_->appendChild(Ref<IDOMNode>(node_->ownerDocument()->createTextNode(value)));
  }
  String XML() override { return As<IDOMNodeEx>(node_)->xml(); }
  Ref<IXMLNode> NextSibling() override { return document_->WrapNode(node_->nextSibling()); }
  Ref<IXMLNode> PreviousSibling() override { return document_->WrapNode(node_->previousSibling()); }

  // Resolves a prefix by walking from this node up through its element ancestors, so the nearest
  // declaration wins. The walk ends at the first node that is not an element, normally the
  // document, and an unresolved prefix gives the empty text.
  String FindNamespaceURI(StringView prefix) override {
    for (Ref<IDOMNode> n = node_; n && n->nodeType() == ELEMENT_NODE; n = n->parentNode()) {
      Ref<IDOMElement> el = As<IDOMElement>(n);
      if (prefix.empty()) {
        // Testing for presence before reading matters: an explicit xmlns="" ends the search with
        // an empty URI instead of letting an outer default namespace through.
        if (el->hasAttributeNS(SXmlnsURI, u"xmlns")) return el->getAttributeNS(SXmlnsURI, u"xmlns");
      } else if (el->hasAttributeNS(SXmlnsURI, prefix)) {
        return el->getAttributeNS(SXmlnsURI, prefix);
      }
      // Elements made with createElementNS know their namespace without needing an xmlns
      // attribute, so the element's own prefix and URI count as a declaration too.
      if (n->prefix() == prefix && !n->namespaceURI().empty()) return n->namespaceURI();
    }
    return String();
  }

  // An unprefixed name inherits both namespace and prefix from this node: adding "item" under
  // "a:list" creates "a:item". A prefixed name keeps its prefix, whose URI is looked up from this
  // node upwards.
  Ref<IXMLNode> AddChild(StringView tagName, int index) override {
    String qualified(tagName);
    String uri;
    const String prefix = PrefixOf(tagName);
    if (prefix.empty()) {
      uri = node_->namespaceURI();
      if (!node_->prefix().empty()) qualified = node_->prefix() + u':' + String(tagName);
    } else {
      uri = FindNamespaceURI(prefix);
    }
    return Insert(qualified, uri, index);
  }

  // Here the caller's namespace is used as given and nothing is inherited. A prefix is added only
  // on request, for a non-empty namespace and a name that has none yet.
  Ref<IXMLNode> AddChild(StringView tagName, StringView namespaceURI, bool generatePrefix, int index) override {
    String qualified(tagName);
    if (generatePrefix && !namespaceURI.empty() && PrefixOf(tagName).empty()) {
      String prefix = PrefixFor(namespaceURI);
      if (prefix.empty()) {
        const String base = document_->NSPrefixBase();
        // Counts up until a candidate resolves to no namespace from here. With a base of "x" and
        // "x1" already in scope, the result is "x2"; reusing "x1" would give one prefix two
        // meanings.
        for (int i = 1; prefix.empty(); ++i) {
          String candidate = base + IntToStr(i);
          if (FindNamespaceURI(candidate).empty()) prefix = std::move(candidate);
        }
      }
      qualified = prefix + u':' + String(tagName);
    }
    return Insert(qualified, String(namespaceURI), index);
  }

  Variant GetAttribute(StringView name) override {
    if (Ref<IDOMNode> a = FindAttribute(name)) return Variant(a->nodeValue());
    // doAttrNull decides whether a missing attribute can be told apart from one whose value is
    // empty.
    if (document_->Options() & Flag(doAttrNull)) return Null();
    return Variant(String());
  }

  void SetAttribute(StringView name, const Variant& value) override {
    Ref<IDOMElement> el = As<IDOMElement>(node_);
    // Null deletes the attribute, and does nothing if it is absent. Empty is not Null, so it
    // stores an empty value instead.
    if (VarIsNull(value)) {
      if (Ref<IDOMNode> a = FindAttribute(name)) el->removeAttributeNode(As<IDOMAttr>(a));
      return;
    }
    const String prefix = PrefixOf(name);
    // Names such as "xmlns:a" are declarations, not uses of a prefix to be looked up, so they take
    // the plain route along with unprefixed names.
    if (prefix.empty() || prefix == u"xmlns")
      el->setAttribute(name, VarToStr(value));
    else
      el->setAttributeNS(FindNamespaceURI(prefix), name, VarToStr(value));
  }

 private:
  // Matches the full qualified name, prefix included. Nodes without an attribute map, such as
  // text, give nil.
  Ref<IDOMNode> FindAttribute(StringView name) {
    Ref<IDOMNamedNodeMap> attrs = node_->attributes();
    if (!attrs) return nullptr;
    for (int i = 0, n = attrs->length(); i < n; ++i)
      if (Ref<IDOMNode> a = attrs->item(i); a->nodeName() == name) return a;
    return nullptr;
  }

  // A prefix already declared for Uri in scope, or empty.
  String PrefixFor(StringView uri) {
    // Tries each element's own prefix first, then its xmlns:p attributes, whose local name is the
    // prefix: xmlns:a="u" yields "a" for "u". A default namespace is passed over because it has no
    // prefix to return.
    for (Ref<IDOMNode> n = node_; n && n->nodeType() == ELEMENT_NODE; n = n->parentNode()) {
      if (!n->prefix().empty() && n->namespaceURI() == uri) return n->prefix();
      Ref<IDOMNamedNodeMap> attrs = n->attributes();
      for (int i = 0, count = attrs->length(); i < count; ++i) {
        Ref<IDOMNode> a = attrs->item(i);
        if (a->prefix() == u"xmlns" && a->nodeValue() == uri) return a->localName();
      }
    }
    return String();
  }

  Ref<IXMLNode> Insert(StringView qualified, StringView uri, int index) {
    // A document node has no owner document in the DOM, so it must serve as the factory itself.
    Ref<IDOMDocument> dom = node_->nodeType() == DOCUMENT_NODE ? As<IDOMDocument>(node_) : node_->ownerDocument();
    Ref<IDOMNode> child(dom->createElementNS(uri, qualified));
    // A nil reference node makes insertBefore append, which is how a negative index adds at the
    // end.
    Ref<IDOMNode> before = index < 0 ? Ref<IDOMNode>() : node_->childNodes()->item(index);
    node_->insertBefore(child, before);
    return document_->WrapNode(child);
  }

  Ref<TXMLDocument> document_;
  Ref<IDOMNode> node_;
};

// A live view over either the attributes or the child nodes of one owner. Count and Item ask the
// DOM each time, so indices shift as soon as nodes are added or removed.
class TXMLNodeList final : public TInterfacedObject, public IXMLNodeList {
  KX_IMPLEMENTS(TInterfacedObject, IXMLNodeList)
 public:
  TXMLNodeList(Ref<TXMLDocument> document, Ref<IDOMNode> owner, bool attributes)
      : document_(std::move(document)), owner_(std::move(owner)), attributes_(attributes) {}
  String ClassName() const override { return u"TXMLNodeList"; }

  int Count() override {
    if (attributes_) {
      // Only elements have an attribute map; for other owners the count is 0, which also keeps
      // callers from reaching Item with a nil map.
      Ref<IDOMNamedNodeMap> map = owner_->attributes();
      return map ? map->length() : 0;
    }
    return owner_->childNodes()->length();
  }
  Ref<IXMLNode> Nodes(int index) override {
    if (index < 0 || index >= Count()) throw EListError(SListIndexError, {index});
    return document_->WrapNode(Item(index));
  }
  Ref<IXMLNode> FindNode(StringView nodeName) override {
    for (int i = 0, n = Count(); i < n; ++i)
      if (Ref<IDOMNode> d = Item(i); d->nodeName() == nodeName) return document_->WrapNode(d);
    return nullptr;
  }
  Ref<IXMLNode> FindNode(StringView localName, StringView namespaceURI) override {
    for (int i = 0, n = Count(); i < n; ++i) {
      Ref<IDOMNode> d = Item(i);
      // Nodes created without namespace support, for example through createAttribute, may have no
      // local name, so their full name stands in for it.
      const String local = d->localName().empty() ? d->nodeName() : d->localName();
      if (local == localName && d->namespaceURI() == namespaceURI) return document_->WrapNode(d);
    }
    return nullptr;
  }
  int IndexOf(const Ref<IXMLNode>& node) override {
    if (!node) return -1;
    // Compares the underlying native nodes, since wrapper addresses differ even for the same node.
    const void* native = node->DOMNode()->NativeNode();
    for (int i = 0, n = Count(); i < n; ++i)
      if (Item(i)->NativeNode() == native) return i;
    return -1;
  }
  int Add(const Ref<IXMLNode>& node) override {
    Insert(-1, node);
    return IndexOf(node);
  }
  // For attributes the index is ignored, because an attribute map has no order to insert into. For
  // child nodes, an index that is negative or past the end appends.
  void Insert(int index, const Ref<IXMLNode>& node) override {
    if (!node) throw EXMLDocError(SMissingNode);
    Ref<IDOMNode> d = node->DOMNode();
    if (attributes_) {
      Ref<IDOMElement> el = As<IDOMElement>(owner_);
      Ref<IDOMAttr> attr = As<IDOMAttr>(d);
      // The namespace-aware call identifies an existing attribute to replace by URI and local
      // name, the plain one by its full name.
      if (d->namespaceURI().empty())
        el->setAttributeNode(attr);
      else
        el->setAttributeNodeNS(attr);
      return;
    }
    Ref<IDOMNode> before = index < 0 || index >= Count() ? Ref<IDOMNode>() : Item(index);
    owner_->insertBefore(d, before);
  }
  // Returns the position the node had before removal, or -1 if it was not in the list.
  int Remove(const Ref<IXMLNode>& node) override {
    const int index = IndexOf(node);
    if (index >= 0) Delete(index);
    return index;
  }
  void Delete(int index) override {
    if (index < 0 || index >= Count()) throw EListError(SListIndexError, {index});
    Ref<IDOMNode> d = Item(index);
    if (attributes_)
      As<IDOMElement>(owner_)->removeAttributeNode(As<IDOMAttr>(d));
    else
      owner_->removeChild(d);
  }
  void Clear() override {
    // Runs from the end because each deletion moves later items down: with three items it deletes
    // 2, 1, 0, whereas counting upwards would skip some.
    for (int i = Count() - 1; i >= 0; --i) Delete(i);
  }

 private:
  // Does no range check; callers compare the index with Count first.
  Ref<IDOMNode> Item(int index) {
    return attributes_ ? owner_->attributes()->item(index) : owner_->childNodes()->item(index);
  }

  Ref<TXMLDocument> document_;
  Ref<IDOMNode> owner_;
  bool attributes_;
};

Ref<IXMLNodeList> TXMLNode::AttributeNodes() { return Ref<IXMLNodeList>(new TXMLNodeList(document_, node_, true)); }

Ref<IXMLNodeList> TXMLNode::ChildNodes() { return Ref<IXMLNodeList>(new TXMLNodeList(document_, node_, false)); }

}  // namespace

TXMLDocument::TXMLDocument()
    : options_(Flag(doNodeAutoCreate) | Flag(doAttrNull) | Flag(doAutoPrefix) | Flag(doNamespaceDecl)) {}

// The lookup comes first so that a failure leaves the previous vendor in place. A DOM that already
// exists is kept; the new vendor applies when the next one is created.
void TXMLDocument::SetDOMVendor(StringView description) {
  GetDOMImplementation(description);  // raises the registry's error for an unknown vendor
  vendor_ = String(description);
}

// Deactivating drops this object's DOM reference, and a later activation starts a new document
// rather than restoring the old content. Activating an active document changes nothing. Wrappers
// handed out earlier still hold their own DOM nodes.
void TXMLDocument::SetActive(bool value) {
  if (!value) {
    dom_ = nullptr;
    return;
  }
  if (!dom_) dom_ = GetDOMImplementation(vendor_)->createDocument(u"", u"", nullptr);
}

Ref<IDOMDocument> TXMLDocument::RequireDOM() {
  if (!dom_) throw EXMLDocError(SNotActive);
  return dom_;
}

// Nil in gives nil out, so callers can pass on the result of a DOM step, such as a missing
// sibling, without testing it. The wrapper's reference to this document keeps it alive as long as
// the node is in use.
Ref<IXMLNode> TXMLDocument::WrapNode(const Ref<IDOMNode>& node) {
  if (!node) return nullptr;
  return Ref<IXMLNode>(new TXMLNode(Ref<TXMLDocument>(this), node));
}

Ref<IXMLNode> TXMLDocument::CreateElement(StringView tagOrData, StringView namespaceURI) {
  return WrapNode(Ref<IDOMNode>(RequireDOM()->createElementNS(namespaceURI, tagOrData)));
}

// The third argument depends on the type: the namespace URI for an element, the value for an
// attribute, the data for a processing instruction; the other types ignore it. The new node
// belongs to the DOM but has no parent until it is inserted.
Ref<IXMLNode> TXMLDocument::CreateNode(StringView nameOrData, TNodeType nodeType, StringView addlData) {
  Ref<IDOMDocument> dom = RequireDOM();
  switch (nodeType) {
    case ntElement:
      return WrapNode(Ref<IDOMNode>(dom->createElementNS(addlData, nameOrData)));
    case ntAttribute: {
      Ref<IDOMAttr> attr = dom->createAttribute(nameOrData);
      attr->set_value(addlData);
      return WrapNode(Ref<IDOMNode>(attr));
    }
    case ntText:
      return WrapNode(Ref<IDOMNode>(dom->createTextNode(nameOrData)));
    case ntCData:
      return WrapNode(Ref<IDOMNode>(dom->createCDATASection(nameOrData)));
    case ntComment:
      return WrapNode(Ref<IDOMNode>(dom->createComment(nameOrData)));
    case ntProcessingInstr:
      return WrapNode(Ref<IDOMNode>(dom->createProcessingInstruction(nameOrData, addlData)));
    case ntEntityRef:
      return WrapNode(Ref<IDOMNode>(dom->createEntityReference(nameOrData)));
    case ntDocFragment:
      return WrapNode(Ref<IDOMNode>(dom->createDocumentFragment()));
    default:
      throw EXMLDocError(u"Invalid node type");
  }
}

// Answers nil for an inactive document instead of raising, as well as for one without a root.
Ref<IXMLNode> TXMLDocument::DocumentElement() {
  if (!dom_) return nullptr;
  return WrapNode(Ref<IDOMNode>(dom_->documentElement()));
}

void TXMLDocument::SetDocumentElement(const Ref<IXMLNode>& value) {
  Ref<IDOMDocument> dom = RequireDOM();
  Ref<IDOMNode> root(dom->documentElement());
  if (!value) {
    if (root) dom->removeChild(root);
    return;
  }
  // A document may hold only one root element, so an existing root is replaced in one step rather
  // than joined by a second. Nil, handled above, just removes it.
  if (root)
    dom->replaceChild(value->DOMNode(), root);
  else
    dom->appendChild(value->DOMNode());
}

Ref<IXMLNode> TXMLDocument::Node() { return WrapNode(Ref<IDOMNode>(RequireDOM())); }

// May be nil: this reads the current state without requiring an active document.
Ref<IDOMDocument> TXMLDocument::DOMDocument() { return dom_; }

String TXMLDocument::Encoding() { return As<IDOMXMLProlog>(RequireDOM())->Encoding(); }
void TXMLDocument::SetEncoding(StringView value) { As<IDOMXMLProlog>(RequireDOM())->SetEncoding(value); }
String TXMLDocument::StandAlone() { return As<IDOMXMLProlog>(RequireDOM())->Standalone(); }
void TXMLDocument::SetStandAlone(StringView value) { As<IDOMXMLProlog>(RequireDOM())->SetStandalone(value); }
String TXMLDocument::Version() { return As<IDOMXMLProlog>(RequireDOM())->Version(); }
void TXMLDocument::SetVersion(StringView value) { As<IDOMXMLProlog>(RequireDOM())->SetVersion(value); }

// Must run before each load: it makes sure there is a DOM to load into, and the whitespace setting
// only takes effect while text is being parsed.
void TXMLDocument::BeforeLoad() {
  SetActive(true);
  As<IDOMParseOptions>(dom_)->set_preserveWhiteSpace((parseOptions_ & Flag(poPreserveWhiteSpace)) != 0);
}

// Turns the parser's failure result into an exception whose text has three lines: the reason, the
// line number, and at most the first 40 characters of the offending source. The document stays
// active after a failed load.
void TXMLDocument::CheckLoaded(bool ok) {
  if (ok) return;
  Ref<IDOMParseError> error = As<IDOMParseError>(dom_);
  throw EDOMParseError(error->reason() + u"\r\n" + String(SLine) + u": " + IntToStr(error->line()) + u"\r\n" +
                       Copy(error->srcText(), 1, 40));
}

void TXMLDocument::LoadFromFile(StringView fileName) {
  BeforeLoad();
  CheckLoaded(As<IDOMPersist>(dom_)->load(fileName));
}

void TXMLDocument::LoadFromStream(TStream& stream) {
  BeforeLoad();
  CheckLoaded(As<IDOMPersist>(dom_)->loadFromStream(stream));
}

void TXMLDocument::LoadFromXML(StringView xml) {
  BeforeLoad();
  CheckLoaded(As<IDOMPersist>(dom_)->loadxml(xml));
}

// Saving needs an active document and raises otherwise, unlike loading, which activates it.
void TXMLDocument::SaveToFile(StringView fileName) { As<IDOMPersist>(RequireDOM())->save(fileName); }

void TXMLDocument::SaveToStream(TStream& stream) { As<IDOMPersist>(RequireDOM())->saveToStream(stream); }

void TXMLDocument::XML(TStrings& lines) { lines.SetTextStr(As<IDOMPersist>(RequireDOM())->xml()); }

}  // namespace kx
