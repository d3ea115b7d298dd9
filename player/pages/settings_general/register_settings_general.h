// The makers of the parental-control and caption pages, registered with the page factory.
#pragma once

class PageFactory;

void RegisterSettingsGeneralPages(PageFactory& factory);
