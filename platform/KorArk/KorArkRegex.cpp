#include "platform/KorArk/KorArkRegex.h"

#include <iterator>

HRESULT KorArkRegex::Compile(const KorArkUTF8String& pattern, int options) {
  pattern_.reset();
  groups_ = std::smatch();
  auto flags = std::regex::ECMAScript;
  if (options & kIgnoreCase) flags |= std::regex::icase;
  try {
    pattern_ = std::make_unique<std::regex>(pattern.str(), flags);
  } catch (const std::regex_error&) {
    return E_INVALIDARG;
  }
  return S_OK;
}

int KorArkRegex::Search(const KorArkUTF8String& text) {
  groups_ = std::smatch();
  if (!pattern_) return 0;
  searched_ = text.str();
  try {
    return std::regex_search(searched_, groups_, *pattern_) ? 1 : 0;
  } catch (const std::regex_error&) {  // the matcher's own limits (complexity, stack)
    groups_ = std::smatch();
    return 0;
  }
}

int KorArkRegex::GroupCount() const {
  return pattern_ ? static_cast<int>(pattern_->mark_count()) : 0;
}

KorArkUTF8String KorArkRegex::Group(int n) const {
  if (n < 0 || groups_.empty() || static_cast<std::size_t>(n) >= groups_.size()) return {};
  return groups_[static_cast<std::size_t>(n)].matched ? KorArkUTF8String(groups_.str(n)) : KorArkUTF8String();
}

int KorArkRegex::Sub(const KorArkUTF8String& replacement, const KorArkUTF8String& input,
                     KorArkUTF8String& output, int count) {
  if (!pattern_) return -1;
  const std::string& text = input.str();
  std::string result;
  int replaced = 0;
  auto copiedUpTo = text.cbegin();
  try {
    for (std::sregex_iterator it(text.begin(), text.end(), *pattern_), end; it != end; ++it) {
      if (count >= 0 && replaced >= count) break;
      result.append(copiedUpTo, (*it)[0].first);
      result += it->format(replacement.str());
      copiedUpTo = (*it)[0].second;
      ++replaced;
    }
  } catch (const std::regex_error&) {
    return -1;
  }
  result.append(copiedUpTo, text.cend());
  output = KorArkUTF8String(std::move(result));
  return replaced;
}
