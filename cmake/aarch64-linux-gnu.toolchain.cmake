# ARM64 Linux from an x86-64 Debian machine: Debian's cross compiler, the arm64 libraries that
# multiarch installs beside the native ones, and qemu to run what is built (sound rendering at
# build time, test discovery and the tests themselves).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The libraries' .pc files live in the multiarch folder; the arch-independent ones (headers
# only) in /usr/share. The native folders must not be searched at all. Libraries built here
# come first: Debian's arm64 Bullet fuses multiply-adds, so scripts/cross-arm64 builds one
# that does not into build/arm64-deps.
set(PJ_CROSS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build/arm64-deps" CACHE PATH
  "Libraries built for ARM64 by scripts/cross-arm64, searched first")
# try_compile reads this file again in the same process: give it the same folder, or the
# environment it leaves behind points elsewhere.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PJ_CROSS_DEPS)
set(ENV{PKG_CONFIG_LIBDIR}
  "${PJ_CROSS_DEPS}/lib/pkgconfig:/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
unset(ENV{PKG_CONFIG_PATH})

# The arm64 dynamic loader and libraries are installed in the host's own folders, so qemu
# needs no separate sysroot.
find_program(PJ_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PJ_QEMU_AARCH64})
