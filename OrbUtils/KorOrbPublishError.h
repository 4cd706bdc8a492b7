// Publishing an error: every operation of the library that fails with an error object does it this way.
// A KorOrbError of the message id in the catalog "KorOrbError" is made, given the result that caused the
// failure (when there is one), kept as the thread's last error (KorError::GetReturn), and the failure
// code that call answers is what the operation returns.
#pragma once

#include "OrbUtils/KorOrbError.h"
#include "platform/sysbase0/KorOrbExport.h"

// Publishes the error `messageId` raised at `module`:`line` and answers E_FAIL.
// REQUIRES: messageId != nullptr.
KOR_ORB_API HRESULT KorOrbPublishError(const char* messageId, const char* module, int line);
// Same, with the result `cause` that made the operation fail stored as the error's return code; answers
// `cause` when it is a failure, else E_FAIL.
KOR_ORB_API HRESULT KorOrbPublishError(const char* messageId, HRESULT cause, const char* module, int line);

#define KOR_ORB_PUBLISH_ERROR(messageId) KorOrbPublishError((messageId), __FILE__, __LINE__)
#define KOR_ORB_PUBLISH_ERROR_CAUSE(messageId, cause) \
  KorOrbPublishError((messageId), (cause), __FILE__, __LINE__)
