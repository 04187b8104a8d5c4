// The least of the virtual string tree the framework's tree adapters build on: nodes that carry a
// data block of NodeDataSize bytes and are initialised on first use (their children too, on
// demand), a has-children mark, focus, selection and expansion, header columns, the colours by
// index, custom expand-button bitmaps, moving nodes by attach mode with a move check before and a
// moved notice after, and dragging nodes within the tree onto a drop target.
//
// Choices of this build: the drag data is a small record naming its source tree and whether it
// offers the tree's own clipboard format; the operating system's drag loop does not exist, so a
// drop arrives through DragDrop with its target node and drop mode. Every row is NodeHeight high;
// the tree paints buttons, images (none here) and texts row by row.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gfx/Graphics.h"
#include "platform/rtl/Sets.h"
#include "platform/ui/Controls.h"

namespace kx {

class TBaseVirtualTree;

enum TVirtualNodeState : std::uint8_t { vsInitialized, vsChildrenInitialized, vsHasChildren, vsExpanded, vsSelected };
using TVirtualNodeStates = TSet<TVirtualNodeState, std::uint8_t>;
enum TVirtualNodeInitState : std::uint8_t { ivsDisabled, ivsExpanded, ivsHasChildren, ivsMultiline, ivsSelected };
using TVirtualNodeInitStates = TSet<TVirtualNodeInitState, std::uint8_t>;

class TVirtualNode {
 public:
  TVirtualNode* Parent = nullptr;
  TVirtualNodeStates States;
  std::vector<std::unique_ptr<TVirtualNode>> Children;
  std::vector<std::uint8_t> Data;
  int Index() const;
  TVirtualNode* PrevSibling() const;
  TVirtualNode* NextSibling() const;
};
using PVirtualNode = TVirtualNode*;

enum TVTNodeAttachMode : std::uint8_t { amNoWhere, amInsertBefore, amInsertAfter, amAddChildFirst, amAddChildLast };
enum TDropMode : std::uint8_t { dmNowhere, dmAbove, dmOnNode, dmBelow };
enum TVTImageKind : std::uint8_t { ikNormal, ikSelected, ikState, ikOverlay };
enum TColumnOption : std::uint8_t { coVisible, coResizable, coEnabled };
using TColumnOptions = TSet<TColumnOption, std::uint8_t>;
using TColumnIndex = int;
using TDragEffect = std::uint32_t;
inline constexpr TDragEffect DROPEFFECT_NONE = 0;
inline constexpr TDragEffect DROPEFFECT_COPY = 1;
inline constexpr TDragEffect DROPEFFECT_MOVE = 2;

// What a drag carries: the tree it started in and whether it offers that tree's own format.
struct TVTDragData {
  TBaseVirtualTree* Source = nullptr;
  bool HasTreeFormat = true;
};

class TVirtualTreeColumn {
 public:
  String Text;
  int Width = 100;
  TColumnOptions Options{coVisible, coResizable, coEnabled};
};

class TVTHeader {
 public:
  std::vector<TVirtualTreeColumn>& Columns() { return fColumns; }
  int ColumnCount() const { return static_cast<int>(fColumns.size()); }
  TVirtualTreeColumn& Column(int AIndex) { return fColumns[static_cast<std::size_t>(AIndex)]; }
  TVirtualTreeColumn& AddColumn(const String& AText, int AWidth);

 private:
  std::vector<TVirtualTreeColumn> fColumns;
};

// The tree's colours, each by its index in the colour properties.
class TVTColors : public TPersistent {
 public:
  explicit TVTColors(TBaseVirtualTree* AOwner) : fOwner(AOwner) {}
  String ClassName() const override { return u"TVTColors"; }
  static constexpr int Count = 17;
  // The stored colour of the index (the platform's defaults until set); clNone outside.
  virtual TColor GetColor(int AIndex) const;
  void SetColor(int AIndex, TColor AValue);
  TBaseVirtualTree* Owner() const { return fOwner; }

 private:
  TBaseVirtualTree* fOwner;
  TColor fColors[Count] = {clBtnFace,   clHighlight, clHighlight,  clHighlight, clBtnFace, clBtnShadow,
                           clBtnFace,   clBtnFace,   clWindowText, clHighlight, clBtnFace, clHighlight,
                           clHighlight, clHighlight, clBtnText,    clHighlightText, clBtnText};
};

using TVTDragAllowedEvent =
    std::function<void(TBaseVirtualTree* Sender, PVirtualNode Node, TColumnIndex Column, bool& Allowed)>;
using TVTDragDropEvent = std::function<void(TBaseVirtualTree* Sender, const TVTDragData* Source, TPoint Pt,
                                            TDragEffect& Effect, TDropMode Mode)>;

class TBaseVirtualTree : public TCustomControl {
  KX_PUBLISHED(TBaseVirtualTree)
 public:
  explicit TBaseVirtualTree(TComponent* AOwner);
  ~TBaseVirtualTree() override;

  // ---- Nodes
  int NodeDataSize() const { return fNodeDataSize; }
  void SetNodeDataSize(int AValue) { fNodeDataSize = AValue; }
  PVirtualNode RootNode() const { return fRoot.get(); }
  // A new initialised child at the end (of the root for nil), its data block zeroed.
  PVirtualNode AddChild(PVirtualNode AParent);
  // A new node placed relative to ANode.
  PVirtualNode InsertNode(PVirtualNode ANode, TVTNodeAttachMode AMode);
  void DeleteNode(PVirtualNode ANode);
  void DeleteChildren(PVirtualNode ANode);
  void Clear();
  void* GetNodeData(PVirtualNode ANode) const;
  int ChildCount(PVirtualNode ANode);
  PVirtualNode GetFirstChild(PVirtualNode ANode);
  // The node's level: 0 for a top node.
  int GetNodeLevel(PVirtualNode ANode) const;
  bool HasChildren(PVirtualNode ANode) const { return ANode->States.Contains(vsHasChildren); }
  void SetHasChildren(PVirtualNode ANode, bool AValue);
  // Initialises the node again (its children are made anew on demand).
  void ReinitNode(PVirtualNode ANode, bool ARecursive);
  bool Expanded(PVirtualNode ANode) const { return ANode->States.Contains(vsExpanded); }
  void SetExpanded(PVirtualNode ANode, bool AValue);
  // A node is visible when every parent is expanded.
  bool IsVisible(PVirtualNode ANode) const;
  // The visible nodes in display order.
  std::vector<PVirtualNode> VisibleNodes();

  // ---- Focus and selection
  PVirtualNode FocusedNode() const { return fFocusedNode; }
  // Focuses the node and opens its parents.
  void SetFocusedNode(PVirtualNode ANode);
  bool Selected(PVirtualNode ANode) const { return ANode->States.Contains(vsSelected); }
  void SetSelected(PVirtualNode ANode, bool AValue);
  void ClearSelection();
  int SelectedCount() const;

  // ---- Moving and dropping
  // Moves ASource relative to ATarget after asking the move check; the moved notice follows.
  void MoveTo(PVirtualNode ASource, PVirtualNode ATarget, TVTNodeAttachMode AMode, bool AChildrenOnly);
  // A drop from outside the operating system's drag loop: the target and mode as it would find.
  void DragDrop(const TVTDragData* AData, PVirtualNode ATarget, TDropMode AMode);
  PVirtualNode DropTargetNode() const { return fDropTargetNode; }
  // Whether the node may be dragged (OnDragAllowed).
  bool CanDrag(PVirtualNode ANode);
  // The tree's drop processing: the selected nodes of the source tree go to ATarget by AMode.
  void ProcessDrop(const TVTDragData* AData, PVirtualNode ATarget, TDragEffect& AEffect, TVTNodeAttachMode AMode);

  // ---- Texts, header, colours, painting
  String Text(PVirtualNode ANode, TColumnIndex AColumn);
  int ImageIndex(PVirtualNode ANode, TVTImageKind AKind, TColumnIndex AColumn);
  TVTHeader& Header() { return fHeader; }
  TVTColors& Colors();
  int Indent() const { return fIndent; }
  void SetIndent(int AValue) { fIndent = AValue; }
  int NodeHeight() const { return fNodeHeight; }
  int OffsetX() const { return fOffsetX; }
  void SetOffsetX(int AValue) { fOffsetX = AValue; }
  // The rectangle of a visible node's row; empty for another.
  TRect GetDisplayRect(PVirtualNode ANode);
  // The bitmaps of the expand buttons: plus, minus, hot plus, hot minus.
  TBitmap& ButtonBitmap(int AIndex) { return fButtons[AIndex]; }
  bool UsesCustomButtons() { return HasCustomButtonImages(); }
  // Prepares the button bitmaps again (the look changed).
  void RefreshButtons();
  // Paints what is invalid at once; counted for tests.
  void Update() override;
  int UpdateCount() const { return fUpdateCount; }

  TVTDragAllowedEvent OnDragAllowed;
  TVTDragDropEvent OnDragDrop;
  std::function<void(TBaseVirtualTree* Sender, PVirtualNode Node, TColumnIndex Column, String& Text)> OnGetText;

 protected:
  virtual std::unique_ptr<TVTColors> NewColors() { return std::make_unique<TVTColors>(this); }
  virtual void DoInitNode(PVirtualNode AParent, PVirtualNode ANode, TVirtualNodeInitStates& AInitStates);
  virtual void DoInitChildren(PVirtualNode ANode, std::uint32_t& AChildCount);
  virtual void DoGetText(PVirtualNode ANode, TColumnIndex AColumn, String& AText);
  virtual void DoGetImageIndex(PVirtualNode ANode, TVTImageKind AKind, TColumnIndex AColumn, bool& AGhosted,
                               int& AIndex);
  // The move check: false keeps the node where it is.
  virtual bool DoNodeMoving(PVirtualNode ANode, PVirtualNode ATarget, TVTNodeAttachMode AMode);
  virtual void DoNodeMoved(PVirtualNode ANode);
  // Connects a node taken out of its place to its new one.
  virtual void InternalConnectNode(PVirtualNode ANode, PVirtualNode ATarget, TVTNodeAttachMode AMode);
  virtual bool DoDragAllowed(PVirtualNode ANode, TColumnIndex AColumn);
  virtual void DoDragDrop(const TVTDragData* AData, TPoint APt, TDragEffect& AEffect, TDropMode AMode);
  // True when the tree draws its own expand-button bitmaps (PrepareButtonBitmaps).
  virtual bool HasCustomButtonImages() { return false; }
  virtual void PrepareButtonBitmaps(TBitmap& APlus, TBitmap& AMinus, TBitmap& AHotPlus, TBitmap& AHotMinus);
  void Paint() override;
  void Dispatch(TMessage& AMessage) override;
  // Initialises a node not yet initialised (and its parent first).
  void InitNode(PVirtualNode ANode);
  void InitChildren(PVirtualNode ANode);

 private:
  void DetachNode(std::unique_ptr<TVirtualNode>& AOut, PVirtualNode ANode);
  // Places the node taken out last (fDetached) relative to ATarget.
  void Attach(PVirtualNode ATarget, TVTNodeAttachMode AMode);
  void ForgetNode(PVirtualNode ANode);
  void PaintNode(PVirtualNode ANode, const TRect& ARow);
  void DrawDefaultButtons(TBitmap& APlus, TBitmap& AMinus, TBitmap& AHotPlus, TBitmap& AHotMinus);

  std::unique_ptr<TVirtualNode> fRoot;
  std::unique_ptr<TVirtualNode> fDetached;
  int fNodeDataSize = 0;
  PVirtualNode fFocusedNode = nullptr;
  PVirtualNode fDropTargetNode = nullptr;
  TVTHeader fHeader;
  std::unique_ptr<TVTColors> fColors;
  int fIndent = 18;
  int fNodeHeight = 18;
  int fOffsetX = 0;
  int fUpdateCount = 0;
  TBitmap fButtons[4];
  bool fCustomButtons = false;
};

class TCustomVirtualStringTree : public TBaseVirtualTree {
  KX_PUBLISHED(TCustomVirtualStringTree)
 public:
  explicit TCustomVirtualStringTree(TComponent* AOwner) : TBaseVirtualTree(AOwner) {}
};

// The string tree's options; the least the framework sets.
class TStringTreeOptions : public TPersistent {
 public:
  String ClassName() const override { return u"TStringTreeOptions"; }
  void Assign(const TPersistent* ASource) override;
  bool ShowRoot = true;
  bool ShowButtons = true;
  bool MultiSelect = false;
};

}  // namespace kx
