// CGraphRendererControls: the graph manager's video window, basic video and basic audio
// interfaces. Each call goes to the first filter in the graph that has the interface (the
// renderer); without one, E_NOINTERFACE.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <functional>

#include "platform/dshow/core/renderer_interfaces.h"

class CGraphRendererControls final : public IVideoWindow, public IBasicVideo, public IBasicAudio {
 public:
  // `owner` gives identity and lifetime; `findRenderer` answers the interface of the renderer
  // (with a reference) or fails.
  CGraphRendererControls(IUnknown* owner, std::function<HRESULT(REFIID, void**)> findRenderer)
      : m_owner(owner), m_find(std::move(findRenderer)) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override { return m_owner->QueryInterface(riid, ppv); }
  ULONG AddRef() override { return m_owner->AddRef(); }
  ULONG Release() override { return m_owner->Release(); }

#define DS_FORWARD(Interface, iid)                                              \
  [&](auto call) -> HRESULT {                                                   \
    Interface* target = nullptr;                                                \
    if (FAILED(m_find(iid, reinterpret_cast<void**>(&target))) || !target)      \
      return E_NOINTERFACE;                                                     \
    HRESULT hr = call(target);                                                  \
    target->Release();                                                          \
    return hr;                                                                  \
  }
#define DS_FORWARD_AUDIO(name, params, args) \
  HRESULT name params override { return DS_FORWARD(IBasicAudio, IID_IBasicAudio)([&](IBasicAudio* t) { return t->name args; }); }
#define DS_FORWARD_WINDOW(name, params, args) \
  HRESULT name params override { return DS_FORWARD(IVideoWindow, IID_IVideoWindow)([&](IVideoWindow* t) { return t->name args; }); }
#define DS_FORWARD_VIDEO(name, params, args) \
  HRESULT name params override { return DS_FORWARD(IBasicVideo, IID_IBasicVideo)([&](IBasicVideo* t) { return t->name args; }); }

  DS_BASIC_AUDIO_METHODS(DS_FORWARD_AUDIO)
  DS_VIDEO_WINDOW_METHODS(DS_FORWARD_WINDOW)
  DS_BASIC_VIDEO_METHODS(DS_FORWARD_VIDEO)

#undef DS_FORWARD_AUDIO
#undef DS_FORWARD_WINDOW
#undef DS_FORWARD_VIDEO
#undef DS_FORWARD

 private:
  IUnknown* m_owner;
  std::function<HRESULT(REFIID, void**)> m_find;
};

CORVEXA_EXPORT_END
