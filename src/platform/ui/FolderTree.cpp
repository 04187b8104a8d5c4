/*
 * Reads folders from the disk and shows them as a tree whose branches are filled when first
 * opened. FolderPlaces gives the starting folders, SetPlaces makes them the top nodes, and Load,
 * called from CanExpand and SelectPath, reads one folder through ReadFolderBytes and adds its
 * children. Names travel in two forms, the text shown and the file system's own bytes, because
 * text cannot hold every name. fInfo, keyed by node, keeps a place's path, such bytes, the loaded
 * flag and the errno. SetPlaces has to come before SelectPath, which finds nothing without a
 * place.
 */
#include "platform/ui/FolderTree.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/gfx/Canvas.h"
#include "platform/gfx/Graphics.h"
#include "platform/gfx/ImgList.h"
#include "platform/ui/Messages.h"

namespace kx {

namespace {

// The order of the branch: ASCII letters folded, then the bytes, so "a" and "B" sort as a user
// expects without a collation per comparison.
void SortNames(std::vector<std::string>& ANames) {
  // Folding happens once per name, not per comparison. Names with equal keys fall back to their
  // own bytes, so "Doc" (0x44) comes before "doc" (0x64) whatever order the disk gave.
  std::vector<std::pair<std::string, std::string>> keyed;
  keyed.reserve(ANames.size());
  for (std::string& name : ANames) {
    std::string key = name;
    for (char& c : key)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    keyed.emplace_back(std::move(key), std::move(name));
  }
  std::sort(keyed.begin(), keyed.end());
  ANames.clear();
  for (auto& [key, name] : keyed) ANames.push_back(std::move(name));
}

// stat follows links, so a link to a folder counts as one; a dangling link or any other failure
// answers false.
bool IsDirectory(const std::string& APath) {
  struct stat info {};
  return ::stat(APath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Mount table fields escape blanks and the like as \ooo.
std::string Unescaped(const std::string& AField) {
  std::string out;
  for (std::size_t i = 0; i < AField.size(); ++i) {
    // "My\040Disk" becomes "My Disk": octal 040 is 32, a blank. A backslash without a digit after
    // it, or with fewer than three characters left, is copied as it stands.
    if (AField[i] == '\\' && i + 3 < AField.size() && std::isdigit(static_cast<unsigned char>(AField[i + 1])) != 0) {
      out += static_cast<char>(std::strtol(AField.substr(i + 1, 3).c_str(), nullptr, 8));
      i += 3;
    } else {
      out += AField[i];
    }
  }
  return out;
}

// The length of the UTF-8 sequence at ABytes[AAt]; 0 when it is none.
std::size_t Utf8SequenceAt(std::string_view ABytes, std::size_t AAt) {
  const auto byte = [&](std::size_t AIndex) { return static_cast<unsigned char>(ABytes[AIndex]); };
  // The lead byte is read before any bound is checked, so AAt must be below the size.
  const unsigned char lead = byte(AAt);
  if (lead < 0x80) return 1;
  std::size_t extra;
  char32_t cp;
  char32_t least;
  // The lead byte gives the number of bytes to follow and the top bits of the code point; least is
  // the smallest code point that needs that length.
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (AAt + extra >= ABytes.size()) return 0;
  for (std::size_t k = 1; k <= extra; ++k) {
    if ((byte(AAt + k) & 0xC0) != 0x80) return 0;
    // Each further byte adds six bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
    cp = (cp << 6) | (byte(AAt + k) & 0x3F);
  }
  // C0 AF would decode to 0x2F, a second spelling of the slash; it is below least (0x80) and so
  // refused.
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return extra + 1;
}

// Normalises a path of either kind of text: the same steps on the framework's text and on bytes.
template <typename S>
S NormalPath(const S& APath, const S& ABase) {
  using C = typename S::value_type;
  const C slash = C('/');
  S path = APath;
  // An empty base stands for the root: "x" becomes "//x" here and "/x" in the end, as empty parts
  // are dropped below.
  if (path.empty() || path[0] != slash) path = (ABase.empty() ? S(1, slash) : ABase) + slash + path;
  const S dot(1, C('.'));
  const S dots(2, C('.'));
  std::vector<S> parts;
  std::size_t start = 0;
  // Works on the text alone, without asking the disk about links: "/a/./b//../c/" collects a and
  // b, drops b at "..", adds c and gives "/a/c".
  while (start <= path.size()) {
    std::size_t end = path.find(slash, start);
    if (end == S::npos) end = path.size();
    const S part = path.substr(start, end - start);
    if (part == dots) {
      // A ".." at the root has nothing to drop and is ignored.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != dot) {
      parts.push_back(part);
    }
    start = end + 1;
  }
  S normal;
  for (const S& part : parts) {
    normal += slash;
    normal += part;
  }
  return normal.empty() ? S(1, slash) : normal;
}

bool Below(const std::string& APath, const char* AFolder) {
  const std::string folder(AFolder);
  // The slash after the prefix matters: "/dev" holds "/dev/shm" but not "/devices".
  return APath == folder || (APath.size() > folder.size() && APath.compare(0, folder.size(), folder) == 0 &&
                             APath[folder.size()] == '/');
}

}  // namespace

bool IsUtf8Text(std::string_view ABytes) {
  for (std::size_t i = 0; i < ABytes.size();) {
    const std::size_t length = Utf8SequenceAt(ABytes, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// Valid stretches are decoded whole and each byte between them is spelled out: the bytes 66 E4 72
// show as "f\xE4r".
String ShownFileName(std::string_view ABytes) {
  static const char16_t kHex[] = u"0123456789ABCDEF";
  String shown;
  std::size_t run = 0;  // the start of the text not yet decoded
  for (std::size_t i = 0; i < ABytes.size();) {
    const std::size_t length = Utf8SequenceAt(ABytes, i);
    if (length != 0) {
      i += length;
      continue;
    }
    shown += Utf8ToString(ABytes.substr(run, i - run));
    const auto byte = static_cast<unsigned char>(ABytes[i]);
    shown += u"\\x";
    shown += kHex[byte >> 4];
    shown += kHex[byte & 0xF];
    // Steps one byte only, so the byte after a broken lead is tried as the start of a sequence of
    // its own.
    run = ++i;
  }
  return shown + Utf8ToString(ABytes.substr(run));
}

TFolderEntries ReadFolder(const String& APath, bool AFiles, bool AHidden) {
  return ReadFolderBytes(StringToUtf8(APath), AFiles, AHidden);
}

TFolderEntries ReadFolderBytes(const std::string& APath, bool AFiles, bool AHidden) {
  TFolderEntries entries;
  const std::string& folder = APath;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    // Error 0 means the folder was read, so a failure that left no errno is reported as EIO.
    entries.Error = errno != 0 ? errno : EIO;
    return entries;
  }
  std::vector<std::string> folders;
  std::vector<std::string> files;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    // Copied, because the next readdir may overwrite the entry.
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!AHidden && name[0] == '.') continue;
    // The type in the entry spares a stat for each name, which counts in large folders.
    bool isFolder = entry->d_type == DT_DIR;
    // A link, or a file system that does not say: the target decides.
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) isFolder = IsDirectory(JoinedPath(folder, name));
    if (isFolder)
      folders.push_back(name);
    else if (AFiles)
      files.push_back(name);
  }
  ::closedir(dir);
  // Sorted before the shown names are made, so that index i means the same entry in the text list
  // and the byte list; Load pairs them by index.
  SortNames(folders);
  SortNames(files);
  entries.Folders.reserve(folders.size());
  for (const std::string& name : folders) entries.Folders.push_back(ShownFileName(name));
  entries.Files.reserve(files.size());
  for (const std::string& name : files) entries.Files.push_back(ShownFileName(name));
  entries.FolderBytes = std::move(folders);
  entries.FileBytes = std::move(files);
  return entries;
}

std::vector<String> BrowsableMounts(std::string_view AMountTable) {
  static const char* const kPseudo[] = {
      "proc",      "sysfs",     "devtmpfs",   "devpts",   "tmpfs",     "cgroup",   "cgroup2",  "securityfs",
      "pstore",    "debugfs",   "tracefs",    "configfs", "fusectl",   "mqueue",   "hugetlbfs", "bpf",
      "autofs",    "binfmt_misc", "efivarfs", "nsfs",     "rpc_pipefs", "overlay", "squashfs", "ramfs",
      "selinuxfs", "fuse.gvfsd-fuse", "fuse.portal", "nfsd", "rootfs"};
  std::vector<String> mounts;
  std::istringstream lines{std::string(AMountTable)};
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string device, point, type;
    if (!(fields >> device >> point >> type)) continue;
    if (std::find(std::begin(kPseudo), std::end(kPseudo), type) != std::end(kPseudo)) continue;
    // Unescaped only after the line is split: a blank inside a mount point would otherwise end the
    // field early.
    point = Unescaped(point);
    // The root is left out here because FolderPlaces adds it itself.
    if (point.empty() || point == "/" || point[0] != '/') continue;
    if (Below(point, "/proc") || Below(point, "/sys") || Below(point, "/dev") || Below(point, "/run") ||
        Below(point, "/boot") || Below(point, "/snap"))
      continue;
    // A file mounted over a file (a container's host names) is no place to browse.
    if (!IsDirectory(point)) continue;
    // A place is named by text: one that is not is still reached through the root, shown as such.
    if (!IsUtf8Text(point)) continue;
    const String path = Utf8ToString(point);
    // A point mounted over more than once is listed once, at its first position.
    if (std::find(mounts.begin(), mounts.end(), path) == mounts.end()) mounts.push_back(path);
  }
  return mounts;
}

std::vector<TFolderPlace> FolderPlaces(const String& AHomeCaption) {
  std::vector<TFolderPlace> places;
  std::string home;
  if (const char* env = std::getenv("HOME"); env != nullptr && env[0] == '/') home = env;
  if (home.empty())
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) home = entry->pw_dir;
  // With no home found this is "/", which BrowsableMounts does not return, so the comparison below
  // then drops no mount. A home that is a mount point itself is listed only under its caption.
  const String homePath = NormalFolderPath(Utf8ToString(home));
  if (!home.empty() && homePath != u"/" && IsDirectory(home) && IsUtf8Text(home))
    places.push_back({AHomeCaption, homePath});
  places.push_back({u"/", u"/"});
  std::ifstream table("/proc/self/mounts");
  std::stringstream text;
  text << table.rdbuf();
  for (const String& mount : BrowsableMounts(text.str()))
    if (mount != homePath) places.push_back({mount, mount});
  return places;
}

String NormalFolderPath(const String& APath, const String& ABase) { return NormalPath(APath, ABase); }

std::string NormalFolderPath(const std::string& APath, const std::string& ABase) { return NormalPath(APath, ABase); }

std::string JoinedPath(const std::string& AFolder, const std::string& AName) {
  // "/" and "usr" give "/usr", "/home" and "usr" give "/home/usr"; an empty folder is treated as
  // the root.
  return AFolder.empty() || AFolder.back() != '/' ? AFolder + "/" + AName : AFolder + AName;
}

bool FolderExists(const String& APath) { return IsDirectory(StringToUtf8(APath)); }

// Whatever exists and is not a folder counts, devices and sockets included; a dangling link does
// not.
bool FileExists(const String& APath) {
  struct stat info {};
  return ::stat(StringToUtf8(APath).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// ---- TFolderTreeView ----

TFolderTreeView::TFolderTreeView(TComponent* AOwner) : TCustomTreeView(AOwner) {
  SetReadOnly(true);
  fGlyphs = new TCustomImageList(this, 16, 16);
  DrawGlyphs(16);
  SetImages(fGlyphs);
}

void TFolderTreeView::ChangeScale(int M, int D) {
  TCustomTreeView::ChangeScale(M, D);
  // The glyphs are drawn anew rather than stretched: 16 at a scale of 3 to 2 becomes 24, and the
  // size does not fall below 8. A zero D must not reach the division.
  if (M != D && D != 0) DrawGlyphs(std::max(8, fGlyphs->Width() * M / D));
}

// A closed folder: the tab over the body, golden (index 0) and grey (1, one that cannot be read).
void TFolderTreeView::DrawGlyphs(int ASize) {
  fGlyphs->SetSize(ASize, ASize);
  // Both glyphs lie side by side in one strip; its fuchsia ground becomes the transparent part in
  // AddMasked.
  TBitmap strip(ASize * 2, ASize);
  TCanvas& canvas = strip.Canvas();
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(clFuchsia);
  canvas.FillRect(Rect(0, 0, ASize * 2, ASize));
  // The order is that of the image indexes: AddFolder sets 0, Load sets 1 after a failure. Colours
  // are written blue, green, red.
  const struct {
    TColor Fill, Edge;
  } looks[] = {{0x5AC8F0, 0x3080B0}, {0xD0D0D0, 0x909090}};
  for (int i = 0; i < 2; ++i) {
    const int left = i * ASize;
    // For a size of 16 these are 3, 5 and 14. The tab reaches one row into the body, so the two
    // outlines join.
    const int tabTop = ASize * 3 / 16, bodyTop = ASize * 5 / 16, bottom = ASize * 14 / 16;
    canvas.Pen().SetColor(looks[i].Edge);
    canvas.Brush().SetColor(looks[i].Fill);
    canvas.Rectangle(Rect(left + 1, tabTop, left + ASize * 7 / 16 + 1, bodyTop + 1));
    canvas.Rectangle(Rect(left + 1, bodyTop, left + ASize - 1, bottom));
  }
  fGlyphs->AddMasked(strip, clFuchsia);
  Invalidate();
}

TTreeNode* TFolderTreeView::AddFolder(TTreeNode* AParent, const String& AName, const std::string& ABytes) {
  TTreeNode* node = AParent != nullptr ? Items().AddChild(AParent, AName) : Items().Add(nullptr, AName);
  // Shows the button without looking into the folder; Load corrects it once the folder is read.
  node->SetHasChildren(true);
  node->SetImageIndex(0);
  // Only the few folders that are not text, and those below them, are remembered apart.
  const bool foreignName = !ABytes.empty() && !IsUtf8Text(ABytes);
  // The mark passes down from the parent. A folder with a text name below a foreign one gets
  // Foreign but no Bytes, and PathBytes then uses its text.
  if (foreignName || !IsTextPath(AParent)) {
    TNodeInfo& info = fInfo[node];
    info.Foreign = true;
    if (foreignName) info.Bytes = ABytes;
  }
  return node;
}

void TFolderTreeView::SetPlaces(const std::vector<TFolderPlace>& APlaces) {
  Items().Clear();
  // The keys are node addresses: a new node could reuse the address of a deleted one and inherit
  // its path or loaded flag.
  fInfo.clear();
  Items().BeginUpdate();
  for (const TFolderPlace& place : APlaces) {
    TTreeNode* node = AddFolder(nullptr, place.Caption);
    fInfo[node].Path = place.Path;
  }
  Items().EndUpdate();
}

String TFolderTreeView::PathOf(const TTreeNode* ANode) const {
  if (ANode == nullptr) return String();
  std::vector<const TTreeNode*> chain;
  for (const TTreeNode* node = ANode; node != nullptr; node = node->Parent()) chain.push_back(node);
  const auto top = fInfo.find(chain.back());
  String path = top != fInfo.end() ? top->second.Path : String(u"/");
  // Starts below the place, whose caption need not be a path. Under the place "/" the nodes "usr"
  // and "lib" give "/usr/lib", the check for a closing slash avoiding a doubled one.
  for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) {
    if (path.empty() || path.back() != u'/') path += u'/';
    path += (*it)->Text();
  }
  return path;
}

std::string TFolderTreeView::PathBytes(const TTreeNode* ANode) const {
  if (ANode == nullptr) return std::string();
  std::vector<const TTreeNode*> chain;
  for (const TTreeNode* node = ANode; node != nullptr; node = node->Parent()) chain.push_back(node);
  const auto top = fInfo.find(chain.back());
  std::string path = top != fInfo.end() ? StringToUtf8(top->second.Path) : std::string("/");
  for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) {
    if (path.empty() || path.back() != '/') path += '/';
    const auto info = fInfo.find(*it);
    // The shown form of a foreign name, such as "f\xE4r", would not open; its kept bytes do.
    path += info != fInfo.end() && !info->second.Bytes.empty() ? info->second.Bytes : StringToUtf8((*it)->Text());
  }
  return path;
}

bool TFolderTreeView::IsTextPath(const TTreeNode* ANode) const {
  const auto it = ANode != nullptr ? fInfo.find(ANode) : fInfo.end();
  // Having an entry proves nothing, since places and loaded folders have one too; the flag
  // decides.
  return it == fInfo.end() || !it->second.Foreign;
}

// 0 also stands for a folder not opened yet.
int TFolderTreeView::ReadError(const TTreeNode* ANode) const {
  const auto it = fInfo.find(ANode);
  return it != fInfo.end() ? it->second.Error : 0;
}

bool TFolderTreeView::Load(TTreeNode* ANode, bool AHidden) {
  // AddFolder may insert into fInfo further down; references into an unordered_map stay valid
  // through that.
  TNodeInfo& info = fInfo[ANode];
  if (info.Loaded) return info.Error == 0;
  // Set before the disk is read: a failed folder is not tried again, and a call that comes back
  // here through Change returns at once. AHidden therefore counts on the first call only.
  info.Loaded = true;
  const TFolderEntries entries = ReadFolderBytes(PathBytes(ANode), false, AHidden);
  info.Error = entries.Error;
  // The chooser tells why the folder selected cannot be read.
  if (entries.Error != 0 && ANode->Selected()) Change(ANode);
  Items().BeginUpdate();
  for (std::size_t i = 0; i < entries.Folders.size(); ++i) AddFolder(ANode, entries.Folders[i], entries.FolderBytes[i]);
  ANode->SetHasChildren(!entries.Folders.empty());
  if (entries.Error != 0) ANode->SetImageIndex(1);
  Items().EndUpdate();
  return entries.Error == 0;
}

bool TFolderTreeView::CanExpand(TTreeNode* ANode) {
  if (!TCustomTreeView::CanExpand(ANode)) return false;
  Load(ANode, false);
  // Asks for children rather than for Load's result: a folder that cannot be listed may still hold
  // one that SelectPath added by its path.
  return ANode->Count() > 0;
}

TTreeNode* TFolderTreeView::SelectPath(const String& APath) {
  const String path = NormalFolderPath(APath);
  // The place whose path holds the folder deepest.
  TTreeNode* node = nullptr;
  std::size_t matched = 0;
  for (int i = 0; i < Items().Count(); ++i) {
    TTreeNode* place = Items().Item(i);
    const String& root = fInfo[place].Path;
    // "/home/u" holds "/home/u/docs" but not "/home/user". Among the places that hold the path the
    // longest wins, and the first of equal length.
    const bool holds = root == u"/" || path == root ||
                       (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == u'/');
    if (holds && (node == nullptr || root.size() > matched)) {
      node = place;
      matched = root.size();
    }
  }
  if (node == nullptr) return nullptr;
  // For "/home/u/docs" under "/home/u" the walk starts at 7, skips the slash, then takes "docs" as
  // name and the whole path up to its end as below.
  std::size_t start = matched;
  Items().BeginUpdate();
  while (start < path.size()) {
    if (path[start] == u'/') {
      ++start;
      continue;
    }
    std::size_t end = path.find(u'/', start);
    if (end == String::npos) end = path.size();
    const String name = path.substr(start, end - start);
    const String below = path.substr(0, end);
    // Loaded before a child is added by hand: a later opening then finds the branch read and
    // cannot list the same folder twice.
    Load(node, false);
    TTreeNode* child = nullptr;
    // A path of text never names a folder whose name is not: its shown name only looks alike.
    for (int i = 0; i < node->Count() && child == nullptr; ++i)
      if (node->Item(i)->Text() == name && IsTextPath(node->Item(i))) child = node->Item(i);
    // A hidden folder, or one in a folder that cannot be listed, is still reached by its path.
    if (child == nullptr && FolderExists(below)) {
      child = AddFolder(node, name);
    }
    // Leaves the loop rather than the method, so that EndUpdate runs and the deepest folder
    // reached is selected.
    if (child == nullptr) break;
    // Load took the button away if it listed no folder, yet there is a child now.
    node->SetHasChildren(true);
    node = child;
    start = end;
  }
  Items().EndUpdate();
  SetSelected(node);
  // In view with the rows around it, as the platform's browser shows the folder it starts at.
  const std::vector<TTreeNode*> rows = VisibleNodes();
  const int row = static_cast<int>(std::find(rows.begin(), rows.end(), node) - rows.begin());
  // A third of the view stays above the folder: row 30 with 12 rows in view puts row 26 on top.
  SetTopIndex(row - VisibleRowCount() / 3);
  return node;
}

bool TFolderTreeView::IsCustomDrawn(TCustomDrawTarget ATarget, TCustomDrawStage AStage) {
  return ATarget == dtItem && AStage == cdPrePaint;
}

bool TFolderTreeView::CustomDrawItem(TTreeNode* ANode, TCustomDrawState AState, TCustomDrawStage, bool&) {
  // A selected row keeps its own text colour, so that it stays readable on the highlight.
  if ((ReadError(ANode) != 0 || !IsTextPath(ANode)) && !AState.Contains(cdsSelected))
    Canvas()->Font().SetColor(clGrayText);
  return true;
}

}  // namespace kx
