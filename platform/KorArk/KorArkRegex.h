// KorArkRegex: the platform's regular expressions over UTF-8 text, in the ECMAScript dialect of
// std::regex. One object holds one compiled pattern and the groups of its last successful search.
//
//   KorArkRegex re;
//   if (re.Compile("(.*)(WEX_BRIX_[0-9]+)(.*)", 1) == S_OK && re.Search(path) == 1) prefix = re.Group(1);
//
// Patterns and texts are bytes: a "." matches one byte, so classes of non-ASCII characters do not work
// as characters. Made for short texts such as paths.
//
// Bounded: the matcher backtracks and recurses once per state it passes, so a long text or a pattern
// of deeply nested or repeated groups would overflow the stack. Compile refuses patterns longer than
// kMaxPatternBytes, with groups nested deeper than kMaxGroupDepth, or too complex for any text; Search
// and Sub give up (-1) when the recursion that the pattern may need for the text (estimated from the
// pattern when it is compiled, from above) exceeds kMaxMatchDepth. A search then uses at most a few
// megabytes of stack (about 4 MB in sanitizer builds). Time is not bounded: nested repetitions such as
// "(x+x+)+y" take time exponential in the text; keep patterns that come from outside the program free
// of them. Back-references work.
//
// Not thread-safe: one user at a time per object.
#pragma once

#include <memory>
#include <regex>
#include <string>

#include "platform/KorArk/KorArkUTF8String.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"

class KOR_ORB_API KorArkRegex {
 public:
  static constexpr int kEcmaScript = 1;       // the dialect (the only one; also taken when not given)
  static constexpr int kIgnoreCase = 2;       // ASCII letters match either case

  static constexpr int kMaxPatternBytes = 4096;
  static constexpr int kMaxGroupDepth = 64;
  static constexpr long long kMaxMatchDepth = 32768;  // estimated matcher recursion of one search

  KorArkRegex() = default;

  // Compiles `pattern` with the option bits above. S_OK; E_INVALIDARG when the pattern is not a valid
  // expression or is beyond the limits above (the object then holds no pattern: searches find nothing).
  // Forgets the last groups.
  HRESULT Compile(const KorArkUTF8String& pattern, int options);
  bool IsCompiled() const { return pattern_ != nullptr; }

  // Looks for the first match anywhere in `text`. 1 when found (its groups are kept for Group); 0 when
  // not (also without a compiled pattern); -1 when the matcher gives up on the text (too long for the
  // pattern, see above). The last groups are forgotten whatever the answer.
  int Search(const KorArkUTF8String& text);
  // Number of groups of the pattern (0 without one).
  int GroupCount() const;
  // The text of group `n` of the last successful search (0: the whole match); empty when there is no
  // such group, the group took no part in the match, or the last search failed.
  KorArkUTF8String Group(int n) const;

  // `output` receives `input` with at most `count` matches (count < 0: every match) replaced, from left
  // to right, by `replacement`, in which "$1".."$99" stand for the groups, "$&" for the match and "$$"
  // for one "$". Answers the number of replacements; -1 without a compiled pattern or when the matcher
  // gives up on the text (`output` untouched then).
  int Sub(const KorArkUTF8String& replacement, const KorArkUTF8String& input, KorArkUTF8String& output,
          int count);

 private:
  // True when a search of `text` stays within kMaxMatchDepth.
  bool WithinDepth(const std::string& text) const;

  std::unique_ptr<std::regex> pattern_;
  // The estimate of the matcher's recursion for the pattern: states passed once, and states per byte
  // of the text (a search needs at most fixedDepth_ + (length + 1) * perByteDepth_).
  long long fixedDepth_ = 0;
  long long perByteDepth_ = 1;
  std::string searched_;  // the text of the last search, which the groups point into
  std::smatch groups_;
};
