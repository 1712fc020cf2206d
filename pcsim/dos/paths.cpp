// Paths and directories on drive C:: making, removing and changing
// directories, deleting and renaming files, attributes, the current
// directory and the free space.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "pcsim/dos/kernel.h"

namespace pcsim {

using namespace dos;

Task<End> Dos::Kernel::FreeSpace(Frame f, Call&)
{
    uint8_t number = f.Low(kDX);  // 0 the default drive, 3 C:
    if (number != 0 && number != 3) {
        f.Set(kAX, 0xFFFF);
        co_return End::Done;
    }
    // Clusters of as few sectors as keep the count below FFF0h.
    uint16_t sectors = 1;
    while (disk.Free() / (512u * sectors) > 0xFFF0u && sectors < 128) sectors = static_cast<uint16_t>(sectors * 2);
    uint32_t free_clusters = disk.Free() / (512u * sectors);
    uint32_t total = std::min<uint32_t>(free_clusters + 1024, 0xFFF0);
    f.Set(kAX, sectors);
    f.Set(kBX, static_cast<uint16_t>(std::min<uint32_t>(free_clusters, 0xFFF0)));
    f.Set(kCX, 512);
    f.Set(kDX, static_cast<uint16_t>(total));
    co_return End::Done;
}

Task<End> Dos::Kernel::MakeDirectory(Frame f, Call&)
{
    Resolved r = ResolveAt(f.Get(kDS), f.Get(kDX));
    if (r.error) co_return Fail(f, r.error);
    if (r.wildcard || r.device != Device::None) co_return Fail(f, kPathNotFound);
    if (r.exists) co_return Fail(f, kAccessDenied);
    if (mkdir(r.host.c_str(), 0777) != 0) co_return Fail(f, kAccessDenied);
    co_return Succeed(f);
}

Task<End> Dos::Kernel::RemoveDirectory(Frame f, Call&)
{
    Resolved r = ResolveAt(f.Get(kDS), f.Get(kDX));
    if (r.error) co_return Fail(f, r.error);
    if (!r.exists || !r.is_dir || r.wildcard) co_return Fail(f, kPathNotFound);
    if (r.dos == "C:\\" || r.dos == drive.Current().Full()) co_return Fail(f, kCurrentDirectory);
    if (!drive.List(r.host, false).empty()) co_return Fail(f, kAccessDenied);
    drive.ForgetAttributes(r.host_dir, r.name);
    unlink((r.host + "/" + kAttributeFile).c_str());
    if (rmdir(r.host.c_str()) != 0) co_return Fail(f, kAccessDenied);
    co_return Succeed(f);
}

Task<End> Dos::Kernel::ChangeDirectory(Frame f, Call&)
{
    Resolved r = ResolveAt(f.Get(kDS), f.Get(kDX));
    if (r.error) co_return Fail(f, kPathNotFound);
    if (!r.exists || !r.is_dir || r.wildcard) co_return Fail(f, kPathNotFound);
    // A path DOS cannot keep is one it cannot find.
    if (!drive.Current().Change(r.dos)) co_return Fail(f, kPathNotFound);
    co_return Succeed(f);
}

Task<End> Dos::Kernel::DeleteFile(Frame f, Call&)
{
    Resolved r = ResolveAt(f.Get(kDS), f.Get(kDX));
    if (r.error) co_return Fail(f, r.error);
    if (r.wildcard) co_return Fail(f, kFileNotFound);
    if (r.device != Device::None) co_return Fail(f, kAccessDenied);
    if (!r.exists) co_return Fail(f, kFileNotFound);
    if (r.is_dir) co_return Fail(f, kAccessDenied);
    struct stat st{};
    stat(r.host.c_str(), &st);
    if (drive.Attributes(r.host_dir, r.name, false, (st.st_mode & S_IWUSR) != 0) & 0x01) co_return Fail(f, kAccessDenied);
    if (unlink(r.host.c_str()) != 0) co_return Fail(f, kAccessDenied);
    disk.GiveBack(static_cast<uint64_t>(st.st_size));
    drive.ForgetAttributes(r.host_dir, r.name);
    co_return Succeed(f);
}

Task<End> Dos::Kernel::FileAttributes(Frame f, Call&)
{
    uint8_t how = f.Low(kAX);
    if (how > 1) co_return Fail(f, kInvalidFunction);
    Resolved r = ResolveAt(f.Get(kDS), f.Get(kDX));
    if (r.error) co_return Fail(f, r.error);
    if (r.wildcard) co_return Fail(f, kFileNotFound);
    if (r.device != Device::None) co_return Fail(f, kFileNotFound);
    if (!r.exists) co_return Fail(f, kFileNotFound);
    if (r.dos == "C:\\") co_return Fail(f, kFileNotFound);
    if (how == 0) {
        struct stat st{};
        stat(r.host.c_str(), &st);
        f.Set(kCX, drive.Attributes(r.host_dir, r.name, r.is_dir, (st.st_mode & S_IWUSR) != 0));
        co_return Succeed(f);
    }
    uint16_t attr = f.Get(kCX);
    if (attr & 0xFFD8 || (r.is_dir && (attr & 0x01))) co_return Fail(f, kAccessDenied);
    drive.SetAttributes(r.host_dir, r.name, static_cast<uint8_t>(attr));
    co_return Succeed(f);
}

Task<End> Dos::Kernel::CurrentDirectory(Frame f, Call&)
{
    uint8_t number = f.Low(kDX);  // 0 the default drive, 3 C:
    if (number != 0 && number != 3) co_return Fail(f, kInvalidDrive);
    const std::string& path = drive.Current().Path();
    std::vector<uint8_t> text(path.begin(), path.end());
    text.push_back(0);
    GuestArea{&cpu, f.Get(kDS), f.Get(kSI)}.Write(0, text.data(), static_cast<uint32_t>(text.size()));
    f.Set(kAX, 0x0100);
    co_return Succeed(f);
}

Task<End> Dos::Kernel::RenameFile(Frame f, Call&)
{
    Resolved from = ResolveAt(f.Get(kDS), f.Get(kDX));
    Resolved to = ResolveAt(f.Get(kES), f.Get(kDI));
    if (from.error) co_return Fail(f, from.error);
    if (to.error) co_return Fail(f, to.error == kFileNotFound ? uint16_t(kPathNotFound) : to.error);
    if (from.wildcard || to.wildcard) co_return Fail(f, kFileNotFound);
    if (!from.exists || from.device != Device::None) co_return Fail(f, kFileNotFound);
    if (to.exists || to.device != Device::None) co_return Fail(f, kAccessDenied);
    struct stat st{};
    stat(from.host.c_str(), &st);
    uint8_t attr = drive.Attributes(from.host_dir, from.name, from.is_dir, (st.st_mode & S_IWUSR) != 0);
    if (rename(from.host.c_str(), to.host.c_str()) != 0) co_return Fail(f, kAccessDenied);
    drive.ForgetAttributes(from.host_dir, from.name);
    drive.SetAttributes(to.host_dir, to.name, attr);
    co_return Succeed(f);
}

}  // namespace pcsim
