// The memory blocks a program takes from DOS beside its own block, and
// where they end up when the program stays resident.
//
// A block taken while the program starts (the serial driver's ring) lies
// past the start-up code (startup.h).  Staying resident gives that code
// back, which would leave it as a free block between the program's block
// and the other one: every program loaded later starts above the other
// block and loses that room.  So a part of the run-time that holds such a
// block defines GatherBlocksKept, and StayResident, when the program has
// it and its START_UP_LOW code lies below the resident end (the linker
// script's __startup_low_end), first shrinks the block to its resident
// size and then calls it, right before the keep-process call.  It may move
// the part's block into the room just given back.
//
// A weak reference: a program without such a part links nothing, and
// StayResident makes no DOS call beyond the keep-process one.  The
// definition lies in an object the program links for other reasons (the
// one that takes the block), since a weak reference pulls in no object.
#pragma once
#include <stdint.h>

// Called with the program's block already shrunk; `room` is the paragraph
// right after it, where DOS's first fit puts the next block allocated.
// START_UP_LOW code (startup_only.h): it runs, and so does all it calls,
// from below the resident end.  Moves nothing when the new block does not
// land at `room`; the program's data is what it was either way.
void GatherBlocksKept(uint16_t room) __attribute__((weak));
