// KorListValKorOrbReport: a list of reports held by value, positions counting from 1. Append stores a
// copy of its own; the list frees its copies when it is emptied or destroyed. Copies of the list are
// deep copies.
#pragma once

#include "OrbUtils/KorOrbReport.h"
#include "platform/sysbase0/KorCollec.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorSysRawPtrList.h"

class KOR_ORB_API KorListValKorOrbReport {
 public:
  KorListValKorOrbReport() = default;
  // An empty list with room for `capacity` reports.
  explicit KorListValKorOrbReport(int capacity);
  KorListValKorOrbReport(const KorListValKorOrbReport& other);
  KorListValKorOrbReport& operator=(const KorListValKorOrbReport& other);
  ~KorListValKorOrbReport();

  // Same size and every pair of reports equal (KorOrbReport::operator==).
  bool operator==(const KorListValKorOrbReport& other) const;
  bool operator!=(const KorListValKorOrbReport& other) const { return !(*this == other); }

  // The stored report. REQUIRES: 1 <= position <= Size().
  KorOrbReport& operator[](int position) { return *m_list[position]; }
  const KorOrbReport& operator[](int position) const { return *m_list[position]; }

  // Stores a copy of `report` at the end.
  void Append(const KorOrbReport& report);
  // Frees every stored copy and empties the list. The list owns its copies, so they are freed whatever
  // `how` says (a list of values never leaves its copies behind).
  void RemoveAll(KorCollec::MemoryHandling how = KorCollec::FreeMemory);
  int Size() const { return m_list.Size(); }

 private:
  KorSysRawPtrListOf<KorOrbReport> m_list;
};
