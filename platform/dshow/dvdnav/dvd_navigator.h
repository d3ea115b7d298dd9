// CDvdNavigator: the DVD Navigator filter over DvdNavSession. Three output pins: "Video" (MPEG-2
// video), "Audio" (the current audio stream: AC-3, MPEG audio or linear PCM; the pin's type
// follows the stream's coding, told to the decoder with the first sample of a new one) and
// "SubPicture" (the current sub-picture stream with the menu buttons' highlight, drawn as an
// ARGB32 overlay picture for a renderer's overlay stream). A thread of its own reads the disc's
// packs, splits them into these streams and stamps them on one time line that runs on across
// cells, menus and jumps; a menu still is held until a command moves the program on.
// IDvdControl2 and IDvdInfo2 as the player calls them; a command that jumps flushes what the
// pins had sent.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <string>

#include "platform/dshow/base/cbasefilter.h"
#include "platform/dshow/core/dvd_interfaces.h"

// What the navigator opens for a path SetDVDDirectory is given: an .ifo's folder, a disc image or
// device named as "<image>/VIDEO_TS" the image itself, else the path as it is (UTF-8).
std::string DvdDiscPath(const std::u16string& path);

// The Windows language id of a two-letter ISO 639 code ("en" -> 0x0409); 0 for one not known.
DWORD DvdLanguageId(const std::string& code);

// The overlay picture's size: the sub-picture is drawn scaled to it whatever the disc's size.
inline constexpr LONG kDvdOverlayWidth = 720;
inline constexpr LONG kDvdOverlayHeight = 576;

// Makes CLSID_DVDNavigator creatable in this process (once).
HRESULT RegisterDvdNavigatorClass();

// A new navigator filter (one reference held by the caller), or null.
IBaseFilter* CreateDvdNavigator();

CORVEXA_EXPORT_END
