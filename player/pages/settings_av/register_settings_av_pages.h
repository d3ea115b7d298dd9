// The recording-format pages' makers, registered with the page factory.
#pragma once

class PageFactory;

void RegisterSettingsAvPages(PageFactory& factory);
