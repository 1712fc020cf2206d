// POPCLOCK.COM: a pop-up clock.  Alt-T shows the time of day in a box at
// the top right of the screen, over whatever program is running; Esc gives
// that program its screen back.  Started a second time, it removes the
// copy that stayed resident.
#include "runtime/core/dos_program.h"
#include "runtime/core/keys.h"
#include "runtime/core/printed_output.h"
#include "runtime/core/screen.h"
#include "runtime/core/screen_region.h"
#include "runtime/core/startup_only.h"
#include "runtime/core/timer_ticks.h"
#include "runtime/resident/popup.h"
#include "runtime/resident/resident.h"

// No frame for the main module; 64 bytes of strings: the identifier, and
// the time while it is shown.
DOS_PROGRAM(0, 64);

namespace {

// The box: rows 2-4, columns 66-77, white on blue.
constexpr int16_t kTop = 2, kLeft = 66, kBottom = 4, kRight = 77;
constexpr int16_t kColours = 0x1F;

// The text that marks a resident copy: the same in every copy.
StringDescriptor g_identifier;
// What the box covers, and the cursor.
SavedRegion g_saved;
uint8_t g_under_box[RegionBytes(kTop, kLeft, kBottom, kRight)];

// The pop-up routine: runs when Alt-T is pressed, once DOS allows it.
void ShowClock()
{
    SaveRegion(g_saved, g_under_box, kTop, kLeft, kBottom, kRight);
    DrawBox(kTop, kLeft, kBottom, kRight, kColours);
    int32_t shown = -1;
    while (ReadKey() != kKeyEsc) {
        int32_t now = TickCount();
        if (now == shown) continue;
        shown = now;
        WriteOnPage(TimeOfDay(now), kTop + 1, kLeft + 2, kColours);
    }
    RestoreRegion(g_saved, g_under_box);
    PopUpReturn();
}

}  // namespace

// Runs once, when the program is started; then it is given back to DOS.
START_UP_ONLY(MainModule) void MainModule()
{
    StrAssign(StrLiteral("POPCLOCK"), g_identifier);
    uint16_t copy = FindInstalled(g_identifier);
    if (copy != 0) {
        bool removed = RemoveInstalled(copy, g_identifier) != 0;
        PrintLine(StrLiteral(removed ? "POPCLOCK removed" : "POPCLOCK cannot be removed now"));
        return;
    }
    PopUpHere(HotKey(Alt, ScanT), g_identifier, ShowClock);
    PrintLine(StrLiteral("POPCLOCK installed: Alt-T shows the time, Esc hides it"));
    StayResident(g_identifier);
}
