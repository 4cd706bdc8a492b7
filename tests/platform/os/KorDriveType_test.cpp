/*
 * Checks how a file system type number, and then a path, is turned into a drive type. The first
 * test feeds numbers straight to the mapping, with no disk involved. The second asks about a real
 * temporary folder, so it asserts only what holds on whichever file system carries it.
 */
#include "platform/os/KorDriveType.h"

#include <gtest/gtest.h>

#include "tests/support/KorTestTempFolder.h"

namespace {

TEST(KorDriveType, NetworkAndFuseFileSystemsAreRemote) {
  struct Case {
    unsigned long type;
    KorDriveType drive;
  };
  const Case cases[] = {
      {0x6969, KorDriveRemote},      {0x517B, KorDriveRemote},     {0xFF534D42, KorDriveRemote},
      {0xFE534D42, KorDriveRemote},  {0x5346414F, KorDriveRemote}, {0x6B414653, KorDriveRemote},
      {0x73757245, KorDriveRemote},  {0x01021997, KorDriveRemote}, {0x65735546, KorDriveRemote},
      {0x01021994, KorDriveRamDisk}, {0x9660, KorDriveCdRom},      {0xEF53, KorDriveFixed},  // ext4
      {0x58465342, KorDriveFixed},                                                           // xfs
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(KorDriveTypeOfFileSystem(c.type), c.drive);
  }
}

TEST(KorDriveType, AskingThePathsFileSystem) {
  KorTestTempFolder dir;
  const KorDriveType here = KorGetDriveType(dir.Root());
  EXPECT_NE(here, KorDriveNoRootDir);
  EXPECT_NE(here, KorDriveUnknown);
  // The parent `missing` is absent too, so the answer must not be borrowed from the nearest folder
  // that exists.
  EXPECT_EQ(KorGetDriveType(dir.Path("missing/x")), KorDriveNoRootDir);
  EXPECT_EQ(KorGetDriveType(""), KorDriveNoRootDir);
}

}  // namespace
