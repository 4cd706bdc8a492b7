// The process environment as the platform offers it: reading and setting variables, and the
// development-stage test.
//
// KorGetEnv and KorPutEnv serialise their own calls, so they may be used from several threads; a thread
// that calls setenv/putenv directly at the same time is not covered.
#pragma once

#include <optional>
#include <string>

#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"

// The value of the variable `name` when it is set (possibly an empty text); no value when it is unset.
// "KorTemp" when unset answers the temporary folder: TMPDIR when set and not empty, else "/tmp".
// REQUIRES: name != nullptr.
KOR_ORB_API std::optional<std::string> KorGetEnv(const char* name);

// Sets a variable from an assignment text "NAME=VALUE" (VALUE may be empty). The text is copied: the
// caller's buffer may be reused at once. Answers S_OK; E_INVALIDARG when `assignment` is null, has no
// '=' or an empty name (nothing set); a failure code from the system otherwise.
KOR_ORB_API HRESULT KorPutEnv(const char* assignment);

// Non-zero when the process runs in a development stage, that is when KOR_DEVELOPMENT_STAGE is set
// (read at each call). `level` is 0.
KOR_ORB_API int KorDevelopmentStage(int level);
