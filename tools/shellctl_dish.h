// shellctl's dish commands: "click ID" presses a control of the page, "choose ID TEXT" picks the
// combo item with that text (or "#N" the Nth), "type ID TEXT" fills an edit field,
// "turn east|west SECONDS" drives the positioner until its meters rise and halts it (the
// clock at real time meanwhile), "picture
// NAME" saves the screen as dish-NAME.png, and
// "scanwait SECONDS" waits for the active scan page's scan to end, printing each new countdown
// or position text beside its bar and when the dish turns, "found" prints the page's found
// programs, and "dish" prints the DiSEqC messages the current DVB-S card's dish heard and, on the positioner
// page, its meters.
#pragma once

#include <memory>
#include <string>
#include <vector>

class CMainFrame;
class PageFactory;

void RegisterShellctlDishPages(PageFactory& pages);
bool RunDishCommand(CMainFrame& frame, const std::vector<std::string>& args, size_t* i, bool* ok);
