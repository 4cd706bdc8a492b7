// KorArkRegex: the platform's regular expressions over UTF-8 text, in the ECMAScript dialect of
// std::regex. One object holds one compiled pattern and the groups of its last successful search.
//
//   KorArkRegex re;
//   if (re.Compile("(.*)(WEX_BRIX_[0-9]+)(.*)", 1) == S_OK && re.Search(path)) prefix = re.Group(1);
//
// Patterns and texts are bytes: a "." matches one byte, so classes of non-ASCII characters do not work
// as characters. Made for short texts such as paths (the matcher's depth grows with the text).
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

  KorArkRegex() = default;

  // Compiles `pattern` with the option bits above. S_OK; E_INVALIDARG when the pattern is not a valid
  // expression (the object then holds no pattern: searches find nothing). Forgets the last groups.
  HRESULT Compile(const KorArkUTF8String& pattern, int options);
  bool IsCompiled() const { return pattern_ != nullptr; }

  // Looks for the first match anywhere in `text`. 1 when found (its groups are kept for Group), else 0
  // (also without a compiled pattern); the last groups are forgotten either way.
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
  std::unique_ptr<std::regex> pattern_;
  std::string searched_;  // the text of the last search, which the groups point into
  std::smatch groups_;
};
