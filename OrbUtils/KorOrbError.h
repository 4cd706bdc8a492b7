// KorOrbError: the library's error object, a KorError whose message id names a message of the catalog
// "KorOrbError" (platform/sysbase0/catalog/KorOrbError.msg). It adds no field; it has its own meta class
// (class name "KorOrbError", base KorError, module "KorOrbSystem"), its own raised exception type and
// an empty error table. It cannot be created by class name.
//
// The library publishes its errors with KorOrbPublishError (OrbUtils/KorOrbPublishError.h).
#pragma once

#include "platform/sysbase0/KorError.h"
#include "platform/sysbase0/KorOrbExport.h"

class KOR_ORB_API KorOrbError : public KorError {
  KOR_DECLARE_CLASS()

 public:
  // Thrown by raise(); caught by handlers of KorError::ThrowSmartPtr too.
  class ThrowSmartPtr : public KorError::ThrowSmartPtr {
   public:
    explicit ThrowSmartPtr(KorOrbError* error) : KorError::ThrowSmartPtr(error) {}
    KorOrbError* get() const { return static_cast<KorOrbError*>(KorError::ThrowSmartPtr::get()); }
  };

  // The class's static error table: empty.
  static const unsigned int errorTableLength;
  static const KorErrDsc* const errorTable;

  explicit KorOrbError(unsigned int errorNumber);
  KorOrbError(unsigned int errorNumber, const char* messageId, const char* catalogName);
  KorOrbError(const char* messageId, const char* catalogName);
  KorOrbError(const KorOrbError& other);
  KorOrbError(KorOrbError&& other) noexcept;
  KorOrbError& operator=(const KorOrbError& other);
  KorOrbError& operator=(KorOrbError&& other) noexcept;
  ~KorOrbError() override;

  int IsA(const char* className) const override;
  int IsAKindOf(const char* className) const override;
  KorError* CloneSelf() const override;
  [[noreturn]] void raise() override;
  void GetErrorTable(unsigned int& count, const KorErrDsc*& table) const override;

  KorOrbError* Self() { return this; }
  // Records the source position and answers the error.
  KorOrbError* Setup(const char* file, int line);

  // Creation by class name is not offered: always null.
  static KorBaseUnknown* CreateItself();
};
