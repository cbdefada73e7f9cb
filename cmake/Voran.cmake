# One helper per kind of target, so that every library, program, test and
# converted picture is built with the same flags and rules.

# Assertions stay on in every build type: the game's invariants are cheap to
# check and a release build is what players run.
foreach(cfg RELEASE RELWITHDEBINFO MINSIZEREL)
  string(REPLACE "-DNDEBUG" "" CMAKE_C_FLAGS_${cfg} "${CMAKE_C_FLAGS_${cfg}}")
  string(REPLACE "-DNDEBUG" "" CMAKE_CXX_FLAGS_${cfg} "${CMAKE_CXX_FLAGS_${cfg}}")
endforeach()

if(VORAN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The snapshot fuzz target (tests/fuzz) needs clang's libFuzzer, and the
# coverage of everything it runs to guide it.
option(VORAN_FUZZ "Build the snapshot fuzz target (clang's libFuzzer)" OFF)
if(VORAN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VORAN_FUZZ needs clang (libFuzzer): use the clang-asan preset")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# The outro's motion is specified product by product and sum by sum; a fused
# multiply-add would round differently on machines that have one.
add_compile_options(-ffp-contract=off)

# Assertion messages name their source file; without the checkout's own path
# in them, a build is the same bytes wherever it was cloned, so the firmware's
# figures in the README hold for every checkout.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/= -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)

function(voran_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
    -Wmissing-declarations)
endfunction()

# voran_add_library(name [STATIC|OBJECT] SOURCES ... [LIBS ...] [INCLUDES ...]
#                   [PRIVATE_INCLUDES ...])
# INCLUDES are seen by whatever links the library, PRIVATE_INCLUDES only by
# its own sources (the game's headers: no front end may include them).
function(voran_add_library name kind)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;INCLUDES;PRIVATE_INCLUDES" ${ARGN})
  add_library(${name} ${kind} ${A_SOURCES})
  voran_warnings(${name})
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
  if(A_INCLUDES)
    target_include_directories(${name} PUBLIC ${A_INCLUDES})
  endif()
  if(A_PRIVATE_INCLUDES)
    target_include_directories(${name} PRIVATE ${A_PRIVATE_INCLUDES})
  endif()
endfunction()

# voran_add_program(name SOURCES ... [LIBS ...])
function(voran_add_program name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  voran_warnings(${name})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
endfunction()

# voran_add_test(name [SERIAL] SOURCES ... [LIBS ...] [DEFINES ...] [LABELS ...])
function(voran_add_test name)
  cmake_parse_arguments(A "SERIAL" "" "SOURCES;LIBS;DEFINES;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  voran_warnings(${name})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main)
  if(A_DEFINES)
    target_compile_definitions(${name} PRIVATE ${A_DEFINES})
  endif()
  # SERIAL: each of its tests runs with no other test beside it.
  set(serial "")
  if(A_SERIAL)
    set(serial RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${A_LABELS}" ${serial})
endfunction()

# voran_add_unrunnable_test(name WHY)
# Registers a test that this machine cannot run as one that fails, saying
# why (WHY names the missing tool and the package that brings it): a test
# that quietly goes missing on a machine without the tool is a check that CI
# no longer makes without anyone seeing it.
function(voran_add_unrunnable_test name why)
  add_test(NAME ${name} COMMAND sh -c "echo \"$1\" >&2; exit 1" ${name} "${name} cannot run here: ${why}")
endfunction()

# voran_add_asset(target MODE font|bitmap|tileset SOURCE file.png SYMBOL name [ARGS ...])
# Converts a PNG of the tree into constant data in the build directory and
# adds it to `target`; a picture that breaks a rule stops the build with a
# message naming the file.
function(voran_add_asset target)
  cmake_parse_arguments(A "" "MODE;SOURCE;SYMBOL" "ARGS" ${ARGN})
  get_filename_component(src "${A_SOURCE}" ABSOLUTE)
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${src}")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/assets/${A_SYMBOL}.cpp")
  file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/assets")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${VORAN_PNGCONV} ${A_MODE} --symbol ${A_SYMBOL} ${A_ARGS} "${rel}" "${out}"
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
    DEPENDS "${src}" ${VORAN_PNGCONV_DEPENDS}
    COMMENT "Converting ${rel}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
endfunction()

# voran_add_core(name SOURCES ... LIBS ... EXPORTS map INFO file)
# A plug-in for libretro front ends: a shared module named name.so (no
# "lib"), at the top of the build directory with its .info file beside it,
# exporting only what the map lists.
function(voran_add_core name)
  cmake_parse_arguments(A "" "EXPORTS;INFO" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${A_SOURCES})
  voran_warnings(${name})
  target_link_libraries(${name} PRIVATE ${A_LIBS} Threads::Threads)
  set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}"
                        LINK_DEPENDS "${A_EXPORTS}")
  target_link_options(${name} PRIVATE "LINKER:--version-script=${A_EXPORTS}")
  # clang links its sanitizers' runtime into programs only: a sanitized core
  # takes the runtime's symbols from the program that loads it.
  if(NOT (VORAN_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
    target_link_options(${name} PRIVATE "LINKER:--no-undefined")
  endif()
  target_link_libraries(${name} PRIVATE voran_version)
  # The info file's version and licence come from the project's.
  configure_file("${A_INFO}" "${CMAKE_BINARY_DIR}/${name}.info" @ONLY)
endfunction()
