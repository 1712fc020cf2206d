// Program start-up: what every program of this project has when its main
// module runs.
#pragma once
#include <stdint.h>

// Supplied by each program: its main module, and the bytes of stack that the
// main module keeps for itself below the position recorded for pop-ups.
void MainModule();
extern const uint16_t MainModuleFrameSize;

// Entered from the program entry with the PSP segment; never returns.
extern "C" [[noreturn]] void RuntimeStartup(uint16_t psp_segment);

// Ends the program with exit code 0.
[[noreturn]] void EndProgram();
