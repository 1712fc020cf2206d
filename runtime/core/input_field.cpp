// InputField: editing a string variable's characters on the screen.
#include "runtime/core/keyboard.h"

#include "runtime/core/cursor.h"
#include "runtime/core/screen.h"

namespace {

KeyCode WaitForKey()
{
    KeyCode key;
    do {
        key = ReadKey();
    } while (key == kKeyNone);
    return key;
}

}  // namespace

void InputField(StringDescriptor& field, int16_t attribute)
{
    uint16_t width = field.length;
    if (width == 0) return;
    int16_t row = CursorRow();
    int16_t column = CursorColumn();
    CursorOn();
    uint16_t index = 0;
    const uint16_t last = static_cast<uint16_t>(width - 1);
    char* text = reinterpret_cast<char*>(field.offset);

    for (;;) {
        LocateAt(row, static_cast<int16_t>(column + index));
        WriteAt(field, row, column, attribute);
        bool redraw = false;
        while (!redraw) {
            KeyCode key = WaitForKey();
            if (key == kKeyEnter || key == kKeyEsc) return;
            if (key == kKeyBackspace || key == kKeyLeft) {
                if (index == 0) continue;
                --index;
                redraw = true;
            } else if (key == kKeyRight) {
                if (index < last) ++index;
                redraw = true;
            } else if (key > 0) {
                text[index] = static_cast<char>(key);
                if (index < last) ++index;
                redraw = true;
            }
            // Any other extended key is ignored.
        }
    }
}
