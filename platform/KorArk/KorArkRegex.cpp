#include "platform/KorArk/KorArkRegex.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <iterator>
#include <vector>

namespace {

// The estimate of how deep the matcher of std::regex recurses, from the pattern text. It recurses once
// per state of the automaton it passes on its way through the text: once per byte consumed (counted
// apart, once per byte of the text), once per group boundary, alternative, assertion or repetition
// node, and again through the states of a repeated body at every repetition (twice where the body may
// match nothing). The estimate stays above that: each atom has states passed once (`fixed`) and states
// passed again for each byte of the text (`perByte`).
constexpr long long kHuge = 1LL << 40;  // every figure is capped here: no overflow

long long Capped(long long value) {
  return std::min(value, kHuge);
}

// True when `c` is one of the characters of `set` (never for the byte 0).
bool IsOneOf(char c, const char* set) {
  return c != '\0' && std::strchr(set, c) != nullptr;
}

struct Cost {
  long long fixed = 0;
  long long perByte = 0;
};

// The atoms of the pattern or of one group, in order; a quantifier applies to the last one.
struct Sequence {
  Cost total;  // fixed costs add up; of the per-byte costs, the largest counts (one atom at a time)
  Cost last;
  bool lookahead = false;  // the group is (?=...) or (?!...)
  void Fold() {
    total.fixed = Capped(total.fixed + last.fixed);
    total.perByte = std::max(total.perByte, last.perByte);
    last = Cost();
  }
  void Add(const Cost& atom) {
    Fold();
    last = atom;
  }
};

// Index just past the bracket expression that starts at pattern[i] == '[' (ECMAScript: the first "]"
// that is not escaped closes it, "[:name:]", "[.x.]" and "[=x=]" included whole).
std::size_t SkipClass(const std::string& pattern, std::size_t i) {
  for (++i; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\') {
      ++i;
    } else if (c == '[' && i + 1 < pattern.size() && IsOneOf(pattern[i + 1], ":.=")) {
      const std::size_t end = pattern.find(std::string{pattern[i + 1], ']'}, i + 2);
      if (end == std::string::npos) return pattern.size();
      i = end + 1;
    } else if (c == ']') {
      return i + 1;
    }
  }
  return pattern.size();
}

// Reads the interval quantifier at pattern[i] == '{' ("{n}", "{n,}", "{n,m}"). False when it is none.
bool ReadInterval(const std::string& pattern, std::size_t& i, long long& copies, bool& unbounded) {
  std::size_t j = i + 1;
  auto number = [&](long long& value) {
    const std::size_t start = j;
    for (value = 0; j < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[j])); ++j) {
      value = Capped(value * 10 + (pattern[j] - '0'));
    }
    return j > start;
  };
  long long low = 0, high = 0;
  if (!number(low)) return false;
  unbounded = false;
  high = low;
  if (j < pattern.size() && pattern[j] == ',') {
    ++j;
    unbounded = !number(high);
    if (unbounded) high = low;
  }
  if (j >= pattern.size() || pattern[j] != '}') return false;
  i = j;
  copies = std::max(low, high);
  return true;
}

// Applies the quantifier at pattern[i] to `atom`; `i` moves to its last byte (a lazy "?" included).
void Quantify(const std::string& pattern, std::size_t& i, Cost& atom) {
  long long copies = 1;
  bool loop = pattern[i] != '{';
  if (!loop && !ReadInterval(pattern, i, copies, loop)) return;  // a plain "{"
  if (copies != 1) atom.fixed = Capped(Capped(copies * (atom.fixed + 2)) + 2);  // the copies one after another
  if (loop) {
    atom.perByte = Capped(atom.perByte + 2 * (atom.fixed + 2));
    atom.fixed = Capped(atom.fixed + 2);
  }
  if (i + 1 < pattern.size() && pattern[i + 1] == '?') ++i;
}

// Opens a group at pattern[i] == '('; `i` moves past "?:", "?=" or "?!".
void OpenGroup(const std::string& pattern, std::size_t& i, std::vector<Sequence>& groups) {
  Sequence group;
  if (i + 2 < pattern.size() && pattern[i + 1] == '?' && IsOneOf(pattern[i + 2], ":=!")) {
    group.lookahead = pattern[i + 2] != ':';
    i += 2;
  }
  groups.push_back(group);
}

// Closes the innermost group as an atom of the one around it. A lookahead runs a matcher of its own
// from where it stands, on top of the current recursion: its per-byte cost is added to the pattern's.
void CloseGroup(std::vector<Sequence>& groups, long long& addedPerByte) {
  if (groups.size() < 2) return;  // an unbalanced ")": the compiler refuses the pattern
  Sequence inner = groups.back();
  groups.pop_back();
  inner.Fold();
  Cost atom{Capped(inner.total.fixed + 3), inner.total.perByte};
  if (inner.lookahead) {
    addedPerByte = Capped(addedPerByte + atom.perByte + 1);
    atom.perByte = 0;
  }
  groups.back().Add(atom);
}

// The estimate for `pattern`: false when it is longer than kMaxPatternBytes or nests groups deeper
// than kMaxGroupDepth.
bool EstimateDepth(const std::string& pattern, long long& fixed, long long& perByte) {
  if (pattern.size() > static_cast<std::size_t>(KorArkRegex::kMaxPatternBytes)) return false;
  std::vector<Sequence> groups(1);
  long long addedPerByte = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    Sequence& current = groups.back();
    switch (pattern[i]) {
      case '\\':  // a class, an assertion or a back-reference: one state at most, passed once
        ++i;
        current.Add({1, 0});
        break;
      case '[':  // consumes a byte
        i = SkipClass(pattern, i) - 1;
        current.Add({0, 0});
        break;
      case '(':
        OpenGroup(pattern, i, groups);
        if (groups.size() > static_cast<std::size_t>(KorArkRegex::kMaxGroupDepth) + 1) return false;
        break;
      case ')':
        CloseGroup(groups, addedPerByte);
        break;
      case '|':
        current.Add({2, 0});
        break;
      case '^':
      case '$':
        current.Add({1, 0});
        break;
      case '*':
      case '+':
      case '?':
      case '{':
        Quantify(pattern, i, current.last);
        break;
      default:  // consumes a byte
        current.Add({0, 0});
    }
  }
  while (groups.size() > 1) CloseGroup(groups, addedPerByte);
  groups.back().Fold();
  fixed = groups.back().total.fixed;
  perByte = Capped(1 + groups.back().total.perByte + addedPerByte);
  return true;
}

}  // namespace

HRESULT KorArkRegex::Compile(const KorArkUTF8String& pattern, int options) {
  pattern_.reset();
  groups_ = std::smatch();
  long long fixed = 0, perByte = 1;
  if (!EstimateDepth(pattern.str(), fixed, perByte) || fixed + perByte > kMaxMatchDepth) return E_INVALIDARG;
  auto flags = std::regex::ECMAScript;
  if (options & kIgnoreCase) flags |= std::regex::icase;
  try {
    pattern_ = std::make_unique<std::regex>(pattern.str(), flags);
  } catch (const std::exception&) {  // regex_error, and bad_alloc for a pattern too large
    return E_INVALIDARG;
  }
  fixedDepth_ = fixed;
  perByteDepth_ = perByte;
  return S_OK;
}

bool KorArkRegex::WithinDepth(const std::string& text) const {
  const long long bytes = static_cast<long long>(text.size()) + 1;
  return bytes <= (kMaxMatchDepth - fixedDepth_) / perByteDepth_;
}

int KorArkRegex::Search(const KorArkUTF8String& text) {
  groups_ = std::smatch();
  if (!pattern_) return 0;
  if (!WithinDepth(text.str())) return -1;
  searched_ = text.str();
  try {
    return std::regex_search(searched_, groups_, *pattern_) ? 1 : 0;
  } catch (const std::exception&) {  // the matcher's own limits (complexity, stack, memory)
    groups_ = std::smatch();
    return -1;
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
  if (!WithinDepth(text)) return -1;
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
  } catch (const std::exception&) {
    return -1;
  }
  result.append(copiedUpTo, text.cend());
  output = KorArkUTF8String(std::move(result));
  return replaced;
}
