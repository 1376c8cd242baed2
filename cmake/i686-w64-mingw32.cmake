# Cross-build for 32-bit Windows (the product) with mingw-w64; tests run under Wine.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KEZ_MINGW_TRIPLE i686-w64-mingw32)
set(KEZ_WINE_NAME wine)
set(KEZ_WINE_PATHS "")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
