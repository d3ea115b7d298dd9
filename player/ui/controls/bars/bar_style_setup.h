// A bar's style file made ready as the main window makes its bars: the help button left out,
// control ids given by button name, the function bar shrunk to 0.85, the buttons and the artwork
// made from the skin's images.
#pragma once

#include <span>

#include "skin/commands.h"

class CResHolder;
class CStyleInfo;

struct BarButtonId {
  const char16_t* name;
  int id;
};

// The main window's command ids of the title bar's and the function bar's buttons.
inline constexpr BarButtonId kTitleBarIds[] = {
    {u"Home", skin::cmd::kHome},       {u"Back", skin::cmd::kBack},   {u"Min", skin::cmd::kMinimise},
    {u"Restore", skin::cmd::kRestore}, {u"Close", skin::cmd::kClose}, {u"Max", skin::cmd::kMaximise}};
inline constexpr BarButtonId kFunctionBarIds[] = {
    {u"Down", skin::cmd::kChannelDown},    {u"Up", skin::cmd::kChannelUp},
    {u"Play", skin::cmd::kPlay},           {u"Pause", skin::cmd::kPause},
    {u"Record", skin::cmd::kRecord},       {u"Previous", skin::cmd::kPrevious},
    {u"Next", skin::cmd::kNext},           {u"Sound", skin::cmd::kMute},
    {u"Minus", skin::cmd::kVolumeDown},    {u"Plus", skin::cmd::kVolumeUp},
    {u"Stop", skin::cmd::kStop},           {u"Timeshift", skin::cmd::kTimeShift},
    {u"Forward", skin::cmd::kFastForward}, {u"Rewind", skin::cmd::kRewind},
    {u"Snapshot", skin::cmd::kSnapshot},   {u"AudioMode", skin::cmd::kAudioMode},
    {u"UnMute", skin::cmd::kSoundOn},      {u"Pip", skin::cmd::kPictureInPicture},
    {u"1TMP", skin::cmd::kMultiChannelPreview}, {u"Aspect", skin::cmd::kAspectRatio}};

// `file` ("Title.xml", "Tool.xml") from the holder's resource folder; null when it does not read.
// The caller owns the style.
CStyleInfo* LoadBarStyle(CResHolder& holder, const char16_t* file, std::span<const BarButtonId> ids, bool shrink);
