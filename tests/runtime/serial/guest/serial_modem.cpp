// SERMODEM.COM: the driver against the built-in modem on COM1, as the
// terminal talks to it: the open string "COM1:1200,N,8,1,RB512,XON", what
// had arrived thrown away, "ATZ" + CR with two tries of 72 ticks for "OK",
// then a dial that ends in "CONNECT 1200".
#include "runtime/core/error_word.h"
#include "runtime/core/startup.h"
#include "runtime/core/strings.h"
#include "runtime/serial/serial_port.h"
#include "tests/runtime/serial/guest/serial_collect.h"
#include "tests/support/guest/dos_test.h"

DEFINE_STRING_SPACE(2048);
extern const uint16_t MainModuleFrameSize = 0;

void MainModule()
{
    CHECK_EQ(1, ComOpen(StrLiteral("COM1:1200,N,8,1,RB512,XON")));
    CHECK_EQ(0, ErrorNumber());
    ComRead(ComInputCount());

    bool ok = false;
    for (int attempt = 0; attempt < 2 && !ok; ++attempt) {
        CHECK_EQ(1, ComWrite(StrLiteral("ATZ\r")));
        ok = Collect("OK", 72);
    }
    CHECK(ok);
    // The modem echoes the command before its result.
    CHECK(StrFind(Received, StrLiteral("ATZ\r")) == 1);

    CHECK_EQ(1, ComWrite(StrLiteral("ATDT5551234\r")));
    CHECK(Collect("CONNECT 1200", 72));
    ComClose();
    CHECK_EQ(0, ErrorNumber());
    dostest::TestSummary();
}
