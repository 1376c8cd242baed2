# Shared by the entry-point scripts: paths, the builds, and a Wine session under Xvfb.
#
# KEZ_ARCH picks the architecture: x86 (the default), the 32-bit product, built
# in build/; or x64, the same sources as 64-bit, built in build-x64/ and run
# natively by 64-bit Wine where 32-bit code runs only under an emulator.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
KEZ_ARCH="${KEZ_ARCH:-x86}"
case "$KEZ_ARCH" in
  x86) BUILD="${KEZ_BUILD_DIR:-$ROOT/build}"; KEZ_TOOLCHAIN=i686-w64-mingw32 ;;
  x64) BUILD="${KEZ_BUILD_DIR_X64:-$ROOT/build-x64}"; KEZ_TOOLCHAIN=x86_64-w64-mingw32 ;;
  *) echo "KEZ_ARCH must be x86 or x64, not $KEZ_ARCH" >&2; exit 2 ;;
esac

# KEZ_DRIVER picks the Direct3D 8 the tests run on: wine8, the machine's own
# Wine (Debian 12's Wine 8, the default); wine10, Wine 10's own Direct3D; or
# dxvk, DXVK's Direct3D 8 on Wine 10. The last two run inside the Debian 13
# root that scripts/setup makes in KEZ_ROOTFS.
KEZ_DRIVER="${KEZ_DRIVER:-wine8}"
KEZ_ROOTFS="${KEZ_ROOTFS:-/var/cache/kez/debian13}"
case "$KEZ_DRIVER" in
  wine8|wine10|dxvk) ;;
  *) echo "KEZ_DRIVER must be wine8, wine10 or dxvk, not $KEZ_DRIVER" >&2; exit 2 ;;
esac

# ccache, when present, keeps rebuilds of unchanged sources cheap; paths under
# the parent folder are hashed relative to it, so checkouts side by side share it.
kez_configure_and_build() {
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$ROOT")}" CCACHE_NOHASHDIR=1
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/$KEZ_TOOLCHAIN.cmake" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
  cmake --build "$BUILD" -j"$(nproc)" "$@"
}

# The Wine loader of the chosen architecture.
kez_wine() {
  if [ "$KEZ_ARCH" = x64 ]; then echo /usr/lib/wine/wine64; else command -v wine; fi
}

# Runs "$@" inside the Debian 13 root, in a mount namespace of its own: the
# checkout (and the build folder) at the same paths, a fresh /tmp, and nothing
# left mounted when the command ends.
kez_in_root() {
  local binds=("$ROOT")
  case "$BUILD/" in "$ROOT"/*) ;; *) mkdir -p "$BUILD"; binds+=("$BUILD") ;; esac
  unshare -m --propagation private "$ROOT/scripts/lib/enter-root" "$KEZ_ROOTFS" "$PWD" "${binds[@]}" -- "$@"
}

# Runs "$@" with Wine ready under an 800 x 600 x 24 Xvfb screen, on the
# Direct3D 8 that KEZ_DRIVER names.
kez_with_wine() {
  local session=(xvfb-run -a -s "-screen 0 800x600x24 -nolisten tcp" "$ROOT/scripts/lib/in-wine-session" "$@")
  if [ "$KEZ_DRIVER" = wine8 ]; then
    "${session[@]}"
  else
    kez_in_root "${session[@]}"
  fi
}
