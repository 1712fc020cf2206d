// The ports through which a test program speaks to what runs it in pcsim.
// A write to any of them does nothing on another PC.  Preprocessor only, so
// that C++, assembly and the host tests share the numbers.
#ifndef TESTS_SUPPORT_DOS_TEST_PORTS_H
#define TESTS_SUPPORT_DOS_TEST_PORTS_H

// pcsim records each write (the mark number in AL) with its instruction
// count and clock (`--marks`, Machine::Marks()).
#define TEST_PORT_MARK 0xE0
// A host test's fixture stops the machine.
#define TEST_PORT_STOP 0xE1
// A host test's fixture runs its own action; AL says which.
#define TEST_PORT_HOST 0xE2
// A host test records every register and the flags.
#define TEST_PORT_PROBE 0xE3
// The name of the next probe's step (a number of the program's own), so
// that the test finds a step by name rather than by its place in the run.
#define TEST_PORT_PROBE_STEP 0xE4

#endif
