// The environment, user, computer, network, file-list and text routines the framework used
// from its utility library, written here with the same meaning for the inputs it gives them.
//
// Choices where the library's own rules do not carry over to Linux:
// - File attributes: a folder has faDirectory, a name starting with '.' faHidden, a file its
//   owner cannot write faReadOnly; a file with none of these is faNormal. faSysFile and
//   faArchive never occur. A folder's names are listed in name order.
// - PathExtractFileDirFixed answers the text up to and including the last '/', and empty text
//   for a bare name (never "/", which on Linux would name the root).
// - StrBefore finds its sub-text without regard to case, as the library's search did; StrCompare
//   orders by the simple upper-case form without case, by code unit with it.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/rtl/SearchRec.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace kx {

// faReadOnly and faDirectory come with the platform's file information record.
inline constexpr int faHidden = 0x02;
inline constexpr int faSysFile = 0x04;
inline constexpr int faArchive = 0x20;
inline constexpr int faNormal = 0x80;
inline constexpr int faAnyFile = 0x1FF;

// How a file's attributes are compared with the asked ones: ignored, equal, within them,
// containing them, or by FileMatchFunc.
enum TJclAttributeMatch { amAny, amExact, amSubSetOf, amSuperSetOf, amCustom };

// flFullNames: names with their folder; flRecursive: descend into sub-folders;
// flMaskedSubfolders: only into sub-folders that match SubfoldersMask.
enum TFileListOption { flFullNames = 1, flRecursive = 2, flMaskedSubfolders = 4 };
using TFileListOptions = int;

// Decides amCustom: the asked attributes, the file's attributes and its name.
using TFileMatchFunc = std::function<bool(int AAttr, int AFileAttr, StringView AFileName)>;

class KALJclUtils {
 public:
  KALJclUtils() = delete;

  // Path is a folder and a mask ("/data/*.xml"). Files gets the matching names, relative to the
  // folder unless flFullNames; false when the folder cannot be read.
  static bool AdvBuildFileList(StringView Path, int Attr, TStrings& Files,
                               TJclAttributeMatch AttributeMatch = amSuperSetOf, TFileListOptions Options = 0,
                               StringView SubfoldersMask = u"", const TFileMatchFunc& FileMatchFunc = nullptr);
  static bool GetEnvironmentVar(StringView Name, String& Value, bool Expand = true);
  static String GetLocalUserName();
  static String GetLocalComputerName();
  // The first IPv4 address of the host in dotted form; the local host for an empty name;
  // empty when the name does not resolve.
  static String GetIPAddress(StringView HostName);
  static String PathExtractFileDirFixed(StringView S);
  static String StrBefore(StringView SubStr, StringView S);
  static int StrCompare(StringView S1, StringView S2, bool CaseSensitive = false);
  static String StrUpper(StringView S);
};

}  // namespace kx
