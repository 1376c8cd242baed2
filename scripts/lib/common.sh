# Shared by the entry-point scripts: paths, the build, and a Wine session under Xvfb.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${KEZ_BUILD_DIR:-$ROOT/build}"

kez_configure_and_build() {
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/i686-w64-mingw32.cmake" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$BUILD" -j"$(nproc)" "$@"
}

# Runs "$@" with Wine ready under an 800 x 600 x 24 Xvfb screen.
kez_with_wine() {
  xvfb-run -a -s "-screen 0 800x600x24 -nolisten tcp" "$ROOT/scripts/lib/in-wine-session" "$@"
}
