/*
 * Stores a stream's size in bytes beside its URL and converts only when kilobytes are given or
 * asked for. The URL's hash is computed once, at construction, and serves both table callbacks.
 */
#include "OrbUtils/KorOrbStreamSize.h"

#include "OrbUtils/OrbConversions.h"

KorOrbStreamSize::KorOrbStreamSize(const KorOrbUrl& url, unsigned int kilobytes)
    : KorOrbStreamSize(Orb::Kbyte2Byte(kilobytes), url, 0) {}

KorOrbStreamSize::KorOrbStreamSize(std::int64_t bytes, const KorOrbUrl& url, unsigned char attribute)
    : m_url(url), m_size(bytes), m_attribute(attribute), m_urlHash(url.Hash()) {}

KorOrbStreamSize::KorOrbStreamSize(const KorOrbStreamSize& other)
    : KorBaseUnknown(other),
      m_url(other.m_url),
      m_size(other.m_size),
      m_attribute(other.m_attribute),
      m_urlHash(other.m_urlHash) {}

// The base class is not assigned, so the target keeps its own reference count.
KorOrbStreamSize& KorOrbStreamSize::operator=(const KorOrbStreamSize& other) {
  if (this != &other) {
    m_url = other.m_url;
    m_size = other.m_size;
    m_attribute = other.m_attribute;
    m_urlHash = other.m_urlHash;
  }
  return *this;
}

KorOrbStreamSize::~KorOrbStreamSize() = default;

void KorOrbStreamSize::GetSize(unsigned int& kilobytes) const {
  kilobytes = Orb::Byte2Kbyte(m_size);
}

void KorOrbStreamSize::GetSizeByte(std::int64_t& bytes, unsigned char* attribute) const {
  bytes = m_size;
  if (attribute != nullptr) *attribute = m_attribute;
}

void KorOrbStreamSize::GetUrl(KorOrbUrl& url) const {
  url = m_url;
}

// The pointer must have been stored as a KorOrbStreamSize*, since the cast from void* checks
// nothing.
unsigned int KorOrbStreamSize::Hash(void* record) {
  return record ? static_cast<KorOrbStreamSize*>(record)->m_urlHash : 0;
}

int KorOrbStreamSize::Compare(void* a, void* b) {
  // Two null records also count as different.
  if (a == nullptr || b == nullptr) return 0;
  auto* left = static_cast<KorOrbStreamSize*>(a);
  auto* right = static_cast<KorOrbStreamSize*>(b);
  // Comparing the stored hashes first avoids most URL comparisons; equal hashes alone prove
  // nothing.
  return left->m_urlHash == right->m_urlHash && (left->m_url == right->m_url) ? 1 : 0;
}
