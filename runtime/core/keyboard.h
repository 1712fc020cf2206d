// Keys from the BIOS keyboard buffer, and editing a field on the screen.
#pragma once
#include <stdint.h>
#include "runtime/core/string_descriptor.h"

// 0 when no key is waiting; 1-255 the character code of an ordinary key;
// minus the BIOS scan code of a key without a character (Alt-X is -45).
using KeyCode = int16_t;

enum : KeyCode {
    kKeyNone = 0,
    kKeyBackspace = 8,
    kKeyEnter = 13,
    kKeyEsc = 27,
    kKeyLeft = -75,
    kKeyRight = -77,
};

// The next key, or 0 at once when none is waiting.
KeyCode ReadKey();

// Lets the user edit the variable's characters in place, in a field that
// begins at the cursor and is as wide as the variable's length (which never
// changes).  Typed characters overwrite, Left/Backspace and Right move;
// returns on Enter or Esc, both keeping the edits.  An empty variable
// returns at once without drawing.  The cursor is left visible where the
// last edit put it.  The variable is not released.
void InputField(StringDescriptor& field, int16_t attribute);
