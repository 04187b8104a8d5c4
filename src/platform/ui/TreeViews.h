// The platform's tree view as a plain model: nodes with their texts, levels and expanded state,
// one selected node, the rows of the expanded nodes painted through the display backend (lines,
// expand buttons and the selection), and selection by mouse and keys (arrows, Home, End, page
// keys, Left and Right to close and open a branch, type-ahead on the nodes' texts), a double
// click opening or closing a branch, and the wheel and the kernel's standard vertical scroll bar.
//
// What the Linux build answers: the tree has no native window, so the rows are laid out here
// (one row per visible node, ItemHeight pixels high, Indent pixels a level, both scaled with the
// form's density); a node's image, when the tree has an image list, stands before its text; there
// are no state images, no editing of node texts, no drag images and no horizontal scroll bar.
// Type-ahead collects the characters typed within a second of each other and selects the next
// visible node whose text starts with them (without regard to case); a repeated single character
// steps through the nodes that start with it. Nodes added between BeginUpdate and EndUpdate set
// the scroll bar once, at the end, so a branch of thousands of nodes fills in one pass. Descendants change how a node is
// drawn through IsCustomDrawn and CustomDrawItem, called before (cdPrePaint) and after
// (cdPostPaint) each node, as the platform's custom drawing does.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/Sets.h"
#include "platform/ui/Controls.h"

namespace kx {

class TCanvas;
class TCustomImageList;
class TCustomTreeView;

inline constexpr std::uint32_t TVS_HASBUTTONS = 0x0001;
inline constexpr std::uint32_t TVS_HASLINES = 0x0002;
inline constexpr std::uint32_t TVS_LINESATROOT = 0x0004;
inline constexpr std::uint32_t TVS_SHOWSELALWAYS = 0x0020;

class TTreeNode {
 public:
  TTreeNode(TCustomTreeView* AOwner, TTreeNode* AParent, const String& AText);
  const String& Text() const { return fText; }
  void SetText(const String& AValue);
  void* Data() const { return fData; }
  void SetData(void* AValue) { fData = AValue; }
  // The node's image in the tree's Images; -1 for none.
  int ImageIndex() const { return fImageIndex; }
  void SetImageIndex(int AValue);
  TTreeNode* Parent() const { return fParent; }
  TCustomTreeView* TreeView() const { return fOwner; }
  // 0 for a top-level node.
  int Level() const;
  int Count() const { return static_cast<int>(fChildren.size()); }
  TTreeNode* Item(int AIndex) const { return fChildren.at(static_cast<std::size_t>(AIndex)).get(); }
  // Children, or the promise of them (a node filled on expanding).
  bool HasChildren() const { return fHasChildren || !fChildren.empty(); }
  void SetHasChildren(bool AValue);
  bool Expanded() const { return fExpanded; }
  void SetExpanded(bool AValue);
  void Expand(bool ARecurse);
  void Collapse(bool ARecurse);
  bool Selected() const;
  // Every parent expanded.
  bool IsVisible() const;
  // The row of the node in client coordinates; empty while the node is not visible. ATextOnly
  // gives the text's box only.
  TRect DisplayRect(bool ATextOnly) const;
  int Index() const;
  // The next node under the same parent; nil for the last.
  TTreeNode* GetNextSibling() const;

 private:
  friend class TTreeNodes;
  friend class TCustomTreeView;
  TCustomTreeView* fOwner;
  TTreeNode* fParent;
  String fText;
  void* fData = nullptr;
  int fImageIndex = -1;
  bool fHasChildren = false;
  bool fExpanded = false;
  std::vector<std::unique_ptr<TTreeNode>> fChildren;
};

class TTreeNodes {
 public:
  explicit TTreeNodes(TCustomTreeView* AOwner) : fOwner(AOwner) {}
  // A new last top-level node (ASibling's level when given: its parent's last child).
  TTreeNode* Add(TTreeNode* ASibling, const String& AText);
  TTreeNode* AddChild(TTreeNode* AParent, const String& AText);
  void Delete(TTreeNode* ANode);
  void Clear();
  int Count() const { return static_cast<int>(fRoots.size()); }
  TTreeNode* Item(int AIndex) const { return fRoots.at(static_cast<std::size_t>(AIndex)).get(); }
  TTreeNode* GetFirstNode() const { return fRoots.empty() ? nullptr : fRoots.front().get(); }
  void BeginUpdate();
  void EndUpdate();

 private:
  friend class TTreeNode;
  friend class TCustomTreeView;
  TCustomTreeView* fOwner;
  std::vector<std::unique_ptr<TTreeNode>> fRoots;
  int fUpdateCount = 0;
};

enum TCustomDrawTarget : std::uint8_t { dtControl, dtItem, dtSubItem };
enum TCustomDrawStage : std::uint8_t { cdPrePaint, cdPostPaint, cdPreErase, cdPostErase };
enum TCustomDrawStateItem : std::uint8_t { cdsSelected, cdsGrayed, cdsDisabled, cdsChecked, cdsFocused, cdsDefault, cdsHot };
using TCustomDrawState = TSet<TCustomDrawStateItem, std::uint8_t>;

class TCustomTreeView : public TWinControl {
  KX_PUBLISHED(TCustomTreeView)
 public:
  explicit TCustomTreeView(TComponent* AOwner);
  ~TCustomTreeView() override;

  TTreeNodes& Items() { return fItems; }
  TTreeNode* Selected() const { return fSelected; }
  void SetSelected(TTreeNode* AValue);
  bool ReadOnly() const { return fReadOnly; }
  void SetReadOnly(bool AValue) { fReadOnly = AValue; }
  bool ShowRoot() const { return fShowRoot; }
  void SetShowRoot(bool AValue);
  bool ShowLines() const { return fShowLines; }
  void SetShowLines(bool AValue);
  bool ShowButtons() const { return fShowButtons; }
  void SetShowButtons(bool AValue);
  int Indent() const { return fIndent; }
  void SetIndent(int AValue);
  int ItemHeight() const { return fItemHeight; }
  void SetItemHeight(int AValue);
  int TopIndex() const { return fTopIndex; }
  // The nodes' images (not owned; forgotten when freed).
  TCustomImageList* Images() const { return fImages; }
  void SetImages(TCustomImageList* AValue);
  // The window style bits the tree was last created with (TVS_…).
  std::uint32_t TreeStyle() const { return fTreeStyle; }
  // The visible nodes in row order.
  std::vector<TTreeNode*> VisibleNodes() const;
  TTreeNode* GetNodeAt(int X, int Y) const;
  // The rows that fit in the client area (at least one).
  int VisibleRowCount() const;
  void SetTopIndex(int AValue);
  void Invalidate() override;
  void ChangeScale(int M, int D) override;
  // The canvas that custom drawing paints on while the tree paints; nil otherwise.
  TCanvas* Canvas() const { return fPaintCanvas; }
  TRect NonClientEdges() const override;

  TNotifyEvent OnChange;
  std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowExpansion)> OnExpanding;

 protected:
  void CreateParams(TCreateParams& AParams) override;
  void CreateWnd() override;
  void Dispatch(TMessage& AMessage) override;
  void PaintWindow(HDC ADC) override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) override;
  void KeyDown(std::uint16_t& AKey, TShiftState AShift) override;
  void KeyPress(char16_t& AKey) override;
  virtual bool IsCustomDrawn(TCustomDrawTarget ATarget, TCustomDrawStage AStage);
  // False stops the default drawing of the node (pre-paint stage only).
  virtual bool CustomDrawItem(TTreeNode* ANode, TCustomDrawState AState, TCustomDrawStage AStage,
                              bool& APaintImages);
  virtual void Change(TTreeNode* ANode);
  virtual bool CanExpand(TTreeNode* ANode);

 private:
  friend class TTreeNode;
  friend class TTreeNodes;
  void NodeRemoved(TTreeNode* ANode);
  void DrawNode(TCanvas& ACanvas, TTreeNode* ANode, const TRect& ARow);
  void UpdateScrollBar();
  void VertScroll(int ACode, int APos);
  // The rows as far as AIndex's row shows whole (AIndex beyond the end: the last row).
  void MakeRowVisible(int AIndex);
  void DensityChanging();
  void DensityChanged();
  TTreeNodes fItems;
  TTreeNode* fSelected = nullptr;
  TCanvas* fPaintCanvas = nullptr;
  TCustomImageList* fImages = nullptr;
  bool fReadOnly = false;
  bool fShowRoot = true;
  bool fShowLines = true;
  bool fShowButtons = true;
  int fIndent = 19;
  int fItemHeight = 18;
  int fTopIndex = 0;
  std::uint32_t fTreeStyle = 0;
  bool fUpdatingScrollBar = false;
  // From a density change's start to its end: the top row and whether the selected node was in
  // view, kept while the sizes pass through those of two densities.
  bool fScaling = false;
  int fScalingTop = 0;
  bool fScalingSelectedShown = false;
  TScaledValue fItemHeightScale;
  TScaledValue fIndentScale;
  String fSearch;
  std::uint64_t fSearchTick = 0;
};

class TTreeView : public TCustomTreeView {
  KX_PUBLISHED(TTreeView)
 public:
  explicit TTreeView(TComponent* AOwner) : TCustomTreeView(AOwner) {}
};

}  // namespace kx
