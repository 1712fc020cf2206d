// What the firmware images (the BIOS ROM slices and the DOS kernel) and the
// host share: where each slice sits in the ROM, the trap numbers through
// which the emulated code hands a service to the host, the actions the host
// answers with, the order of each image's leading entry table, and the
// fixed offsets of the kernel's shell data.
//
// Preprocessor definitions only: the assembly sources and the C++ side
// include this same file.  Each image's entry table is written with the
// ENTRY macro of firmware.inc, which stops the assembly when an entry is not
// at the position given here.
#pragma once

// ---------------------------------------------------------------- the ROM
// Segment F000h; each part of the BIOS has its own slice of it.
#define ROM_SEGMENT 0xF000
#define ROM_CORE_OFFSET 0x0000      // POST, timer, default handlers, misc services
#define ROM_VIDEO_OFFSET 0x4000     // int 10h
#define ROM_KEYBOARD_OFFSET 0x6000  // int 09h, int 16h

// Trap numbers: each part takes its own block.
#define TRAP_CORE_BLOCK 0x0100      // 0100h-01FFh: core BIOS
#define TRAP_VIDEO_BLOCK 0x0200     // 0200h-02FFh: video BIOS
#define TRAP_KEYBOARD_BLOCK 0x0300  // 0300h-03FFh: keyboard BIOS
#define TRAP_DOS_BLOCK 0x1000       // 1000h-1FFFh: DOS kernel and shell

// ---------------------------------------------------------------- core BIOS
// Entry table of the core image (index, two bytes each).
#define CORE_ENTRY_IRET 0
#define CORE_ENTRY_DEFAULT_IRQ 1        // unexpected hardware interrupt
#define CORE_ENTRY_INT08 2              // timer tick (IRQ 0)
#define CORE_ENTRY_INT11 3              // equipment
#define CORE_ENTRY_INT12 4              // memory size
#define CORE_ENTRY_INT13 5              // disk
#define CORE_ENTRY_INT14 6              // serial
#define CORE_ENTRY_INT15 7              // system services
#define CORE_ENTRY_INT17 8              // printer
#define CORE_ENTRY_INT19 9              // bootstrap
#define CORE_ENTRY_INT1A 10             // time of day
#define CORE_ENTRY_INT05 11             // print screen
#define CORE_ENTRY_DIVIDE_ERROR 12      // exception 0
#define CORE_ENTRY_INVALID_OPCODE 13    // exception 6
#define CORE_ENTRY_NO_COPROCESSOR 14    // exception 7
#define CORE_ENTRY_WAIT_HALT 15         // the idle loop of a service that takes time
#define CORE_ENTRY_RESET 16             // target of the reset vector
#define CORE_ENTRY_INT18 17             // boot failure
#define CORE_ENTRY_DISKETTE_TABLE 18    // diskette parameters (vector 1Eh)
#define CORE_ENTRY_WAIT_THEN_IRET 19
#define CORE_ENTRY_IDLE 20              // where the processor waits when nothing is loaded
#define CORE_ENTRY_SERIAL_DONE 21       // end of a serial request
#define CORE_ENTRY_DEFAULT_IRQ_SLAVE 22  // unexpected interrupt on the second controller

// Traps of the core image.
#define TRAP_CORE_DISK 0x0113            // int 13h
#define TRAP_CORE_SERIAL 0x0114          // int 14h
#define TRAP_CORE_SYSTEM 0x0115          // int 15h
#define TRAP_CORE_PRINTER 0x0117         // int 17h
#define TRAP_CORE_BOOT_FAILURE 0x0118    // int 18h
#define TRAP_CORE_BOOTSTRAP 0x0119       // int 19h
#define TRAP_CORE_TIME_OF_DAY 0x011A     // int 1Ah
#define TRAP_CORE_DIVIDE_ERROR 0x0180    // exception 0 nobody handles
#define TRAP_CORE_INVALID_OPCODE 0x0186  // exception 6 nobody handles
#define TRAP_CORE_NO_COPROCESSOR 0x0187  // exception 7 nobody handles
#define TRAP_CORE_WAIT_CHECK 0x01F0      // drops the deadline when it has passed, else goes to wait_halt
#define TRAP_CORE_RESET 0x01F1           // the reset vector was reached
#define TRAP_CORE_SERIAL_RETRY 0x01F2    // a serial request waiting for the line tries again

// ---------------------------------------------------------------- video BIOS
#define VIDEO_ENTRY_INT10 0
#define VIDEO_ENTRY_BELL 1           // the teletype's bell, jumped to after the trap
#define VIDEO_ENTRY_PARAMETERS 2     // the video parameter table (vector 1Dh)
#define VIDEO_ENTRY_BEEP_LENGTH 3    // doubleword: the bell's length in LOOP turns

#define TRAP_VIDEO_INT10 0x0200      // int 10h with the caller's registers

// ---------------------------------------------------------------- keyboard BIOS
#define KEYBOARD_ENTRY_INT09 0
#define KEYBOARD_ENTRY_INT16 1
#define KEYBOARD_ENTRY_BEEP_LENGTH 2  // doubleword: the buffer-full beep's length in LOOP turns

#define TRAP_KEYBOARD_SCAN_CODE 0x0300    // AL = byte read; returns BL = a key action
#define TRAP_KEYBOARD_INT16 0x0301        // int 16h with the caller's registers
#define TRAP_KEYBOARD_STORE_BREAK 0x0302  // puts 0000h into the key buffer

// What int 09h still has to do after the host's part (BL after the scan
// code trap).
#define KEY_ACTION_DONE 0           // nothing more
#define KEY_ACTION_BREAK 1          // Ctrl-Break: int 1Bh, then store 0000h
#define KEY_ACTION_PRINT_SCREEN 2   // int 05h
#define KEY_ACTION_PAUSE 3          // send EOI and wait until the pause flag is cleared
#define KEY_ACTION_BEEP 4           // the buffer was full: EOI and beep
#define KEY_ACTION_SYSREQ_MAKE 5    // int 15h AX=8500h
#define KEY_ACTION_SYSREQ_BREAK 6   // int 15h AX=8501h
#define KEY_ACTION_STORED 7         // a key went into the buffer: EOI, int 15h AX=9102h

// ---------------------------------------------------------------- DOS kernel
// The kernel image begins with "DOSK" and a table of 16-bit offsets; these
// are the byte positions of its entries.
#define DOS_HEADER_INT21 0x04
#define DOS_HEADER_INT20 0x06
#define DOS_HEADER_INT22 0x08
#define DOS_HEADER_INT23 0x0A
#define DOS_HEADER_INT24 0x0C
#define DOS_HEADER_INT25 0x0E
#define DOS_HEADER_INT26 0x10
#define DOS_HEADER_INT27 0x12
#define DOS_HEADER_INT28 0x14
#define DOS_HEADER_INT29 0x16
#define DOS_HEADER_INT2F 0x18
#define DOS_HEADER_INT1B 0x1A
#define DOS_HEADER_SHELL 0x1C
#define DOS_HEADER_WAIT_CHECK 0x1E
#define DOS_HEADER_PATCH_AREA 0x20
#define DOS_HEADER_INDOS 0x22
#define DOS_HEADER_ERROR_MODE 0x24
#define DOS_HEADER_ERROR_MODE_V2 0x26
#define DOS_HEADER_BREAK_FLAG 0x28
#define DOS_HEADER_PROMPT_POLL 0x2A
#define DOS_HEADER_BREAK_EXIT 0x2C
#define DOS_HEADER_INT24_ACTION 0x2E
#define DOS_HEADER_CODE_END 0x30
#define DOS_HEADER_IMAGE_END 0x32
#define DOS_HEADER_SHELL_LOOP 0x34

// Traps of the kernel image.
#define TRAP_DOS_START 0x1100    // int 21h entered: the caller's frame is on its stack
#define TRAP_DOS_RESUME 0x1101   // an action is done: the call goes on
#define TRAP_DOS_QUICK 0x1102    // a call that needs no frame
#define TRAP_DOS_POLL 0x1103     // the key wait at the prompt: carry set when the host typed the line
#define TRAP_DOS_SHELL 0x1104    // the shell asks what next: AX=1 runs the program set up
#define TRAP_DOS_LINE 0x1105     // the shell read a line at its prompt
#define TRAP_DOS_FAIL 0x1106     // the program could not be started
#define TRAP_DOS_ABSDISK 0x1107  // int 25h/26h: CX = the ticks the disk stays busy
#define TRAP_DOS_REENTER 0x1108  // int 22h of the shell itself: its loop starts again
#define TRAP_DOS_SHELL_NEXT 0x1109  // a built-in command's step is done: AX says what next

// What the kernel's code does next (SI after a trap).
#define DOS_ACTION_DONE 0
#define DOS_ACTION_INT10 1
#define DOS_ACTION_INT16 2
#define DOS_ACTION_INT14 3
#define DOS_ACTION_INT17 4
#define DOS_ACTION_WAIT_KEY 5
#define DOS_ACTION_BUSY 6
#define DOS_ACTION_BREAK 7
#define DOS_ACTION_CRITICAL 8

// The shell's data, in its own PSP segment.
#define DOS_SHELL_PARAMS 0x100
#define DOS_SHELL_FILE 0x110
#define DOS_SHELL_PROMPT 0x1E0
#define DOS_SHELL_INPUT 0x220
#define DOS_SHELL_OUTPUT 0x2B0       // what a built-in command prints, a piece at a time
#define DOS_SHELL_OUTPUT_SIZE 0x200
