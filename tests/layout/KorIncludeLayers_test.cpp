// Reads the #include lines of every source file of the library, the sites and the tools, and fails on
// one that points up a layer. The layers, from the bottom: platform, core values, interfaces and
// connections, session, facades, the URL utilities that call the facades, sites, tools. A file may
// include files of its own layer and of the layers below it, nothing else of the tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

enum Layer { kPlatform, kCoreValues, kInterfaces, kSession, kFacades, kUrlUtilities, kSites, kTools };

const char* LayerName(Layer layer) {
  static const char* const names[] = {"platform", "core values", "interfaces and connections", "session",
                                      "facades",  "URL utilities over the facades", "sites", "tools"};
  return names[layer];
}

// The layer of a file given by its path relative to the source root; nullopt for files outside the
// layered tree (tests, benchmarks, fuzz targets), which may include anything.
std::optional<Layer> LayerOf(const std::string& path) {
  struct Rule {
    const char* prefix;
    Layer layer;
  };
  // Most specific first: the URL utilities that call the facades live among the core values (their
  // headers, which include no facade, stay core values).
  static const Rule rules[] = {
      {"OrbUtils/KorOrbUrlUtils_FileAccess.cpp", kUrlUtilities},
      {"OrbUtils/KorOrbUrlExposedServices.cpp", kUrlUtilities},
      {"OrbUtils/KorOrbLocalStorageStreamLocker_Locks.cpp", kUrlUtilities},  // the last unlock's ReleaseURL
      {"OrbUtils/KorOrbUtils_Capture.cpp", kUrlUtilities},
      {"OrbUtils/KorOrbFileDescriptionServices.cpp", kUrlUtilities},  // descriptions copy and release through the facade
      {"OrbUtils/KorOrbLocalStorageSettingCtrl.cpp", kUrlUtilities},   // answers KorIOrbLocalStorageSettingAtt (a tie)  // copies the captured streams through the facade
      {"platform/", kPlatform},
      {"OrbUtils/", kCoreValues},
      {"TivCompositeStream/", kCoreValues},
      {"ProtectedInterfaces/", kInterfaces},
      {"OrbNetBase/", kInterfaces},
      {"OrbCoreSession/", kSession},
      {"OrbStreamConsumer/", kFacades},
      {"OrbDummyVaultSite/", kSites},
      {"sites/", kSites},
      {"tools/", kTools},
  };
  for (const Rule& rule : rules) {
    if (path.rfind(rule.prefix, 0) == 0) return rule.layer;
  }
  return std::nullopt;
}

struct Violation {
  std::string file;
  int line = 0;
  std::string included;
};

// The includes of `text` (a file at `path`) that point up a layer, or out of the layered tree into the
// tests, benchmarks or fuzz targets.
std::vector<Violation> ViolationsIn(const std::string& path, const std::string& text) {
  std::vector<Violation> out;
  const std::optional<Layer> own = LayerOf(path);
  if (!own) return out;
  static const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    std::smatch match;
    if (!std::regex_search(line, match, include)) continue;
    const std::string included = match[1];
    const std::optional<Layer> theirs = LayerOf(included);
    const bool outside = !theirs && included.find('/') != std::string::npos;
    if (outside || (theirs && *theirs > *own)) out.push_back({path, number, included});
  }
  return out;
}

TEST(IncludeLayers, LayersFollowTheFolders) {
  struct Case {
    const char* path;
    std::optional<Layer> layer;
  };
  const Case cases[] = {
      {"platform/KorSysTS/KorILockBytes2.h", kPlatform},
      {"OrbUtils/KorOrbUrl.h", kCoreValues},
      {"OrbUtils/KorOrbUrlUtils.h", kCoreValues},
      {"OrbUtils/KorOrbUrlUtils_FileAccess.cpp", kUrlUtilities},
      {"ProtectedInterfaces/KorIOrbVaultAccess.h", kInterfaces},
      {"OrbNetBase/KorOrbURLConnection.h", kInterfaces},
      {"OrbCoreSession/KorOrbUrlAndStreamSessionManager.h", kSession},
      {"OrbStreamConsumer/KorOrbUrlAndStreamManager.h", kFacades},
      {"sites/s3/KorOrbS3VaultSite.h", kSites},
      {"tools/orb/orb_cp.cpp", kTools},
      {"tests/support/KorFakeVaultSite.h", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(LayerOf(c.path), c.layer);
  }
}

TEST(IncludeLayers, AnIncludeUpALayerIsFound) {
  const std::string text =
      "#include \"platform/KorSysTS/KorUnicodeString.h\"\n"
      "#include <vector>\n"
      "  #  include \"OrbStreamConsumer/KorOrbUrlAndStreamManager.h\"\n"
      "#include \"tests/support/KorFakeILockBytes2.h\"\n";
  const std::vector<Violation> found = ViolationsIn("OrbCoreSession/X.cpp", text);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].line, 3);
  EXPECT_EQ(found[0].included, "OrbStreamConsumer/KorOrbUrlAndStreamManager.h");
  EXPECT_EQ(found[1].included, "tests/support/KorFakeILockBytes2.h");
  EXPECT_TRUE(ViolationsIn("sites/X.cpp", text.substr(0, text.rfind("#include"))).empty());
  EXPECT_TRUE(ViolationsIn("tests/X_test.cpp", text).empty());
}

TEST(IncludeLayers, NoSourceFileIncludesUpALayer) {
  const fs::path root(KOR_SOURCE_DIR);
  std::vector<Violation> found;
  int files = 0;
  for (const char* folder : {"platform", "OrbUtils", "TivCompositeStream", "ProtectedInterfaces",
                             "OrbNetBase", "OrbCoreSession", "OrbStreamConsumer", "OrbDummyVaultSite",
                             "sites", "tools"}) {
    ASSERT_TRUE(fs::is_directory(root / folder)) << folder;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / folder)) {
      const std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const std::string relative = fs::relative(entry.path(), root).generic_string();
      for (Violation& v : ViolationsIn(relative, text)) found.push_back(std::move(v));
      ++files;
    }
  }
  EXPECT_GT(files, 100);  // the tree was really read
  for (const Violation& v : found) {
    ADD_FAILURE() << v.file << ":" << v.line << " (" << LayerName(*LayerOf(v.file)) << ") includes \""
                  << v.included << "\""
                  << (LayerOf(v.included) ? std::string(" (") + LayerName(*LayerOf(v.included)) + ")"
                                          : std::string(" outside the layered tree"));
  }
}

}  // namespace
