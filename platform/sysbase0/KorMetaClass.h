// Meta classes: the identity of a class or interface in the object model (identifier, base, name and
// module). Registered once at load; lookups by identifier and by name are thread-safe.
#pragma once

#include "platform/sysbase0/KorGuid.h"
#include "platform/sysbase0/KorOrbExport.h"

class KOR_ORB_API KorMetaClass {
 public:
  // `name` and `module` must outlive the meta class (string literals). `base` may be null.
  KorMetaClass(const IID& id, const KorMetaClass* base, const char* name, const char* module)
      : id_(id), base_(base), name_(name), module_(module) {}
  KorMetaClass(const KorMetaClass&) = delete;
  KorMetaClass& operator=(const KorMetaClass&) = delete;

  const IID& Id() const { return id_; }
  const KorMetaClass* Base() const { return base_; }
  const char* Name() const { return name_; }
  const char* Module() const { return module_; }

  // True when this meta class is `other` or derives from it.
  bool IsAKindOf(const KorMetaClass* other) const;
  // True when this meta class or one of its bases has the name.
  bool IsAKindOf(const char* name) const;

 private:
  IID id_;
  const KorMetaClass* base_;
  const char* name_;
  const char* module_;
};

// Enters the meta class in the process-wide table (by identifier and by name). A second registration
// of the same identifier keeps the first. REQUIRES: meta outlives the process (a static).
KOR_ORB_API void KorRegisterMetaClass(const KorMetaClass* meta);
// Registered meta class of that identifier / name, or null.
KOR_ORB_API const KorMetaClass* KorFindMetaClass(const IID& id);
KOR_ORB_API const KorMetaClass* KorFindMetaClass(const char* name);

// Declares inside a class body the static meta-class accessors and the GetMetaObject override.
#define KOR_DECLARE_CLASS()                           \
 public:                                              \
  static const IID& ClassId();                        \
  static const char* ClassName();                     \
  static const KorMetaClass* MetaObject();            \
  const KorMetaClass* GetMetaObject() const override; \
                                                      \
 private:

// Defines the accessors declared by KOR_DECLARE_CLASS for `Class`, with base class `Base`, identifier
// `iidExpr`, and registers its meta class at load under module `moduleName`.
#define KOR_IMPLEMENT_CLASS(Class, Base, iidExpr, moduleName)                                 \
  const IID& Class::ClassId() {                                                               \
    static const IID id = (iidExpr);                                                          \
    return id;                                                                                \
  }                                                                                           \
  const char* Class::ClassName() {                                                            \
    return #Class;                                                                            \
  }                                                                                           \
  const KorMetaClass* Class::MetaObject() {                                                   \
    static const KorMetaClass meta(Class::ClassId(), Base::MetaObject(), #Class, moduleName); \
    return &meta;                                                                             \
  }                                                                                           \
  const KorMetaClass* Class::GetMetaObject() const {                                          \
    return Class::MetaObject();                                                               \
  }                                                                                           \
  [[maybe_unused]] static const bool kor_meta_registered_##Class =                            \
      (KorRegisterMetaClass(Class::MetaObject()), true);

// Declares inside an interface body the static accessors of its meta class. An interface has no
// GetMetaObject of its own: an object answers the meta class of its implementation.
#define KOR_DECLARE_INTERFACE()            \
 public:                                   \
  static const IID& ClassId();             \
  static const char* ClassName();          \
  static const KorMetaClass* MetaObject(); \
                                           \
 private:

// Defines, for the interface `Interface`, its exported identifier IID_<Interface> from the GUID text
// `iidText`, the accessors declared by KOR_DECLARE_INTERFACE, and registers its meta class (identifier,
// base `Base`, name, module `moduleName`) at load. The header declares `extern const IID IID_<Interface>;`.
// Use at namespace scope in one .cpp.
#define KOR_IMPLEMENT_INTERFACE(Interface, Base, iidText, moduleName)                            \
  extern const IID IID_##Interface = KorGuid(iidText);                                           \
  const IID& Interface::ClassId() {                                                              \
    return IID_##Interface;                                                                      \
  }                                                                                              \
  const char* Interface::ClassName() {                                                           \
    return #Interface;                                                                           \
  }                                                                                              \
  const KorMetaClass* Interface::MetaObject() {                                                  \
    static const KorMetaClass meta(IID_##Interface, Base::MetaObject(), #Interface, moduleName); \
    return &meta;                                                                                \
  }                                                                                              \
  [[maybe_unused]] static const bool kor_meta_registered_##Interface =                           \
      (KorRegisterMetaClass(Interface::MetaObject()), true);
