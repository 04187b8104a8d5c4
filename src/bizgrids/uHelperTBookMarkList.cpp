/*
 * Guards changes to a bookmark list and rewrites short strings. The select, unselect and toggle
 * helpers reject an empty bookmark and consult Find before they touch the list, so a call with
 * nothing to change returns early. The text routines build a new string and leave their argument
 * as it was.
 */
#include "bizgrids/uHelperTBookMarkList.h"

#include <vector>

namespace kx {

void TBookmarkListHelper::SelectBookmark(TBookmarkList& AList, const TBookmark& ABookmark) {
  if (ABookmark.empty() || AList.Find(ABookmark)) return;
  AList.AddBookmark(ABookmark);
}

void TBookmarkListHelper::UnselectBookmark(TBookmarkList& AList, const TBookmark& ABookmark) {
  if (ABookmark.empty() || !AList.Find(ABookmark)) return;
  AList.DeleteBookmark(ABookmark);
}

void TBookmarkListHelper::ToggleBookmark(TBookmarkList& AList, const TBookmark& ABookmark) {
  if (ABookmark.empty()) return;
  if (AList.Find(ABookmark)) {
    AList.DeleteBookmark(ABookmark);
  } else {
    AList.AddBookmark(ABookmark);
  }
}

void TBookmarkListHelper::AddAll(TBookmarkList& AList, TBookmarkList& ASource) {
  // The set refuses changes while an enumerator lives; the two lists may be one.
  std::vector<TBookmark> bookmarks;
  {
    // The inner block ends the enumerator's life before the first AddBookmark below.
    Ref<IEnumerator<TBytes>> items = ASource.GetEnumerator();
    while (items->MoveNext()) bookmarks.push_back(items->GetCurrent());
  }
  for (const TBookmark& bookmark : bookmarks) AList.AddBookmark(bookmark);
}

String StringReplaceAllText(const String& S, const String& SubStr, const String& NewStr) {
  // An empty SubStr would be found at the same position again and again, and the loop would not
  // end.
  if (SubStr.empty()) return S;
  String result;
  std::size_t from = 0;
  for (;;) {
    const std::size_t found = S.find(SubStr, from);
    if (found == String::npos) break;
    result.append(S, from, found - from);
    result += NewStr;
    // Continues behind the match, in S and not in the result: replacing "a" by "aa" in "aba" gives
    // "aabaa".
    from = found + SubStr.size();
  }
  result.append(S, from, String::npos);
  return result;
}

String DeleteAllChars(const String& S, char16_t C) {
  String result = S;
  // Runs from the end, so an erase shifts only characters that were already checked.
  for (std::size_t i = result.size(); i > 0; --i) {
    if (result[i - 1] == C) result.erase(i - 1, 1);
  }
  return result;
}

}  // namespace kx
