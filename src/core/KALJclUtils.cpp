/*
 * Lists folders by mask and attributes, and wraps environment, host name and text lookups in the
 * framework's string type. A listing starts in AdvBuildFileList, which splits the path and packs
 * the request into one record; List then reads a folder, filters its entries and calls itself for
 * sub-folders. The remaining methods are independent of each other and share no state.
 */
#include "core/KALJclUtils.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/rtl/Locale.h"
#include "platform/rtl/Masks.h"
#include "platform/win/Environment.h"
#include "platform/win/MachineFacts.h"

namespace kx {

namespace kx_jcl_utils {
namespace fs = std::filesystem;

// The error-code overloads keep an unreadable entry from raising: it just lacks the attributes
// that could not be found out. A folder named ".cache" with owner write permission gives
// faDirectory | faHidden.
int AttributesOf(const fs::directory_entry& AEntry, const std::string& AName) {
  std::error_code ec;
  int attr = 0;
  if (AEntry.is_directory(ec)) attr |= faDirectory;
  if (!AName.empty() && AName[0] == '.') attr |= faHidden;
  const auto perms = AEntry.status(ec).permissions();
  if (!ec && (perms & fs::perms::owner_write) == fs::perms::none) attr |= faReadOnly;
  return attr == 0 ? faNormal : attr;
}

bool AttributesMatch(int AAttr, int AFileAttr, TJclAttributeMatch AMatch, const TFileMatchFunc& AFunc,
                     StringView AName) {
  // faNormal describes a file without attributes, never a request for one.
  const int file = AFileAttr & ~faNormal;
  // With faNormal removed, asking for faNormal alone equals asking for 0: amSuperSetOf then
  // accepts every file, while amExact and amSubSetOf accept those without attributes.
  const int asked = AAttr & ~faNormal;
  switch (AMatch) {
    case amAny:
      return true;
    case amExact:
      return file == asked;
    case amSubSetOf:
      // A hidden file asked for with faHidden | faReadOnly passes here, as it has nothing beyond
      // the request, but fails amSuperSetOf because faReadOnly is missing.
      return (file & ~asked) == 0;
    case amSuperSetOf:
      return (file & asked) == asked;
    case amCustom:
      // The function gets both values unmasked, faNormal included; an empty function matches
      // nothing.
      return AFunc && AFunc(AAttr, AFileAttr, AName);
  }
  return false;
}

// The request, unchanged through the whole recursion. Func and Files are borrowed, so both must
// outlive the call.
struct TListing {
  int Attr;
  TJclAttributeMatch Match;
  TFileListOptions Options;
  String Mask;
  String SubfoldersMask;
  const TFileMatchFunc* Func;
  TStrings* Files;
};

bool List(const TListing& AListing, const fs::path& AFolder, const String& APrefix) {
  std::error_code ec;
  // A mask without a folder lists the current one; an empty path could not be opened.
  fs::directory_iterator it(AFolder.empty() ? fs::path(".") : AFolder, ec);
  if (ec) return false;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  // Directory iteration has no defined order, so the entries are collected first and sorted by
  // name.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    const String text = Utf8ToString(name);
    const int attr = AttributesOf(entry, name);
    if (MatchesMask(text, AListing.Mask) &&
        AttributesMatch(AListing.Attr, attr, AListing.Match, *AListing.Func, text)) {
      // Folders are candidates like files. In sub-folder "a", file "x" is added as "a/x", or with
      // the full path under flFullNames.
      AListing.Files->Add((AListing.Options & flFullNames) ? Utf8ToString(entry.path().string()) : APrefix + text);
    }
  }
  if (!(AListing.Options & flRecursive)) return true;
  for (const auto& entry : entries) {
    std::error_code dirError;
    // Symbolic links to folders are not followed, since one that points to a parent would make the
    // recursion circle.
    if (!entry.is_directory(dirError) || entry.is_symlink(dirError)) continue;
    const String text = Utf8ToString(entry.path().filename().string());
    if ((AListing.Options & flMaskedSubfolders) && !MatchesMask(text, AListing.SubfoldersMask)) continue;
    // The result is ignored on purpose: a sub-folder that cannot be opened adds nothing and does
    // not fail the listing.
    List(AListing, entry.path(), APrefix + text + u"/");
  }
  return true;
}

int Sign(int v) { return (v > 0) - (v < 0); }
}  // namespace kx_jcl_utils

bool KALJclUtils::AdvBuildFileList(StringView Path, int Attr, TStrings& Files, TJclAttributeMatch AttributeMatch,
                                   TFileListOptions Options, StringView SubfoldersMask,
                                   const TFileMatchFunc& FileMatchFunc) {
  const std::size_t slash = Path.rfind(u'/');
  const String folder = slash == StringView::npos ? String() : String(Path.substr(0, slash + 1));
  String mask = String(slash == StringView::npos ? Path : Path.substr(slash + 1));
  if (mask.empty()) mask = u"*";
  const kx_jcl_utils::TListing listing{Attr,           AttributeMatch, Options, mask, String(SubfoldersMask),
                                       &FileMatchFunc, &Files};
  Files.BeginUpdate();
  bool ok = false;
  try {
    ok = kx_jcl_utils::List(listing, std::filesystem::path(StringToUtf8(folder)), String());
  } catch (...) {
    // BeginUpdate must be paired with EndUpdate on this path too, or the list would stay in its
    // update state.
    Files.EndUpdate();
    throw;
  }
  Files.EndUpdate();
  return ok;
}

bool KALJclUtils::GetEnvironmentVar(StringView Name, String& Value, bool Expand) {
  Value.clear();
  if (!GetEnvironmentVariable(Name, Value)) return false;
  if (Expand) Value = ExpandEnvironmentStrings(Value);
  return true;
}

String KALJclUtils::GetLocalUserName() { return kx::GetLocalUserName(); }

String KALJclUtils::GetLocalComputerName() { return GetComputerName(); }

String KALJclUtils::GetIPAddress(StringView HostName) {
  const std::string host = HostName.empty() ? StringToUtf8(GetComputerName()) : StringToUtf8(HostName);
  addrinfo hints{};
  // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in below valid.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return String();
  char text[INET_ADDRSTRLEN] = {};
  const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  // The address lies inside the found list, so it is turned into text before the list is freed.
  const bool ok = ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr;
  ::freeaddrinfo(found);
  return ok ? Utf8ToString(text) : String();
}

String KALJclUtils::PathExtractFileDirFixed(StringView S) {
  const std::size_t slash = S.rfind(u'/');
  return slash == StringView::npos ? String() : String(S.substr(0, slash + 1));
}

String KALJclUtils::StrBefore(StringView SubStr, StringView S) {
  // The position found in the upper-case copy cuts S itself, which relies on both having the same
  // length: "AND" in "a and b" gives "a ". An empty or absent sub-text gives all of S.
  const std::size_t at = SubStr.empty() ? String::npos : AnsiUpperCase(S).find(AnsiUpperCase(SubStr));
  return String(at == String::npos ? S : S.substr(0, at));
}

int KALJclUtils::StrCompare(StringView S1, StringView S2, bool CaseSensitive) {
  // Sign reduces the comparison to -1, 0 or 1, so callers may test for these values.
  if (CaseSensitive) return kx_jcl_utils::Sign(CompareStr(S1, S2));
  return kx_jcl_utils::Sign(CompareStr(AnsiUpperCase(S1), AnsiUpperCase(S2)));
}

String KALJclUtils::StrUpper(StringView S) { return AnsiUpperCase(S); }

}  // namespace kx
