// The light XML tree over expat: loaded from bytes, walked element by element, saved back.
#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "persist/uXMLTree.h"

namespace kx::fuzz {

namespace {
void Walk(TKxXMLTree& ATree, int ADepth) {
  if (ADepth > 200 || !ATree.GoToFirstChildElement()) return;
  do {
    Walk(ATree, ADepth + 1);
  } while (ATree.GoToNextSiblingElement());
  ATree.GoToParentElement();
}
}  // namespace

int FuzzXmlTree(const std::uint8_t* AData, std::size_t ASize) {
  StartFramework();
  return Guarded([&] {
    TKxXMLTree tree;
    TMemoryStream stream;
    stream.Write(AData, static_cast<std::int64_t>(ASize));
    stream.SetPosition(0);
    tree.LoadFromStream(&stream);
    Walk(tree, 0);
    TMemoryStream out;
    tree.SaveToStream(&out);
  });
}

}  // namespace kx::fuzz
