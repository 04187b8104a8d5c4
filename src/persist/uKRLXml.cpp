/*
 * Binds the platform's XML document to the framework's DOM vendor and adds text, name and
 * formatting helpers. NewXmlDocument hands out a ready, active document. FormatXMLData uses two of
 * them: it parses the text into one, lets CopyIndented rebuild the nodes in the other with line
 * breaks and indentation as text nodes, and returns the second as text.
 */
#include "persist/uKRLXml.h"

#include "persist/KxAdomXml.h"
#include "persist/iKRLXmlFunc.h"

namespace kx {

TKRLXmlDocument::TKRLXmlDocument() { ActivateDOMVendor(); }

void TKRLXmlDocument::ActivateDOMVendor() { SetDOMVendor(SKxADOMXmlVendor); }

bool TKRLXmlDocument::GetInterface(const TGUID& iid, void** obj) {
  // The framework's own interface is tried first; the base class answers for the others.
  return FindInterface<TKRLXmlDocument, IKRLXMLDocument>(this, iid, obj) || TXMLDocument::GetInterface(iid, obj);
}

void TKRLXmlDocument::SetPreserveWhiteSpace(bool AValue) {
  const TParseOptions options = ParseOptions();
  // Only this one flag changes, so parse options set earlier survive.
  SetParseOptions(AValue ? options | Flag(poPreserveWhiteSpace) : options & ~Flag(poPreserveWhiteSpace));
}

String TKRLXmlDocument::GetDocTypeSystemId() {
  Ref<IDOMDocument> dom = DOMDocument();
  if (!dom) return String();
  Ref<IDOMDocumentType> doctype = dom->doctype();
  return doctype ? doctype->systemId() : String();
}

void TKRLXmlDocument::ReplaceDocumentElement(const Ref<IXMLNode>& ANode) {
  Ref<IDOMDocument> dom = DOMDocument();
  // The DOM call takes the new node first and the node it replaces second.
  dom->replaceChild(ANode->DOMNode(), Ref<IDOMNode>(dom->documentElement()));
}

String TKRLXmlDocument::GetTrimmedXML() {
  TStringList lines;
  XML(lines);
  String text;
  for (int i = 0; i < lines.Count(); ++i) {
    if (i > 0) text += u"\r\n";
    text += lines.Get(i);
  }
  // Codes 0 to 32 count as blank, so tabs, line breaks and other control characters go as well.
  // Text made only of these ends with from equal to to and gives an empty string.
  std::size_t from = 0, to = text.size();
  while (from < to && text[from] <= 32) ++from;
  while (to > from && text[to - 1] <= 32) --to;
  return text.substr(from, to - from);
}

String TKRLXmlDocument::GetNodeXML(const Ref<IXMLNode>& ANode) { return ANode->XML(); }

bool KRLCustomXmlFunc::IsPrefixed(StringView AName) { return AName.find(u':') != StringView::npos; }

String KRLCustomXmlFunc::ExtractPrefix(StringView AName) {
  // Only the first colon splits the name: "a:b:c" gives the prefix "a" here and the local name
  // "b:c" in ExtractLocalName.
  const auto colon = AName.find(u':');
  return colon == StringView::npos ? String() : String(AName.substr(0, colon));
}

String KRLCustomXmlFunc::ExtractLocalName(StringView AName) {
  const auto colon = AName.find(u':');
  return colon == StringView::npos ? String(AName) : String(AName.substr(colon + 1));
}

namespace {

// Looks at direct children only, since each nested level asks again for itself.
bool HoldsElements(const Ref<IXMLNode>& node) {
  for (Ref<IXMLNode> c = node->ChildNodes()->Count() ? node->ChildNodes()->Nodes(0) : nullptr; c; c = c->NextSibling())
    if (c->NodeType() == ntElement) return true;
  return false;
}

// Copies Source's children under Target in Document, with indentation text around nested elements.
void CopyIndented(IXMLDocument& document, const Ref<IXMLNode>& source, const Ref<IXMLNode>& target, int depth) {
  const String indent = document.NodeIndentStr();
  // Text-only elements get no added text, because it would become part of their value. The
  // document node is left out as well, since indentation belongs inside elements.
  const bool indentChildren = target->NodeType() == ntElement && HoldsElements(source);
  // Makes a new text node on each call, as one node cannot stand in several places of the tree.
  auto lineAt = [&](int level) {
    String text = u"\n";  // written as CR LF
    for (int i = 0; i < level; ++i) text += indent;
    return document.CreateNode(text, ntText);
  };
  for (Ref<IXMLNode> c = source->ChildNodes()->Count() ? source->ChildNodes()->Nodes(0) : nullptr; c;
       c = c->NextSibling()) {
    // With depth 0 for the root element, its children start one indent string in, and the closing
    // line added after the loop stands at level 0, under the start tag.
    if (indentChildren) target->ChildNodes()->Add(lineAt(depth + 1));
    Ref<IXMLNode> copy;
    switch (c->NodeType()) {
      case ntElement: {
        copy = document.CreateElement(c->NodeName(), c->NamespaceURI());
        Ref<IDOMElement> el = As<IDOMElement>(copy->DOMNode());
        Ref<IXMLNodeList> attrs = c->AttributeNodes();
        for (int i = 0; i < attrs->Count(); ++i) {
          Ref<IXMLNode> a = attrs->Nodes(i);
          // An attribute in a namespace is set with its URI, so that its prefix stays bound to
          // that namespace in the copy.
          if (a->NamespaceURI().empty())
            el->setAttribute(a->NodeName(), VarToStr(a->NodeValue()));
          else
            el->setAttributeNS(a->NamespaceURI(), a->NodeName(), VarToStr(a->NodeValue()));
        }
        break;
      }
      case ntDocType:
        // This continues the for loop, so a document type is not copied and the Add below is not
        // reached with a null copy.
        continue;
      case ntProcessingInstr:
        copy = document.CreateNode(c->NodeName(), ntProcessingInstr, VarToStr(c->NodeValue()));
        break;
      case ntEntityRef:
        copy = document.CreateNode(c->NodeName(), ntEntityRef);
        break;
      default:
        copy = document.CreateNode(VarToStr(c->NodeValue()), c->NodeType());
        break;
    }
    target->ChildNodes()->Add(copy);
    CopyIndented(document, c, copy, depth + 1);
  }
  if (indentChildren) target->ChildNodes()->Add(lineAt(depth));
}

}  // namespace

String KRLCustomXmlFunc::FormatXMLData(StringView AXMLData) {
  Ref<IKRLXMLDocument> source = KRLXmlFunc::NewXmlDocument(u"");
  source->LoadFromXML(AXMLData);
  Ref<IKRLXMLDocument> target = KRLXmlFunc::NewXmlDocument(u"");
  // The declaration's values are not nodes that CopyIndented walks, so they are carried over by
  // hand.
  target->SetVersion(source->Version());
  target->SetEncoding(source->Encoding());
  target->SetStandAlone(source->StandAlone());
  target->SetOptions(target->Options() | Flag(doNodeAutoIndent));
  // Depth -1 stands for the document node, which puts the root element at depth 0.
  CopyIndented(*target, source->Node(), target->Node(), -1);
  TStringList lines;
  target->XML(lines);
  return lines.GetTextStr();
}

Ref<IKRLXMLDocument> KRLXmlFunc::NewXmlDocument(StringView AVersion) {
  Ref<TKRLXmlDocument> document(new TKRLXmlDocument);
  document->ActivateDOMVendor();
  document->SetActive(true);
  if (!AVersion.empty()) document->SetVersion(AVersion);
  // The local handle keeps the document alive until the returned handle has counted it.
  return Ref<IKRLXMLDocument>(document.get());
}

}  // namespace kx
