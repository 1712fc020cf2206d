// A table of DOS calls: each call is followed by the probe of its step
// (calls_steps.h), so the host sees its registers and carry flag.  Drive
// C: holds DATA.TXT (10 bytes), READONLY.TXT (read-only) and the directory
// SUBDIR.
#include "tests/support/guest/probe.inc"
#include "tests/pcsim/dos/guest/programs/calls_steps.h"
_start:
    movw $0x4A00, %ax                                       // keep 4 KB of the program's block
    movw $0x0100, %bx
    int $0x21
    DOS_AS CALL_VERSION, 0x3000                             // version
    DOS_AS CALL_CURRENT_DRIVE, 0x1900                       // current drive
    DOS_AS CALL_OPEN_MISSING, 0x3D00, 0, 0, nosuch          // open a missing file
    DOS_AS CALL_OPEN_MISSING_DIR, 0x3D00, 0, 0, nodir       // open in a missing directory
    DOS_AS CALL_OPEN_READ_ONLY_FOR_WRITING, 0x3D01, 0, 0, readonly  // open a read-only file for writing
    DOS_AS CALL_OPEN_DIRECTORY, 0x3D00, 0, 0, subdir        // open a directory
    DOS_AS CALL_OPEN_BAD_ACCESS, 0x3D07, 0, 0, data         // open with a bad access code
    DOS_AS CALL_OPEN_TO_READ, 0x3D40, 0, 0, data            // open to read, deny none
    movw %ax, handle
    movw handle, %bx                                        // read 4 bytes
    movw $0x3F00, %ax
    movw $4, %cx
    movw $buffer, %dx
    int $0x21
    PROBE_AS(CALL_READ_4)
    movw handle, %bx                                        // seek with a bad mode
    movw $0x4203, %ax
    xorw %cx, %cx
    xorw %dx, %dx
    int $0x21
    PROBE_AS(CALL_SEEK_BAD_MODE)
    movw handle, %bx                                        // seek to the end
    movw $0x4202, %ax
    xorw %cx, %cx
    xorw %dx, %dx
    int $0x21
    PROBE_AS(CALL_SEEK_END)
    movw handle, %bx                                        // write through a read-only handle
    movw $0x4000, %ax
    movw $1, %cx
    movw $buffer, %dx
    int $0x21
    PROBE_AS(CALL_WRITE_READ_ONLY_HANDLE)
    movw handle, %bx                                        // close
    movw $0x3E00, %ax
    int $0x21
    PROBE_AS(CALL_CLOSE)
    movw handle, %bx                                        // close again
    movw $0x3E00, %ax
    int $0x21
    PROBE_AS(CALL_CLOSE_AGAIN)
    DOS_AS CALL_ALLOCATE_TOO_MUCH, 0x4800, 0xFFFF           // allocate too much
    DOS_AS CALL_ALLOCATE_16, 0x4800, 0x0010                 // allocate 16 paragraphs
    movw %ax, block
    movw block, %es                                         // grow it past everything
    movw $0x4A00, %ax
    movw $0xFFFF, %bx
    int $0x21
    PROBE_AS(CALL_GROW_PAST_ALL)
    movw block, %es                                         // shrink it again
    movw $0x4A00, %ax
    movw $0x0010, %bx
    int $0x21
    PROBE_AS(CALL_SHRINK_AGAIN)
    movw block, %es                                         // free it
    movw $0x4900, %ax
    int $0x21
    PROBE_AS(CALL_FREE_BLOCK)
    movw $0x0200, %ax                                       // free a segment that is no block
    movw %ax, %es
    movw $0x4900, %ax
    int $0x21
    PROBE_AS(CALL_FREE_NO_BLOCK)
    pushw %cs
    popw %es
    DOS_AS CALL_DELETE_READ_ONLY, 0x4100, 0, 0, readonly    // delete a read-only file
    DOS_AS CALL_DELETE_MISSING, 0x4100, 0, 0, nosuch        // delete a missing file
    DOS_AS CALL_CREATE_OVER_READ_ONLY, 0x3C00, 0, 0, readonly  // create over a read-only file
    DOS_AS CALL_ATTRIBUTES, 0x4300, 0, 0, readonly          // its attributes
    DOS_AS CALL_MAKE_FILE_DIRECTORY, 0x4301, 0, 0x10, data  // make a file a directory
    DOS_AS CALL_CHDIR_MISSING, 0x3B00, 0, 0, nodir          // change to a missing directory
    DOS_AS CALL_EXTENDED_ERROR, 0x5900, 0                   // extended error of that
    DOS_AS CALL_NO_SUCH_FUNCTION, 0x6F00                    // a function DOS does not have
    DOS_AS CALL_FREE_SPACE_CURRENT, 0x3600, 0, 0, 0         // free space of the current drive
    DOS_AS CALL_FREE_SPACE_A, 0x3600, 0, 0, 1               // free space of A:
    DOS_AS CALL_DEVICE_INFO_STDOUT, 0x4400, 1               // device information: standard output
    DOS_AS CALL_OPEN_AGAIN, 0x3D00, 0, 0, data              // open again
    movw %ax, %bx                                           // device information: a file
    movw $0x4400, %ax
    int $0x21
    PROBE_AS(CALL_DEVICE_INFO_FILE)
    DOS_AS CALL_CHDIR, 0x3B00, 0, 0, subdir                 // change directory
    movw $0x4700, %ax                                       // current directory
    xorw %dx, %dx
    movw $cwd, %si
    int $0x21
    PROBE_AS(CALL_CURRENT_DIRECTORY)
    DOS_AS CALL_BREAK_FLAG, 0x3300, 0                       // break flag
    DOS 0x4C07                                              // exit code 7

nosuch:   .asciz "NOSUCH.TXT"
nodir:    .asciz "NODIR\\X.TXT"
readonly: .asciz "readonly.txt"
subdir:   .asciz "C:\\SUBDIR"
data:     .asciz "DATA.TXT"
handle:   .word 0
block:    .word 0
buffer:   .fill 80, 1, 0
cwd:      .fill 80, 1, 0
