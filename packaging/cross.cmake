# Toolchain file for a cross build for another Debian architecture, with Debian's cross compiler
# (crossbuild-essential-ARCH) and that architecture's multiarch libraries (libsdl2-dev:ARCH,
# libpng-dev:ARCH):
#
#   cmake -S . -B build-deb-arm64 -DCMAKE_TOOLCHAIN_FILE=packaging/cross.cmake -DTRAINER_DEBIAN_ARCH=arm64
#
# The tools that run during the build (the font reader, the icon painter) are built for that
# architecture too and run under qemu-user, through the multiarch C library in /.
if(NOT TRAINER_DEBIAN_ARCH)
  message(FATAL_ERROR "cross.cmake needs -DTRAINER_DEBIAN_ARCH=<Debian architecture, e.g. arm64>")
endif()
# The checks' test projects read this file too, and are given the architecture.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TRAINER_DEBIAN_ARCH)
# The architecture's names come from dpkg-architecture.
foreach(name GNU_TYPE GNU_CPU MULTIARCH)
  execute_process(COMMAND dpkg-architecture -a${TRAINER_DEBIAN_ARCH} -qDEB_HOST_${name}
                  OUTPUT_VARIABLE host_${name} OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${host_GNU_CPU})
set(CMAKE_C_COMPILER ${host_GNU_TYPE}-gcc)
set(CMAKE_CXX_COMPILER ${host_GNU_TYPE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${host_MULTIARCH})
set(PKG_CONFIG_EXECUTABLE ${host_GNU_TYPE}-pkg-config CACHE FILEPATH "")
# GCC for 32-bit ARM notes, at every standard iterator of doubles passed by value, that GCC 7.1
# changed how such a value is passed; it matters only beside code built by a GCC older than that,
# and everything here is built by one compiler.
if(host_GNU_CPU STREQUAL "arm")
  set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")
endif()
# qemu-user names the 32-bit ARM emulator after the "arm" CPU.
string(REGEX REPLACE "^arm.*" "arm" qemu_cpu ${host_GNU_CPU})
find_program(TRAINER_QEMU qemu-${qemu_cpu}-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TRAINER_QEMU} -L /)
# Libraries and headers of the architecture only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(TRAINER_DEBIAN_ARCH ${TRAINER_DEBIAN_ARCH} CACHE STRING "Debian architecture of the cross build")
