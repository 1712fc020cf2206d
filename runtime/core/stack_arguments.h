// The calling convention at the boundary with assembly.
//
// DOS code is compiled with -mregparm=3 -mrtd: C++ passes the first three
// arguments in EAX, EDX and ECX, the rest on the stack, and the called
// function removes those from the stack.  A function written in assembly
// that C++ calls with arguments, or a C++ function that assembly calls with
// arguments, is declared STACK_ARGUMENTS instead: every argument on the
// stack, as 32-bit words, the first lowest, left there for the caller to
// remove (cdecl).
#pragma once

#define STACK_ARGUMENTS __attribute__((regparm(0), cdecl))
