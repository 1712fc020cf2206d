// Every int 21h function this DOS has: its number, the kernel's member
// that carries it out (the comment names the file it is in), and whether it
// first waits for the slow disk (No, Yes, or IfFile: when the handle in BX
// is a file, not a device).  A member that answers several numbers is
// listed with DOS_FUNCTION at its first and DOS_ALSO at the others.
//
// The kernel declares its members from this list (kernel.h) and the engine
// builds its table from it (engine.cpp): a new function is a line here and
// its body.  50h, 51h, 62h and 33h are not here: the entry answers them at
// once, without a frame (OnQuick).
//
// A list, not a header: the includer defines DOS_FUNCTION and DOS_ALSO.
DOS_FUNCTION(0x00, EndProgram, No)              // process.cpp
DOS_FUNCTION(0x01, ReadKeyEcho, No)             // character_io.cpp
DOS_FUNCTION(0x02, DisplayCharacter, No)        // character_io.cpp
DOS_FUNCTION(0x03, AuxiliaryInput, No)          // character_io.cpp
DOS_FUNCTION(0x04, AuxiliaryOutput, No)         // character_io.cpp
DOS_FUNCTION(0x05, PrinterOutput, No)           // character_io.cpp
DOS_FUNCTION(0x06, DirectConsole, No)           // character_io.cpp
DOS_FUNCTION(0x07, DirectInput, No)             // character_io.cpp
DOS_FUNCTION(0x08, ReadKeyQuiet, No)            // character_io.cpp
DOS_FUNCTION(0x09, DisplayString, No)           // character_io.cpp
DOS_FUNCTION(0x0A, BufferedInput, No)           // character_io.cpp
DOS_FUNCTION(0x0B, InputStatus, No)             // character_io.cpp
DOS_FUNCTION(0x0C, FlushAndInput, No)           // character_io.cpp
DOS_FUNCTION(0x0D, DiskReset, No)               // system.cpp
DOS_FUNCTION(0x0E, SelectDisk, No)              // system.cpp
DOS_FUNCTION(0x0F, FcbNotFound, No)             // system.cpp, open
DOS_ALSO(0x10, FcbNotFound, No)                 // close
DOS_ALSO(0x11, FcbNotFound, No)                 // search first
DOS_ALSO(0x12, FcbNotFound, No)                 // search next
DOS_ALSO(0x13, FcbNotFound, No)                 // delete
DOS_FUNCTION(0x14, FcbNoRecord, No)             // system.cpp, sequential read
DOS_ALSO(0x15, FcbNoRecord, No)                 // sequential write
DOS_ALSO(0x16, FcbNotFound, No)                 // create
DOS_ALSO(0x17, FcbNotFound, No)                 // rename
DOS_FUNCTION(0x19, CurrentDisk, No)             // system.cpp
DOS_FUNCTION(0x1A, SetDta, No)                  // system.cpp
DOS_ALSO(0x21, FcbNoRecord, No)                 // random read
DOS_ALSO(0x22, FcbNoRecord, No)                 // random write
DOS_ALSO(0x23, FcbNotFound, No)                 // file size
DOS_FUNCTION(0x24, SetRandomRecord, No)         // system.cpp
DOS_FUNCTION(0x25, SetVector, No)               // system.cpp
DOS_ALSO(0x27, FcbNoRecord, No)                 // random block read
DOS_ALSO(0x28, FcbNoRecord, No)                 // random block write
DOS_FUNCTION(0x2A, GetDate, No)                 // system.cpp
DOS_FUNCTION(0x2B, SetDate, No)                 // system.cpp
DOS_FUNCTION(0x2C, GetTime, No)                 // system.cpp
DOS_FUNCTION(0x2D, SetTime, No)                 // system.cpp
DOS_FUNCTION(0x2E, SetVerify, No)               // system.cpp
DOS_FUNCTION(0x2F, GetDta, No)                  // system.cpp
DOS_FUNCTION(0x30, GetVersion, No)              // system.cpp
DOS_FUNCTION(0x31, KeepProgram, No)             // process.cpp
DOS_FUNCTION(0x34, InDosAddress, No)            // system.cpp
DOS_FUNCTION(0x35, GetVector, No)               // system.cpp
DOS_FUNCTION(0x36, FreeSpace, Yes)              // paths.cpp
DOS_FUNCTION(0x37, SwitchCharacter, No)         // system.cpp
DOS_FUNCTION(0x39, MakeDirectory, Yes)          // paths.cpp
DOS_FUNCTION(0x3A, RemoveDirectory, Yes)        // paths.cpp
DOS_FUNCTION(0x3B, ChangeDirectory, No)         // paths.cpp
DOS_FUNCTION(0x3C, CreateFile, Yes)             // handles.cpp
DOS_FUNCTION(0x3D, OpenExistingFile, Yes)       // handles.cpp
DOS_FUNCTION(0x3E, CloseHandle, IfFile)         // handles.cpp
DOS_FUNCTION(0x3F, ReadHandle, IfFile)          // handles.cpp
DOS_FUNCTION(0x40, WriteHandle, IfFile)         // handles.cpp
DOS_FUNCTION(0x41, DeleteFile, Yes)             // paths.cpp
DOS_FUNCTION(0x42, SeekHandle, No)              // handles.cpp
DOS_FUNCTION(0x43, FileAttributes, Yes)         // paths.cpp
DOS_FUNCTION(0x44, DeviceControl, No)           // handles.cpp
DOS_FUNCTION(0x45, DuplicateHandle, No)         // handles.cpp
DOS_FUNCTION(0x46, ForceDuplicate, No)          // handles.cpp
DOS_FUNCTION(0x47, CurrentDirectory, No)        // paths.cpp
DOS_FUNCTION(0x48, AllocateMemory, No)          // memory.cpp
DOS_FUNCTION(0x49, FreeMemory, No)              // memory.cpp
DOS_FUNCTION(0x4A, ResizeMemory, No)            // memory.cpp
DOS_FUNCTION(0x4B, ExecProgram, Yes)            // process.cpp
DOS_FUNCTION(0x4C, ExitProgram, No)             // process.cpp
DOS_FUNCTION(0x4D, ExitCode, No)                // process.cpp
DOS_FUNCTION(0x4E, FindFirst, Yes)              // find.cpp
DOS_FUNCTION(0x4F, FindNext, Yes)               // find.cpp
DOS_FUNCTION(0x52, ListOfLists, No)             // system.cpp
DOS_FUNCTION(0x54, GetVerify, No)               // system.cpp
DOS_FUNCTION(0x56, RenameFile, Yes)             // paths.cpp
DOS_FUNCTION(0x57, FileTime, No)                // handles.cpp
DOS_FUNCTION(0x58, AllocationStrategy, No)      // memory.cpp
DOS_FUNCTION(0x59, ExtendedError, No)           // system.cpp
DOS_FUNCTION(0x5B, CreateNewFile, No)           // handles.cpp
DOS_FUNCTION(0x5D, ServerCall, No)              // system.cpp
DOS_FUNCTION(0x67, SetHandleCount, No)          // handles.cpp
