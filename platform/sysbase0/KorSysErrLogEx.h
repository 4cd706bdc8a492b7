// KorSysErrLogEx: structured records of the error log. A record is opened with its message id,
// severity, text and tag, receives named fields, and is written as one record (kind kRecord, see
// platform/sysbase0/KorLog.h) when it is ended:
//
//   KorSysErrLogExHandle handle;
//   KorSysErrLogExBegin("WAR_FYR_LR_Storage", 2, "", "FYR", handle, 0);
//   KorSysErrLogExAddField(handle, "", message);
//   KorSysErrLogExEnd(handle);
//
// The handle owns the open record: a handle that goes without KorSysErrLogExEnd drops its record
// unwritten. A handle is used by one thread at a time.
#pragma once

#include "platform/sysbase0/KorOrbExport.h"

#include <memory>

#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorResult.h"

struct KorLogRecord;

class KOR_ORB_API KorSysErrLogExHandle {
 public:
  KorSysErrLogExHandle();
  ~KorSysErrLogExHandle();
  KorSysErrLogExHandle(KorSysErrLogExHandle&&) noexcept;
  KorSysErrLogExHandle& operator=(KorSysErrLogExHandle&&) noexcept;

  // True while a record is open.
  bool IsOpen() const { return record_ != nullptr; }

 private:
  friend KOR_ORB_API HRESULT KorSysErrLogExBegin(const char*, int, const char*, const char*,
                                                 KorSysErrLogExHandle&, int);
  friend KOR_ORB_API HRESULT KorSysErrLogExAddField(KorSysErrLogExHandle&, const char*,
                                                    const KorUnicodeString&);
  friend KOR_ORB_API HRESULT KorSysErrLogExEnd(KorSysErrLogExHandle&);
  std::unique_ptr<KorLogRecord> record_;
};

// Opens a record in `handle` (a record it held is dropped). Null texts count as empty. `flags` is 0.
// S_OK; E_INVALIDARG when `messageId` is null or empty (the handle is then closed).
KOR_ORB_API HRESULT KorSysErrLogExBegin(const char* messageId, int severity, const char* text,
                                        const char* tag, KorSysErrLogExHandle& handle, int flags);
// Adds a field to the open record; `name` may be null or empty. S_OK; E_HANDLE when no record is open.
KOR_ORB_API HRESULT KorSysErrLogExAddField(KorSysErrLogExHandle& handle, const char* name,
                                           const KorUnicodeString& value);
// Writes the open record and closes the handle. S_OK; E_HANDLE when no record is open.
KOR_ORB_API HRESULT KorSysErrLogExEnd(KorSysErrLogExHandle& handle);
