// The module's message boxes ("%d,%d", "Unable to open %s", the PID messages), through one
// place so a test can read them instead of answering a modal box.
#pragma once

#include <functional>
#include <string>

#include "platform/user/user_types.h"

using IPSinkMessageSink = std::function<void(const std::string& text, const std::string& caption)>;

// Shows an OK box owned by `owner` (texts are ANSI, here UTF-8), or hands it to the sink.
void ShowIPSinkMessage(HWND owner, const std::string& text, const std::string& caption);
// Null restores the box.
void SetIPSinkMessageSink(IPSinkMessageSink sink);
