// The page makers of the home and folder pages, for the page factory.
#pragma once

class PageFactory;

// Registers the main menu (1), the text entry (9), the folder chooser (59) and the import-file
// chooser (78).
void RegisterMediaPages(PageFactory& factory);
