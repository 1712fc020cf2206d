// Buffers at the end of a segment.  A read or write through a handle stops
// where the offset would wrap and says how much it moved; what DOS copies
// itself (the line of 0Ah, the directory of 47h, the DTA of a search) goes
// on at the start of the same segment; a name with no NUL in reach is no
// name at all.  The segments used are 4, 8, 12 and 16 KB into the block,
// and FFFFh, whose end is the top of the 64 KB above 1 MB.
#include "tests/support/guest/probe.inc"
_start:
    movw %cs, %ax
    addw $0x100, %ax
    movw %ax, %es
    movw $0xFFF0, %di                   // 'a'-'p' at the end of the segment, 'A'-'P' at its start
    movb $'a', %al
1:  stosb
    incb %al
    cmpb $'q', %al
    jne 1b
    movb $'A', %al
2:  stosb
    incb %al
    cmpb $'Q', %al
    jne 2b
    DOS 0x3C00, 0, 0, name              // 0  create W.TXT
    movw %ax, handle
    movw %es, %ax                       // 1  write 20h bytes from ES:FFF0
    movw %ax, %ds
    movw $0x4000, %ax
    movw %cs:handle, %bx
    movw $0x20, %cx
    movw $0xFFF0, %dx
    int $0x21
    PROBE
    pushw %cs
    popw %ds
    movw $0x4200, %ax                   // back to the start
    movw handle, %bx
    xorw %cx, %cx
    xorw %dx, %dx
    int $0x21
    movw %es, %ax                       // 2  read 20h bytes to ES:FFF8
    movw %ax, %ds
    movw $0x3F00, %ax
    movw %cs:handle, %bx
    movw $0x20, %cx
    movw $0xFFF8, %dx
    int $0x21
    PROBE
    movw $0x4000, %ax                   // 3  write 6 bytes to CON from ES:FFFD
    movw $1, %bx
    movw $6, %cx
    movw $0xFFFD, %dx
    int $0x21
    PROBE
    pushw %cs
    popw %ds
    movw $0x3E00, %ax                   // close it
    movw handle, %bx
    int $0x21
    movw %cs, %ax                       // 4  a line into a buffer at FFFFh
    addw $0x200, %ax
    movw %ax, %ds
    movb $10, 0xFFFF
    movw $0x0A00, %ax
    movw $0xFFFF, %dx
    int $0x21
    PROBE
    pushw %cs
    popw %ds
    DOS 0x3900, 0, 0, dirname           // 5  make and enter WRAPDIRS
    DOS 0x3B00, 0, 0, dirname           // 6
    movw %cs, %ax                       // 7  the current directory to FFFCh
    addw $0x300, %ax
    movw %ax, %ds
    movw $0x4700, %ax
    xorw %dx, %dx
    movw $0xFFFC, %si
    int $0x21
    PROBE
    pushw %cs
    popw %ds
    DOS 0x3B00, 0, 0, root              // 8
    movw %cs, %ax                       // 9  the DTA at FFF0h, and a search
    addw $0x400, %ax
    movw %ax, %ds
    movw $0x1A00, %ax
    movw $0xFFF0, %dx
    int $0x21
    pushw %cs
    popw %ds
    DOS 0x4E00, 0, 0, name
    DOS 0x3D00, 0, 0, unended           // 10 a name with no NUL in 128 bytes
    DOS 0x4300, 0, 0, unended           // 11 the same for the attributes
    DOS 0x3D00, 0, 0, long_file         // 12 open a file of more than 20h bytes
    movw %ax, handle
    movw $0xFFFF, %ax                   // 13 4 bytes to FFFF:0010, above 1 MB
    movw %ax, %ds
    movw $0x3F00, %ax
    movw %cs:handle, %bx
    movw $4, %cx
    movw $0x0010, %dx
    int $0x21
    movw 0x10, %si                      // what the processor finds there
    PROBE
    movw $0x3F00, %ax                   // 14 20h bytes to FFFF:FFF8: 8 fit
    movw %cs:handle, %bx
    movw $0x20, %cx
    movw $0xFFF8, %dx
    int $0x21
    PROBE
    pushw %cs
    popw %ds
    movw $0x3E00, %ax
    movw handle, %bx
    int $0x21
    DOS 0x4C00
name:    .asciz "W.TXT"
long_file: .asciz "AAAAAAAA"
dirname: .asciz "WRAPDIRS"
root:    .asciz "\\"
handle:  .word 0
unended: .fill 200, 1, 'A'
    .byte 0
