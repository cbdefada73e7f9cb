# Cross-compiles Voran to WebAssembly for the browser front end with Debian's
# clang, wasm-ld, wasi-libc and the wasm32 libc++: no Emscripten, nothing
# fetched. Used by the `web` preset; the programs that run on the build
# machine (the picture converter, and the headless runner the browser test
# compares with) are built apart with the host's compiler.
set(CMAKE_SYSTEM_NAME Generic)  # this CMake has no WASI platform of its own
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(VORAN_CROSS_TARGET web)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# GNU ar writes no symbol index that wasm-ld can read.
find_program(CMAKE_AR NAMES llvm-ar llvm-ar-14 HINTS /usr/lib/llvm-14/bin REQUIRED)
find_program(CMAKE_RANLIB NAMES llvm-ranlib llvm-ranlib-14 HINTS /usr/lib/llvm-14/bin REQUIRED)

# The compiler checks would link a program with a main; a library needs none.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# No exceptions or RTTI (the game uses neither), no thread-safe guards (the
# page runs the game on one thread), and sections per function so that the
# linker drops what nothing calls. The outro's motion must round like the
# desktop's: no fused multiply-add.
set(VORAN_TARGET_FLAGS "-ffunction-sections -fdata-sections -ffp-contract=off")
set(CMAKE_C_FLAGS_INIT "${VORAN_TARGET_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${VORAN_TARGET_FLAGS} -fno-exceptions -fno-rtti -fno-threadsafe-statics")
# A reactor: no main of its own, the page calls the exports.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-mexec-model=reactor -Wl,--gc-sections")
# Linked without the compile flags: given an -O, clang runs wasm-opt over the
# module on its own when it finds one on PATH. The module is optimised once,
# after asyncify, by the step in platform/web/CMakeLists.txt.
set(CMAKE_CXX_LINK_EXECUTABLE "<CMAKE_CXX_COMPILER> --target=wasm32-wasi <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
