// int 25h's flags word, a damaged memory arena, date and time, a line read
// from CON through a handle, and the end through int 27h.
#include "tests/support/guest/probe.inc"
_start:
    movw %sp, %di                       // 0: int 25h returns with the flags pushed
    movb $2, %al
    movw $1, %cx
    xorw %dx, %dx
    movw $buffer, %bx
    int $0x25
    movw %sp, %si
    PROBE
    popw %dx
    movw $0x4A00, %ax                   // keep 4 KB of the program's block
    movw $0x0100, %bx
    int $0x21
    DOS 0x4800, 0x0010                  // 1: a block of 16 paragraphs
    addw $0x10, %ax                     // the control block after it
    movw %ax, next
    movw %ax, %es
    movb %es:0, %al
    movb %al, saved
    movb $'X', %es:0
    DOS 0x4800, 0x0001                  // 2: the arena is damaged
    movw next, %es
    movb saved, %al
    movb %al, %es:0
    DOS 0x4800, 0x0001                  // 3: repaired
    DOS 0x2A00                          // 4: date
    DOS 0x2C00                          // 5: time
    movw $0x3F00, %ax                   // 6: 4 bytes of a line from CON
    xorw %bx, %bx
    movw $4, %cx
    movw $buffer, %dx
    int $0x21
    PROBE
    movw $0x3F00, %ax                   // 7: the rest of it
    xorw %bx, %bx
    movw $20, %cx
    movw $buffer + 4, %dx
    int $0x21
    movw $buffer, %si
    PROBE
    movw $0x0200, %dx                   // stay resident with 200h bytes
    int $0x27
next:   .word 0
saved:  .byte 0
buffer: .fill 32, 1, 0
