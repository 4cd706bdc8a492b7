// KorArkKeyString: a handle to a string interned in the process-wide key-string table.
//
// Interning gives equal texts the same handle, so two key strings hold the same text exactly when they
// are the same handle; comparing handles is one pointer comparison. Interned strings live until the
// process ends, so a handle (and the text it gives) never dangles. A handle is one pointer: cheap to
// copy. The empty text interns to the null handle (`null()`, length 0), which is also what a default
// constructed key string holds. The table is safe to use from any number of threads.
#pragma once

#include <cstddef>
#include <functional>

#include "platform/KorArk/KorArkCollecManager.h"
#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOrbExport.h"

class KOR_ORB_API KorArkKeyString {
 public:
  // The null key string (length 0).
  KorArkKeyString();
  // Interns `text` (the empty text gives the null key string).
  KorArkKeyString(const KorUnicodeString& text);  // NOLINT: implicit interning by design
  KorArkKeyString(const char* utf8);              // NOLINT: a null pointer gives the null key string
  KorArkKeyString& operator=(const KorUnicodeString& text);
  KorArkKeyString& operator=(const char* utf8);
  KorArkKeyString(const KorArkKeyString&) = default;
  KorArkKeyString& operator=(const KorArkKeyString&) = default;

  // The null key string, length 0.
  static KorArkKeyString null();
  // The interned handle of `text`.
  static KorArkKeyString put(const KorUnicodeString& text);

  // Length of the text in UTF-16 code units.
  int length() const { return entry_->text.GetLengthInChar(); }
  bool IsNull() const { return length() == 0; }
  // The interned text; valid for the life of the process.
  const KorUnicodeString& asCUS() const { return entry_->text; }
  // The text's ComputeHashKey(), computed once when the text was interned.
  unsigned int GetHashKey() const { return entry_->hash; }

  // A total order of key strings: first by GetHashKey(), then, for equal hash keys, by the code-unit
  // order of the texts. Answers -1, 0 or 1; 0 exactly when a and b are the same handle. It is a fast
  // order for sorting and searching, not an alphabetical one.
  static int HashCompare(const KorArkKeyString& a, const KorArkKeyString& b);

  friend bool operator==(const KorArkKeyString& a, const KorArkKeyString& b) { return a.entry_ == b.entry_; }
  // Equality with a plain text (no interning takes place).
  bool operator==(const KorUnicodeString& text) const { return entry_->text == text; }
  bool operator==(const char* utf8) const;

  // Table entry; exposed only so the table can build handles.
  struct Entry {
    KorUnicodeString text;
    unsigned int hash;
  };

 private:
  explicit KorArkKeyString(const Entry* e) : entry_(e) {}
  static const Entry* Intern(const KorUnicodeString& text);

  const Entry* entry_;
};

template <>
struct std::hash<KorArkKeyString> {
  std::size_t operator()(const KorArkKeyString& k) const noexcept { return k.GetHashKey(); }
};

// Collections hash key strings by GetHashKey() and order them by HashCompare.
template <>
inline unsigned int KorArkDefaultCollecManager<KorArkKeyString>::Hash(const KorArkKeyString& value) {
  return value.GetHashKey();
}
template <>
inline int KorArkDefaultCollecManager<KorArkKeyString>::Compare(const KorArkKeyString& a,
                                                                const KorArkKeyString& b) {
  return KorArkKeyString::HashCompare(a, b);
}
