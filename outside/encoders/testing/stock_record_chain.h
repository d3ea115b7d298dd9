// The stock writer chains the tool and tests wire: raw video and PCM into the AVI Mux, PCM
// into WAV Dest, each ending in the pin the file writer takes.
#pragma once

#include "outside/encoders/testing/mpeg_record_chain.h"

// Video to input 0, audio to the input the mux offers next; audio is the master stream, no
// compatibility index, full interleaving, as the analog AVI recording sets them.
ChainWiring AviWiring();
ChainWiring WavWiring();
