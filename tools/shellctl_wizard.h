// shellctl's first-run wizard: the pages it walks registered, and "wizard", which starts it as a
// Yes to the player's first-run question would (the tool's frame asks no one).
#pragma once

#include <string>
#include <vector>

class CMainFrame;
class PageFactory;

void RegisterShellctlWizardPages(PageFactory& pages);
// "wizard": the device choice, then the devices' groups; "wizardstate": the sequence and place;
// "scanfound ROWS SECONDS": waits until the scan page lists that many rows (or its scan ends);
// "scanend SECONDS": waits for the scan page's scan to end; "lists": every device's stored
// program lists; "items ID": a combo box's items; "firstrun": whether the start would ask the
// first-run question.
bool RunWizardCommand(CMainFrame& frame, const std::vector<std::string>& args, size_t* i, bool* ok);
