// Scratch areas of the run-time in the program's own PSP, which stays with
// a resident program whatever it holds.  DOS fills the two FCBs (5Ch-7Fh)
// and the command tail (80h-FFh) when it starts the program, and writes
// there again only through FCB calls that name them and as the default
// transfer area (80h on).  The run-time takes nothing from the command
// line and makes no FCB call, so the areas are its own:
//     5Ch-5Fh   the descriptor of ErrorMessage's result
//     60h-79h   its text (the longest message, 26 characters)
//     80h-CFh   DosFileName, the name handed to DOS (dos_file_name.h)
//     D0h-FAh   FileExists's transfer area (43 bytes under every DOS)
// The areas that the default transfer area overlaps hold a value only for
// the length of one operation, which makes no call that writes it.
#pragma once

#define PSP_ERROR_RESULT 0x5C
#define PSP_ERROR_TEXT 0x60
#define PSP_DOS_FILE_NAME 0x80
#define PSP_FIND_AREA 0xD0

// Gives the C++ object `name` its place in the PSP (an absolute symbol: the
// segment's offset `offset`).
#define PSP_AREA_STRING_(x) #x
#define PSP_AREA(name, offset) \
    asm(".globl " #name "\n\t.set " #name ", " PSP_AREA_STRING_(offset))
