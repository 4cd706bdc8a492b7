// The element tree the S3 client reads its answers through (a small tree built with expat).
//
// An element keeps its name as written in the document (no namespace processing: S3 answers use a
// default namespace, so names come plain; a prefixed name keeps its prefix), all the character data
// directly inside it, concatenated in document order with entities and character references resolved,
// and its child elements in order. Attributes, comments and processing instructions are dropped.
//
// Hostile bodies: nesting deeper than kXmlMaxDepth fails the parse; entity expansion is bounded by
// expat's amplification limit; external entities are never loaded (a reference to one is skipped).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kor_s3 {

// The deepest nesting accepted, the root element counting as 1.
constexpr std::size_t kXmlMaxDepth = 64;

struct XmlElement {
  std::string name;
  std::string text;
  std::vector<XmlElement> children;

  // The first child named `name`, or null.
  const XmlElement* Child(std::string_view name) const;

  class Named;
  // The children named `name`, in document order. REQUIRES: `name` outlives the range.
  Named Children(std::string_view name) const;
};

// The children of an element that bear one name, for range-for. (A plain range rather than
// std::views::filter, which clang 14 cannot compile against libstdc++ 12.)
class XmlElement::Named {
 public:
  class Iterator {
   public:
    Iterator(const XmlElement* at, const XmlElement* end, std::string_view name)
        : at_(at), end_(end), name_(name) {
      Skip();
    }
    const XmlElement& operator*() const { return *at_; }
    Iterator& operator++() {
      ++at_;
      Skip();
      return *this;
    }
    bool operator!=(const Iterator& other) const { return at_ != other.at_; }

   private:
    void Skip() {
      while (at_ != end_ && at_->name != name_) ++at_;
    }
    const XmlElement* at_;
    const XmlElement* end_;
    std::string_view name_;
  };

  Named(const std::vector<XmlElement>& children, std::string_view name) : children_(children), name_(name) {}
  Iterator begin() const { return {children_.data(), children_.data() + children_.size(), name_}; }
  Iterator end() const {
    const XmlElement* end = children_.data() + children_.size();
    return {end, end, name_};
  }

 private:
  const std::vector<XmlElement>& children_;
  std::string_view name_;
};

inline XmlElement::Named XmlElement::Children(std::string_view name) const {
  return Named(children, name);
}

// The text of `parent`'s first child named `name`; empty when `parent` is null or has no such child.
std::string ChildText(const XmlElement* parent, std::string_view name);

// Parses `body` as one XML document into `root`, handing expat `chunk` bytes at a time (any chunk size
// gives the same tree; 0 means the default).
// Success: true, `root` is the document element.
// Failure: false, `root` is empty (no name, text or children). Fails when the body is empty, is not
// well-formed XML, nests deeper than kXmlMaxDepth, breaks expat's entity amplification limit, or memory
// runs out. Several calls may run at once on different roots.
bool ParseXml(std::string_view body, XmlElement& root, std::size_t chunk = 0);

}  // namespace kor_s3
