# Included by the root CMakeLists.txt in the cross build. The picture
# converter and the QEMU measuring plugin run on the build machine, so they
# are configured as a project of their own (host-tools/) with the machine's
# default compiler instead of the console's toolchain. Sets VORAN_PNGCONV and
# VORAN_PNGCONV_DEPENDS the way the host build does, so that the asset step
# (voran_add_asset) works unchanged.
include(ExternalProject)

set(VORAN_HOST_TOOLS_DIR "${CMAKE_BINARY_DIR}/host-tools")
set(VORAN_FRAME_PLUGIN "${VORAN_HOST_TOOLS_DIR}/tools/qemu-frame-plugin/libvoran-frame-plugin.so")

ExternalProject_Add(voran_host_tools
  SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/host-tools"
  BINARY_DIR "${VORAN_HOST_TOOLS_DIR}"
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DVORAN_SOURCE_DIR=${PROJECT_SOURCE_DIR}
  INSTALL_COMMAND ""
  # A change to the converter's sources must reach the pictures.
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS "${VORAN_HOST_TOOLS_DIR}/tools/pngconv/pngconv" "${VORAN_FRAME_PLUGIN}")

set(VORAN_PNGCONV "${VORAN_HOST_TOOLS_DIR}/tools/pngconv/pngconv")
set(VORAN_PNGCONV_DEPENDS voran_host_tools)
