# Cross-compiles the toolkit for 64-bit Windows on Debian with the MinGW-w64 compilers
# (posix threads, for std::thread and std::mutex) and their zlib:
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/windows-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TAMBLO_MINGW x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${TAMBLO_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAMBLO_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TAMBLO_MINGW}-windres)

# Libraries and headers come from the cross root alone; programs the build runs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${TAMBLO_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static programs: nothing to ship beside the .exe files, neither the C++ runtime nor zlib.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(ZLIB_USE_STATIC_LIBS ON)

# Numbers print as on Linux: the C99 printf and scanf of the MinGW runtime, not the system's.
set(CMAKE_C_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")
set(CMAKE_CXX_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")
# pkg-config looks at the cross root's packages alone, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${TAMBLO_MINGW}/lib/pkgconfig)
