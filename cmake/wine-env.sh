# Sourced by cmake/wine-run and cmake/wine-server: the prefix (WINEPREFIX is honoured; the
# default is the build's own for the Wine named by NOVRA_WINE, Wine 8's when none is), a quiet
# Wine without installer dialogs, and Debian's 64-bit Wine, whose loader is in the same place in
# Debian 12 (Wine 8) and Debian 13 (Wine 10, inside cmake/wine10-root).
wine_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
case "${NOVRA_WINE:-wine8}" in
  wine8) wine_default_prefix=$wine_root/build/wineprefix ;;
  *) wine_default_prefix=$wine_root/build/wineprefix-$NOVRA_WINE ;;
esac
export WINEPREFIX=${WINEPREFIX:-$wine_default_prefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine_loader=/usr/lib/wine/wine64
[ -x "$wine_loader" ] || wine_loader=$(command -v wine64 || command -v wine)
wine_server=/usr/lib/wine/wineserver
[ -x "$wine_server" ] || wine_server=$(command -v wineserver)

# How a Windows program is started: "${wine_launch[@]}" PROGRAM ARGS. Debian 12's Wine 8
# loader is an executable linked at a fixed address (0x7d000000, ELF type 2), and Debian ships
# it without Wine's preloader, which would reserve the low address ranges Wine needs before
# anything else is mapped. So the kernel is free to start the loader's heap (brk) anywhere in
# the 1 GiB above it, and now and then the heap lies over 0x7ffe0000, where every Wine process
# maps the shared user data: that process then ends at once with exit status 1 ("failed to map
# the shared user data: c0000018"), whatever program it was to run. Without address
# randomization the heap starts right after the loader, some 48 MiB below that address; every
# process Wine starts inherits the setting. Debian 13's Wine 10 loader is position-independent,
# its heap far above: it runs as it is.
wine_launch=("$wine_loader")
if [ "$(od -An -tx1 -j16 -N1 "$wine_loader" 2>/dev/null | tr -d ' ')" = 02 ]; then
  wine_launch=(setarch "$(uname -m)" --addr-no-randomize "$wine_loader")
fi

# A test named for one Wine (NOVRA_WINE=wine10) that found another would pass or fail for the
# wrong Wine, and would turn that Wine's prefix into one of its own: it stops here instead.
# Called where a prefix is made and where a server is started, which every test passes through.
wine_check_version() {
  [ -n "${NOVRA_WINE:-}" ] || return 0
  local version
  version=$("$wine_loader" --version 2>/dev/null) || version="no Wine at $wine_loader"
  case "$version" in
    "wine-${NOVRA_WINE#wine}."*) return 0 ;;
  esac
  echo "wine-env: this test is for $NOVRA_WINE, but the Wine here is $version; the" \
    "wine10 tests run inside cmake/wine10-root (see the README's inner loop)" >&2
  return 1
}
