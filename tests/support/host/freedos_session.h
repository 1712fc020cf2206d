// FreeDOS, a DOS kernel and command shell none of us wrote, on QEMU's PC
// (SeaBIOS, its own keyboard controller, UART and VGA), driven from the host.
//
// A session boots a copy of the floppy that FREEDOS_IMAGE names (never the
// file itself) with the programs under test and an AUTOEXEC.BAT of the
// test's own on it, types keys through QEMU's monitor (`sendkey`), reads the
// text screen cell by cell and the BIOS's cursor out of guest memory
// (`pmemsave`), and reads files back off the copy with mtools, while it runs
// or after.  COM1 is a TCP line whose other end the test holds (a LinePeer,
// or a modem listening on a port).  QEMU gets SIGKILL when its session ends
// and when the test program ends, however that happens.  With FREEDOS_KEEP
// set in the environment the session's directory (the floppy copies, QEMU's
// output) is kept and named on standard error.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Every test that boots FreeDOS starts with this: without the floppy there is
// nothing to boot, and the test says so rather than failing.
#define SKIP_WITHOUT_FREEDOS()                                                                  \
    do {                                                                                        \
        if (hosttest::FreedosImage().empty())                                                   \
            GTEST_SKIP() << "FREEDOS_IMAGE is not set (the path of a FreeDOS boot floppy); "   \
                            ".ci/run sets it when the floppy stands beside the project";       \
    } while (0)

namespace hosttest {

// The boot floppy FREEDOS_IMAGE names, "" when it is unset or not a file.
std::string FreedosImage();

// The text screen as the BIOS keeps it: the active page's 80 x 25 cells
// (character, attribute) and the cursor of the BIOS data area.  The layout
// is that of the copies the DOS-side screen grabber writes, so the two are
// compared byte for byte.
struct TextScreen {
    uint8_t cells[4000];
    uint8_t cursor_column;  // 0040:0050 + 2 * page, 0-based
    uint8_t cursor_row;
    uint16_t cursor_shape;  // 0040:0060
    uint8_t page;           // 0040:0062
    uint8_t mode;           // 0040:0049

    // 1-based row and column.
    char Character(int row, int column) const { return static_cast<char>(cells[Index(row, column)]); }
    uint8_t Attribute(int row, int column) const { return cells[Index(row, column) + 1]; }
    std::string Row(int row) const;          // 80 characters
    std::string Text() const;                // the 25 rows, each ended by '\n', trailing blanks cut
    bool Contains(const std::string& text) const;

private:
    static size_t Index(int row, int column) { return static_cast<size_t>(((row - 1) * 80 + column - 1) * 2); }
};
static_assert(sizeof(TextScreen) == 4006, "laid out as the grabber's copies");

class FreedosSession {
public:
    // The boot copy gets the named programs of the build (build/dos/NAME)
    // in its root directory.
    explicit FreedosSession(const std::vector<std::string>& programs = {});
    ~FreedosSession();
    FreedosSession(const FreedosSession&) = delete;
    FreedosSession& operator=(const FreedosSession&) = delete;

    // A file of the test's own in the boot copy's root (before Start).
    void AddFile(const std::string& name, const std::string& bytes);
    // Takes a file off the boot copy to make room (a 720 KB floppy is
    // nearly full); a name that is not there is no fault.
    void RemoveFile(const std::string& name);
    // A copy of `image` as drive B: (before Start); FileText and WaitFile
    // read it with drive 'B'.
    void AttachDriveB(const std::string& image);

    // COM1 on a TCP line to the test's listener at 127.0.0.1:port.
    static std::string TcpLine(int port) { return "tcp:127.0.0.1:" + std::to_string(port); }

    // Boots: the AUTOEXEC.BAT sets the path to A:\FDOS and A:\ and runs
    // `commands` in order (lines of a batch file), then the shell prompts.
    // `serial` is QEMU's -serial for COM1 ("null" for none).  Returns once
    // the monitor answers.
    void Start(const std::vector<std::string>& commands, const std::string& serial = "null");

    // A key by QEMU's name, as sendkey takes it ("alt-c", "f12", "ret",
    // "esc"), held `hold_ms` milliseconds, then a moment for the guest.
    void Key(const std::string& name, int hold_ms = 100);
    // One key down or up on its own (QEMU's name, without a combination),
    // through QEMU's machine protocol: a shift key held across other keys,
    // as a user holds it.
    void KeyDown(const std::string& name) { KeyEvent(name, true); }
    void KeyUp(const std::string& name) { KeyEvent(name, false); }
    // Characters one key each: letters (capitals with shift), digits, blank,
    // CR, and . , : ; \ / - _ = > * ( ) "
    void Type(const std::string& text);
    // QEMU's name for the key that types `c`, "" when there is none.
    static std::string KeyName(char c);

    // The screen as it stands.
    TextScreen Screen();
    // The screen once it has stood still: two reads 0.15 s apart alike
    // (cells and cursor), within 5 s.
    TextScreen SettledScreen();
    // Polls the screen until `done` holds; false after `seconds`.
    bool WaitScreen(const std::function<bool(const TextScreen&)>& done, double seconds);
    bool WaitText(const std::string& text, double seconds);
    // Guest memory, `size` bytes from physical address `address`.
    std::string Memory(uint32_t address, uint32_t size);

    // True once the file (a DOS path from the root, "X.TXT" or
    // "FDOS\\Y.TXT") stands on the drive, written and closed.
    bool WaitFile(const std::string& name, double seconds, char drive = 'A');
    // Its bytes, "" when it is not there.
    std::string FileText(const std::string& name, char drive = 'A');
    bool HasFile(const std::string& name, char drive = 'A');

    // A command of QEMU's monitor and its answer.
    std::string Monitor(const std::string& command);
    // QEMU's own output (its errors).
    std::string Log();
    // Ends QEMU (the floppy copies keep what the guest wrote).
    void Quit();

private:
    std::string Image(char drive) const;
    std::string DosPath(const std::string& name) const;
    void ConnectMonitor();
    int Connect(const std::string& path);
    void KeyEvent(const std::string& name, bool down);
    std::string Qmp(const std::string& json);

    std::string work_;
    std::string drive_b_;
    pid_t qemu_ = -1;
    int monitor_ = -1;
    int qmp_ = -1;
};

}  // namespace hosttest
