/*
 * Both public overloads feed one helper, which wraps the message id in an error object and hands
 * it to KorError::GetReturn, whose result goes back to the caller.
 */
#include "OrbUtils/KorOrbPublishError.h"

#include "platform/KorArk/KorArkSR.h"
#include "platform/sysbase0/KorFatal.h"

namespace {
constexpr int kErrorClass = 2;

HRESULT Publish(const char* messageId, const HRESULT* cause, const char* module, int line) {
  KOR_ASSERT(messageId != nullptr, "an error needs a message id");
  auto error = KorArkSR<KorOrbError>::Adopt(new KorOrbError(messageId, "KorOrbError"));
  // A pointer separates "no cause" from a cause that is itself a success code.
  if (cause != nullptr) error->SetReturnCode(*cause);
  return KorError::GetReturn(kErrorClass, error.get(), nullptr, module, line);
}
}  // namespace

HRESULT KorOrbPublishError(const char* messageId, const char* module, int line) {
  return Publish(messageId, nullptr, module, line);
}

HRESULT KorOrbPublishError(const char* messageId, HRESULT cause, const char* module, int line) {
  return Publish(messageId, &cause, module, line);
}
