// A table of DOS calls: each call is followed by the probe, so the host
// sees its registers and carry flag.  Drive C: holds DATA.TXT (10 bytes),
// READONLY.TXT (read-only) and the directory SUBDIR.
#include "tests/support/dos/probe.inc"
_start:
    movw $0x4A00, %ax                   // keep 4 KB of the program's block
    movw $0x0100, %bx
    int $0x21
    DOS 0x3000                          // 0  version
    DOS 0x1900                          // 1  current drive
    DOS 0x3D00, 0, 0, nosuch            // 2  open a missing file
    DOS 0x3D00, 0, 0, nodir             // 3  open in a missing directory
    DOS 0x3D01, 0, 0, readonly          // 4  open a read-only file for writing
    DOS 0x3D00, 0, 0, subdir            // 5  open a directory
    DOS 0x3D07, 0, 0, data              // 6  open with a bad access code
    DOS 0x3D40, 0, 0, data              // 7  open to read, deny none
    movw %ax, handle
    movw handle, %bx                    // 8  read 4 bytes
    movw $0x3F00, %ax
    movw $4, %cx
    movw $buffer, %dx
    int $0x21
    PROBE
    movw handle, %bx                    // 9  seek with a bad mode
    movw $0x4203, %ax
    xorw %cx, %cx
    xorw %dx, %dx
    int $0x21
    PROBE
    movw handle, %bx                    // 10 seek to the end
    movw $0x4202, %ax
    xorw %cx, %cx
    xorw %dx, %dx
    int $0x21
    PROBE
    movw handle, %bx                    // 11 write through a read-only handle
    movw $0x4000, %ax
    movw $1, %cx
    movw $buffer, %dx
    int $0x21
    PROBE
    movw handle, %bx                    // 12 close
    movw $0x3E00, %ax
    int $0x21
    PROBE
    movw handle, %bx                    // 13 close again
    movw $0x3E00, %ax
    int $0x21
    PROBE
    DOS 0x4800, 0xFFFF                  // 14 allocate too much
    DOS 0x4800, 0x0010                  // 15 allocate 16 paragraphs
    movw %ax, block
    movw block, %es                     // 16 grow it past everything
    movw $0x4A00, %ax
    movw $0xFFFF, %bx
    int $0x21
    PROBE
    movw block, %es                     // 17 shrink it again
    movw $0x4A00, %ax
    movw $0x0010, %bx
    int $0x21
    PROBE
    movw block, %es                     // 18 free it
    movw $0x4900, %ax
    int $0x21
    PROBE
    movw $0x0200, %ax                   // 19 free a segment that is no block
    movw %ax, %es
    movw $0x4900, %ax
    int $0x21
    PROBE
    pushw %cs
    popw %es
    DOS 0x4100, 0, 0, readonly          // 20 delete a read-only file
    DOS 0x4100, 0, 0, nosuch            // 21 delete a missing file
    DOS 0x3C00, 0, 0, readonly          // 22 create over a read-only file
    DOS 0x4300, 0, 0, readonly          // 23 its attributes
    DOS 0x4301, 0, 0x10, data           // 24 make a file a directory
    DOS 0x3B00, 0, 0, nodir             // 25 change to a missing directory
    DOS 0x5900, 0                       // 26 extended error of that
    DOS 0x6F00                          // 27 a function DOS does not have
    DOS 0x3600, 0, 0, 0                 // 28 free space of the current drive
    DOS 0x3600, 0, 0, 1                 // 29 free space of A:
    DOS 0x4400, 1                       // 30 device information: standard output
    DOS 0x3D00, 0, 0, data              // 31 open again
    movw %ax, %bx                       // 32 device information: a file
    movw $0x4400, %ax
    int $0x21
    PROBE
    DOS 0x3B00, 0, 0, subdir            // 33 change directory
    movw $0x4700, %ax                   // 34 current directory
    xorw %dx, %dx
    movw $cwd, %si
    int $0x21
    PROBE
    DOS 0x3300, 0                       // 35 break flag
    DOS 0x4C07                          // exit code 7

nosuch:   .asciz "NOSUCH.TXT"
nodir:    .asciz "NODIR\\X.TXT"
readonly: .asciz "readonly.txt"
subdir:   .asciz "C:\\SUBDIR"
data:     .asciz "DATA.TXT"
handle:   .word 0
block:    .word 0
buffer:   .fill 80, 1, 0
cwd:      .fill 80, 1, 0
