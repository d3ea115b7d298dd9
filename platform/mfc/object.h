// CObject and run-time classes: class identity, IsKindOf, creation by class name and the
// serialisation registration used by CArchive.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/win32/types.h"

class CArchive;
class CObject;

// A class schema with this bit accepts every schema found in an archive; the object reads
// the found one with CArchive::GetObjectSchema.
#define VERSIONABLE_SCHEMA 0x80000000u

struct CRuntimeClass {
  const char* m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;  // 0xFFFF for classes that are not serialisable
  CObject* (*m_pfnCreateObject)();
  CRuntimeClass* m_pBaseClass;

  CObject* CreateObject() const;
  bool IsDerivedFrom(const CRuntimeClass* base) const;

  // Classes registered with IMPLEMENT_DYNCREATE or IMPLEMENT_SERIAL.
  static CRuntimeClass* FromName(const char* className);
  static CRuntimeClass* FromName(const WCHAR* className);
  static CObject* CreateObject(const char* className);
  static CObject* CreateObject(const WCHAR* className);

  // Archive form: schema word, name length word, name in narrow characters.
  void Store(CArchive& ar) const;
  // Null when the name is unknown or too long; the schema found is returned in *schema.
  static CRuntimeClass* Load(CArchive& ar, UINT* schema);
};

// Registers a class for FromName; one static instance per class (see IMPLEMENT_DYNCREATE).
struct CRuntimeClassRegistration {
  explicit CRuntimeClassRegistration(CRuntimeClass* runtimeClass);
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

class CObject {
 public:
  virtual CRuntimeClass* GetRuntimeClass() const;
  virtual ~CObject();
  virtual void Serialize(CArchive& ar);

  bool IsKindOf(const CRuntimeClass* runtimeClass) const;
  bool IsSerializable() const;

  static CRuntimeClass classCObject;

 protected:
  CObject() = default;
  CObject(const CObject&) = default;
  CObject& operator=(const CObject&) = default;
};

#define DECLARE_DYNAMIC(class_name)     \
 public:                                \
  static CRuntimeClass class##class_name; \
  CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();

#define DECLARE_SERIAL(class_name) \
  DECLARE_DYNCREATE(class_name)    \
  friend CArchive& operator>>(CArchive& ar, class_name*& object);

#define MFC_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, schema, create)                              \
  CRuntimeClass class_name::class##class_name = {#class_name, static_cast<int>(sizeof(class_name)), schema, \
                                                 create, RUNTIME_CLASS(base_class_name)};                    \
  CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
  MFC_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                                   \
  CObject* class_name::CreateObject() { return new class_name; }                          \
  MFC_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, class_name::CreateObject) \
  static const CRuntimeClassRegistration mfcRegistration##class_name(RUNTIME_CLASS(class_name));

#define IMPLEMENT_SERIAL(class_name, base_class_name, schema)                              \
  CObject* class_name::CreateObject() { return new class_name; }                          \
  MFC_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, schema, class_name::CreateObject) \
  static const CRuntimeClassRegistration mfcRegistration##class_name(RUNTIME_CLASS(class_name)); \
  CArchive& operator>>(CArchive& ar, class_name*& object) {                                \
    object = static_cast<class_name*>(ar.ReadObject(RUNTIME_CLASS(class_name)));           \
    return ar;                                                                             \
  }

CORVEXA_EXPORT_END
