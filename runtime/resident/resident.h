// Staying resident, finding a resident copy of the same program, and
// removing one.
//
// The identifier is a string variable whose text lies at the same offset of
// the data segment in every copy of the program and is at least two
// characters long.  While a copy is resident the first two bytes of that
// text are stored bit-inverted: only a resident copy holds that form.
#pragma once
#include <stdint.h>
#include "runtime/core/resident_flag.h"
#include "runtime/core/string_descriptor.h"

// The program's code segment, written when this copy fills its hook table
// (hook_table.h); 0 while it has not.  Another copy reads it at the same
// offset in this copy's data segment to reach this copy's hook table.
extern "C" uint16_t CodeSegmentLink;

// Marks the identifier, sets the resident flag and ends through DOS function
// 31h keeping Runtime.resident_paragraphs of the program's block (PSP, code,
// data, stack and resident-only variables); the start-up code above them is
// given back.  A block the program took from DOS during its start-up lies
// past the start-up code (startup.h); when a part of the run-time holds one
// (the serial driver's ring), the block is shrunk first and that part moves
// its block down into the room given back (blocks_kept.h), so that no free
// block is left between the two.  The keep-process call is made with the
// stack at its very top: a hooked routine that runs for it has the whole
// stack below.
[[noreturn]] void StayResident(StringDescriptor& identifier);

// The data-segment paragraph of a resident copy, 0 when there is none.
// Every paragraph of every block a program other than this copy owns is
// tried, in the order of the memory chain, upper memory blocks included
// (under DOS 5 they are linked into the chain for the walk, and the link
// is put back as it was); this copy's own blocks are never tried, and its
// own text is inverted during the scan so that it never matches.  An
// empty identifier never matches.
uint16_t FindInstalled(StringDescriptor& identifier);

// Unhooks the copy whose data segment is in `segment` (0: this copy) and
// frees every memory block that its PSP owns, environment included, in
// upper memory too.  -1
// when the copy was removed; 0 when removal was refused: a vector hooked by
// the copy now leads elsewhere (the vectors before it in the order stay
// restored, no memory is freed, the copy stays marked), or DOS refused to
// free a block.  The current PSP is the caller's again on every path.
int16_t RemoveInstalled(const uint16_t& segment, StringDescriptor& identifier);

// Closes file number `number` (1-15) of the copy of this program whose data
// segment is `segment` (a resident copy that is about to be removed): the
// DOS handle in that copy's handle table belongs to that copy's PSP, so the
// close is made with that PSP current; the number is free afterwards.  A
// free number or one outside 1-15: nothing.  The current PSP is the
// caller's again afterwards; the error word is left as it was.  Start-up
// only (startup_only.h).
void FileCloseInstalled(uint16_t segment, int16_t number);
