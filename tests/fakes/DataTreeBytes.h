// Test helper: a data tree's stream form as bytes, and a new tree read back from such bytes, so a
// test can send what it saved through the stream.
#pragma once

#include "fakes/StreamContent.h"
#include "persist/uDataTree.h"

namespace kx {

inline TBytes BytesOfTree(const Ref<IKxDataTreeNode>& ATree) {
  TMemoryStream stream;
  ATree->SaveToStream(stream);
  return ContentOf(stream);
}

inline Ref<IKxDataTreeNode> TreeOfBytes(const TBytes& ABytes) {
  TBytesStream stream(ABytes);
  Ref<IKxDataTreeNode> tree = NewBinaryDataTree();
  tree->LoadFromStream(stream);
  return tree;
}

}  // namespace kx
