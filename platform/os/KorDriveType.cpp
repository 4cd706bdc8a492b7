#include "platform/os/KorDriveType.h"

#include <sys/vfs.h>

#include "platform/os/KorPosix.h"

namespace {

struct FileSystemKind {
  unsigned long type;
  KorDriveType drive;
};

// statfs type numbers (linux/magic.h) of the file systems that are not local disks.
constexpr FileSystemKind kKinds[] = {
    {0x6969UL, KorDriveRemote},       // NFS
    {0x517BUL, KorDriveRemote},       // SMB
    {0xFF534D42UL, KorDriveRemote},   // CIFS
    {0xFE534D42UL, KorDriveRemote},   // SMB2
    {0x5346414FUL, KorDriveRemote},   // AFS (OpenAFS)
    {0x6B414653UL, KorDriveRemote},   // AFS (kernel)
    {0x73757245UL, KorDriveRemote},   // Coda
    {0x01021997UL, KorDriveRemote},   // 9P
    {0x65735546UL, KorDriveRemote},   // FUSE
    {0x01021994UL, KorDriveRamDisk},  // tmpfs
    {0x858458F6UL, KorDriveRamDisk},  // ramfs
    {0x9660UL, KorDriveCdRom},        // ISO 9660
    {0x15013346UL, KorDriveCdRom},    // UDF
};

}  // namespace

KorDriveType KorDriveTypeOfFileSystem(unsigned long fileSystemType) {
  for (const FileSystemKind& kind : kKinds) {
    if (kind.type == fileSystemType) return kind.drive;
  }
  return KorDriveFixed;
}

KorDriveType KorGetDriveType(const std::string& path) {
  struct statfs info {};
  if (path.empty() || KorOs::StatFs(path.c_str(), &info) != 0) return KorDriveNoRootDir;
  // f_type is signed on some ABIs: keep the 32 bits of the magic number.
  return KorDriveTypeOfFileSystem(static_cast<unsigned long>(info.f_type) & 0xFFFFFFFFUL);
}
