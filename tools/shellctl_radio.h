// shellctl's radio command: "texts ID,ID..." prints what each control of the page shows now (the
// radio page's station name and RadioText, a player page's title...), one "text ID: ..." line each;
// "textwait ID TEXT SECONDS" lets the window run until the control shows TEXT at its start;
// "playing" prints the current window's play-list entry ("playing N of M: FILE").
#pragma once

#include <string>
#include <vector>

class CMainFrame;

bool RunRadioCommand(CMainFrame& frame, const std::vector<std::string>& args, size_t* i, bool* ok);
