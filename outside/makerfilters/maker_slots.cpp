/*
 * Turns the raw argument addresses of an interface call into a trace entry and lets a script
 * answer the call. An interface object's slots come in through Recorded or Scripted, which add its
 * class and interface. The table row for the interface and position then says how to read each
 * address, the call is recorded, and the script, if one is set, is run. Without a script Recorded
 * answers S_OK, while Scripted returns false so that the forwarder calls its filter.
 */
#include <cstring>

#include "outside/makerfilters/maker_tearoffs.h"
#include "platform/win32/utf.h"

namespace {

// Copies the bytes out, so the address need not be aligned for T.
template <class T>
T Load(const void* address) {
  T value;
  std::memcpy(&value, address, sizeof(T));
  return value;
}

// Sign-extends: the two bytes 0xFFFF give -1 here but 65535 in UnsignedValue. Any size other than
// 1, 2 or 4 is read as 8 bytes.
int64_t SignedValue(const void* address, UINT size) {
  switch (size) {
    case 1: return Load<int8_t>(address);
    case 2: return Load<int16_t>(address);
    case 4: return Load<int32_t>(address);
    default: return Load<int64_t>(address);
  }
}

int64_t UnsignedValue(const void* address, UINT size) {
  switch (size) {
    case 1: return Load<uint8_t>(address);
    case 2: return Load<uint16_t>(address);
    case 4: return Load<uint32_t>(address);
    // Values from 2^63 upwards come out negative with their bits unchanged.
    default: return static_cast<int64_t>(Load<uint64_t>(address));
  }
}

// The call with its arguments read as the slot's table row says (a placeholder has none).
MakerCall SlotCall(const CLSID& clsid, const IID& iid, UINT position, const void* const* args) {
  MakerCall call{clsid, iid, position, {}};
  const MakerMethodInfo* method = FindMakerMethod(iid, position);
  if (method && method->layout) {
    // The layout ends at a '\0' kind, and args needs an address for each entry before it.
    // Placeholder slots pass null for args, so their rows must have no layout.
    for (size_t i = 0; method->layout[i].kind != '\0'; ++i) call.args.push_back(ReadMakerArg(method->layout[i], args[i]));
  }
  return call;
}

}  // namespace

MakerArg ReadMakerArg(const MakerArgLayout& layout, const void* address) {
  MakerArg arg;
  arg.kind = layout.kind;
  switch (layout.read) {
    case 's':
      arg.value = SignedValue(address, layout.size);
      break;
    case 'u':
      arg.value = UnsignedValue(address, layout.size);
      break;
    case 'f':
      arg.real = layout.size == sizeof(float) ? Load<float>(address) : Load<double>(address);
      break;
    case 'p':
    case 'a':
    case 'w': {
      // The address is that of the parameter, so the pointer is loaded first; its target is read
      // only for the two text kinds.
      const void* pointer = Load<const void*>(address);
      arg.value = static_cast<int64_t>(reinterpret_cast<intptr_t>(pointer));
      // Text is copied now because the caller's buffer may not outlive the call. hasText tells an
      // empty string from a null pointer.
      if (pointer && layout.read == 'a') arg.text = Utf8ToUtf16(static_cast<const char*>(pointer)), arg.hasText = true;
      if (pointer && layout.read == 'w') arg.text = static_cast<const WCHAR*>(pointer), arg.hasText = true;
      break;
    }
    default: {
      const BYTE* bytes = static_cast<const BYTE*>(address);
      arg.bytes.assign(bytes, bytes + layout.size);
      break;
    }
  }
  return arg;
}

bool ScriptedMakerSlot(const CLSID& clsid, const IID& iid, UINT position, const void* const* args,
                       HRESULT* answer) {
  MakerCall call = SlotCall(clsid, iid, position, args);
  // Recorded before the script runs, so the trace also shows calls a script answers.
  RecordMakerCall(call);
  MakerMethodScript script = ScriptedMakerMethod(clsid, iid, position);
  if (!script) return false;
  *answer = script(call);
  return true;
}

HRESULT RecordMakerSlot(const CLSID& clsid, const IID& iid, UINT position, const void* const* args) {
  // Stays S_OK when no script overwrites it.
  HRESULT answer = S_OK;
  ScriptedMakerSlot(clsid, iid, position, args, &answer);
  return answer;
}

// The owner is kept without AddRef: the filter holds these objects, and a counted reference back
// would keep it alive for good.
MakerTearOff::MakerTearOff(IUnknown* owner, const CLSID& clsid, const IID& iid)
    : owner_(owner), clsid_(clsid), iid_(iid) {}

MakerTearOff::~MakerTearOff() = default;

HRESULT MakerTearOff::OwnerQueryInterface(REFIID riid, void** ppv) const { return owner_->QueryInterface(riid, ppv); }
ULONG MakerTearOff::OwnerAddRef() const { return owner_->AddRef(); }
ULONG MakerTearOff::OwnerRelease() const { return owner_->Release(); }

HRESULT MakerTearOff::Recorded(UINT position, const void* const* args) const {
  return RecordMakerSlot(clsid_, iid_, position, args);
}

bool MakerTearOff::Scripted(UINT position, const void* const* args, HRESULT* answer) const {
  return ScriptedMakerSlot(clsid_, iid_, position, args, answer);
}
