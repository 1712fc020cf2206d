/* Tiny-model .COM layout: one segment holding the PSP (0000h-00FFh), the
   program entry, the code, the constants, the data, the start-up-only code
   (with the resident-only variables over it), the zeroed data and, at the
   very top, the 1024-byte stack.  The file image is everything up to the
   end of the start-up code; .bss and the stack are cleared/used at run
   time. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
    . = 0x100;
    .entry : {
        KEEP(*(.text.entry))
    }
    .text : {
        *(.text .text.*)
    }
    .rodata : {
        *(.rodata .rodata.*)
    }
    .data : {
        *(.data .data.*)
    }
    /* Start-up-only code (runtime/core/startup_only.h), last in the file
       image, and the variables used only once the program is resident,
       laid over it: they are not zeroed. */
    .startup ALIGN(2) : {
        *(.startup .startup.*)
    }
    __image_end = .;
    .reuse ADDR(.startup) (NOLOAD) : {
        *(.reuse .reuse.*)
    }
    . = MAX(ADDR(.startup) + SIZEOF(.startup), ADDR(.reuse) + SIZEOF(.reuse));

    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        __bss_end = .;
    }
    .stack (NOLOAD) : {
        __stack_bottom = .;
        . += 1024;
        __stack_top = .;
    }
    __program_end = .;

    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    ASSERT(SIZEOF(.init_array) == 0, "static constructors are not run: make the object constexpr")
    ASSERT(__program_end <= 0x10000, "program passes the 64 KB segment")

    /DISCARD/ : {
        *(.eh_frame .eh_frame_hdr .comment .note .note.* .gnu.* .fini_array*)
    }
}
