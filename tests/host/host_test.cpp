#include "tests/host/host_test.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace hosttest {

std::string ProgramPath(const char* name)
{
    return std::string(DOS_PROGRAM_DIR) + "/" + name;
}

std::string ScratchDrive(const std::string& name)
{
    std::filesystem::path dir = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

void ExpectProgramPassed(const std::string& output)
{
    size_t at = output.rfind("cases: ");
    ASSERT_NE(std::string::npos, at) << "no closing count in:\n" << output;
    EXPECT_NE(std::string::npos, output.find(" 0 failed", at)) << output;
    EXPECT_EQ(std::string::npos, output.find("FAIL ")) << output;
}

}  // namespace hosttest
