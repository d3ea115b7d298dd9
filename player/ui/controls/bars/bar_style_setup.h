// A bar's style file made ready as the main window makes its bars: the help button left out,
// control ids given by button name, the function bar shrunk to 0.85, the buttons and the artwork
// made from the skin's images.
#pragma once

#include <span>

class CResHolder;
class CStyleInfo;

struct BarButtonId {
  const char16_t* name;
  int id;
};

// The main window's command ids of the title bar's and the function bar's buttons.
inline constexpr BarButtonId kTitleBarIds[] = {{u"Home", 3005}, {u"Back", 3006},    {u"Min", 3003},
                                               {u"Restore", 3004}, {u"Close", 3001}, {u"Max", 3000}};
inline constexpr BarButtonId kFunctionBarIds[] = {
    {u"Down", 3007},      {u"Up", 3008},         {u"Play", 3009},     {u"Pause", 3010},  {u"Record", 3011},
    {u"Previous", 3012},  {u"Next", 3013},       {u"Sound", 3014},    {u"Minus", 3015},  {u"Plus", 3016},
    {u"Stop", 3017},      {u"Timeshift", 3018},  {u"Forward", 3019},  {u"Rewind", 3020}, {u"Snapshot", 3021},
    {u"AudioMode", 3025}, {u"UnMute", 3026},     {u"Pip", 3027},      {u"1TMP", 3028},   {u"Aspect", 3029}};

// `file` ("Title.xml", "Tool.xml") from the holder's resource folder; null when it does not read.
// The caller owns the style.
CStyleInfo* LoadBarStyle(CResHolder& holder, const char16_t* file, std::span<const BarButtonId> ids, bool shrink);
