// The tree of folders the platform's choosers browse: the places a user starts from (the home
// folder, the root and the mounted file systems) and, below each, its folders, read from the disk
// only when a branch is opened.
//
// Choices of the Linux build: the places are the home folder (HOME, else the password entry),
// "/" and every mount point of /proc/self/mounts that is a folder outside /proc, /sys, /dev and
// /run and not a pseudo or image file system (proc, sysfs, tmpfs, cgroup, overlay, squashfs ...);
// a branch lists only folders (the kind the directory entry gives, a link or unknown kind looked
// up), leaves out hidden ones (a leading '.') but for a folder on the way to the one selected,
// and sorts them by their names without regard to ASCII case (bytes otherwise), so a folder of
// many thousands of entries opens in one pass without collation. Every folder shows the button
// of a branch until it is opened: looking into each one beforehand would read every folder of a
// large one. A folder that cannot be read (no right, gone, not a folder) shows greyed, with no
// branch, and is never an error; the chooser tells why when it is selected. Each folder shows a
// folder glyph of the tree's own (grey for one that cannot be read), drawn at the tree's density.
// A name that is not UTF-8 text (a folder made under an 8-bit code page) shows with each byte
// that is not as \xNN and greyed, it and every folder below it: the framework's text cannot hold
// such a path, so a chooser refuses it rather than answer a path that names another folder. The
// tree still opens it, by the bytes the file system gave.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/ui/TreeViews.h"

namespace kx {

struct TFolderPlace {
  String Caption;
  String Path;
};

// Whether the bytes are UTF-8 text: no stray or overlong sequence, no surrogate, nothing past
// U+10FFFF.
bool IsUtf8Text(std::string_view ABytes);
// A name or path of the file system as text: UTF-8 decoded, each byte of it that is not UTF-8
// as "\xNN" (upper-case hex), so that it reads apart from a name that holds U+FFFD.
String ShownFileName(std::string_view ABytes);

// What a folder holds: its folders and files (names only), sorted; Error is the errno of a
// folder that could not be read (0: read). Folders and Files are the names as ShownFileName shows
// them, FolderBytes and FileBytes the same names as the file system holds them.
struct TFolderEntries {
  std::vector<String> Folders;
  std::vector<std::string> FolderBytes;
  std::vector<String> Files;
  std::vector<std::string> FileBytes;
  int Error = 0;
};
TFolderEntries ReadFolder(const String& APath, bool AFiles, bool AHidden = false);
TFolderEntries ReadFolderBytes(const std::string& APath, bool AFiles, bool AHidden = false);

// The mount points of a mount table's text (the form of /proc/self/mounts) that a user browses.
std::vector<String> BrowsableMounts(std::string_view AMountTable);
// The places: the home folder (captioned AHomeCaption), the root, the mounted places.
std::vector<TFolderPlace> FolderPlaces(const String& AHomeCaption);

// The path without "." and ".." steps, doubled or trailing slashes ("/" stays); a relative
// path is taken from ABase. The second form does the same on the file system's bytes.
String NormalFolderPath(const String& APath, const String& ABase = String());
std::string NormalFolderPath(const std::string& APath, const std::string& ABase);
// The name in the folder, on the file system's bytes.
std::string JoinedPath(const std::string& AFolder, const std::string& AName);
bool FolderExists(const String& APath);
bool FileExists(const String& APath);

class TCustomImageList;

class TFolderTreeView : public TCustomTreeView {
 public:
  explicit TFolderTreeView(TComponent* AOwner);
  void ChangeScale(int M, int D) override;

  void SetPlaces(const std::vector<TFolderPlace>& APlaces);
  // Selects the folder (the nearest one that exists above it when it does not), opening the
  // branches down to it, and brings it into view; the node selected.
  TTreeNode* SelectPath(const String& APath);
  // The path as the tree shows it (ShownFileName's form where a name is not UTF-8 text).
  String PathOf(const TTreeNode* ANode) const;
  String SelectedPath() const { return Selected() != nullptr ? PathOf(Selected()) : String(); }
  // The path as the file system names it.
  std::string PathBytes(const TTreeNode* ANode) const;
  // Whether the name of the folder and of every folder above it is UTF-8 text.
  bool IsTextPath(const TTreeNode* ANode) const;
  // The errno of a folder that could not be read when its branch was opened; 0 otherwise.
  int ReadError(const TTreeNode* ANode) const;

 protected:
  bool CanExpand(TTreeNode* ANode) override;
  bool IsCustomDrawn(TCustomDrawTarget ATarget, TCustomDrawStage AStage) override;
  bool CustomDrawItem(TTreeNode* ANode, TCustomDrawState AState, TCustomDrawStage AStage, bool& APaintImages) override;

 private:
  struct TNodeInfo {
    String Path;        // places only
    std::string Bytes;  // a name that is not UTF-8 text, as the file system holds it
    bool Foreign = false;  // the name, or one above it, is not UTF-8 text
    bool Loaded = false;
    int Error = 0;
  };
  // Reads the folder's branch once; false when it cannot be read.
  bool Load(TTreeNode* ANode, bool AHidden);
  TTreeNode* AddFolder(TTreeNode* AParent, const String& AName, const std::string& ABytes = std::string());
  void DrawGlyphs(int ASize);
  TCustomImageList* fGlyphs = nullptr;
  std::unordered_map<const TTreeNode*, TNodeInfo> fInfo;
};

}  // namespace kx
