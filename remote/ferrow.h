// The receiver program's body: one per user (named mutex "Ferrow class"); the hidden window
// and its message loop. Returns 0 in every case.
#pragma once

class ReceiverDesktop;

int FerrowMain(ReceiverDesktop& desktop);
