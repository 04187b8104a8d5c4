#!/bin/sh
# Runs a test's command (the arguments) in a folder of its own made afresh: $TMPDIR, emptied, with
# $XDG_CONFIG_HOME and $TMPDIR/work in it, the command started in $TMPDIR/work. kx_add_own_test
# (cmake/KxLibrary.cmake) registers every test through it.
set -u

# The folder is removed whole: only the one the test's registration made for it (KX_OWN_FOLDER, the
# same as TMPDIR), never a TMPDIR a person's shell or another tool set (/tmp, a home folder).
if [ -z "${KX_OWN_FOLDER:-}" ] || [ "${TMPDIR:-}" != "$KX_OWN_FOLDER" ]; then
  echo "kx-own-folder.sh: TMPDIR is not the test's own folder (KX_OWN_FOLDER); nothing was removed" >&2
  exit 2
fi

# The mounts at or below the folder $1, one a line, the deepest first. The host tests mount small
# file systems of their own below their folder (a full disk, a move across file systems); a run
# killed while one stood leaves it there, and no removal passes a mount point. The kernel's table
# names each folder as it really is (no symbolic link on the way) and escapes a space, a tab, a
# new line and a backslash as three octal digits.
mounts_below() {
  real=$(cd "$1" 2>/dev/null && pwd -P) || return 0
  KX_FOLDER=$real awk '
    function decoded(text,   out, i, c) {
      out = ""
      for (i = 1; i <= length(text); i++) {
        c = substr(text, i, 1)
        if (c == "\\" && substr(text, i + 1, 3) ~ /^[0-7][0-7][0-7]$/) {
          c = sprintf("%c", substr(text, i + 1, 1) * 64 + substr(text, i + 2, 1) * 8 + substr(text, i + 3, 1))
          i += 3
        }
        out = out c
      }
      return out
    }
    {
      point = decoded($5)
      top = ENVIRON["KX_FOLDER"]
      if (point == top || index(point, top "/") == 1) printf "%d\t%s\n", length(point), point
    }' /proc/self/mountinfo | sort -rn | cut -f 2-
}

# Each is undone lazily, so that a file some leftover process still holds open there keeps no
# mount standing. This needs the right to unmount (root, or the owner of a mount namespace the
# test runs in, where the mounts were made); without it the mounts stay and the removal below
# says which folder it could not remove.
mounts_below "$TMPDIR" | while IFS= read -r point; do
  umount -l -- "$point" 2>/dev/null || true
done

# A killed run may also have left what a removal does not pass: a file or folder made immutable or
# append-only (chattr, which only root can, and root reads every folder to undo it), or a folder
# without its owner's rights, as the tests make them to see a refusal. These are undone only when
# the removal fails: looking at every file would cost every test's start.
if ! rm -rf "$TMPDIR" 2>/dev/null; then
  if command -v chattr >/dev/null; then
    find "$TMPDIR" \( -type f -o -type d \) -exec chattr -i -a {} + 2>/dev/null
  fi
  chmod -R u+rwx "$TMPDIR" 2>/dev/null
  rm -rf "$TMPDIR" || exit 1
fi
mkdir -p "$XDG_CONFIG_HOME" "$TMPDIR/work" && cd "$TMPDIR/work" && exec "$@"
