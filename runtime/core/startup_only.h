// Placing what only the start-up needs where residency can give it back.
//
// A function marked START_UP_ONLY, and a constant marked START_UP_TEXT,
// goes into section .startup, which the
// linker puts behind the data, at the end of the program's file image.  A
// program may lay variables that it needs only once it is resident (marked
// RESIDENT_ONLY) over that section: they share its bytes, so the paragraphs
// that residency keeps do not hold start-up code that will never run again,
// and no hole opens between the program and a block allocated during
// start-up.  The rules that make this sound:
//   - START_UP_ONLY code runs only before the program is resident (nothing
//     that runs from an interrupt, a pop-up or a hooked routine may call it
//     or take its address); a program that places RESIDENT_ONLY variables
//     checks this at build time, from the relocations of its image;
//   - RESIDENT_ONLY variables are not zeroed: they hold start-up code until
//     the program first writes them, and are not read or written before the
//     program is resident.
// Without RESIDENT_ONLY variables a program simply keeps its start-up code.
#pragma once

#define START_UP_ONLY(name) __attribute__((section(".startup.text." #name)))
#define START_UP_TEXT(name) __attribute__((section(".startup.rodata." #name)))
#define RESIDENT_ONLY(name) __attribute__((section(".reuse." #name)))
