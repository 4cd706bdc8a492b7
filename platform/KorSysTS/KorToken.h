// KorToken: splits a text into tokens, one call at a time, each call naming its own separators.
//
// A token runs from the current position up to (not including) the next character that is one of the
// separators, or to the end of the text. Separator characters found at the current position are
// skipped before the token starts, so runs of consecutive separators, and separators at the start or
// the end of the text, never produce an empty token: "a&&b&" gives "a", "b", then "". A zero-length
// token therefore means exactly that the text is exhausted, and every later call answers "" again.
// With an empty set of separators the token is the whole rest of the text.
#pragma once

#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOrbExport.h"

class KOR_ORB_API KorToken {
 public:
  // The tokenizer keeps its own copy of `text`.
  explicit KorToken(const KorUnicodeString& text) : text_(text) {}

  // The next token up to any character of `separators` (see above). The position moves past the token
  // and past the one separator that ended it.
  KorUnicodeString GetNextToken(const KorUnicodeString& separators);

  // True when the whole text has been consumed. (The next token may also be empty before that, when
  // only separators of the next call remain.)
  bool IsExhausted() const { return pos_ >= text_.GetLengthInChar(); }
  // The text not yet consumed.
  KorUnicodeString GetRemainder() const { return text_.SubString(pos_); }

 private:
  KorUnicodeString text_;
  int pos_ = 0;
};
