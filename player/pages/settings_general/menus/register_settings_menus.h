// The makers of the settings menus and their pages, given to the page factory by
// RegisterSettingsGeneralPages.
#pragma once

class PageFactory;

void RegisterSettingsMenuPages(PageFactory& factory);
