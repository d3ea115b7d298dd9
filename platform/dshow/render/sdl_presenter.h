// SdlPresenter: shows the renderers' pictures in one SDL2 window and plays their sound through
// SDL2 audio, for programs run by a person (tools/tsplay). It installs itself as the media
// presenter while it lives. It stands in for the window system's presenter until that lands.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <functional>
#include <memory>

class SdlPresenter {
 public:
  // Null when there is no display to open a window on.
  static std::unique_ptr<SdlPresenter> Create(const char* title);
  ~SdlPresenter();

  // Shows each new picture until `done` answers true or the window is closed; false when the
  // person closed it. Call on the thread that created the presenter.
  bool RunUntil(const std::function<bool()>& done);

  struct Impl;

 private:
  explicit SdlPresenter(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m_impl;
};

CORVEXA_EXPORT_END
