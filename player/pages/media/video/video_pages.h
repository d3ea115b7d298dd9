// The page makers of the video pages, for the page factory.
#pragma once

class PageFactory;

// Registers the video library (21), the playback page (22) and the video folder browser (24).
void RegisterVideoPages(PageFactory& factory);
