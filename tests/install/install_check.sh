#!/usr/bin/env bash
# Installs the build into a temporary prefix, then builds and runs a consumer project against it twice:
# through find_package(KorOrbSystem) and through pkg-config.
# usage: install_check.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/kor-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null

# Every installed header compiles against the installed tree alone: no public header needs an internal
# (not installed) one.
include="$work/prefix/include/KorOrbSystem"
for internal in OrbCoreSession/KorOrbPrefixTable.h OrbCoreSession/KorOrbUrlAndStreamSessionManager_Routing.h \
                platform/KorArk/KorArkStreamChannels.h platform/sysbase0/KorErrorCatalog.h; do
  [ ! -e "$include/$internal" ] || { echo "internal header $internal is installed" >&2; exit 1; }
done
(cd "$include" && find . -name '*.h' | sort | sed 's|^\./\(.*\)|#include "\1"|') >"$work/all_headers.cpp"
c++ -std=c++20 -Wall -Wextra -fsyntax-only -I"$include" "$work/all_headers.cpp"
cmake -S "$source/tests/install/consumer" -B "$work/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/consumer" >/dev/null
out=$(LD_LIBRARY_PATH="$work/prefix/lib" "$work/consumer/consumer")
[ "$out" = "pel://site1/a/b.txt?v=2" ] || { echo "find_package consumer printed '$out'" >&2; exit 1; }

pc="$work/prefix/lib/pkgconfig/KorOrbSystem.pc"
[ -f "$pc" ] || pc=$(find "$work/prefix" -name KorOrbSystem.pc | head -n 1)
# shellcheck disable=SC2046
c++ -o "$work/pc-consumer" "$source/tests/install/consumer/consumer.cpp" $(pkg-config --cflags --libs "$pc")
out=$(LD_LIBRARY_PATH="$(dirname "$(dirname "$pc")")" "$work/pc-consumer")
[ "$out" = "pel://site1/a/b.txt?v=2" ] || { echo "pkg-config consumer printed '$out'" >&2; exit 1; }
echo "installed package usable through find_package and pkg-config"
