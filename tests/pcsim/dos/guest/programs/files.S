// Directories, renaming, duplicated handles, "create new", and names as
// DOS reads them (case, 8.3 cut, devices).
#include "tests/support/guest/probe.inc"
_start:
    DOS 0x3900, 0, 0, newdir            // 0  make a directory
    DOS 0x3900, 0, 0, newdir            // 1  again: it is there
    DOS 0x5B00, 0, 0, newfile           // 2  create new
    movw %ax, handle
    DOS 0x5B00, 0, 0, newfile           // 3  create new over it
    movw handle, %bx                    // 4  duplicate the handle
    movw $0x4500, %ax
    int $0x21
    PROBE
    movw %ax, dup
    movw dup, %bx                       // 5  write through the copy
    movw $0x4000, %ax
    movw $5, %cx
    movw $text, %dx
    int $0x21
    PROBE
    movw dup, %bx                       // 6  close the copy
    movw $0x3E00, %ax
    int $0x21
    PROBE
    movw handle, %bx                    // 7  the original still works: where is it?
    movw $0x4201, %ax
    xorw %cx, %cx
    xorw %dx, %dx
    int $0x21
    PROBE
    movw handle, %bx
    movw $0x3E00, %ax
    int $0x21
    pushw %ds
    popw %es
    movw $0x5600, %ax                   // 8  rename into the new directory
    movw $newfile, %dx
    movw $moved, %di
    int $0x21
    PROBE
    DOS 0x3D00, 0, 0, longname          // 9  a long name is cut to 8.3
    DOS 0x3A00, 0, 0, newdir            // 10 remove a directory that is not empty
    DOS 0x4100, 0, 0, moved             // 11 delete the file
    DOS 0x3A00, 0, 0, newdir            // 12 now it goes
    DOS 0x3D01, 0, 0, nul               // 13 open a device by name
    movw %ax, %bx                       // 14 its device information
    movw $0x4400, %ax
    int $0x21
    PROBE
    DOS 0x4E00, 0, 0x10, star           // 15 find with a wildcard in the middle
    DOS 0x4C00
newdir:   .asciz "c:\\newdir"
newfile:  .asciz "new.txt"
moved:    .asciz "\\NEWDIR\\MOVED.TXT"
longname: .asciz "LONGNAMEDFILE.TEXT"
nul:      .asciz "NUL"
star:     .asciz "L*.T*"
text:     .ascii "hello"
handle:   .word 0
dup:      .word 0
