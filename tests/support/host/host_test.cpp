#include "tests/support/host/host_test.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <vector>

namespace hosttest {

namespace {

// The scratch drives this test program made, removed when it ends (what a
// test made read-only too).
struct ScratchDrives {
    std::vector<std::filesystem::path> made;
    ~ScratchDrives()
    {
        namespace fs = std::filesystem;
        std::error_code ignored;
        for (const auto& dir : made) {
            for (auto& entry : fs::recursive_directory_iterator(dir, ignored))
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
            fs::remove_all(dir, ignored);
        }
    }
};

ScratchDrives& Drives()
{
    static ScratchDrives drives;
    return drives;
}

}  // namespace

std::string ProgramPath(const char* name)
{
    return std::string(DOS_PROGRAM_DIR) + "/" + name;
}

std::string ScratchDrive(const std::string& name)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (name + "_XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "no scratch directory " << pattern;
        return pattern;
    }
    Drives().made.push_back(pattern);
    return pattern;
}

void ExpectProgramPassed(const std::string& output)
{
    size_t at = output.rfind("cases: ");
    ASSERT_NE(std::string::npos, at) << "no closing count in:\n" << output;
    EXPECT_NE(std::string::npos, output.find(" 0 failed", at)) << output;
    EXPECT_EQ(std::string::npos, output.find("FAIL ")) << output;
}

}  // namespace hosttest
