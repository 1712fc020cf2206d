// The error word's two operations of its own: keeping the first failure, and
// reading the stored value as an error number.
#include "runtime/core/error_word.h"
#include "runtime/core/runtime_state.h"

void RecordError(int16_t code)
{
    if (Runtime.error_word == 0) Runtime.error_word = code;
}

int16_t ErrorNumber()
{
    // The numbers of the stored values -2 to 6 after the step below: -2 and -1
    // come down to -3 and -2; the slot of -1 is never reached.
    static const int8_t kTranslation[] = {4, 5, -1, 0, 54, 53, 76, 67, 75, 52};
    int16_t stored = Runtime.error_word;
    int16_t value = stored;
    if (value < 0) --value;
    if ((value & 0xFF) == 15) return 68;
    uint16_t index = static_cast<uint16_t>(value + 3);
    if (index < sizeof kTranslation) return kTranslation[index];
    // Nothing stores a value below -2; such a value reads as itself.
    return value < 0 ? stored : value;
}
