// Reads the public headers of both libraries and fails on a class, struct or free function declared at
// namespace scope without the library's export mark (KOR_ORB_API, KOR_ORB_SITES_API): the library is
// built with hidden visibility, so an unmarked declaration links inside the library and nowhere else.
// Public headers are those a folder installs: every header of a library folder except those its
// CMakeLists.txt names after INTERNAL; for the sites, the headers sites/CMakeLists.txt installs.
// Templates and functions defined in the header (inline, constexpr, with a body) need no mark.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kRoot = KOR_SOURCE_DIR;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The words after `keyword` up to the closing parenthesis, in a CMakeLists.txt text.
std::set<std::string> WordsAfter(const std::string& text, const std::string& keyword) {
  std::set<std::string> words;
  std::size_t at = text.find(keyword);
  if (at == std::string::npos) return words;
  std::istringstream rest(text.substr(at + keyword.size(), text.find(')', at) - at - keyword.size()));
  for (std::string word; rest >> word;) words.insert(word);
  return words;
}

struct PublicHeader {
  fs::path path;
  std::string mark;
};

std::vector<PublicHeader> PublicHeaders() {
  std::vector<PublicHeader> headers;
  for (const char* folder :
       {"platform/os", "platform/sysbase0", "platform/KorSysTS", "platform/KorArk",
        "platform/KorAsyncLibrary", "platform/PavoURLServices", "ProtectedInterfaces", "OrbUtils",
        "OrbNetBase", "OrbCoreSession", "OrbStreamConsumer", "OrbDummyVaultSite", "TivCompositeStream"}) {
    const fs::path dir = kRoot / folder;
    const std::set<std::string> internal = WordsAfter(ReadText(dir / "CMakeLists.txt"), "INTERNAL");
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      if (entry.path().extension() == ".h" && internal.count(name) == 0 && name != "KorOrbExport.h") {
        headers.push_back({entry.path(), "KOR_ORB_API"});
      }
    }
  }
  for (const std::string& name : WordsAfter(ReadText(kRoot / "sites/CMakeLists.txt"), "install(FILES")) {
    if (name.ends_with(".h") && name != "KorOrbVaultSitesExport.h") {
      headers.push_back({kRoot / "sites" / name, "KOR_ORB_SITES_API"});
    }
  }
  return headers;
}

// The declarations of `text` that start at column 0 (namespace scope in this code's format) and lack
// `mark`: "line: text".
std::vector<std::string> UnmarkedIn(const std::string& text, const std::string& mark) {
  static const std::regex record(R"(^(class|struct)\s+(\w+)(\s+final)?\s*(:[^{;]*)?\{)");
  static const std::regex function(R"(^[A-Za-z_][\w:<>,\s\*&]*[\s\*&](operator\S+|~?\w+)\s*\()");
  static const std::regex skip(
      R"(^(inline|constexpr|consteval|static|template|using|typedef|namespace|extern "C"|enum|friend|return|#))");
  std::vector<std::string> out;
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const bool afterTemplate = i > 0 && lines[i - 1].rfind("template", 0) == 0;
    if (afterTemplate || line.find(mark) != std::string::npos || std::regex_search(line, skip)) continue;
    if (std::regex_search(line, record)) {
      out.push_back(std::to_string(i + 1) + ": " + line);
      continue;
    }
    std::smatch named;
    if (!std::regex_search(line, named, function)) continue;
    const bool isOperator = named[1].str().rfind("operator", 0) == 0;
    if (!isOperator && line.find('=') < line.find('(')) continue;  // a variable with its initial value
    // A declaration ends with ";" before any "{": a body makes it a definition, which needs no mark.
    std::string declaration;
    for (std::size_t j = i; j < lines.size() && j < i + 8; ++j) {
      declaration += lines[j];
      if (declaration.find_first_of(";{") != std::string::npos) break;
    }
    const std::size_t end = declaration.find_first_of(";{");
    if (end != std::string::npos && declaration[end] == ';' &&
        declaration.find("= delete") == std::string::npos) {
      out.push_back(std::to_string(i + 1) + ": " + line);
    }
  }
  return out;
}

TEST(KorExportMarksTest, EveryDeclarationOfThePublicHeadersIsMarked) {
  const std::vector<PublicHeader> headers = PublicHeaders();
  ASSERT_GT(headers.size(), 100u);  // the folders were found
  for (const PublicHeader& header : headers) {
    for (const std::string& unmarked : UnmarkedIn(ReadText(header.path), header.mark)) {
      ADD_FAILURE() << fs::relative(header.path, kRoot).string() << ":" << unmarked << "  (needs "
                    << header.mark << ", see platform/sysbase0/KorOrbExport.h)";
    }
  }
}

TEST(KorExportMarksTest, TheReaderFindsUnmarkedDeclarations) {
  struct Case {
    const char* text;
    std::size_t unmarked;
  };
  const Case cases[] = {
      {"class KorThing {\n};\n", 1},
      {"class KOR_ORB_API KorThing : public KorBase {\n};\n", 0},
      {"struct KorRecord final : KorBase {\n", 1},
      {"class KorForward;\n", 0},
      {"template <class T>\nclass KorBox {\n};\n", 0},
      {"HRESULT KorDoThing(int value);\n", 1},
      {"std::vector<HRESULT> KorBatch(const KorArkArray<KorOrbUrl>& urls,\n                              "
       "bool stop);\n",
       1},
      {"KOR_ORB_API HRESULT KorDoThing(int value);\n", 0},
      {"inline int KorSmall() { return 1; }\n", 0},
      {"int KorDefined(int x) {\n  return x;\n}\n", 0},
      {"constexpr HRESULT S_OK = 0;\n", 0},
      {"bool operator==(const KorA& a, const KorA& b);\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(UnmarkedIn(c.text, "KOR_ORB_API").size(), c.unmarked);
  }
}

}  // namespace
