// The guide and schedule pages' makers for the page factory.
#pragma once

class PageFactory;

void RegisterTvGuidePages(PageFactory& factory);
