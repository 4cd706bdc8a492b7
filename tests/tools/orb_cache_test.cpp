// orb cache: setting up a session cache directory and cleaning it, also while another process holds it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/KorSpawnedProgram.h"
#include "tests/support/KorTestTempFolder.h"
#include "tests/tools/OrbToolRun.h"

namespace {

using orbtest::Lines;
using orbtest::RunOrb;

// The names the cache keeps on disk.
const char kVersioning[] = "CacheVersioning.txt";
const char kMarker[] = "DeleteCache.marker";

// lstat does not follow links, so a symbolic link counts as existing even when its target is gone.
bool Exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

class OrbCacheTest : public ::testing::Test {
 protected:
  // Also empty when the file is missing, since ReadFile answers "" then.
  std::string Versioning() const { return dir_.ReadFile(std::string("cache/") + kVersioning); }
  // Content as the sites leave it in a cache.
  void Fill() {
    ::mkdir(dir_.Path("cache/ConcurrentStreamCache/ab").c_str(), 0777);
    // Needs an earlier init: mkdir makes only the last level, and neither step reports a failure.
    // Tests that expect the content to be gone rest on this write having worked.
    dir_.WriteFile("cache/ConcurrentStreamCache/ab/stream", "bytes");
  }
  bool Filled() const { return Exists(dir_.Path("cache/ConcurrentStreamCache/ab/stream")); }

  KorTestTempFolder dir_;
  // Declared after dir_, because its initializer uses it.
  std::string head_ = dir_.Path("cache");
};

TEST_F(OrbCacheTest, InitRegistersTheSiteAndShowsTheOutcome) {
  // The folder is passed with a trailing slash, and the directory line below is expected without
  // it.
  const auto init = RunOrb({"cache", "init", "--schema", "AW", head_ + "/"});
  ASSERT_EQ(init.exitCode, 0) << init.err;
  const std::vector<std::string> lines = Lines(init.out);
  ASSERT_EQ(lines.size(), 6u) << init.out;
  EXPECT_EQ(lines[1], "component   KorZansessionCacheFileInFileVSCpt 1.0");
  EXPECT_EQ(lines[2], "prefix      AW:///");
  EXPECT_EQ(lines[3], "directory   " + head_);
  EXPECT_EQ(lines[4], "lock        not required");
  EXPECT_TRUE(Exists(head_ + "/Index") && Exists(head_ + "/ConcurrentStreamCache"));
  // Without --index-version no version file is written.
  EXPECT_FALSE(Exists(head_ + "/" + kVersioning));
}

TEST_F(OrbCacheTest, InitWithAnIndexVersionKeepsOrEmptiesTheCache) {
  ASSERT_EQ(RunOrb({"cache", "init", "--index-version", "I1", head_}).exitCode, 0);
  EXPECT_EQ(Versioning(), "I1");
  Fill();
  // The same version again keeps the content, while I2 further down empties the cache and replaces
  // the stored version.
  const auto same = RunOrb({"cache", "init", "--index-version", "I1", "--json", head_});
  ASSERT_EQ(same.exitCode, 0) << same.err;
  EXPECT_NE(same.out.find("\"locked\":true,\"versioning\":\"I1\",\"cleaningForced\":false"),
            std::string::npos)
      << same.out;
  EXPECT_TRUE(Filled());
  ASSERT_EQ(RunOrb({"cache", "init", "--index-version", "I2", head_}).exitCode, 0);
  EXPECT_FALSE(Filled());
  EXPECT_EQ(Versioning(), "I2");
}

TEST_F(OrbCacheTest, CleanEmptiesTheCacheAndKeepsItsVersion) {
  ASSERT_EQ(RunOrb({"cache", "init", "--index-version", "I7", head_}).exitCode, 0);
  Fill();
  const auto clean = RunOrb({"cache", "clean", head_});
  ASSERT_EQ(clean.exitCode, 0) << clean.err;
  EXPECT_EQ(clean.out, "cleaned  " + head_ + "\n");
  EXPECT_FALSE(Filled());
  // The version survives the cleaning, and no marker stays behind to ask for another one.
  EXPECT_EQ(Versioning(), "I7");
  EXPECT_FALSE(Exists(head_ + "/" + kMarker));
}

TEST_F(OrbCacheTest, CleanLeavesAHeldCacheAndItsMarkerForItsNextStart) {
  ASSERT_EQ(RunOrb({"cache", "init", "--index-version", "I1", head_}).exitCode, 0);
  Fill();
  KorSpawnedProgram holder(
      {KOR_CACHE_SITE_HOLDER, "KorZanPowerIOCacheFileVSCpt", head_, "TRUE", "I1", "FALSE", "hold"});
  // Blocks until the holder reports its init, so the clean below is sure to meet a cache in use.
  // If this fails, the holder's destructor still ends the process.
  ASSERT_EQ(holder.ReadLine(), "init 0x00000000");
  const auto clean = RunOrb({"cache", "clean", head_});
  EXPECT_EQ(clean.exitCode, 1);
  EXPECT_EQ(clean.err,
            "orb cache: " + head_ +
                ": not cleaned: another process holds the cache, or some of its files cannot be removed; it "
                "is cleaned at its next start with the lock (0x80004005 E_FAIL)\n");
  EXPECT_TRUE(Filled());
  EXPECT_TRUE(Exists(head_ + "/" + kMarker));
  // Wait closes the holder's input first and returns once the process is gone, so the next init
  // runs without it.
  EXPECT_EQ(holder.Wait(), 0);
  // The version is the one already stored, which by itself would keep the content. The emptying
  // therefore comes from the marker the failed clean left.
  ASSERT_EQ(RunOrb({"cache", "init", "--index-version", "I1", head_}).exitCode, 0);  // its next start
  EXPECT_FALSE(Filled());
}

TEST_F(OrbCacheTest, CommandLineErrors) {
  ::mkdir(dir_.Path("plain").c_str(), 0777);
  dir_.WriteFile("plain/file.txt", "not a cache");
  ::mkdir(dir_.Path("plain/Index").c_str(), 0777);  // a folder of the user's, not a cache's content
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  };
  // Exit code 2 goes with command lines that are malformed, 1 with well-formed ones whose folder
  // is refused or fails. Each message is only a part of the expected error output, so paths that
  // vary can be left out.
  const Case cases[] = {
      {{"cache"}, 2, "orb cache: missing action (init or clean)"},
      {{"cache", "drop", head_}, 2, "orb cache: unknown action 'drop'"},
      {{"cache", "init"}, 2, "orb cache: init takes one HEAD folder"},
      {{"cache", "init", "--schema", "XY", head_}, 2, "orb cache: --schema takes PW or AW"},
      {{"cache", "clean", "--index-version", "1", head_}, 2, "orb cache: --index-version goes with init"},
      {{"cache", "clean", dir_.Path("plain")}, 1, "not a cache directory"},
      {{"cache", "init", "--index-version", "1", dir_.Path("plain")},
       1,
       "/plain: holds files but no cache (no CacheVersioning.txt, or Index and ConcurrentStreamCache): "
       "taking it with the lock would empty it"},
      {{"cache", "init", "/"}, 1, "orb cache: /: the root folder is never a cache directory"},
      {{"cache", "init", dir_.Path("plain/file.txt") + "/"},
       1,
       "/plain/file.txt/: failed (0x80004005 E_FAIL)"},
  };
  for (const Case& c : cases) {
    // Names the last argument in a failure, which for most cases is the folder.
    SCOPED_TRACE(c.args.back());
    const auto run = RunOrb(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // Checked after all the cases: the refused clean and init must have left the user's file and the
  // Index folder alone.
  EXPECT_EQ(dir_.ReadFile("plain/file.txt"), "not a cache");
  EXPECT_TRUE(Exists(dir_.Path("plain/Index")));
}

}  // namespace
