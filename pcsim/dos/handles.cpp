// Handles: the system file table (mirrored into the kernel's segment, where
// programs find it through the list of lists), the job file table of each
// PSP that maps handles onto it, and the handle functions.  Reads and
// writes of CON, AUX and PRN go to the character devices (character_io.cpp).
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "pcsim/dos/kernel.h"

namespace pcsim {

using namespace dos;

namespace {

bool IsCharacterDevice(Device device)
{
    return device == Device::Con || device == Device::Aux || device == Device::Prn;
}

}  // namespace

// The system file table.

void FileTable::Attach(Cpu& cpu, uint32_t first, size_t entries)
{
    cpu_ = &cpu;
    first_ = first;
    entries_.assign(entries, OpenFile{});
    for (size_t i = 0; i < entries; ++i) Mirror(i);
}

int FileTable::FreeEntry() const
{
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].refs == 0 && entries_[i].fd < 0) return static_cast<int>(i);
    return -1;
}

void FileTable::Put(size_t index, OpenFile file)
{
    entries_[index] = std::move(file);
    Mirror(index);
}

void FileTable::AddReference(size_t index)
{
    ++entries_[index].refs;
    Mirror(index);
}

bool FileTable::DropReference(size_t index)
{
    bool last = --entries_[index].refs == 0;
    Mirror(index);
    return last;
}

void FileTable::Mirror(size_t index)
{
    const OpenFile& file = entries_[index];
    uint32_t at = first_ + static_cast<uint32_t>(index) * kSftEntrySize;
    std::vector<uint8_t> zero(kSftEntrySize, 0);
    cpu_->WriteBlock(at, zero.data(), kSftEntrySize);
    if (file.refs == 0) return;
    cpu_->Write16(at + 0x00, static_cast<uint16_t>(file.refs));
    cpu_->Write16(at + 0x02, file.mode);
    cpu_->Write8(at + 0x04, file.attribute);
    uint16_t info = file.device == Device::File ? static_cast<uint16_t>(2 | (file.written ? 0 : 0x40)) : file.device_info;
    cpu_->Write16(at + 0x05, info);
    uint32_t size = 0;
    if (file.fd >= 0) {
        struct stat st;
        if (fstat(file.fd, &st) == 0) size = static_cast<uint32_t>(st.st_size);
    }
    cpu_->Write32(at + 0x11, size);
    cpu_->Write32(at + 0x15, file.position);
    std::string fcb = FcbForm(file.name);
    cpu_->WriteBlock(at + 0x20, fcb.data(), 11);
    cpu_->Write16(at + 0x31, file.owner);
}

// The job file tables and the handle functions.

int Dos::Kernel::SftForHandle(uint16_t handle) const
{
    if (handle >= JftSize(processes.Current())) return -1;
    uint8_t index = cpu.Read8(JftAddress(processes.Current()) + handle);
    if (index == 0xFF || !sft.InUse(index)) return -1;
    return index;
}

uint16_t Dos::Kernel::OpenHandle(uint16_t sft_index, uint16_t& handle)
{
    uint32_t jft = JftAddress(processes.Current());
    uint16_t size = JftSize(processes.Current());
    for (uint16_t h = 0; h < size; ++h) {
        if (cpu.Read8(jft + h) == 0xFF) {
            cpu.Write8(jft + h, static_cast<uint8_t>(sft_index));
            handle = h;
            return 0;
        }
    }
    return kTooManyOpenFiles;
}

void Dos::Kernel::CloseSft(int index)
{
    const OpenFile& file = sft[index];
    if (file.device == Device::File) {
        if (file.fd >= 0) close(file.fd);
        if (file.written) {
            std::string dir = file.host_path.substr(0, file.host_path.find_last_of('/'));
            struct stat st;
            bool writable = stat(file.host_path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR);
            uint8_t attr = drive.Attributes(dir, file.name, false, writable);
            if (!(attr & 0x20)) drive.SetAttributes(dir, file.name, static_cast<uint8_t>(attr | 0x20));
        }
    }
    bool standard = index < 3;
    Device device = file.device;
    std::string name = file.name;
    uint16_t info = file.device_info;
    OpenFile closed;
    if (standard) {
        // The standard devices keep their entries for later opens.
        closed.device = device;
        closed.name = name;
        closed.device_info = info;
        closed.mode = 2;
    }
    sft.Put(index, closed);
}

void Dos::Kernel::ReleaseHandle(uint16_t psp, uint16_t handle)
{
    uint32_t jft = JftAddress(psp);
    uint8_t index = cpu.Read8(jft + handle);
    cpu.Write8(jft + handle, 0xFF);
    if (!sft.InUse(index)) return;
    if (sft.DropReference(index)) CloseSft(index);
}

uint16_t Dos::Kernel::WriteFile(OpenFile& file, uint32_t address, uint16_t count, uint16_t& written)
{
    std::vector<uint8_t> data(count);
    cpu.ReadBlock(address, data.data(), count);
    return WriteBytes(file, data.data(), count, written);
}

uint16_t Dos::Kernel::WriteBytes(OpenFile& file, const uint8_t* data, uint16_t count, uint16_t& written)
{
    written = 0;
    struct stat st;
    if (fstat(file.fd, &st) != 0) return kAccessDenied;
    uint32_t size = static_cast<uint32_t>(st.st_size);
    uint32_t pos = file.position;
    if (count == 0) {
        // A write of nothing sets the file's end at the position.
        if (!disk.Fits(size, pos)) return kAccessDenied;
        if (ftruncate(file.fd, pos) != 0) return kAccessDenied;
        disk.Resized(size, pos);
        file.written = true;
        return 0;
    }
    // The end in 64 bits: a write just below 4 GB does not wrap round to a
    // short file, and no file grows past 4 GB - 1.
    uint64_t end = static_cast<uint64_t>(pos) + count;
    uint64_t limit = std::min<uint64_t>(static_cast<uint64_t>(size) + disk.Free(), 0xFFFFFFFF);
    if (end > size && end > limit) {
        // The disk fills up: only what fits is written.
        count = limit > pos ? static_cast<uint16_t>(std::min<uint64_t>(limit - pos, count)) : 0;
        end = static_cast<uint64_t>(pos) + count;
        if (count == 0) return 0;
    }
    if (count > 0) {
        ssize_t n = pwrite(file.fd, data, count, pos);
        if (n < 0) return kAccessDenied;
        count = static_cast<uint16_t>(n);
        end = static_cast<uint64_t>(pos) + count;
    }
    if (end > size) disk.Resized(size, end);
    file.position = static_cast<uint32_t>(end);
    file.written = true;
    written = count;
    return 0;
}
End Dos::Kernel::OpenNamed(const Frame& f, bool create, bool must_be_new)
{
    uint16_t attr = f.Get(kCX);
    uint8_t mode = create ? 2 : f.Low(kAX);
    if (!create && (mode & 0x07) > 2) return Fail(f, kInvalidAccess);
    if (create && (attr & 0x18)) return Fail(f, kAccessDenied);
    Resolved r = ResolveAt(f.Get(kDS), f.Get(kDX));
    if (r.error) return Fail(f, create && r.error == kFileNotFound ? uint16_t(kPathNotFound) : r.error);
    if (r.wildcard) return Fail(f, create ? kPathNotFound : kFileNotFound);
    int index = sft.FreeEntry();
    if (index < 0) return Fail(f, kTooManyOpenFiles);
    uint16_t handle = 0;
    {
        // A free handle must be there before anything changes on disk.
        uint32_t jft = JftAddress(processes.Current());
        uint16_t size = JftSize(processes.Current());
        bool any = false;
        for (uint16_t h = 0; h < size && !any; ++h) any = cpu.Read8(jft + h) == 0xFF;
        if (!any) return Fail(f, kTooManyOpenFiles);
    }
    OpenFile file;
    file.mode = mode;
    file.owner = processes.Current();
    if (r.device != Device::None) {
        file.device = r.device;
        file.name = r.name;
        file.device_info = r.device == Device::Con ? 0x80D3
                         : r.device == Device::Aux ? 0x80C0
                         : r.device == Device::Prn ? 0xA8C0 : 0x8084;
    } else {
        if (!r.exists && !create) return Fail(f, kFileNotFound);
        if (r.exists && must_be_new) return Fail(f, kFileExists);
        if (r.is_dir) return Fail(f, kAccessDenied);
        uint8_t current = 0;
        struct stat st{};
        if (r.exists) {
            bool writable = stat(r.host.c_str(), &st) == 0 && (st.st_mode & S_IWUSR);
            current = drive.Attributes(r.host_dir, r.name, false, writable);
            if ((current & 0x01) && (create || (mode & 0x07) != 0)) return Fail(f, kAccessDenied);
        }
        int flags = (create || (mode & 0x07) != 0) ? O_RDWR : O_RDONLY;
        if (create) flags |= O_CREAT | O_TRUNC;
        int fd = open(r.host.c_str(), flags, 0666);
        if (fd < 0 && !create && flags == O_RDWR) fd = open(r.host.c_str(), O_RDONLY);
        // A directory the host will not write in (read-only, not ours)
        // refuses the file as DOS refuses one on a full or locked
        // directory; only a path that is not there is "path not found".
        if (fd < 0) return Fail(f, create && (errno == ENOENT || errno == ENOTDIR) ? kPathNotFound : kAccessDenied);
        if (create) {
            if (r.exists) disk.GiveBack(static_cast<uint64_t>(st.st_size));
            drive.SetAttributes(r.host_dir, r.name, static_cast<uint8_t>((attr & 0x07) | 0x20));
            current = static_cast<uint8_t>((attr & 0x07) | 0x20);
        }
        file.device = Device::File;
        file.fd = fd;
        file.host_path = r.host;
        file.name = r.name;
        file.attribute = current;
        file.written = false;
    }
    file.refs = 1;
    sft.Put(index, file);
    OpenHandle(static_cast<uint16_t>(index), handle);
    f.Set(kAX, handle);
    return Succeed(f);
}

Task<End> Dos::Kernel::CreateFile(Frame f, Call&) { co_return OpenNamed(f, true, false); }
Task<End> Dos::Kernel::OpenExistingFile(Frame f, Call&) { co_return OpenNamed(f, false, false); }
Task<End> Dos::Kernel::CreateNewFile(Frame f, Call&) { co_return OpenNamed(f, true, true); }

Task<End> Dos::Kernel::CloseHandle(Frame f, Call&)
{
    int index = SftForHandle(f.Get(kBX));
    if (index < 0) co_return Fail(f, kInvalidHandle);
    ReleaseHandle(processes.Current(), f.Get(kBX));
    co_return Succeed(f);
}

Task<End> Dos::Kernel::ReadHandle(Frame f, Call& c)
{
    int index = SftForHandle(f.Get(kBX));
    if (index < 0) co_return Fail(f, kInvalidHandle);
    FileTable::Edit edit = sft.Change(index);
    OpenFile& file = *edit;
    if (IsCharacterDevice(file.device)) {
        End end = co_await ReadDevice(f, c, file.device);
        co_return end;
    }
    if ((file.mode & 0x07) == 1) co_return Fail(f, kAccessDenied);
    if (file.device == Device::Nul) {
        f.Set(kAX, 0);
        co_return Succeed(f);
    }
    if (file.device != Device::File) co_return NoSuchFunction(f);
    uint16_t count = FitInSegment(f.Get(kDX), f.Get(kCX));
    std::vector<uint8_t> data(count);
    ssize_t n = count ? pread(file.fd, data.data(), count, file.position) : 0;
    if (n < 0) co_return Fail(f, kAccessDenied);
    cpu.WriteBlock(Linear(f.Get(kDS), f.Get(kDX)), data.data(), static_cast<uint32_t>(n));
    file.position += static_cast<uint32_t>(n);
    f.Set(kAX, static_cast<uint16_t>(n));
    co_return Succeed(f);
}

Task<End> Dos::Kernel::WriteHandle(Frame f, Call& c)
{
    int index = SftForHandle(f.Get(kBX));
    if (index < 0) co_return Fail(f, kInvalidHandle);
    FileTable::Edit edit = sft.Change(index);
    OpenFile& file = *edit;
    if (IsCharacterDevice(file.device)) {
        End end = co_await WriteDevice(f, c, file.device);
        co_return end;
    }
    if ((file.mode & 0x07) == 0 && file.device == Device::File) co_return Fail(f, kAccessDenied);
    if (file.device == Device::Nul) {
        f.Set(kAX, f.Get(kCX));
        co_return Succeed(f);
    }
    if (file.device != Device::File) co_return NoSuchFunction(f);
    uint16_t written = 0;
    uint16_t error = WriteFile(file, Linear(f.Get(kDS), f.Get(kDX)), FitInSegment(f.Get(kDX), f.Get(kCX)), written);
    if (error) co_return Fail(f, error);
    f.Set(kAX, written);
    co_return Succeed(f);
}

Task<End> Dos::Kernel::SeekHandle(Frame f, Call&)
{
    int index = SftForHandle(f.Get(kBX));
    if (index < 0) co_return Fail(f, kInvalidHandle);
    uint8_t how = f.Low(kAX);
    if (how > 2) co_return Fail(f, kInvalidFunction);
    FileTable::Edit edit = sft.Change(index);
    OpenFile& file = *edit;
    uint32_t offset = (static_cast<uint32_t>(f.Get(kCX)) << 16) | f.Get(kDX);
    if (file.device != Device::File) {
        f.Set(kAX, 0);
        f.Set(kDX, 0);
        co_return Succeed(f);
    }
    uint32_t base = 0;
    if (how == 1) base = file.position;
    if (how == 2) {
        struct stat st{};
        fstat(file.fd, &st);
        base = static_cast<uint32_t>(st.st_size);
    }
    file.position = base + offset;
    f.Set(kAX, static_cast<uint16_t>(file.position));
    f.Set(kDX, static_cast<uint16_t>(file.position >> 16));
    co_return Succeed(f);
}

Task<End> Dos::Kernel::DeviceControl(Frame f, Call& c)
{
    uint8_t how = f.Low(kAX);
    switch (how) {
    case 0x00: case 0x01: case 0x06: case 0x07: case 0x0A: {
        int index = SftForHandle(f.Get(kBX));
        if (index < 0) co_return Fail(f, kInvalidHandle);
        FileTable::Edit edit = sft.Change(index);
    OpenFile& file = *edit;
        bool device = file.device != Device::File;
        if (how == 0x00) {
            uint16_t info = device ? file.device_info : static_cast<uint16_t>(2 | (file.written ? 0 : 0x40));
            f.Set(kDX, info);
            f.Set(kAX, info);
        } else if (how == 0x01) {
            if (!device || f.High(kDX) != 0) co_return Fail(f, kInvalidFunction);
            file.device_info = static_cast<uint16_t>((file.device_info & 0xFF00) | 0x80 | (f.Low(kDX) & 0x7F));
            for (size_t i = 0; i < sft.Size(); ++i) {
                if (static_cast<int>(i) == index || !sft.InUse(i) || sft[i].device != file.device) continue;
                sft.Change(i)->device_info = file.device_info;
            }
        } else if (how == 0x06) {
            // Input status: CON asks the keyboard.
            if (file.device == Device::Con) {
                End end = co_await ConsoleReady(f, c);
                co_return end;
            }
            if (device) f.SetLow(kAX, file.device == Device::Nul ? 0 : 0xFF);
            else {
                struct stat st{};
                fstat(file.fd, &st);
                f.SetLow(kAX, file.position < static_cast<uint32_t>(st.st_size) ? 0xFF : 0x00);
            }
        } else if (how == 0x07) {
            f.SetLow(kAX, 0xFF);
        } else {
            f.Set(kDX, 0);
        }
        co_return Succeed(f);
    }
    case 0x08: case 0x09: {
        uint8_t number = f.Low(kBX);
        if (number != 0 && number != 3) co_return Fail(f, kInvalidDrive);
        if (how == 0x08) f.Set(kAX, 1);  // fixed
        else f.Set(kDX, 0);              // local
        co_return Succeed(f);
    }
    default:
        co_return Fail(f, kInvalidFunction);
    }
}

Task<End> Dos::Kernel::DuplicateHandle(Frame f, Call&)
{
    int index = SftForHandle(f.Get(kBX));
    if (index < 0) co_return Fail(f, kInvalidHandle);
    uint16_t handle = 0;
    if (OpenHandle(static_cast<uint16_t>(index), handle)) co_return Fail(f, kTooManyOpenFiles);
    f.Set(kAX, handle);
    sft.AddReference(index);
    co_return Succeed(f);
}

Task<End> Dos::Kernel::ForceDuplicate(Frame f, Call&)
{
    int index = SftForHandle(f.Get(kBX));
    if (index < 0) co_return Fail(f, kInvalidHandle);
    uint16_t handle = f.Get(kCX);
    if (handle >= JftSize(processes.Current())) co_return Fail(f, kInvalidHandle);
    if (SftForHandle(handle) >= 0) ReleaseHandle(processes.Current(), handle);
    cpu.Write8(JftAddress(processes.Current()) + handle, static_cast<uint8_t>(index));
    sft.AddReference(index);
    co_return Succeed(f);
}

// 67h (DOS 3.3 and later): a table of more than 20 handles goes into a
// block of its own, owned by the program; 20 or fewer is the PSP's own
// table again.  Handles beyond the new count must be closed first.
Task<End> Dos::Kernel::SetHandleCount(Frame f, Call&)
{
    if (Version() < 3 || (Version() == 3 && settings.dos_minor < 30)) co_return NoSuchFunction(f);
    uint16_t count = std::max(f.Get(kBX), kJftEntries);
    uint16_t old_size = JftSize(processes.Current());
    uint32_t old_jft = JftAddress(processes.Current());
    uint16_t old_seg = cpu.Read16(Linear(processes.Current(), 0x36));
    for (uint32_t h = count; h < old_size; ++h)
        if (cpu.Read8(old_jft + h) != 0xFF) co_return Fail(f, kTooManyOpenFiles);
    std::vector<uint8_t> table(count, 0xFF);
    cpu.ReadBlock(old_jft, table.data(), std::min(old_size, count));
    uint16_t seg = processes.Current(), offset = 0x18;
    if (count > kJftEntries) {
        uint16_t largest = 0;
        uint16_t error = arena.Allocate(static_cast<uint16_t>((count + 15u) / 16), processes.Current(), seg, largest);
        if (error) co_return Fail(f, error);
        offset = 0;
    }
    cpu.WriteBlock(Linear(seg, offset), table.data(), count);
    cpu.Write16(Linear(processes.Current(), 0x32), count);
    cpu.Write16(Linear(processes.Current(), 0x34), offset);
    cpu.Write16(Linear(processes.Current(), 0x36), seg);
    // A table of an earlier 67h goes back.
    if (old_jft != Linear(processes.Current(), 0x18) && old_jft == Linear(old_seg, 0)) arena.Free(old_seg);
    co_return Succeed(f);
}

Task<End> Dos::Kernel::FileTime(Frame f, Call&)
{
    int index = SftForHandle(f.Get(kBX));
    if (index < 0) co_return Fail(f, kInvalidHandle);
    FileTable::Edit edit = sft.Change(index);
    OpenFile& file = *edit;
    uint8_t how = f.Low(kAX);
    if (how > 1) co_return Fail(f, kInvalidFunction);
    if (file.device != Device::File) {
        if (how == 0) {
            f.Set(kCX, 0);
            f.Set(kDX, 0);
        }
        co_return Succeed(f);
    }
    if (how == 0) {
        struct stat st{};
        fstat(file.fd, &st);
        uint16_t time = 0, date = 0;
        DosStamp(st.st_mtime, time, date);
        f.Set(kCX, time);
        f.Set(kDX, date);
    } else {
        uint16_t time = f.Get(kCX), date = f.Get(kDX);
        struct tm t{};
        t.tm_year = 80 + (date >> 9);
        t.tm_mon = ((date >> 5) & 15) - 1;
        t.tm_mday = date & 31;
        t.tm_hour = time >> 11;
        t.tm_min = (time >> 5) & 63;
        t.tm_sec = (time & 31) * 2;
        t.tm_isdst = -1;
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = mktime(&t);
        times[0].tv_nsec = times[1].tv_nsec = 0;
        futimens(file.fd, times);
    }
    co_return Succeed(f);
}

}  // namespace pcsim
