// KorOrbUrlTextPieces: the text form of a URL (KorOrbUrl::ConvertToString) read in place, as the run of
// pieces it is made of (protocol, "://", site, "/", identifier, then "?" and the search part when there
// is one; "fail" for an unset URL), so that the registry walks a URL's prefixes without building the
// text or allocating. A view: valid while the URL lives and is not changed.
// Internal to the library: not installed, not exported.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "OrbUtils/KorOrbUrl.h"

class KorOrbUrlTextPieces {
 public:
  static constexpr std::size_t npos = std::u16string_view::npos;

  explicit KorOrbUrlTextPieces(const KorOrbUrl& url) {
    if (!url.IsSet()) {
      Add(u"fail");
      return;
    }
    Add(url.GetProtocol().Units());
    Add(u"://");
    Add(url.GetSite().Units());
    Add(u"/");
    Add(url.GetIdentifier().Units());
    if (!url.GetSearchPart().IsEmpty()) {
      Add(u"?");
      Add(url.GetSearchPart().Units());
    }
  }

  // Length of the whole text in code units.
  std::size_t size() const { return size_; }

  // Calls `unit(c)` for each code unit of the text, in order.
  template <class F>
  void ForEachUnit(F&& unit) const {
    for (std::size_t p = 0; p < count_; ++p) {
      for (char16_t c : pieces_[p]) unit(c);
    }
  }

  // The unit at `i`. REQUIRES: i < size().
  char16_t At(std::size_t i) const {
    for (std::size_t p = 0;; ++p) {
      if (i < pieces_[p].size()) return pieces_[p][i];
      i -= pieces_[p].size();
    }
  }

  // The position of the last `c` before `end`, or npos.
  std::size_t LastBefore(char16_t c, std::size_t end) const {
    std::size_t start = size_;
    for (std::size_t p = count_; p-- > 0;) {
      start -= pieces_[p].size();
      if (start >= end) continue;
      const std::u16string_view piece = pieces_[p].substr(0, end - start);
      const std::size_t found = piece.rfind(c);
      if (found != npos) return start + found;
    }
    return npos;
  }

  // Appends the first `length` units of the text to `out`.
  void AppendPrefix(std::size_t length, std::u16string& out) const {
    for (std::size_t p = 0; p < count_ && length > 0; ++p) {
      const std::u16string_view piece = pieces_[p].substr(0, length);
      out.append(piece);
      length -= piece.size();
    }
  }

  // True when the text starts with `key`.
  bool StartsWith(std::u16string_view key) const {
    if (key.size() > size_) return false;
    std::size_t done = 0;
    for (std::size_t p = 0; p < count_ && done < key.size(); ++p) {
      const std::u16string_view piece = pieces_[p].substr(0, key.size() - done);
      if (key.substr(done, piece.size()) != piece) return false;
      done += piece.size();
    }
    return true;
  }

 private:
  void Add(std::u16string_view piece) {
    pieces_[count_++] = piece;
    size_ += piece.size();
  }

  std::array<std::u16string_view, 7> pieces_{};
  std::size_t count_ = 0;
  std::size_t size_ = 0;
};
