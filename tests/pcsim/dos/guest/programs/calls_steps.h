// The steps of CALLS.COM, by name: each step's probe goes to the host with
// its number, and the test reads the registers of a step by that name, so
// that a step added anywhere changes no other step's number.  Preprocessor
// only: calls.S and dos_tests.cpp share it.
#ifndef TESTS_PCSIM_DOS_CALLS_STEPS_H
#define TESTS_PCSIM_DOS_CALLS_STEPS_H

#define CALL_VERSION 1
#define CALL_CURRENT_DRIVE 2
#define CALL_OPEN_MISSING 3
#define CALL_OPEN_MISSING_DIR 4
#define CALL_OPEN_READ_ONLY_FOR_WRITING 5
#define CALL_OPEN_DIRECTORY 6
#define CALL_OPEN_BAD_ACCESS 7
#define CALL_OPEN_TO_READ 8
#define CALL_READ_4 9
#define CALL_SEEK_BAD_MODE 10
#define CALL_SEEK_END 11
#define CALL_WRITE_READ_ONLY_HANDLE 12
#define CALL_CLOSE 13
#define CALL_CLOSE_AGAIN 14
#define CALL_ALLOCATE_TOO_MUCH 15
#define CALL_ALLOCATE_16 16
#define CALL_GROW_PAST_ALL 17
#define CALL_SHRINK_AGAIN 18
#define CALL_FREE_BLOCK 19
#define CALL_FREE_NO_BLOCK 20
#define CALL_DELETE_READ_ONLY 21
#define CALL_DELETE_MISSING 22
#define CALL_CREATE_OVER_READ_ONLY 23
#define CALL_ATTRIBUTES 24
#define CALL_MAKE_FILE_DIRECTORY 25
#define CALL_CHDIR_MISSING 26
#define CALL_EXTENDED_ERROR 27
#define CALL_NO_SUCH_FUNCTION 28
#define CALL_FREE_SPACE_CURRENT 29
#define CALL_FREE_SPACE_A 30
#define CALL_DEVICE_INFO_STDOUT 31
#define CALL_OPEN_AGAIN 32
#define CALL_DEVICE_INFO_FILE 33
#define CALL_CHDIR 34
#define CALL_CURRENT_DIRECTORY 35
#define CALL_BREAK_FLAG 36

#endif
