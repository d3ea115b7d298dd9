// The page makers of the radio pages, for the page factory.
#pragma once

class PageFactory;

// Registers the RDS details page (88).
void RegisterRadioPages(PageFactory& factory);
