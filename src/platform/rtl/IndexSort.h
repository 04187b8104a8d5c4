// The platform's quicksort over positions: anything that can compare and exchange two of its
// items by index is sorted in place (string lists, value lists, containers known only through
// callbacks). The pivot is a position that follows its element through the exchanges, so no item
// is ever copied out. Equal items end in no set order.
#pragma once

namespace kx {

// Sorts positions L..R. Compare(i, j) answers negative, zero or positive; Exchange(i, j) swaps
// two items and is also called with i = j. An empty range (R < L) is left alone.
template <typename Compare, typename Exchange>
void QuickSortIndexes(int L, int R, const Compare& compare, const Exchange& exchange) {
  if (R < L) return;
  int i;
  do {
    i = L;
    int j = R;
    int p = (L + R) / 2;
    do {
      while (compare(i, p) < 0) ++i;
      while (compare(j, p) > 0) --j;
      if (i <= j) {
        exchange(i, j);
        if (p == i) {
          p = j;
        } else if (p == j) {
          p = i;
        }
        ++i;
        --j;
      }
    } while (i <= j);
    if (L < j) QuickSortIndexes(L, j, compare, exchange);
    L = i;
  } while (i < R);
}

}  // namespace kx
