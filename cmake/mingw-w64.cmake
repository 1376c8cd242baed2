# What both cross toolchains share: mingw-w64's compilers for KEZ_MINGW_TRIPLE,
# its libraries only, and Wine (KEZ_WINE_NAME, looked up in KEZ_WINE_PATHS
# first) to run what is built. Included by the two toolchain files.
set(CMAKE_SYSTEM_NAME Windows)

# The -posix variants give std::thread, which the tests use.
set(CMAKE_C_COMPILER ${KEZ_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KEZ_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KEZ_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KEZ_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

find_program(WINE_PROGRAM ${KEZ_WINE_NAME} PATHS ${KEZ_WINE_PATHS} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_PROGRAM})
