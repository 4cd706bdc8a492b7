/*
 * Builds one log record step by step inside a handle: Begin creates it, AddField appends to it and
 * End writes and frees it. The handle's pointer is the only state, and a null pointer makes
 * AddField and End answer E_HANDLE.
 */
#include "platform/sysbase0/KorSysErrLogEx.h"

#include "platform/sysbase0/KorLog.h"

// Defined here because the header only declares KorLogRecord, and unique_ptr needs the complete
// type to delete it.
KorSysErrLogExHandle::KorSysErrLogExHandle() = default;
KorSysErrLogExHandle::~KorSysErrLogExHandle() = default;
KorSysErrLogExHandle::KorSysErrLogExHandle(KorSysErrLogExHandle&&) noexcept = default;
KorSysErrLogExHandle& KorSysErrLogExHandle::operator=(KorSysErrLogExHandle&&) noexcept = default;

HRESULT KorSysErrLogExBegin(const char* messageId, int severity, const char* text, const char* tag,
                            KorSysErrLogExHandle& handle, int) {
  // Done before the check, so a refused Begin also closes the handle.
  handle.record_.reset();
  if (messageId == nullptr || messageId[0] == '\0') return E_INVALIDARG;
  auto record = std::make_unique<KorLogRecord>();
  record->kind = KorLogKind::kRecord;
  record->severity = severity;
  record->messageId = messageId;
  record->text = text ? text : "";
  record->tag = tag ? tag : "";
  handle.record_ = std::move(record);
  return S_OK;
}

HRESULT KorSysErrLogExAddField(KorSysErrLogExHandle& handle, const char* name,
                               const KorUnicodeString& value) {
  if (!handle.record_) return E_HANDLE;
  handle.record_->fields.emplace_back(name ? name : "", value.ConvertToChar());
  return S_OK;
}

HRESULT KorSysErrLogExEnd(KorSysErrLogExHandle& handle) {
  if (!handle.record_) return E_HANDLE;
  // Moving the record out closes the handle before the write.
  std::unique_ptr<KorLogRecord> record = std::move(handle.record_);
  KorLogWrite(*record);
  return S_OK;
}
