// The framework's XML document object and the XML name helpers. A document is the platform's
// document component bound to the vendor "KxADOM XML v4", reference-counted, with the settings the
// XML DOM document relies on: no automatic indentation, empty parse options, "NS" as the base of
// generated prefixes and two blanks as the indent string.
//
// Choice where the behaviour is left open: FormatXMLData puts every element that holds elements on
// lines of its own, each nested level indented by the node indent string more than its parent;
// text-only elements stay on one line.
#pragma once

#include "persist/iKRLXml.h"
#include "platform/rtl/XMLDoc.h"

namespace kx {

class TKRLXmlDocument final : public TXMLDocument, public IKRLXMLDocument {
 public:
  TKRLXmlDocument();
  String ClassName() const override { return u"TKRLXmlDocument"; }

  void ActivateDOMVendor();
  String DocTypeSystemId() { return GetDocTypeSystemId(); }

  void SetPreserveWhiteSpace(bool AValue) override;
  String GetDocTypeSystemId() override;
  void ReplaceDocumentElement(const Ref<IXMLNode>& ANode) override;
  String GetTrimmedXML() override;
  String GetNodeXML(const Ref<IXMLNode>& ANode) override;

  HRESULT QueryInterface(const TGUID& iid, void** obj) override { return TXMLDocument::QueryInterface(iid, obj); }
  std::int32_t _AddRef() override { return TXMLDocument::_AddRef(); }
  std::int32_t _Release() override { return TXMLDocument::_Release(); }

 protected:
  bool GetInterface(const TGUID& iid, void** obj) override;
};

class KRLCustomXmlFunc {
 public:
  KRLCustomXmlFunc() = delete;

  // True when AName holds a colon anywhere.
  static bool IsPrefixed(StringView AName);
  // The characters before the first colon; empty without one.
  static String ExtractPrefix(StringView AName);
  // The characters after the first colon; the whole name without one.
  static String ExtractLocalName(StringView AName);
  // The XML re-serialised with automatic node indentation.
  static String FormatXMLData(StringView AXMLData);
};

}  // namespace kx
