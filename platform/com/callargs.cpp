/*
 * Collects the arguments of one call as an ordered list of typed entries, in the form the wire
 * code needs. The In and Out methods append an entry each, so the order of those calls fixes the
 * index the accessors take. Out entries keep the caller's pointer in `out`, while the Out
 * accessors hand the callee a slot inside the entry. An index past the end throws
 * std::out_of_range.
 */
#include "platform/com/callargs_value.h"

// Defined here because destroying `values_` needs the complete Value type.
CallArgs::CallArgs() = default;
CallArgs::~CallArgs() = default;

// Strings and variants are freed only when flagged as owned, since InBstr merely borrows the
// caller's string.
CallArgs::Value::~Value() {
  if (ownsBstr) SysFreeString(bstr);
  if (ownsVariant) VariantClear(&variant);
  for (VARIANT& v : dispArgs) VariantClear(&v);
  if (iface) iface->Release();
  if (outIface) static_cast<IUnknown*>(outIface)->Release();
}

namespace {

// Each Value has its own heap block, so references and slots stay valid while the list grows.
CallArgs::Value& add(std::vector<std::unique_ptr<CallArgs::Value>>& values, ArgKind kind) {
  values.push_back(std::make_unique<CallArgs::Value>());
  values.back()->kind = kind;
  return *values.back();
}

}  // namespace

void CallArgs::In32(DWORD value) { add(values_, ArgKind::Int32In).u32 = value; }
void CallArgs::Out32(void* value) { add(values_, ArgKind::Int32Out).out = value; }
void CallArgs::InBstr(BSTR text) { add(values_, ArgKind::BstrIn).bstr = text; }
void CallArgs::OutBstr(BSTR* text) { add(values_, ArgKind::BstrOut).out = text; }
void CallArgs::InVariant(const VARIANT* value) { add(values_, ArgKind::VariantIn).inVariant = value; }
void CallArgs::OutVariant(VARIANT* value) { add(values_, ArgKind::VariantOut).out = value; }
void CallArgs::InGuid(REFGUID guid) { add(values_, ArgKind::GuidIn).guid = guid; }
// Copies the bytes; a null pointer leaves the entry empty whatever the size.
void CallArgs::InBuffer(const void* bytes, UINT size) {
  Value& v = add(values_, ArgKind::BufferIn);
  const BYTE* b = static_cast<const BYTE*>(bytes);
  if (b) v.bytes.assign(b, b + size);
}
// Reserves `size` zeroed bytes, which Buffer(i) exposes for writing.
void CallArgs::OutBuffer(void* bytes, UINT size) {
  Value& v = add(values_, ArgKind::BufferOut);
  v.out = bytes;
  v.bytes.resize(size);
}
void CallArgs::InInterface(IUnknown* object) {
  Value& v = add(values_, ArgKind::InterfaceIn);
  v.iface = object;
  if (object) object->AddRef();
}
void CallArgs::OutInterface(void** object) { add(values_, ArgKind::InterfaceOut).out = object; }
void CallArgs::InDispParams(const DISPPARAMS* params) { add(values_, ArgKind::DispParamsIn).inDispParams = params; }

DWORD CallArgs::Int32(size_t i) const { return values_.at(i)->u32; }
BSTR CallArgs::Bstr(size_t i) const { return values_.at(i)->bstr; }
VARIANT* CallArgs::Variant(size_t i) { return &values_.at(i)->variant; }
const GUID& CallArgs::Guid(size_t i) const { return values_.at(i)->guid; }
BYTE* CallArgs::Buffer(size_t i) { return values_.at(i)->bytes.data(); }
IUnknown* CallArgs::Interface(size_t i) const { return values_.at(i)->iface; }
DWORD* CallArgs::Int32Out(size_t i) { return &values_.at(i)->u32; }
// Ownership is set before the callee writes, so whatever it stores is freed with the entry.
BSTR* CallArgs::BstrOut(size_t i) {
  values_.at(i)->ownsBstr = true;
  return &values_.at(i)->bstr;
}
VARIANT* CallArgs::VariantOut(size_t i) {
  values_.at(i)->ownsVariant = true;
  return &values_.at(i)->variant;
}
void** CallArgs::InterfaceOut(size_t i) { return &values_.at(i)->outIface; }
DISPPARAMS* CallArgs::DispParams(size_t i) { return &values_.at(i)->dispParams; }
