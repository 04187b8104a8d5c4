// Operations on a data-aware grid's selected rows that keep the set free of empty bookmarks and
// fire a change notification only when the set really changes, and two text routines of the
// multi-column grid's number input.
#pragma once

#include "grids/KVclDBGrids.h"
#include "platform/rtl/Strings.h"

namespace kx {

struct TBookmarkListHelper {
  // Adds a non-empty bookmark that is not selected yet.
  static void SelectBookmark(TBookmarkList& AList, const TBookmark& ABookmark);
  // Removes a non-empty bookmark that is selected.
  static void UnselectBookmark(TBookmarkList& AList, const TBookmark& ABookmark);
  // Flips a non-empty bookmark's membership.
  static void ToggleBookmark(TBookmarkList& AList, const TBookmark& ABookmark);
  // Adds every bookmark of ASource in its enumeration order, one notification each.
  static void AddAll(TBookmarkList& AList, TBookmarkList& ASource);
};

// S with every occurrence of SubStr (case-sensitive) replaced by NewStr; replaced text is not
// searched again, and an empty SubStr leaves S as it is.
String StringReplaceAllText(const String& S, const String& SubStr, const String& NewStr);
// S without any occurrence of C.
String DeleteAllChars(const String& S, char16_t C);

}  // namespace kx
