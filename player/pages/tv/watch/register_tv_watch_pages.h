// The makers of the watching pages for the page factory: the TV menu (2), live TV (3),
// time-shift (4), recorded files (5), the recorded program (6) and teletext (12).
#pragma once

class PageFactory;

void RegisterTvWatchPages(PageFactory& factory);
