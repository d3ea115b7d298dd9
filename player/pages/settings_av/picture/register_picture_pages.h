// The makers of the picture, capture and storage settings pages, registered with the page factory.
#pragma once

class PageFactory;

void RegisterSettingsAvPicturePages(PageFactory& factory);
