/*
 * Routes the module's message texts either to a replaceable sink or to a modal Win32 box, with one
 * mutex guarding the process-wide sink.
 */
#include "filters/ipsink/IPSinkMessage.h"

#include <mutex>

#include "platform/user/dialog.h"
#include "platform/win32/utf.h"

namespace {

std::mutex& SinkLock() {
  static std::mutex lock;
  return lock;
}

IPSinkMessageSink& Sink() {
  static IPSinkMessageSink sink;
  return sink;
}

}  // namespace

void ShowIPSinkMessage(HWND owner, const std::string& text, const std::string& caption) {
  // Called from a copy after the lock is released, so a sink may block or replace itself.
  IPSinkMessageSink sink;
  {
    std::lock_guard<std::mutex> lock(SinkLock());
    sink = Sink();
  }
  if (sink) {
    sink(text, caption);
    return;
  }
  MessageBoxW(owner, Utf8ToUtf16(text).c_str(), Utf8ToUtf16(caption).c_str(), MB_OK);
}

void SetIPSinkMessageSink(IPSinkMessageSink sink) {
  std::lock_guard<std::mutex> lock(SinkLock());
  Sink() = std::move(sink);
}
