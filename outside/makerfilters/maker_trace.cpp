#include "outside/makerfilters/maker_trace.h"

#include <map>
#include <mutex>
#include <tuple>

namespace {

// Orders by class, then interface, then position, so the same method of two classes can be
// scripted separately.
struct MethodKey {
  CLSID clsid;
  IID iid;
  UINT position;
  bool operator<(const MethodKey& other) const {
    return std::tie(clsid, iid, position) < std::tie(other.clsid, other.iid, other.position);
  }
};

struct State {
  std::mutex mutex;
  std::vector<MakerCall> trace;
  std::map<CLSID, HRESULT> creations;
  std::map<std::pair<CLSID, IID>, HRESULT> queries;
  std::map<MethodKey, MakerMethodScript> methods;
};

State& state() {
  static State* s = new State;  // lives through static destruction: filters may outlive main
  return *s;
}

}  // namespace

void RecordMakerCall(const MakerCall& call) {
  std::lock_guard lock(state().mutex);
  state().trace.push_back(call);
}

std::vector<MakerCall> MakerTrace() {
  std::lock_guard lock(state().mutex);
  return state().trace;
}

std::vector<MakerCall> MakerTrace(const IID& iid) {
  std::lock_guard lock(state().mutex);
  std::vector<MakerCall> calls;
  for (const MakerCall& call : state().trace)
    if (call.iid == iid) calls.push_back(call);
  return calls;
}

void ClearMakerTrace() {
  std::lock_guard lock(state().mutex);
  state().trace.clear();
}

void ScriptMakerCreation(const CLSID& clsid, HRESULT result) {
  std::lock_guard lock(state().mutex);
  // A second script for the same class replaces the first.
  state().creations[clsid] = result;
}

void ScriptMakerQuery(const CLSID& clsid, const IID& iid, HRESULT result) {
  std::lock_guard lock(state().mutex);
  state().queries[{clsid, iid}] = result;
}

void ScriptMakerMethod(const CLSID& clsid, const IID& iid, UINT position, MakerMethodScript script) {
  std::lock_guard lock(state().mutex);
  // Storing an empty function works as removing the script, because ScriptedMakerSlot tests it
  // before calling.
  state().methods[{clsid, iid, position}] = std::move(script);
}

void ResetMakerScript() {
  std::lock_guard lock(state().mutex);
  state().creations.clear();
  state().queries.clear();
  state().methods.clear();
}

std::optional<HRESULT> ScriptedMakerCreation(const CLSID& clsid) {
  std::lock_guard lock(state().mutex);
  auto it = state().creations.find(clsid);
  // An empty optional means no script, which differs from a scripted S_OK.
  if (it == state().creations.end()) return std::nullopt;
  return it->second;
}

std::optional<HRESULT> ScriptedMakerQuery(const CLSID& clsid, const IID& iid) {
  std::lock_guard lock(state().mutex);
  auto it = state().queries.find({clsid, iid});
  if (it == state().queries.end()) return std::nullopt;
  return it->second;
}

// Returns a copy, so the script runs after the lock is released. Run under this non-recursive
// mutex, a script that read the trace would deadlock.
MakerMethodScript ScriptedMakerMethod(const CLSID& clsid, const IID& iid, UINT position) {
  std::lock_guard lock(state().mutex);
  auto it = state().methods.find({clsid, iid, position});
  if (it == state().methods.end()) return {};
  return it->second;
}
