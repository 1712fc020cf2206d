// The calling convention at the boundary with assembly.
//
// DOS code is compiled with -mregparm=3: C++ passes the first three
// arguments in EAX, EDX and ECX.  A function written in assembly that C++
// calls with arguments, or a C++ function that assembly calls with
// arguments, is declared STACK_ARGUMENTS instead: every argument on the
// stack, as 32-bit words, the first lowest (cdecl).
#pragma once

#define STACK_ARGUMENTS __attribute__((regparm(0)))
