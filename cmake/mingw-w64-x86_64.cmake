# Cross-builds Tovrel for 64-bit Windows with Debian's mingw-w64 and runs the
# built programs (tests included) under Wine.
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TOVREL_MINGW_TRIPLET x86_64-w64-mingw32)
# The posix thread model, because GoogleTest needs std::mutex, which the win32
# model of GCC 12 lacks. Its threading library is linked in statically below.
find_program(CMAKE_C_COMPILER NAMES ${TOVREL_MINGW_TRIPLET}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${TOVREL_MINGW_TRIPLET}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${TOVREL_MINGW_TRIPLET}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${TOVREL_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No DLLs beside the programs: the C and C++ run-times are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Every built program runs under Wine through this wrapper, which keeps one
# quiet Wine prefix per build directory.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh")

# Listing a test program's cases under Wine at build time would make the build
# depend on Wine; CTest lists them when the tests run instead.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# CTest makes the prefix and starts Wine before it lists any test program's
# cases, because the first start of Wine takes longer than a listing may.
get_property(tovrel_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT tovrel_in_try_compile)
  file(WRITE "${CMAKE_BINARY_DIR}/PrepareWine.cmake"
       "execute_process(COMMAND \"${CMAKE_CROSSCOMPILING_EMULATOR}\" --prepare \"${CMAKE_BINARY_DIR}\")\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${CMAKE_BINARY_DIR}/PrepareWine.cmake")
endif()
