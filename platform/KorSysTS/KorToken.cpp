/*
 * Cuts tokens by advancing one cursor over the text.
 */
#include "platform/KorSysTS/KorToken.h"

KorUnicodeString KorToken::GetNextToken(const KorUnicodeString& separators) {
  const int n = text_.GetLengthInChar();
  auto isSeparator = [&separators](char16_t c) { return separators.SearchChar(c) >= 0; };
  while (pos_ < n && isSeparator(text_[pos_])) ++pos_;
  const int start = pos_;
  while (pos_ < n && !isSeparator(text_[pos_])) ++pos_;
  // When only separators remained, start equals n and SubString gives the empty token.
  KorUnicodeString token = text_.SubString(start, pos_ - start);
  if (pos_ < n) ++pos_;  // past the separator that ended the token
  return token;
}
