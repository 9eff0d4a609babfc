# Cross build for the board (32-bit ARM, hard float) against a Debian root
# file system that holds the armhf Qt development packages; scripts/armhf/
# armhf.sh makes that root and passes it as TESTERUI_ARMHF_ROOT. Qt's host
# tools (moc, rcc, uic) of the same version come from the build machine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

if(NOT TESTERUI_ARMHF_ROOT AND DEFINED ENV{TESTERUI_ARMHF_ROOT})
  set(TESTERUI_ARMHF_ROOT "$ENV{TESTERUI_ARMHF_ROOT}")
endif()
if(NOT TESTERUI_ARMHF_ROOT OR NOT EXISTS "${TESTERUI_ARMHF_ROOT}/usr/lib/arm-linux-gnueabihf")
  message(FATAL_ERROR "TESTERUI_ARMHF_ROOT must name an armhf root file system (make armhf builds one)")
endif()
# Try-compile projects see the same root.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TESTERUI_ARMHF_ROOT)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_SYSROOT "${TESTERUI_ARMHF_ROOT}")
set(CMAKE_FIND_ROOT_PATH "${TESTERUI_ARMHF_ROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Libraries needed only by Qt's own libraries are found through the root.
set(_armhf_libs "${TESTERUI_ARMHF_ROOT}/usr/lib/arm-linux-gnueabihf")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${_armhf_libs}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,-rpath-link,${_armhf_libs}")

if(NOT QT_HOST_PATH)
  set(QT_HOST_PATH /usr)
endif()
if(NOT QT_HOST_PATH_CMAKE_DIR)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
endif()

# Qt's OpenGL target names <root>/usr/include as a system folder; passed as
# -isystem it comes before libstdc++'s own folders and breaks their
# #include_next. Declared the compiler's own folder once the compiler is
# known, CMake leaves it out of the command line.
set(CMAKE_PROJECT_INCLUDE "${CMAKE_CURRENT_LIST_DIR}/armhf-implicit-includes.cmake")

# Test programs run under user-mode emulation with the root as their
# library prefix; the wrapper also records each guest's peak memory.
if(TESTERUI_ARMHF_RUNNER)
  set(CMAKE_CROSSCOMPILING_EMULATOR env "TESTERUI_ARMHF_ROOT=${TESTERUI_ARMHF_ROOT}" "${TESTERUI_ARMHF_RUNNER}")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TESTERUI_ARMHF_RUNNER)
