# Builds the C++ sources to wasm32-wasi reactor modules with clang-16, wasi-libc and Debian's wasm libc++.
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_VERSION 1)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
list(APPEND CMAKE_MODULE_PATH "${CMAKE_CURRENT_LIST_DIR}")

set(CMAKE_C_COMPILER clang-16)
set(CMAKE_CXX_COMPILER clang++-16)
# the archiver must read clang-16's bitcode: the libraries hold link-time-optimised objects (Glyptane.cmake)
set(CMAKE_AR llvm-ar-16)
set(CMAKE_RANLIB llvm-ranlib-16)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_SYSROOT /usr)

# The instruction set (SIMD and the rest) and link-time optimisation are chosen in cmake/Glyptane.cmake,
# so that a build folder configured earlier picks them up too.
# -nostdinc++: a host libc++ (libc++-14-dev) in /usr/include/c++/v1 must never be seen by the wasm build
set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions -nostdinc++ -isystem /usr/lib/llvm-16/include/wasm32-wasi/c++/v1")
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-L/usr/lib/llvm-16/lib/wasm32-wasi -mexec-model=reactor -Wl,--stack-first -Wl,-z,stack-size=1048576 -Wl,--strip-debug")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
