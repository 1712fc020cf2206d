// What the error word (error_word.h) holds: DOS error codes as DOS returned
// them, the run-time's error numbers, and two values of the serial driver.
// Preprocessor only, so that assembly stores the same numbers.
#ifndef RUNTIME_CORE_ERROR_NUMBERS_H
#define RUNTIME_CORE_ERROR_NUMBERS_H

// Stored as DOS returned them (ErrorNumber translates them).
#define DOS_ERROR_INVALID_FUNCTION 1    // reads as 54
#define DOS_ERROR_FILE_NOT_FOUND 2      // reads as 53
#define DOS_ERROR_PATH_NOT_FOUND 3      // reads as 76
#define DOS_ERROR_TOO_MANY_FILES 4      // reads as 67
#define DOS_ERROR_ACCESS_DENIED 5       // reads as 75
#define DOS_ERROR_INVALID_HANDLE 6      // reads as 52
#define DOS_ERROR_INVALID_DRIVE 15      // a low byte of 15 reads as 68

// A serial operation asked for what the port cannot do.
#define ERROR_ILLEGAL_FUNCTION_CALL (-1)  // reads as 5

// Error numbers, stored as they read.
#define ERROR_OUT_OF_MEMORY 7
#define ERROR_OUT_OF_STRING_SPACE 14
#define ERROR_DEVICE_TIMEOUT 24
#define ERROR_BAD_FILE_NUMBER 52
#define ERROR_BAD_FILE_MODE 54
#define ERROR_DISK_FULL 61
#define ERROR_INPUT_PAST_END 62
#define ERROR_DEVICE_UNAVAILABLE 68
#define ERROR_DISK_NOT_READY 71
#define ERROR_ALREADY_INSTALLED 111   // the pop-up: PopUpHere called twice
#define ERROR_ALREADY_CALLED 112      // the pop-up: interrupt 21h hooked already

#endif
