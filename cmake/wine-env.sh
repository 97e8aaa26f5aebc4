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
