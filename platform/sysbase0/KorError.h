// KorError: the platform's error object. An error names one message of a message catalog (message id and
// catalog name), carries the result code that caused it, the source position that raised it and the
// parameters of its national-language (NLS) message text. KorInternalError is the platform's own error
// kind, used where the platform hands errors back as objects (lists of errors of lock operations).
//
// Publishing: KorError::GetReturn keeps an error as the calling thread's last error (each thread holds one
// reference on its last error; publishing another one releases the previous) and answers the failure
// code to return to the caller. KorError::GetLastError answers the thread's last error.
//
// Message texts: a catalog "<name>" is the file "<name>.msg" of the catalog folder, plain UTF-8 lines
// "MESSAGE_ID = text" ('#' starts a comment line). In a text, "%1".."%9" stand for the NLS parameters and
// "%%" for a percent sign. The folder is searched in this order: each folder of the environment variable
// KOR_CATALOG_PATH (colon-separated), then the shipped catalog folder found relative to the library's
// module (platform/sysbase0/KorLibraryLocation.h).
// Each catalog is read once per process, on the first message looked up in it (thread-safe).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/KorArk/KorArkSR.h"
#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorBaseUnknown.h"
#include "platform/sysbase0/KorMetaClass.h"
#include "platform/sysbase0/KorOrbExport.h"

// One entry of a class's static error table: an error number and its message id.
struct KOR_ORB_API KorErrDsc {
  unsigned int errorNumber;
  const char* messageId;
};

class KOR_ORB_API KorError : public KorBaseUnknown {
  KOR_DECLARE_CLASS()

 public:
  // The exception thrown by raise(): holds one reference on the error. Derived error classes throw
  // types derived from it, so a handler of KorError::ThrowSmartPtr catches every raised error.
  class ThrowSmartPtr {
   public:
    // Takes a reference of its own on `error`. REQUIRES: error != nullptr.
    explicit ThrowSmartPtr(KorError* error);
    virtual ~ThrowSmartPtr() = default;
    ThrowSmartPtr(const ThrowSmartPtr&) = default;
    ThrowSmartPtr& operator=(const ThrowSmartPtr&) = default;

    KorError* get() const { return error_.get(); }
    KorError* operator->() const { return error_.get(); }

   private:
    KorArkSR<KorError> error_;
  };

  KorError();
  explicit KorError(unsigned int errorNumber);
  KorError(unsigned int errorNumber, const char* messageId, const char* catalogName);
  KorError(const char* messageId, const char* catalogName);
  KorError(const KorError& other);
  KorError(KorError&& other) noexcept;
  KorError& operator=(const KorError& other);
  KorError& operator=(KorError&& other) noexcept;
  ~KorError() override;

  int IsA(const char* className) const override;
  int IsAKindOf(const char* className) const override;

  // A new copy of this error (same class) with one reference for the caller.
  virtual KorError* CloneSelf() const;
  // Throws KorError::ThrowSmartPtr holding a reference on this error (derived classes throw their own
  // ThrowSmartPtr type). Never returns.
  [[noreturn]] virtual void raise();
  // The class's static table of error numbers and message ids: count 0 and null for KorError.
  virtual void GetErrorTable(unsigned int& count, const KorErrDsc*& table) const;

  // Identity of the message. Null pointers are stored as empty texts.
  const char* GetMessageId() const { return messageId_.c_str(); }
  const char* GetCatalogName() const { return catalogName_.c_str(); }
  unsigned int GetErrorNumber() const { return errorNumber_; }

  // The result code that caused the error (S_OK until set).
  void SetReturnCode(HRESULT code) { returnCode_ = code; }
  HRESULT GetReturnCode() const { return returnCode_; }

  // Records the source position that raised the error and answers the error.
  KorError* Setup(const char* file, int line);
  const char* GetSourceFile() const { return sourceFile_.c_str(); }
  int GetSourceLine() const { return sourceLine_; }

  // A platform classification of the error (0 until set).
  void SetInformationOnErrorType(int type) { errorType_ = type; }
  int GetInformationOnErrorType() const { return errorType_; }

  // Replaces the NLS parameters by `texts` (anything a KorUnicodeString is made from).
  // REQUIRES: count == number of texts.
  template <class... Texts>
  void SetNLSParameters(int count, const Texts&... texts) {
    CheckParameterCount(count, static_cast<int>(sizeof...(Texts)));
    nlsParameters_.clear();
    (nlsParameters_.push_back(KorUnicodeString(texts)), ...);
  }
  void AddNLSParameter(const KorUnicodeString& text) { nlsParameters_.push_back(text); }
  int GetNLSParameterCount() const { return static_cast<int>(nlsParameters_.size()); }
  // The parameter at `position` from 1, or an empty text when there is none.
  KorUnicodeString GetNLSParameter(int position) const;

  // The catalog text of the message with the parameters put in. When the catalog or the message is not
  // found: the message id, followed by ": " and the parameters separated by ", " when there are any.
  KorUnicodeString GetNLSMessage() const;

  // Keeps `error` as the calling thread's last error (taking one reference of its own; the caller keeps
  // its reference) and answers the code the failing operation returns: the error's return code when it
  // is a failure, else E_FAIL. A null `error` clears the thread's last error and answers E_FAIL. When
  // the error has no source position yet, `module` and `line` are recorded as its position.
  // `errorClass` and `interfaceInError` are accepted for the platform's error facility and not kept.
  static HRESULT GetReturn(int errorClass, KorError* error, void* interfaceInError, const char* module,
                           int line);
  // The calling thread's last error (a reference of the caller's own), or null.
  static KorArkSR<KorError> GetLastError();
  // Drops the calling thread's last error.
  static void ClearLastError();

 private:
  static void CheckParameterCount(int declared, int given);

  unsigned int errorNumber_ = 0;
  std::string messageId_;
  std::string catalogName_;
  HRESULT returnCode_ = S_OK;
  std::string sourceFile_;
  int sourceLine_ = 0;
  int errorType_ = 0;
  std::vector<KorUnicodeString> nlsParameters_;
};

// The platform's internal error, of the same shape as KorError.
class KOR_ORB_API KorInternalError : public KorError {
  KOR_DECLARE_CLASS()

 public:
  class ThrowSmartPtr : public KorError::ThrowSmartPtr {
   public:
    explicit ThrowSmartPtr(KorInternalError* error) : KorError::ThrowSmartPtr(error) {}
    KorInternalError* get() const { return static_cast<KorInternalError*>(KorError::ThrowSmartPtr::get()); }
  };

  using KorError::KorError;
  KorInternalError(const KorInternalError&) = default;
  KorInternalError& operator=(const KorInternalError&) = default;

  KorError* CloneSelf() const override;
  [[noreturn]] void raise() override;
};

// The text of the message `messageId` in the catalog `catalogName`; false when the catalog file or the
// message is not found. Catalog names holding '/' or starting with '.' are never looked up.
KOR_ORB_API bool KorFindCatalogText(const char* catalogName, const char* messageId, std::string& text);
