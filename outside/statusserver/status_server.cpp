/*
 * Appends a local-time line to the log for each status call, reopening the file every time; one
 * mutex shared by all instances keeps lines from concurrent threads apart.
 */
#include "outside/statusserver/status_server.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/win32/registry.h"

std::string StatusServer::LogPath() { return RegistryStoreFolder() + "/status_server.log"; }

HRESULT StatusServer::SetPlayerStatus(VARIANT_BOOL ending) {
  static std::mutex lock;
  std::lock_guard guard(lock);
  std::error_code ignored;
  // A failure here is ignored because opening the log then fails and reports it.
  std::filesystem::create_directories(RegistryStoreFolder(), ignored);
  std::ofstream log(LogPath(), std::ios::app);
  if (!log) return E_FAIL;
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  log << stamp << (ending == VARIANT_FALSE ? " start" : " end") << '\n';
  return S_OK;
}
