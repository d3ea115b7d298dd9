// Registers the satellite-file import pages (75, 76, 77, 101, 102) with the page factory.
#pragma once

class PageFactory;

void RegisterImportPages(PageFactory& factory);
