/*
 * Keeps reports by value on top of a list of raw pointers: Append puts a heap copy in m_list,
 * RemoveAll frees the copies, and copying or assigning a list makes new ones, so that each stored
 * report has one owner.
 */
#include "OrbUtils/KorListValKorOrbReport.h"

#include <memory>

KorListValKorOrbReport::KorListValKorOrbReport(int capacity) : m_list(capacity) {}

KorListValKorOrbReport::KorListValKorOrbReport(const KorListValKorOrbReport& other) : m_list(other.Size()) {
  for (int position = 1; position <= other.Size(); ++position) Append(other[position]);
}

KorListValKorOrbReport& KorListValKorOrbReport::operator=(const KorListValKorOrbReport& other) {
  if (this != &other) {
    // Copying comes first, so an allocation that throws leaves this list as it was; the old
    // reports are freed afterwards.
    KorListValKorOrbReport copy(other);
    RemoveAll();
    for (int position = 1; position <= copy.Size(); ++position) {
      m_list.Append(copy.m_list[position]);
    }
    copy.m_list.RemoveAll(KorCollec::DontFreeMemory);  // the copies now belong to this list
  }
  return *this;
}

KorListValKorOrbReport::~KorListValKorOrbReport() {
  RemoveAll();
}

bool KorListValKorOrbReport::operator==(const KorListValKorOrbReport& other) const {
  if (this == &other) return true;
  if (Size() != other.Size()) return false;
  for (int position = 1; position <= Size(); ++position) {
    if ((*this)[position] != other[position]) return false;
  }
  return true;
}

void KorListValKorOrbReport::Append(const KorOrbReport& report) {
  // The unique_ptr frees the copy if the list's Append throws; release follows once the list holds
  // the pointer.
  auto copy = std::make_unique<KorOrbReport>(report);
  m_list.Append(copy.get());
  copy.release();
}

void KorListValKorOrbReport::RemoveAll(KorCollec::MemoryHandling) {
  m_list.RemoveAll(KorCollec::FreeMemory);
}
