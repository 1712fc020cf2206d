// Handles that name nothing: past the end of the job file table, entries
// that are free (FFh) or that point at a free or a missing entry of the
// system file table, and a table of 256 handles the program sets up in its
// PSP itself.  Each call must fail with error 6, "invalid handle".
#include "tests/support/guest/probe.inc"
_start:
    DOS 0x3E00, 0xFFFF                  // 0  close handle FFFFh
    DOS 0x3F00, 20, 1, buffer           // 1  read handle 20: past the 20 of the PSP
    DOS 0x4000, 19, 1, buffer           // 2  write handle 19: a free entry
    DOS 0x4500, 0x00FF                  // 3  duplicate handle FFh
    DOS 0x4600, 1, 20                   // 4  force a duplicate onto handle 20
    DOS 0x5700, 0x8000                  // 5  the time of handle 8000h
    DOS 0x4200, 25                      // 6  seek handle 25
    DOS 0x4400, 21                      // 7  device information of handle 21
    movb $39, 0x18 + 19                 // 8  handle 19 onto a free entry of the file table
    DOS 0x3F00, 19, 1, buffer
    movb $0xFE, 0x18 + 19               // 9  ... onto an entry past its end
    DOS 0x4000, 19, 1, buffer
    movb $0xFF, 0x18 + 19
    // A table of 256 handles of the program's own, the first five copied.
    movw 0x18, %ax
    movw %ax, table
    movw 0x1A, %ax
    movw %ax, table + 2
    movb 0x1C, %al
    movb %al, table + 4
    movw $256, 0x32
    movw $table, 0x34
    DOS 0x4000, 1, 2, okay              // 10 standard output through the new table
    DOS 0x3F00, 256, 1, buffer          // 11 handle 256: just past it
    DOS 0x3E00, 0x80                    // 12 handle 80h: a free entry of it
    movw $20, 0x32                      // back to the PSP's own table
    movw $0x18, 0x34
    DOS 0x4C00
okay:   .ascii "ok"
buffer: .byte 0
table:  .fill 256, 1, 0xFF
