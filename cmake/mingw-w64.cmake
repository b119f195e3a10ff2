# Cross-building for 64-bit Windows with Debian's mingw-w64 (the posix thread
# model, for std::thread). Executables are linked statically, so they run on a
# bare Windows without the compiler's DLLs. Tests run under wine where it exists.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARROCK_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TARROCK_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARROCK_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TARROCK_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TARROCK_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(TARROCK_WINE NAMES wine wine64)
if(TARROCK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TARROCK_WINE})
endif()
