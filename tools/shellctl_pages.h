// shellctl's page commands: "page ID" opens a page on the running main window, "keys NAME,..."
// sends remote-control keys as the remote link does, "pointer" moves the pointer over the window
// and "wait SECONDS" lets it run.
#pragma once

#include <string>
#include <vector>

class CMainFrame;
class PageFactory;

// The pages shellctl can open (registered in place of their stubs).
void RegisterShellctlPages(PageFactory& pages);

// Runs `args[*i]` when it is a page command, taking its operands; false for another command.
// `ok` tells whether it did what it was asked.
bool RunPageCommand(CMainFrame& frame, const std::vector<std::string>& args, size_t* i, bool* ok);

// The remote's code of a key name ("ok", "up", "7", "teletext" ...); 0 for an unknown name.
int RemoteKeyCode(const std::string& name);

// With SHELLCTL_TIMES=FILE, adds "PID WHAT SECONDS" to FILE: where a walk's time goes.
void NoteTime(const std::string& what, double seconds);
