/*
 * Gives the library's errors their own class on top of KorError, which does the work of
 * construction, class tests and setup, while this class adds cloning, raising and an empty error
 * table.
 */
#include "OrbUtils/KorOrbError.h"

#include <utility>

KOR_IMPLEMENT_CLASS(KorOrbError, KorError, KorGuid("3b6f2d48-9c1a-4e57-b0d2-7a8e5f1c4d90"), "KorOrbSystem")

const unsigned int KorOrbError::errorTableLength = 0;
const KorErrDsc* const KorOrbError::errorTable = nullptr;

KorOrbError::KorOrbError(unsigned int errorNumber) : KorError(errorNumber) {}
KorOrbError::KorOrbError(unsigned int errorNumber, const char* messageId, const char* catalogName)
    : KorError(errorNumber, messageId, catalogName) {}
KorOrbError::KorOrbError(const char* messageId, const char* catalogName) : KorError(messageId, catalogName) {}
KorOrbError::KorOrbError(const KorOrbError& other) = default;
KorOrbError::KorOrbError(KorOrbError&& other) noexcept = default;
KorOrbError& KorOrbError::operator=(const KorOrbError& other) = default;
KorOrbError& KorOrbError::operator=(KorOrbError&& other) noexcept = default;
KorOrbError::~KorOrbError() = default;

int KorOrbError::IsA(const char* className) const {
  return KorError::IsA(className);
}
int KorOrbError::IsAKindOf(const char* className) const {
  return KorError::IsAKindOf(className);
}

// Built here, the clone keeps the type KorOrbError although it is returned as a KorError; the
// caller receives a new heap object.
KorError* KorOrbError::CloneSelf() const {
  return new KorOrbError(*this);
}

void KorOrbError::raise() {
  throw ThrowSmartPtr(this);
}

// Answers a count of 0 and a null table, so callers must check the count before they read the
// table.
void KorOrbError::GetErrorTable(unsigned int& count, const KorErrDsc*& table) const {
  count = errorTableLength;
  table = errorTable;
}

// Returns this object under its own type, so a call chained after Setup still sees a KorOrbError.
KorOrbError* KorOrbError::Setup(const char* file, int line) {
  KorError::Setup(file, line);
  return this;
}

KorBaseUnknown* KorOrbError::CreateItself() {
  return nullptr;
}
