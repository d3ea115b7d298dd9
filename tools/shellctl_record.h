// shellctl's recording-format command: the running window's format page used as a user uses it.
#pragma once

#include <string>

class CMainFrame;
class PageFactory;

// The recording-format pages in the tool's page factory.
void RegisterShellctlRecordPages(PageFactory& pages);
// Page 42 of the window: `name` chosen among the formats the current card offers, then OK; the
// offered formats are printed. False when the page does not open or does not offer `name`.
bool ChooseRecordFormat(CMainFrame& frame, const std::string& name);
