// Starting another program: an argument vector, never a command line, so a path with spaces or
// an argument with quotes and shell characters reaches the program as it was given. A bare
// program name is looked up on PATH. Each child is reaped when it ends, so none stays a zombie.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <string>
#include <vector>

#include "platform/win32/types.h"

// Starts arguments[0] with the arguments as given. FALSE (logged, nothing started) for an empty
// vector, a program that is not an executable file, or a failed start; *processId gets the
// child's id on success.
BOOL LaunchProgram(const std::vector<std::string>& arguments, DWORD* processId = nullptr);
BOOL LaunchProgram(const std::vector<std::u16string>& arguments, DWORD* processId = nullptr);

// Waits up to `ms` on the platform clock for a child LaunchProgram started to end and be reaped.
// TRUE with its exit code (128 + signal when a signal ended it); FALSE on the time-out or for a
// process this module did not start.
BOOL WaitLaunchedProgram(DWORD processId, DWORD ms, INT* exitCode = nullptr);

CORVEXA_EXPORT_END
