// KorOrbUrlTextPieces: the text form of a URL (KorOrbUrl::ConvertToString) read in place, as the run of
// pieces it is made of (protocol, "://", site, "/", identifier, then "?" and the search part when there
// is one; "fail" for an unset URL), so that the registry copies a URL's text into a buffer of its own
// (on the stack) instead of building a string. A view: valid while the URL lives and is not changed.
// Internal to the library: not installed, not exported.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "OrbUtils/KorOrbUrl.h"

class KorOrbUrlTextPieces {
 public:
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

  // Writes the text's size() code units at `out` (no terminating zero).
  void CopyTo(char16_t* out) const {
    for (std::size_t p = 0; p < count_; ++p) out = std::copy(pieces_[p].begin(), pieces_[p].end(), out);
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
