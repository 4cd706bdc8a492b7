// The kind of storage that holds a folder, in the values of the Windows drive types: the test that tells
// a network folder from a local one.
#pragma once

#include "platform/sysbase0/KorOrbExport.h"

#include <string>

enum KorDriveType : unsigned int {
  KorDriveUnknown = 0,
  KorDriveNoRootDir = 1,  // nothing at the path, or its status cannot be had
  KorDriveRemovable = 2,
  KorDriveFixed = 3,
  KorDriveRemote = 4,  // a network or FUSE file system
  KorDriveCdRom = 5,
  KorDriveRamDisk = 6,
};

// The drive type of the file system that holds `path` (statfs, symbolic links followed): a network
// file system (NFS, CIFS/SMB, AFS, Coda, 9P) or a FUSE one is KorDriveRemote; tmpfs and ramfs are
// KorDriveRamDisk; ISO 9660 and UDF are KorDriveCdRom; every other file system is KorDriveFixed. A path
// whose file system cannot be asked (missing, not searchable) is KorDriveNoRootDir. Thread-safe.
KOR_ORB_API KorDriveType KorGetDriveType(const std::string& path);

// The drive type of a file system by its statfs type number (f_type).
KOR_ORB_API KorDriveType KorDriveTypeOfFileSystem(unsigned long fileSystemType);
