// The page makers of the video pages, for the page factory.
#pragma once

class PageFactory;

// Registers the video library (21), the playback page (22), the video folder browser (24), the
// disc page (80), the DVD folder browser (81) and the DVD settings page (82).
void RegisterVideoPages(PageFactory& factory);
