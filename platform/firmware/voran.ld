/* Memory layout of Voran on the console's Cortex-M0+: 256 KB of flash at 0
 * and 36 KB of RAM at 0x20000000 (also what the emulated board gets with
 * -global nrf51-soc.sram-size=36864). Code and constant data (the pictures,
 * the font) stay in flash; RAM holds .data, .bss (with the 19,360-byte frame
 * buffer) and, above them up to the top, the stack. The link fails with a
 * message when they do not fit with the stack reserve. */

ENTRY(Reset_Handler)

MEMORY
{
    FLASH (rx)  : ORIGIN = 0x00000000, LENGTH = 256K
    RAM   (rwx) : ORIGIN = 0x20000000, LENGTH = 36K
}

/* The least room left for the stack; the firmware reports the peak it used. */
__stack_reserve_size = 4K;

/* The limits as symbols of the firmware, from which scripts/firmware-check.sh
 * reads them: this file is their one source. */
__flash_size = LENGTH(FLASH);
__ram_size = LENGTH(RAM);

/* .bss gets a program header of its own, loaded at its RAM address: in the same
 * segment as .data (whose load address is in flash) it would make the ELF
 * loader write zeros into flash after .data's image. */
PHDRS
{
    text PT_LOAD;
    data PT_LOAD;
    bss  PT_LOAD;
}

SECTIONS
{
    .vectors : {
        KEEP(*(.vectors))
    } > FLASH :text

    .text : {
        *(.text .text.*)
        *(.rodata .rodata.*)
        . = ALIGN(4);
        __preinit_array_start = .;
        KEEP(*(.preinit_array))
        __preinit_array_end = .;
        __init_array_start = .;
        KEEP(*(SORT(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
        . = ALIGN(4);
    } > FLASH :text

    /* Unwind tables of library code; nothing here throws, but libgcc's
     * helpers may carry them. */
    .ARM.exidx : {
        *(.ARM.exidx* .gnu.linkonce.armexidx.*)
    } > FLASH :text

    .data : ALIGN(4) {
        __data_start = .;
        *(.data .data.*)
        . = ALIGN(4);
        __data_end = .;
    } > RAM AT > FLASH :data
    __data_load = LOADADDR(.data);
    __flash_end = LOADADDR(.data) + SIZEOF(.data);

    .bss (NOLOAD) : ALIGN(4) {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
    } > RAM AT > RAM :bss

    __stack_limit = __bss_end;
    __stack_top = ORIGIN(RAM) + LENGTH(RAM);

}

ASSERT(__flash_end <= ORIGIN(FLASH) + LENGTH(FLASH),
       "Voran firmware: code and constant data do not fit the 256 KB of flash")
ASSERT(__stack_top - __stack_limit >= __stack_reserve_size,
       "Voran firmware: .data + .bss (with the frame buffer) leave less than the 4 KB stack reserve in the 36 KB of RAM")
