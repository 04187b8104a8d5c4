// The binary data tree read from a stream, then saved back.
#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "persist/uDataTree.h"

namespace kx::fuzz {

int FuzzDataTree(const std::uint8_t* AData, std::size_t ASize) {
  StartFramework();
  return Guarded([&] {
    Ref<IKxDataTreeNode> tree = NewBinaryDataTree();
    TMemoryStream stream;
    stream.Write(AData, static_cast<std::int64_t>(ASize));
    stream.SetPosition(0);
    tree->LoadFromStream(stream);
    TMemoryStream out;
    tree->SaveToStream(out);
  });
}

}  // namespace kx::fuzz
