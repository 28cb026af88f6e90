# Shared settings for every target of our own.

# Third-party headers (rapidjson, fast_float) live in /usr/include, which the wasm build must not search
# as a whole (it holds glibc's headers); a folder of links exposes just those two to both builds.
set(GLYPTANE_THIRD_PARTY_INCLUDE ${CMAKE_BINARY_DIR}/third_party/include)
file(MAKE_DIRECTORY ${GLYPTANE_THIRD_PARTY_INCLUDE})
foreach(dir rapidjson fast_float)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "/usr/include/${dir} is missing: run tools/setup.sh")
  endif()
  file(CREATE_LINK /usr/include/${dir} ${GLYPTANE_THIRD_PARTY_INCLUDE}/${dir} SYMBOLIC)
endforeach()

# The wasm instructions beyond the first version that every engine running the modules has (Chromium,
# the WebKitGTK 6.0 web view of the desktop program, Node 20 for the tests and benchmarks): 128-bit SIMD,
# bulk memory (a copy or fill is one instruction instead of a loop in the C library), non-trapping
# float-to-int conversion (no range-check branches around every conversion), sign extension and mutable
# globals. For every target of the build, the test framework included.
if(WASI)
  # link-time-optimised objects need clang-16's archiver; a folder configured before keeps llvm-ar-14 in
  # its compiler files, so the toolchain's choice is repeated here
  set(CMAKE_AR llvm-ar-16)
  set(CMAKE_RANLIB llvm-ranlib-16)
  add_compile_options(-msimd128 -mbulk-memory -mnontrapping-fptoint -msign-ext -mmutable-globals)
endif()

add_library(glyptane_options INTERFACE)
target_include_directories(glyptane_options INTERFACE ${PROJECT_SOURCE_DIR})
target_include_directories(glyptane_options SYSTEM INTERFACE ${GLYPTANE_THIRD_PARTY_INCLUDE})
target_compile_options(glyptane_options INTERFACE -Wall -Wextra -Werror -Wno-missing-field-initializers -fno-exceptions)
target_compile_definitions(glyptane_options INTERFACE RAPIDJSON_HAS_STDSTRING=1)
if(WASI)
  target_compile_options(glyptane_options INTERFACE -Wno-unused-command-line-argument)
  # Our own code is optimised across files when a module is linked (the hot loops call small functions
  # of other files: vector maths, mesh accessors, the JSON writer), at the optimiser's highest level.
  # A link of such objects compiles them again, where the C++ flags' -nostdinc++ (WasiToolchain.cmake) has
  # nothing to do and would be reported as unused.
  target_compile_options(glyptane_options INTERFACE -flto)
  target_link_options(glyptane_options INTERFACE -flto -Wl,--lto-O3 -Wno-unused-command-line-argument)
endif()
if(GLYPTANE_SANITIZE)
  target_compile_options(glyptane_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(glyptane_options INTERFACE -fsanitize=address,undefined)
endif()

if(GLYPTANE_FUZZ)
  # coverage for libFuzzer in every library of ours; the fuzz programs link the fuzzer itself (fuzz/)
  target_compile_options(glyptane_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                         -fno-sanitize-recover=undefined -fno-omit-frame-pointer
                         -fsanitize-ignorelist=${PROJECT_SOURCE_DIR}/fuzz/sanitizer-ignorelist.txt)
  target_link_options(glyptane_options INTERFACE -fsanitize=address,undefined)
endif()

# glyptane_sources(<var> <folder>...) collects the C++ sources under the folders, leaving out tests/.
function(glyptane_sources out)
  set(all "")
  foreach(folder ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
    list(FILTER found EXCLUDE REGEX "/tests/")
    list(APPEND all ${found})
  endforeach()
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# glyptane_test(NAME <name> FOLDERS <folder>... LIBS <lib>...) builds one GoogleTest program from every
# tests/ folder under the folders and registers it with CTest (native builds only).
# glyptane_test(NAME n FOLDERS f... LIBS l... [SEPARATE Suite...]): one test program of the tests under the
# folders; each suite named in SEPARATE runs as a test entry of its own (name n_Suite) and the program's
# own entry leaves it out. The long soak runs apart this way, and the memory limit table: Node 20 at
# times dies with SIGSEGV while leaving a wasm test program that ran either together with all the others
# (after every test passed; the table, which grows the module's memory, made it happen every time).
function(glyptane_test)
  cmake_parse_arguments(T "" "NAME" "FOLDERS;LIBS;SEPARATE" ${ARGN})
  if(NOT GLYPTANE_TESTS)
    return()
  endif()
  set(all "")
  foreach(folder ${T_FOLDERS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
    list(FILTER found INCLUDE REGEX "/tests/")
    list(APPEND all ${found})
  endforeach()
  if(NOT all)
    return()
  endif()
  add_executable(${T_NAME} ${all})
  if(WASI)
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} glyptane_gtest)
    target_link_options(${T_NAME} PRIVATE -mexec-model=command -Wl,-z,stack-size=8388608)
  else()
    find_package(GTest REQUIRED)
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  endif()
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(excluded "")
  foreach(suite ${T_SEPARATE})
    add_test(NAME ${T_NAME}_${suite} COMMAND ${T_NAME} --gtest_brief=1 --gtest_filter=${suite}.*
             WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
    list(APPEND excluded "${suite}.*")
  endforeach()
  set(filter "")
  if(excluded)
    list(JOIN excluded ":" joined)
    set(filter "--gtest_filter=-${joined}")
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_brief=1 ${filter} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
endfunction()

if(GLYPTANE_TESTS)
  enable_testing()
endif()

# In the wasm build the same tests run as wasm command modules under Node (tools/run-wasm.mjs), on
# GoogleTest built from Debian's sources, so every kernel and core test also checks the wasm program.
if(WASI AND GLYPTANE_TESTS)
  set(GTEST_SOURCE /usr/src/googletest)
  if(NOT EXISTS ${GTEST_SOURCE}/googletest/src/gtest-all.cc)
    message(FATAL_ERROR "${GTEST_SOURCE} is missing: run tools/setup.sh")
  endif()
  add_library(glyptane_gtest STATIC
    ${GTEST_SOURCE}/googletest/src/gtest-all.cc
    ${GTEST_SOURCE}/googlemock/src/gmock-all.cc
    ${GTEST_SOURCE}/googletest/src/gtest_main.cc)
  target_include_directories(glyptane_gtest PRIVATE ${GTEST_SOURCE}/googletest ${GTEST_SOURCE}/googlemock)
  target_include_directories(glyptane_gtest SYSTEM PUBLIC
    ${GTEST_SOURCE}/googletest/include ${GTEST_SOURCE}/googlemock/include)
  target_compile_definitions(glyptane_gtest PUBLIC GTEST_HAS_PTHREAD=0 GTEST_HAS_EXCEPTIONS=0
    GTEST_HAS_STREAM_REDIRECTION=0 PRIVATE _WASI_EMULATED_SIGNAL _WASI_EMULATED_PROCESS_CLOCKS)
  target_compile_options(glyptane_gtest PRIVATE -fno-exceptions -w)
  target_link_libraries(glyptane_gtest PUBLIC wasi-emulated-signal wasi-emulated-process-clocks)
  set(CMAKE_CROSSCOMPILING_EMULATOR node --no-warnings ${PROJECT_SOURCE_DIR}/tools/run-wasm.mjs CACHE STRING "" FORCE)
endif()
