// DebugLog: the receiver's trace, written to the debugger output only while a "msg.ini" file
// exists in the current folder (checked at every call). The level is not looked at.
#pragma once

void DebugLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
