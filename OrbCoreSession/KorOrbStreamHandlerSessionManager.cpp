/*
 * Keeps handlers as raw pointers and counts their references by hand: copying adds one per entry,
 * and ReleaseAll gives them back on destruction or assignment. The two arrays grow and empty
 * together, because an index into one is used in the other. A request scans them in order and
 * creates a component only when the scan ends without returning.
 */
#include "OrbCoreSession/KorOrbStreamHandlerSessionManager.h"

#include "platform/sysbase0/KorDictionary.h"

KorOrbStreamHandlerSessionManager::KorOrbStreamHandlerSessionManager(
    const KorOrbStreamHandlerSessionManager& other)
    : types_(other.types_), handlers_(other.handlers_) {
  for (KorIOrbURLStreamHandler* handler : handlers_) handler->AddRef();
}

KorOrbStreamHandlerSessionManager& KorOrbStreamHandlerSessionManager::operator=(
    const KorOrbStreamHandlerSessionManager& other) {
  if (this == &other) return *this;
  // References are taken before the old ones are released, so a handler held by both caches cannot
  // drop to zero in between.
  for (KorIOrbURLStreamHandler* handler : other.handlers_) handler->AddRef();
  ReleaseAll();
  types_ = other.types_;
  handlers_ = other.handlers_;
  return *this;
}

KorOrbStreamHandlerSessionManager::~KorOrbStreamHandlerSessionManager() {
  ReleaseAll();
}

void KorOrbStreamHandlerSessionManager::ReleaseAll() {
  for (KorIOrbURLStreamHandler* handler : handlers_) handler->Release();
  handlers_.clear();
  types_.Clear();
}

HRESULT KorOrbStreamHandlerSessionManager::GetStreamHandlerByType(const KorUnicodeString& type,
                                                                  KorIOrbURLStreamHandler*& handler) {
  handler = nullptr;
  for (int i = 0; i < types_.Size(); ++i) {
    if (types_[i].Compare(type) != 0) {
      handler = handlers_[static_cast<std::size_t>(i)];
      handler->AddRef();
      return S_OK;
    }
  }
  KorIOrbURLStreamHandler* created = nullptr;
  HRESULT hr = KorCreateClassInstance(type.ConvertToChar().c_str(), nullptr, 0, IID_KorIOrbURLStreamHandler,
                                      reinterpret_cast<void**>(&created));
  // A success code without an object counts as a failure too, which keeps null out of handlers_,
  // where AddRef and Release are called unchecked.
  if (FAILED(hr) || created == nullptr) return S_OK;
  types_.Append(type);
  handlers_.push_back(created);  // the cache keeps the creation's reference
  created->AddRef();
  handler = created;
  return S_OK;
}
