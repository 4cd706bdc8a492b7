// Fuzzes the element tree the S3 site reads the store's answers through. Checks that on any input:
// - the outcome and the tree do not depend on how the body is cut for the parser (whole, 1 byte,
//   7 bytes at a time);
// - a refused body leaves the root empty; an accepted one has named elements nested at most
//   kXmlMaxDepth deep;
// - an accepted tree written back as XML (text escaped, children after the text) parses to the same tree.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "sites/s3/KorS3Xml.h"

namespace {

using kor_s3::XmlElement;

bool Same(const XmlElement& a, const XmlElement& b) {
  if (a.name != b.name || a.text != b.text || a.children.size() != b.children.size()) return false;
  for (std::size_t i = 0; i < a.children.size(); ++i) {
    if (!Same(a.children[i], b.children[i])) return false;
  }
  return true;
}

bool Empty(const XmlElement& e) {
  return e.name.empty() && e.text.empty() && e.children.empty();
}

bool WellShaped(const XmlElement& e, std::size_t depth) {
  if (e.name.empty() || depth > kor_s3::kXmlMaxDepth) return false;
  for (const XmlElement& child : e.children) {
    if (!WellShaped(child, depth + 1)) return false;
  }
  return true;
}

void Write(const XmlElement& e, std::string& out) {
  out += "<" + e.name + ">";
  for (const char c : e.text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '\r':
        out += "&#13;";
        break;  // a raw carriage return would be read as a line feed
      default:
        out += c;
    }
  }
  for (const XmlElement& child : e.children) Write(child, out);
  out += "</" + e.name + ">";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  XmlElement whole;
  const bool accepted = kor_s3::ParseXml(body, whole);
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}}) {
    XmlElement cut;
    KOR_FUZZ_CHECK(kor_s3::ParseXml(body, cut, chunk) == accepted);
    KOR_FUZZ_CHECK(Same(cut, whole));
  }
  if (!accepted) {
    KOR_FUZZ_CHECK(Empty(whole));
    return 0;
  }
  KOR_FUZZ_CHECK(WellShaped(whole, 1));
  std::string written;
  Write(whole, written);
  XmlElement again;
  KOR_FUZZ_CHECK(kor_s3::ParseXml(written, again));
  KOR_FUZZ_CHECK(Same(again, whole));
  return 0;
}
