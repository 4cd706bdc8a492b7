// KorListPtrKorOrbUrl: a list of URL pointers, positions counting from 1. The list does not own the
// URLs: whoever fills it frees them (or asks RemoveAll to). Copies share the same pointers.
#pragma once

#include "OrbUtils/KorOrbUrl.h"
#include "platform/KorArk/KorArkArray.h"
#include "platform/sysbase0/KorCollec.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorSysRawPtrList.h"

class KOR_ORB_API KorListPtrKorOrbUrl {
 public:
  KorListPtrKorOrbUrl() = default;
  // An empty list with room for `capacity` pointers.
  explicit KorListPtrKorOrbUrl(int capacity) : m_list(capacity) {}
  KorListPtrKorOrbUrl(const KorListPtrKorOrbUrl&) = default;
  KorListPtrKorOrbUrl& operator=(const KorListPtrKorOrbUrl&) = default;
  // Frees no URL.
  ~KorListPtrKorOrbUrl() = default;

  // Same size and the same pointers at every position.
  bool operator==(const KorListPtrKorOrbUrl& other) const { return m_list == other.m_list; }
  bool operator!=(const KorListPtrKorOrbUrl& other) const { return !(*this == other); }

  // REQUIRES: 1 <= position <= Size().
  KorOrbUrl*& operator[](int position) { return m_list[position]; }
  KorOrbUrl* operator[](int position) const { return m_list[position]; }

  // Adds `url` (which may be null) at the end.
  void Append(KorOrbUrl* url) { m_list.Append(url); }
  // Adds every pointer of `other` at the end, in order (`other` may be this list).
  void Append(const KorListPtrKorOrbUrl& other) { m_list.Append(other.m_list); }
  // Position of the first occurrence of `url` at or after `from`, or 0 when absent.
  int Locate(const KorOrbUrl* url, int from = 1) const { return m_list.Locate(url, from); }
  // Removes the first occurrence of `url` (the URL itself is not freed); answers its position, or 0.
  int RemoveValue(const KorOrbUrl* url) { return m_list.RemoveValue(url); }
  // Empties the list; with KorCollec::FreeMemory every non-null URL is deleted first.
  void RemoveAll(KorCollec::MemoryHandling how = KorCollec::DontFreeMemory) { m_list.RemoveAll(how); }
  int Size() const { return m_list.Size(); }

 private:
  KorSysRawPtrListOf<KorOrbUrl> m_list;
};

// Copies of the URLs of `list`, in order; an empty URL stands for each null pointer.
inline KorArkArray<KorOrbUrl> KorOrbUrlArrayOf(const KorListPtrKorOrbUrl& list) {
  KorArkArray<KorOrbUrl> out;
  for (int i = 1; i <= list.Size(); ++i) out.Append(list[i] != nullptr ? *list[i] : KorOrbUrl());
  return out;
}
