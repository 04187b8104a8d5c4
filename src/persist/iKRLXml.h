// The framework's XML document interface: the platform document widened by the five operations the
// XML DOM document needs (white-space option, document-type system identifier, replacing the
// document element, the trimmed text and the text of one node).
#pragma once

#include "platform/rtl/XMLDoc.h"

namespace kx {

class IKRLXMLDocument : public virtual IXMLDocument {
 public:
  KX_INTERFACE(IXMLDocument, "{A4C2E9F1-6B3D-4E87-9A15-2F8D0C7B3E64}");
  // Adds (true) or removes (false) poPreserveWhiteSpace; governs the next load.
  virtual void SetPreserveWhiteSpace(bool AValue) = 0;
  // The system identifier of the document type; empty without one.
  virtual String GetDocTypeSystemId() = 0;
  // Replaces the document element by ANode's DOM node; the old element is dropped.
  virtual void ReplaceDocumentElement(const Ref<IXMLNode>& ANode) = 0;
  // The document's text without the declaration, lines joined by CR LF, characters 0 to 32 trimmed
  // at both ends.
  virtual String GetTrimmedXML() = 0;
  // The text of one node: U+FEFF first, and CR LF after an element.
  virtual String GetNodeXML(const Ref<IXMLNode>& ANode) = 0;

 protected:
  ~IKRLXMLDocument() = default;
};

}  // namespace kx
