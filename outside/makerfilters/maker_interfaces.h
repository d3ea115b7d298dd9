// Internal to outside/makerfilters: the private interfaces one filter answers, each through its
// own interface object, after the script's say.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "outside/makerfilters/maker_tearoffs.h"

class MakerInterfaces {
 public:
  explicit MakerInterfaces(const CLSID& clsid) : clsid_(clsid) {}

  const CLSID& Class() const { return clsid_; }
  void Add(const IID& iid, std::unique_ptr<MakerTearOff> tearOff) {
    if (tearOff) entries_.emplace_back(iid, std::move(tearOff));
  }
  // A recorder for each of `iids` that the table knows.
  void AddRecorders(const std::vector<IID>& iids, IUnknown* owner) {
    for (const IID& iid : iids) Add(iid, MakeMakerRecorder(iid, owner, clsid_));
  }
  template <class I, class Impl>
  void AddForwarder(IUnknown* owner, Impl* impl) {
    Add(IidOf<I>(), std::unique_ptr<MakerTearOff>(new MakerForwarder<I, Impl>(owner, clsid_, impl)));
  }

  // S_OK with the interface, the script's answer (anything but S_OK, with no interface), or
  // E_NOINTERFACE when it is not one of these.
  HRESULT Query(REFIID riid, void** ppv) const {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (auto scripted = ScriptedMakerQuery(clsid_, riid); scripted && *scripted != S_OK) return *scripted;
    for (const auto& [iid, tearOff] : entries_) {
      if (iid == riid) {
        IUnknown* p = tearOff->Interface();
        p->AddRef();
        *ppv = p;
        return S_OK;
      }
    }
    return E_NOINTERFACE;
  }
  // True when Query decided (the script spoke or the interface is ours).
  bool Answers(REFIID riid) const {
    if (auto scripted = ScriptedMakerQuery(clsid_, riid); scripted && *scripted != S_OK) return true;
    for (const auto& entry : entries_)
      if (entry.first == riid) return true;
    return false;
  }

 private:
  CLSID clsid_;
  std::vector<std::pair<IID, std::unique_ptr<MakerTearOff>>> entries_;
};
