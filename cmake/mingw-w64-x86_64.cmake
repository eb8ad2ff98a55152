# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix thread
# model, which std::thread and std::mutex need). Tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TOVRA_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOVRA_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOVRA_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TOVRA_MINGW}-windres)

# Libraries and headers of the target only; programs (node, cmake) of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${TOVRA_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes and winpthreads linked in: no program needs a DLL of the toolchain.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# Test programs run under Wine, in the build folder's own Wine prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/windows/wine-run.sh)
