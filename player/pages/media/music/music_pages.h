// The page makers of the music pages, for the page factory.
#pragma once

class PageFactory;

// Registers the music player (25) and the music folder page (27).
void RegisterMusicPages(PageFactory& factory);
