// An XML document loaded from bytes (UTF-8, UTF-16 or code page 1250 by its declaration and
// byte-order mark), then saved back.
#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "persist/uXML.h"

namespace kx::fuzz {

int FuzzXmlDocument(const std::uint8_t* AData, std::size_t ASize) {
  StartFramework();
  if (ASize == 0) return 0;
  return Guarded([&] {
    Ref<IKxXMLDOMDocument> doc = NewXMLDOMDocument();
    if (doc->LoadFromBytes(TBytes(AData + 1, AData + ASize), (AData[0] & 1) != 0)) {
      TBytes saved;
      doc->SaveToBytes(saved);
    }
  });
}

}  // namespace kx::fuzz
