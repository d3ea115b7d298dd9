// The stock writer chains the tool and tests wire: raw video and PCM into the AVI Mux, PCM
// into WAV Dest, each ending in the pin the file writer takes.
#pragma once

#include <string>

#include "outside/encoders/testing/mpeg_record_chain.h"
#include "platform/com/guid.h"
#include "platform/dshow/record/wm_interfaces.h"

// Video to input 0, audio to the input the mux offers next; audio is the master stream, no
// compatibility index, full interleaving, as the analog AVI recording sets them.
ChainWiring AviWiring();
ChainWiring WavWiring();
// Video and audio into the WM ASF Writer configured by a system profile, writing `file`; the
// deinterlace mode as the analog graph picks it (half size when the capture has at least twice
// the profile's lines, else normal, for captures above 288 lines).
ChainWiring AsfWiring(const GUID& profile, const std::u16string& file, int captureHeight);
// The same by a profile object (a custom profile, with its streams' rate control).
ChainWiring AsfWiring(ComPtr<IWMProfile> profile, const std::u16string& file, int captureHeight);

// The id of a system profile, as a host lists them (GUID_NULL when there is none).
GUID SystemProfileId(DWORD version, DWORD index);
