#!/usr/bin/env bash
# Installs the build into a temporary prefix and moves the installed tree elsewhere, then checks it as a
# user would: every installed header compiles alone against it; the README's consumer example (copy a
# file, print its size and MD5) builds and runs through find_package(KorOrbSystem) and through
# pkg-config, linked with --as-needed; the installed orb starts without LD_LIBRARY_PATH and, outside the
# sanitizer builds, needs no shared library of the project nor the shared C++ runtime; the message
# catalog is found relative to the moved library and to the moved orb.
# usage: install_check.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/kor-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "install check: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/installed" >/dev/null
mv "$work/installed" "$work/prefix"  # nothing may point to where it was installed
prefix="$work/prefix"
libdir=$(dirname "$(find "$prefix" -name 'libKorOrbSystem.so' | head -n 1)")
unset LD_LIBRARY_PATH KOR_CATALOG_PATH KOR_COMPONENT_MODULES

# Headers: the installed ones alone, no internal one among them.
include="$prefix/include/KorOrbSystem"
for internal in OrbCoreSession/KorOrbPrefixTable.h OrbCoreSession/KorOrbUrlAndStreamSessionManager_Routing.h \
                platform/KorArk/KorArkStreamChannels.h platform/sysbase0/KorErrorCatalog.h \
                OrbStreamConsumer/OrbCalls.h; do
  [ ! -e "$include/$internal" ] || fail "internal header $internal is installed"
done
(cd "$include" && find . -name '*.h' | sort | sed 's|^\./\(.*\)|#include "\1"|') >"$work/all_headers.cpp"
c++ -std=c++20 -Wall -Wextra -fsyntax-only -I"$include" "$work/all_headers.cpp"

# The run paths: the tool finds the libraries beside it, the sites library the core beside it; no empty
# entry (an empty entry searches the current folder).
runpath() { readelf -d "$1" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p'; }
# orb holds the library and the C++ runtime itself (linked with the objects), except in the sanitizer
# builds, which link it with the shared libraries.
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
if needed "$prefix/bin/orb" | grep -q '^libKorOrbSystem'; then
  [ "$(runpath "$prefix/bin/orb")" = '$ORIGIN/../lib' ] || fail "orb run path is '$(runpath "$prefix/bin/orb")'"
elif needed "$prefix/bin/orb" | grep -E -q '^(libKorOrb|libstdc\+\+|libgcc_s)'; then
  fail "orb needs shared libraries it holds: $(needed "$prefix/bin/orb" | tr '\n' ' ')"
fi
[ "$(runpath "$libdir/libKorOrbVaultSites.so")" = '$ORIGIN' ] || fail "sites run path is wrong"
for built in "$build/bin/orb" "$build"/lib/libKorOrbVaultSites.so; do  # the build tree's binaries too
  case ":$(runpath "$built"):" in
    :: ) ;;  # no run path
    *::*) fail "$built: run path '$(runpath "$built")' has an empty entry" ;;
  esac
done
"$prefix/bin/orb" sites >/dev/null || fail "the installed orb does not start"

printf 'hello\n' >"$work/data.txt"

# The moved orb finds the message catalog beside it (the text of an unlock with no lock to remove).
said=$(XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" "$prefix/bin/orb" lstor unlock \
         --component 11111111-2222-3333-4444-555555555555 "$work/data.txt" 2>&1 >/dev/null || true)
case $said in
  *"holds no lock entry for the file"*) ;;
  *) fail "the installed orb does not find its message catalog: $said" ;;
esac
expected="6 b1946ac92492d2347c6235b4d2611184"
check_copy() {  # program target
  out=$("$1" "$work/data.txt" "$2") || fail "$1 failed"
  [ "$out" = "$expected" ] || fail "$1 printed '$out'"
  cmp -s "$work/data.txt" "${2#file://}" || fail "$1 did not copy"
}

# CMake form.
cmake -S "$source/tests/install/consumer" -B "$work/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_EXE_LINKER_FLAGS=-Wl,--as-needed >/dev/null
cmake --build "$work/consumer" >/dev/null
check_copy "$work/consumer/consumer" "$work/copy-cmake.txt"

# pkg-config form (the target given as a URL).
export PKG_CONFIG_PATH="$libdir/pkgconfig"
# shellcheck disable=SC2046
c++ -Wl,--as-needed -o "$work/pc-consumer" "$source/tests/install/consumer/consumer.cpp" \
    $(pkg-config --cflags --libs KorOrbVaultSites)
LD_LIBRARY_PATH="$libdir" check_copy "$work/pc-consumer" "file://$work/copy-pc.txt"

# The catalog, found relative to the moved library.
# shellcheck disable=SC2046
c++ -o "$work/catalog" "$source/tests/install/consumer/catalog_text.cpp" $(pkg-config --cflags --libs KorOrbSystem)
text=$(LD_LIBRARY_PATH="$libdir" "$work/catalog" 2>/dev/null) || fail "catalog program failed"
[ "$text" = "The URL could not be released." ] || fail "catalog text is '$text'"
echo "installed package usable through find_package and pkg-config"
