# Cross-compiles Voran for the console's Cortex-M0+ (ARMv6-M, Thumb only,
# no FPU) with Debian's arm-none-eabi GCC and newlib. Used by the `firmware`
# preset; the programs that run on the build machine (the picture converter,
# the QEMU measuring plugin) are built apart with the host's compiler.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR cortex-m0plus)

set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
set(CMAKE_ASM_COMPILER arm-none-eabi-gcc)
set(CMAKE_AR arm-none-eabi-ar)
set(CMAKE_RANLIB arm-none-eabi-ranlib)
set(CMAKE_OBJCOPY arm-none-eabi-objcopy CACHE FILEPATH "")
set(CMAKE_SIZE arm-none-eabi-size CACHE FILEPATH "")
set(CMAKE_NM arm-none-eabi-nm CACHE FILEPATH "")

# The compiler checks link a test program, which needs start-up code that
# only the firmware provides; a static library needs none.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# No exceptions, no RTTI and no heap on the console. Static locals need no
# thread-safe guards (one thread), and every function and object gets its own
# section so that the linker can drop what nothing uses. The outro's motion
# must round like the desktop's: no fused multiply-add.
set(VORAN_TARGET_FLAGS "-mcpu=cortex-m0plus -mthumb -ffunction-sections -fdata-sections -ffp-contract=off")
set(CMAKE_C_FLAGS_INIT "${VORAN_TARGET_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${VORAN_TARGET_FLAGS} -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-use-cxa-atexit")
set(CMAKE_ASM_FLAGS_INIT "${VORAN_TARGET_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-mcpu=cortex-m0plus -mthumb -nostartfiles -Wl,--gc-sections")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
