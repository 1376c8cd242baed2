# Cross-build for 64-bit Windows with mingw-w64; tests run under 64-bit Wine,
# whose loader lives beside the 32-bit one, off PATH.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KEZ_MINGW_TRIPLE x86_64-w64-mingw32)
set(KEZ_WINE_NAME wine64)
set(KEZ_WINE_PATHS /usr/lib/wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
