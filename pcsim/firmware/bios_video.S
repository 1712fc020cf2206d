// The video BIOS: int 10h, loaded at F000:4000.  The services are done by
// the host through a trap; the bell of the teletype function sounds here.
#include "pcsim/firmware/firmware.inc"

    .set BASE, ROM_VIDEO_OFFSET  // offset of this image in segment F000h

    .text
entries:
    ENTRY entries, 2*VIDEO_ENTRY_INT10, int10
    ENTRY entries, 2*VIDEO_ENTRY_BELL, bell
    ENTRY entries, 2*VIDEO_ENTRY_PARAMETERS, video_parameters
    ENTRY entries, 2*VIDEO_ENTRY_BEEP_LENGTH, beep_length

int10:
    sti
    cld
    TRAP TRAP_VIDEO_INT10
    iret

// The teletype function's bell (the host sends the call here).
bell:
    push %ax
    push %bx
    push %ecx
    mov $1331, %bx                  // 896 Hz
    movl %cs:(BASE + beep_length), %ecx
    call beep
    pop %ecx
    pop %bx
    pop %ax
    iret

// beep (BX = channel 2 divisor, ECX = length) and beep_length.
    BEEP_ROUTINE

// The CRT controller's registers 00h-0Fh for each kind of mode (interrupt
// 1Dh points here; a mode set of the colour or monochrome adapter reads
// them through the vector).
    .balign 16
video_parameters:
    .byte 0x38, 0x28, 0x2D, 0x0A, 0x1F, 0x06, 0x19, 0x1C, 0x02, 0x07, 0x06, 0x07, 0, 0, 0, 0  // 40 x 25
    .byte 0x71, 0x50, 0x5A, 0x0A, 0x1F, 0x06, 0x19, 0x1C, 0x02, 0x07, 0x06, 0x07, 0, 0, 0, 0  // 80 x 25
    .byte 0x38, 0x28, 0x2D, 0x0A, 0x7F, 0x06, 0x64, 0x70, 0x02, 0x01, 0x06, 0x07, 0, 0, 0, 0  // graphics
    .byte 0x61, 0x50, 0x52, 0x0F, 0x19, 0x06, 0x19, 0x19, 0x02, 0x0D, 0x0B, 0x0C, 0, 0, 0, 0  // monochrome
    .word 0x0800, 0x1000, 0x4000, 0x4000                       // regen lengths
    .byte 40, 40, 80, 80, 40, 40, 80, 80                       // columns of modes 0-7
    .byte 0x2C, 0x28, 0x2D, 0x29, 0x2A, 0x2E, 0x1E, 0x29       // mode select values
