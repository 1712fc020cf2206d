// The one declaration every program makes, at file scope of the source of
// its main module:
//     DOS_PROGRAM(0);          // a program without string variables
//     DOS_PROGRAM(4, 2048);    // 4 frame bytes and a 2,048-byte string space
//
// The first number is the main module's frame, MainModuleFrameSize
// (startup.h): bytes at the top of the stack that the start-up sets aside
// above the pop-up stack position, Runtime.popup_stack, which is the top
// less the frame less 18.  The main module starts there and its stack grows
// down from there; every pop-up routine and every hooked routine that
// switches to the program's stack starts there too, which is safe because
// they run only once the program is resident, when the main module has
// ended.  Nothing of a C++ program lives in the frame: it only moves the
// pop-up stack down and so shortens it.  A new program declares 0; the
// terminal keeps the 4 of its design.
//
// The second number, when given, is the size of the string space
// (DEFINE_STRING_SPACE, strings.h): even, 4 to 32,768 bytes.  A program that
// uses string variables without one fails to link with a message that
// names this declaration, as does a program without the declaration.
#pragma once
#include <stdint.h>
#include "runtime/core/startup.h"
#include "runtime/core/strings.h"

#define DOS_PROGRAM_FRAME_(frame)                                               \
    static_assert((frame) >= 0 && (frame) <= 512, "DOS_PROGRAM: a frame of 0 to 512 bytes"); \
    extern const uint16_t MainModuleFrameSize = (frame)
#define DOS_PROGRAM_1_(frame) DOS_PROGRAM_FRAME_(frame)
#define DOS_PROGRAM_2_(frame, string_bytes) \
    DEFINE_STRING_SPACE(string_bytes);      \
    DOS_PROGRAM_FRAME_(frame)
#define DOS_PROGRAM_PICK_(_1, _2, name, ...) name
#define DOS_PROGRAM(...) DOS_PROGRAM_PICK_(__VA_ARGS__, DOS_PROGRAM_2_, DOS_PROGRAM_1_, unused)(__VA_ARGS__)
