// InputField: editing a string variable's characters on the screen.
#include "runtime/core/keyboard.h"

#include "runtime/core/cursor.h"
#include "runtime/core/screen.h"

void InputField(StringDescriptor& field, int16_t attribute)
{
    if (field.length == 0) return;
    int16_t row = CursorRow();
    int16_t column = CursorColumn();
    CursorOn();
    uint16_t index = 0;

    for (;;) {
        LocateAt(row, static_cast<int16_t>(column + index));
        WriteAt(field, row, column, attribute);
        // Keys that change nothing (none waiting, Backspace or Left at the
        // first character, any other extended key) draw nothing again.
        for (;;) {
            KeyCode key = ReadKey();
            if (key == kKeyEnter || key == kKeyEsc) return;
            if (key == kKeyBackspace || key == kKeyLeft) {
                if (index == 0) continue;
                --index;
            } else if (key > 0 || key == kKeyRight) {
                if (key > 0) StrText(field)[index] = static_cast<char>(key);
                if (index + 1 < field.length) ++index;
            } else {
                continue;
            }
            break;
        }
    }
}
