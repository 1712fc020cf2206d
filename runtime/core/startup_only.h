// Placing what only the start-up needs where residency gives it back.
//
// A function marked START_UP_ONLY, and a constant marked START_UP_TEXT,
// goes into section .startup.  The file holds it behind the data; the
// program entry moves it above the zeroed data and the stack, where it runs
// (link/tiny.ld.in).  Staying resident keeps the program's block only up to
// the stack, so no start-up code stays resident.  A program may lay
// variables that it needs only once it is resident (marked RESIDENT_ONLY)
// above the stack: the start-up code runs over them, and they cost only
// what they take beyond it.  The rules that make this sound:
//   - START_UP_ONLY code runs only before the program is resident (nothing
//     that runs from an interrupt, a pop-up or a hooked routine may call it
//     or take its address); every program with start-up-only code checks
//     this at build time, from the relocations of its image.  Start-up
//     constants are the same, but for code that tests ResidentFlag: it
//     may name them and reads them only while the flag is 0 (ErrorMessage
//     and the other block of messages, error_message_blocks.h);
//   - RESIDENT_ONLY variables are not zeroed: they hold start-up code until
//     the program first writes them, and are not read or written before the
//     program is resident;
//   - a START_UP_ZEROED variable (one without an initialiser: it lies where
//     the file holds nothing, and is zeroed with the others before the
//     start-up runs) lies past the start-up code, outside what the program
//     keeps; only start-up code uses it, which the same check holds to.  A
//     variable whose address another copy of the program reads (through
//     the copy's segment), or that owns a text in the string space (the
//     space's compaction follows it), stays resident.
//
// START_UP_LOW code is start-up code too, placed first in .startup, so that
// it lies over the resident-only variables and wholly below the end of what
// the program keeps (__startup_low_end against __resident_end).  It is for
// what runs after the block has been shrunk to that end: DOS then writes
// its control blocks into the room given back and hands that room out, so
// whatever runs from there on, and every function it calls, must be
// START_UP_LOW code or resident code (blocks_kept.h).  The after-link check
// fails a program whose START_UP_LOW code reaches any other start-up code.
#pragma once

#define START_UP_ONLY(name) __attribute__((section(".startup.text." #name)))
#define START_UP_LOW(name) __attribute__((section(".startup_low.text." #name)))
#define START_UP_TEXT(name) __attribute__((section(".startup.rodata." #name)))
#define RESIDENT_ONLY(name) __attribute__((section(".reuse." #name)))
#define START_UP_ZEROED(name) __attribute__((section(".startup_bss." #name)))
