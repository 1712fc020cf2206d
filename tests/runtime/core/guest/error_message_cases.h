// Every error number with a message, and numbers around them, with the text
// ErrorMessage gives for each; `file` marks the messages that a file
// operation or a critical error can leave.
#pragma once
#include <stdint.h>

struct ErrorMessageCase {
    int16_t number;
    const char* text;
    bool file;
};

constexpr ErrorMessageCase kErrorMessageCases[] = {
    {4, "Out of data", false},          {5, "Illegal function call", false},
    {7, "Out of memory", false},        {9, "Subscript out of range", false},
    {14, "Out of string space", false}, {16, "String formula too complex", false},
    {52, "Bad file number", true},      {53, "File not found", true},
    {54, "Bad file mode", true},        {55, "File already open", true},
    {61, "Disk is full", true},         {62, "Input past end", true},
    {67, "Directory is full", true},    {68, "Device unavailable", true},
    {71, "Disk not ready", true},       {75, "Access denied", true},
    {76, "Path not found", true},       {83, "Buffer too small", true},
    {101, "COMSPEC not found", false},  {102, "Environment not found", false},
    {103, "ENVIRON string invalid", false}, {104, "Out of string pool memory", false},
    {105, "Out of environment space", false}, {111, "Pop-up already installed", false},
    {112, "PopUpHere already called", false}, {125, "Overflow", false},
    {126, "Out of stack space", false}, {127, "RETURN without GOSUB", false},
    // Numbers without an entry.
    {0, "Undefined error", true},       {24, "Undefined error", true},
    {1, "Undefined error", true},       {2, "Undefined error", true},
    {3, "Undefined error", true},       {6, "Undefined error", true},
    {8, "Undefined error", true},       {124, "Undefined error", true},
    {113, "Undefined error", true},     {51, "Undefined error", true},
    {84, "Undefined error", true},
    // Above 127 and negative: 127's.
    {128, "RETURN without GOSUB", false}, {200, "RETURN without GOSUB", false},
    {-1, "RETURN without GOSUB", false}, {-32768, "RETURN without GOSUB", false},
    {32767, "RETURN without GOSUB", false},
};
