// The helper that creates the framework's XML documents.
#pragma once

#include "persist/iKRLXml.h"
#include "persist/uKRLXml.h"

namespace kx {

class KRLXmlFunc : public KRLCustomXmlFunc {
 public:
  KRLXmlFunc() = delete;

  // A new, active document of the framework's vendor; its version is AVersion unless that is empty.
  static Ref<IKRLXMLDocument> NewXmlDocument(StringView AVersion);
};

}  // namespace kx
