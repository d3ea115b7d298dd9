// The status server: each call the player makes is one line appended to its log
// ("<time> start" or "<time> end"), kept in the configuration folder as "status_server.log".
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <string>

#include "interfaces/status_server.h"
#include "platform/com/object.h"

class StatusServer : public ComObject<IZelkStatusServer> {
 public:
  HRESULT Reserved3() override { return E_NOTIMPL; }
  HRESULT Reserved4() override { return E_NOTIMPL; }
  HRESULT Reserved5() override { return E_NOTIMPL; }
  HRESULT Reserved6() override { return E_NOTIMPL; }
  HRESULT Reserved7() override { return E_NOTIMPL; }
  HRESULT Reserved8() override { return E_NOTIMPL; }
  HRESULT SetPlayerStatus(VARIANT_BOOL ending) override;

  // The log file of this user.
  static std::string LogPath();
};

CORVEXA_EXPORT_END
