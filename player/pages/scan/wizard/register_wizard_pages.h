// Gives the page factory the first-run wizard's pages.
#pragma once

class PageFactory;

void RegisterWizardPages(PageFactory& factory);
