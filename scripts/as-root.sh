# Sourced by the install scripts: running a command as root, directly or
# through sudo. A user who is neither root nor has sudo is told what to run
# as root, and the script stops there.

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# need_root LINE...: returns when this user can run commands as root;
# otherwise prints the lines (the commands to run as root) and exits 1.
need_root() {
  if [ "$(id -u)" -eq 0 ] || command -v sudo >/dev/null 2>&1; then return 0; fi
  {
    echo "$(basename "$0"): this needs Debian packages or settings that only root can"
    echo "install, and this user is not root and has no sudo. As root, run:"
    printf '  %s\n' "$@"
    echo "and then $(basename "$0") again (or the make command)."
  } >&2
  exit 1
}
