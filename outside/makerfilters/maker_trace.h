// The trace every maker-filter stand-in writes (interface, position, arguments of each call to a
// private interface) and the script that makes a class's creation, a query or a method fail or
// answer as a test wants. One trace and one script per process; tests read and reset them.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/guid.h"
#include "platform/win32/types.h"

struct MakerArg {
  char kind = 'i';           // as MakerArgKindOf in interfaces/maker_filter_interfaces.h
  int64_t value = 0;         // an integer, or a pointer's address
  double real = 0;           // a float
  std::u16string text;       // what a read-only 8-bit or wide text argument held (UTF-16)
  bool hasText = false;
  std::vector<BYTE> bytes;   // a record passed by value

  template <class T>
  T* As() const {
    return reinterpret_cast<T*>(static_cast<intptr_t>(value));
  }
};

struct MakerCall {
  CLSID filter{};   // the class the filter was created as
  IID iid{};        // the interface the call came through
  UINT position = 0;
  std::vector<MakerArg> args;
};

// Answers a scripted method in place of the filter; it may write through the call's pointers.
using MakerMethodScript = std::function<HRESULT(const MakerCall& call)>;

void RecordMakerCall(const MakerCall& call);
std::vector<MakerCall> MakerTrace();
// The calls through one interface, in order.
std::vector<MakerCall> MakerTrace(const IID& iid);
void ClearMakerTrace();

// Creating `clsid` answers `result` (a failure leaves no object; a success other than S_OK
// still hands the object out).
void ScriptMakerCreation(const CLSID& clsid, HRESULT result);
// Asking a filter of `clsid` for `iid` answers `result` with no interface.
void ScriptMakerQuery(const CLSID& clsid, const IID& iid, HRESULT result);
void ScriptMakerMethod(const CLSID& clsid, const IID& iid, UINT position, MakerMethodScript script);
// Forgets every script (the trace stays).
void ResetMakerScript();

std::optional<HRESULT> ScriptedMakerCreation(const CLSID& clsid);
std::optional<HRESULT> ScriptedMakerQuery(const CLSID& clsid, const IID& iid);
MakerMethodScript ScriptedMakerMethod(const CLSID& clsid, const IID& iid, UINT position);

CORVEXA_EXPORT_END
