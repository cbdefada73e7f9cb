# Included by the root CMakeLists.txt in the browser build. The picture
# converter, and the headless runner whose frames the browser test compares
# with the page's, run on the build machine: this builds the same sources as
# a native headless project of their own (no window, no tests) with the
# machine's default compiler. Sets VORAN_PNGCONV and VORAN_PNGCONV_DEPENDS
# the way the host build does, so that the asset step works unchanged, and
# VORAN_HOST_VORAN and VORAN_HOST_CORE (the libretro core) for the tests.
include(ExternalProject)

set(VORAN_HOST_DIR "${CMAKE_BINARY_DIR}/host")

ExternalProject_Add(voran_host_build
  SOURCE_DIR "${PROJECT_SOURCE_DIR}"
  BINARY_DIR "${VORAN_HOST_DIR}"
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DVORAN_WITH_SDL=OFF -DVORAN_TESTS=OFF -DVORAN_BENCHMARKS=OFF
  INSTALL_COMMAND ""
  # A change to the converter's or the game's sources must reach them.
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS "${VORAN_HOST_DIR}/tools/pngconv/pngconv" "${VORAN_HOST_DIR}/platform/voran"
    "${VORAN_HOST_DIR}/voran_libretro.so")

set(VORAN_PNGCONV "${VORAN_HOST_DIR}/tools/pngconv/pngconv")
set(VORAN_PNGCONV_DEPENDS voran_host_build)
set(VORAN_HOST_VORAN "${VORAN_HOST_DIR}/platform/voran")
set(VORAN_HOST_CORE "${VORAN_HOST_DIR}/voran_libretro.so")
