/*
 * Gives objects a class identity at run time and finds classes by name when an archive is loaded.
 * Static registration objects fill one mutex-guarded map, and FromName reads it for both
 * CreateObject and Load. Kind checks do not use names: they follow the base class pointers and
 * compare record addresses. Store and Load must keep the same layout of schema, name length and
 * name.
 */
#include "platform/mfc/object.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/mfc/archive.h"
#include "platform/win32/utf.h"

namespace {

// Class names are at most this long in an archive (the framework's own limit).
constexpr WORD kMaxClassNameLength = 64;

// The transparent comparison lets FromName search with a string_view without building a string.
// The map holds plain pointers, so the class records must outlive it.
struct ClassRegistry {
  std::mutex lock;
  std::map<std::string, CRuntimeClass*, std::less<>> byName;
};

ClassRegistry& Registry() {
  // Built on first use, so that registrations run during static initialisation find it ready,
  // whatever order the source files start in.
  static ClassRegistry registry;
  return registry;
}

}  // namespace

// The null base ends the walk in IsDerivedFrom, and the schema 0xFFFF makes IsSerializable false.
CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, nullptr, nullptr};

CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

// Tells the archive code that this address is dying; the archive tests expect a later reference to
// an object deleted during a load to fail.
CObject::~CObject() { CArchive::ForgetObject(this); }

void CObject::Serialize(CArchive&) {}

bool CObject::IsKindOf(const CRuntimeClass* runtimeClass) const {
  return GetRuntimeClass()->IsDerivedFrom(runtimeClass);
}

bool CObject::IsSerializable() const { return GetRuntimeClass()->m_wSchema != 0xFFFF; }

CObject* CRuntimeClass::CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }

// A class counts as derived from itself, and a null base matches nothing.
bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass) {
    if (c == base) return true;
  }
  return false;
}

CRuntimeClassRegistration::CRuntimeClassRegistration(CRuntimeClass* runtimeClass) {
  ClassRegistry& registry = Registry();
  std::lock_guard guard(registry.lock);
  // A second class with the same name replaces the first.
  registry.byName[runtimeClass->m_lpszClassName] = runtimeClass;
}

CRuntimeClass* CRuntimeClass::FromName(const char* className) {
  if (!className) return nullptr;
  ClassRegistry& registry = Registry();
  std::lock_guard guard(registry.lock);
  auto it = registry.byName.find(std::string_view(className));
  return it == registry.byName.end() ? nullptr : it->second;
}

CRuntimeClass* CRuntimeClass::FromName(const WCHAR* className) {
  return className ? FromName(Utf16ToUtf8(className).c_str()) : nullptr;
}

CObject* CRuntimeClass::CreateObject(const char* className) {
  CRuntimeClass* runtimeClass = FromName(className);
  return runtimeClass ? runtimeClass->CreateObject() : nullptr;
}

CObject* CRuntimeClass::CreateObject(const WCHAR* className) {
  CRuntimeClass* runtimeClass = FromName(className);
  return runtimeClass ? runtimeClass->CreateObject() : nullptr;
}

void CRuntimeClass::Store(CArchive& ar) const {
  WORD length = static_cast<WORD>(strlen(m_lpszClassName));
  // Only the low 16 bits of the schema are written, so VERSIONABLE_SCHEMA | 3 is stored as 3.
  ar << static_cast<WORD>(m_wSchema) << length;
  ar.Write(m_lpszClassName, length);
}

CRuntimeClass* CRuntimeClass::Load(CArchive& ar, UINT* schema) {
  WORD storedSchema = 0;
  WORD length = 0;
  ar >> storedSchema >> length;
  // A length of 64 is refused too: the buffer needs its last byte for the terminator, so 63
  // characters is the longest name.
  if (length >= kMaxClassNameLength) return nullptr;
  char name[kMaxClassNameLength] = {};
  // A cut-off name throws, while an unknown one returns null, so the caller can tell a truncated
  // archive from a missing class.
  if (ar.Read(name, length) != length) throw CArchiveException(CArchiveException::endOfFile);
  if (schema) *schema = storedSchema;
  // A name with a NUL inside is not a class name.
  if (strlen(name) != length) return nullptr;
  return FromName(name);
}
