#include "sites/s3/KorS3Xml.h"

#include <expat.h>

#include <algorithm>
#include <memory>
#include <type_traits>

namespace kor_s3 {
namespace {

struct ParserFree {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using Parser = std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserFree>;

// What the callbacks build. `open` runs from the root to the innermost open element: only the innermost
// one gains children, so the pointers to its ancestors stay valid.
struct Builder {
  XML_Parser parser;
  XmlElement* root;
  std::vector<XmlElement*> open;
  bool stopped = false;
};

// Stops the parse (XML_Parse then fails). Also the way out of a callback that ran out of memory: no
// exception may cross expat's C frames.
void Stop(Builder& builder) {
  builder.stopped = true;
  XML_StopParser(builder.parser, XML_FALSE);
}

void OnStart(void* data, const XML_Char* name, const XML_Char** /*attributes*/) {
  Builder& builder = *static_cast<Builder*>(data);
  if (builder.open.size() >= kXmlMaxDepth) return Stop(builder);
  try {
    XmlElement* element = builder.root;
    if (!builder.open.empty()) element = &builder.open.back()->children.emplace_back();
    element->name = name;
    builder.open.push_back(element);
  } catch (...) {
    Stop(builder);
  }
}

// expat still reports the end of an empty element whose start stopped the parse (too deep, out of
// memory), an element that was never opened: nothing is closed once stopped.
void OnEnd(void* data, const XML_Char* /*name*/) {
  Builder& builder = *static_cast<Builder*>(data);
  if (!builder.stopped) builder.open.pop_back();
}

// expat hands the data of one element in several pieces (at line ends, references, buffer ends).
void OnText(void* data, const XML_Char* text, int size) {
  Builder& builder = *static_cast<Builder*>(data);
  if (builder.open.empty()) return;
  try {
    builder.open.back()->text.append(text, static_cast<std::size_t>(size));
  } catch (...) {
    Stop(builder);
  }
}

bool Feed(XML_Parser parser, std::string_view body, std::size_t chunk) {
  constexpr std::size_t kLargest = std::size_t{1} << 30;  // XML_Parse takes an int length
  chunk = chunk == 0 ? kLargest : std::min(chunk, kLargest);
  std::size_t offset = 0;
  do {
    const std::size_t size = std::min(chunk, body.size() - offset);
    const bool last = offset + size == body.size();
    if (XML_Parse(parser, body.data() + offset, static_cast<int>(size), last) != XML_STATUS_OK) return false;
    offset += size;
  } while (offset < body.size());
  return true;
}

}  // namespace

const XmlElement* XmlElement::Child(std::string_view name) const {
  for (const XmlElement& child : children) {
    if (child.name == name) return &child;
  }
  return nullptr;
}

std::string ChildText(const XmlElement* parent, std::string_view name) {
  const XmlElement* child = parent ? parent->Child(name) : nullptr;
  return child ? child->text : std::string();
}

bool ParseXml(std::string_view body, XmlElement& root, std::size_t chunk) {
  root = XmlElement{};
  // No namespace processing, no external entity handler (nothing outside the body is ever read) and
  // expat's default limits on entity amplification.
  Parser parser(XML_ParserCreate(nullptr));
  if (!parser) return false;
  Builder builder{parser.get(), &root, {}};
  XML_SetUserData(parser.get(), &builder);
  XML_SetElementHandler(parser.get(), OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser.get(), OnText);
  if (Feed(parser.get(), body, chunk)) return true;
  root = XmlElement{};
  return false;
}

}  // namespace kor_s3
