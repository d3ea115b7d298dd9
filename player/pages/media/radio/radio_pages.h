// The page makers of the radio pages, for the page factory.
#pragma once

class PageFactory;

// Registers the radio main page (13), program details (14), add-FM-program (15), the recorded
// radio files and program (16, 17), the radio schedules and the new radio schedule (18, 19) and
// the RDS details page (88).
void RegisterRadioPages(PageFactory& factory);
