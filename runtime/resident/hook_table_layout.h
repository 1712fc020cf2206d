// The entries of the resident kernel's hook table (hook_table.h), in
// storage order: entry i is the previous owner of its vector, at
// KernelCodeState+4*i.  Preprocessor only, for the .S and the C++ side
// alike.
#ifndef RUNTIME_RESIDENT_HOOK_TABLE_LAYOUT_H
#define RUNTIME_RESIDENT_HOOK_TABLE_LAYOUT_H

#define HOOK_ENTRY_08 0
#define HOOK_ENTRY_09 1
#define HOOK_ENTRY_10 2
#define HOOK_ENTRY_13 3
#define HOOK_ENTRY_14 4
#define HOOK_ENTRY_16 5
#define HOOK_ENTRY_17 6
#define HOOK_ENTRY_21 7
#define HOOK_ENTRY_25 8
#define HOOK_ENTRY_26 9
#define HOOK_ENTRY_28 10
#define HOOK_ENTRIES 11

#endif
