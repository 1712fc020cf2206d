// The monitor and the resident fixture seen from outside the emulated PC:
// every write into video memory while the monitor installs, and DOS's
// memory control blocks after a removal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pcsim/dos/dos.h"
#include "pcsim/machine.h"
#include "pcsim/chips/video.h"
#include "tests/support/host/host_test.h"

namespace {

using pcsim::Machine;
using pcsim::Settings;

using hosttest::ExpectProgramPassed;
using hosttest::ProgramPath;
using hosttest::ScratchDrive;

struct Cell {
    int row, column;  // 1-based
    uint8_t character, attribute;
};

// The program's own word writes into the text screen, cell by cell.
std::vector<Cell> ProgramCells(const Machine& machine)
{
    std::vector<Cell> cells;
    uint32_t base = static_cast<uint32_t>(0xB800) * 16;
    for (const pcsim::VideoWrite& w : const_cast<Machine&>(machine).video().Writes()) {
        if (w.by_bios || w.address < base || w.address >= base + 4000) continue;
        EXPECT_EQ(2, w.size) << "a cell written in halves";
        EXPECT_EQ(0u, (w.address - base) % 2);
        uint32_t cell = (w.address - base) / 2;
        cells.push_back({static_cast<int>(cell / 80 + 1), static_cast<int>(cell % 80 + 1),
                         static_cast<uint8_t>(w.value & 0xFF), static_cast<uint8_t>((w.value >> 8) & 0xFF)});
    }
    return cells;
}

TEST(Monitor, InstallWritesOnlyTheBannerAndTheKeepProcessLine)
{
    Settings settings;
    settings.record_video_writes = true;
    Machine machine(settings);
    machine.dos().AddProgram(ProgramPath("OSTRUM.COM"));
    pcsim::RunResult result = machine.Run();
    ASSERT_TRUE(result.ok()) << result.message;
    ASSERT_EQ(1u, machine.dos().Programs().size());
    EXPECT_TRUE(machine.dos().Programs()[0].resident);
    EXPECT_EQ(0, machine.dos().Programs()[0].exit_code);

    pcsim::CursorState cursor = machine.video().Cursor();
    std::vector<Cell> cells = ProgramCells(machine);
    const std::string banner = "Ostrum Ver. 1.02";
    const std::string line = "Service: 31 " + std::string(66, ' ');
    // The banner at the cursor in 07h, then one service line: the start-up
    // calls before the keep-process call were not shown.
    ASSERT_EQ(banner.size() + line.size(), cells.size());
    for (size_t i = 0; i < banner.size(); ++i) {
        EXPECT_EQ(cursor.row, cells[i].row);
        EXPECT_EQ(cursor.column + static_cast<int>(i), cells[i].column);
        EXPECT_EQ(static_cast<uint8_t>(banner[i]), cells[i].character) << i;
        EXPECT_EQ(0x07, cells[i].attribute);
    }
    for (size_t i = 0; i < line.size(); ++i) {
        const Cell& c = cells[banner.size() + i];
        EXPECT_EQ(1, c.row);
        EXPECT_EQ(static_cast<int>(i + 1), c.column);
        EXPECT_EQ(static_cast<uint8_t>(line[i]), c.character) << i;
        EXPECT_EQ(0x09, c.attribute);
    }
    EXPECT_EQ(line, machine.video().RowText(1).substr(0, 78));
}

TEST(Monitor, EachCallWritesOneLineOnRowOneOnly)
{
    Settings settings;
    settings.record_video_writes = true;
    settings.drive_c = ScratchDrive("resident_monitor_register_dump");
    Machine machine(settings);
    machine.dos().AddProgram(ProgramPath("OSTRUM.COM"));
    machine.dos().AddProgram(ProgramPath("REGDUMP.COM"));
    pcsim::RunResult result = machine.Run();
    ASSERT_TRUE(result.ok()) << result.message;
    // REGDUMP.COM writes nothing into video memory itself; every cell the
    // programs wrote is a service line's, on row 1, columns 1-78, in 09h
    // (the banner aside).
    std::vector<Cell> cells = ProgramCells(machine);
    ASSERT_GT(cells.size(), 16u + 78u * 10);
    size_t lines = 0;
    for (size_t i = 16; i < cells.size(); ++i) {
        EXPECT_EQ(1, cells[i].row);
        EXPECT_LE(cells[i].column, 78);
        EXPECT_EQ(0x09, cells[i].attribute);
        if (cells[i].column == 1) ++lines;
    }
    // A line for each of the dump's 28 calls and for each function 40h
    // call of its printing.
    EXPECT_GT(lines, 28u);
}

TEST(Resident, RemovalLeavesNoBlockOfTheCopy)
{
    Machine machine;
    machine.dos().AddProgram(ProgramPath("FIXI.COM"));
    machine.dos().AddProgram(ProgramPath("FIXR.COM"));
    pcsim::RunResult result = machine.Run();
    ASSERT_TRUE(result.ok()) << result.message;
    const auto& runs = machine.dos().Programs();
    ASSERT_EQ(2u, runs.size());
    EXPECT_TRUE(runs[0].resident);
    ExpectProgramPassed(runs[1].output);
    uint16_t psp = runs[0].psp;
    ASSERT_NE(0, psp);
    for (const pcsim::MemoryBlock& block : machine.dos().MemoryBlocks()) {
        EXPECT_NE(psp, block.owner) << "block at " << std::hex << block.segment;
    }
    // The interrupt vectors point nowhere into the removed copy.
    for (int vector : {0x08, 0x09, 0x10, 0x13, 0x14, 0x16, 0x17, 0x21, 0x25, 0x26, 0x28}) {
        EXPECT_NE(psp, machine.Vector(static_cast<uint8_t>(vector)).segment) << std::hex << vector;
    }
}

}  // namespace
