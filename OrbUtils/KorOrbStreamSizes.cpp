/*
 * Keeps stream-size records in a hash table of pointers and manages one reference on each by hand.
 * Inserts pass a reference to the table, and Clear, which the destructor also runs, gives them all
 * back. Lookups by URL go through Find and those by position through At; both lend the stored
 * pointer, so only operator[] hands out a counted one.
 */
#include "OrbUtils/KorOrbStreamSizes.h"

namespace {
constexpr int kBuckets = 32;
}  // namespace

KorOrbStreamSizes::KorOrbStreamSizes()
    : m_table(kBuckets, &KorOrbStreamSize::Hash, &KorOrbStreamSize::Compare) {}

KorOrbStreamSizes::~KorOrbStreamSizes() {
  Clear();
}

HRESULT KorOrbStreamSizes::PutStreamSize(KorOrbStreamSize* size) {
  if (size == nullptr) return E_INVALIDARG;
  return m_table.Insert(size) == S_OK ? S_OK : E_FAIL;
}

HRESULT KorOrbStreamSizes::AddStreamSizes(KorOrbStreamSizes& other) {
  const unsigned int count = other.Size();
  for (unsigned int position = 0; position < count; ++position) {
    KorOrbStreamSize* record = other.At(position);
    if (record == nullptr) continue;
    // The reference is taken before the insert because the table owns one as soon as the insert
    // succeeds; a refusal gives it back at once.
    record->AddRef();
    if (m_table.Insert(record) != S_OK) {
      record->Release();
      return E_FAIL;
    }
  }
  return S_OK;
}

HRESULT KorOrbStreamSizes::GetStreamSize(const KorOrbUrl& url, unsigned int& kilobytes) const {
  KorOrbStreamSize* record = Find(url);
  if (record == nullptr) return S_FALSE;
  record->GetSize(kilobytes);
  return S_OK;
}

HRESULT KorOrbStreamSizes::GetStreamSize(unsigned int position, KorOrbUrl& url,
                                         unsigned int& kilobytes) const {
  if (position >= Size()) return E_INVALIDARG;
  KorOrbStreamSize* record = At(position);
  if (record == nullptr) return E_FAIL;
  record->GetUrl(url);
  record->GetSize(kilobytes);
  return S_OK;
}

HRESULT KorOrbStreamSizes::GetStreamSizeByte(const KorOrbUrl& url, std::int64_t& bytes,
                                             unsigned char* attribute) const {
  KorOrbStreamSize* record = Find(url);
  if (record == nullptr) return S_FALSE;
  record->GetSizeByte(bytes, attribute);
  return S_OK;
}

KorOrbStreamSize* KorOrbStreamSizes::operator[](unsigned int position) const {
  KorOrbStreamSize* record = position < Size() ? At(position) : nullptr;
  if (record != nullptr) record->AddRef();
  return record;
}

unsigned int KorOrbStreamSizes::Size() const {
  return static_cast<unsigned int>(m_table.Size());
}

void KorOrbStreamSizes::Clear() {
  const unsigned int count = Size();
  for (unsigned int position = 0; position < count; ++position) {
    // Records are released while the table still lists them; after m_table.Clear() their pointers
    // could no longer be reached.
    if (KorOrbStreamSize* record = At(position)) record->Release();
  }
  m_table.Clear();
}

KorOrbStreamSize* KorOrbStreamSizes::Find(const KorOrbUrl& url) const {
  // Locate needs a record to compare with, so the URL is wrapped in a stack record that is gone on
  // return.
  KorOrbStreamSize probe(0, url, 0);
  return static_cast<KorOrbStreamSize*>(m_table.Locate(&probe));
}

KorOrbStreamSize* KorOrbStreamSizes::At(unsigned int position) const {
  return static_cast<KorOrbStreamSize*>(m_table[static_cast<int>(position)]);
}
