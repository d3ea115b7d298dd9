// The values an installer writes to the machine keys, written on first start where absent.
#pragma once

#include <span>

#include "player/base/vyl_configure.h"

// One install value: a number, a text, or a folder below the application folder.
struct InstallValue {
  enum class Kind : uint8_t { Number, Flag, Text, AppSubfolder, StoreSubfolder };
  VylSettingId id;
  Kind kind;
  DWORD number;
  const char16_t* text;  // the text, or the subfolder ("" for the folder itself)
};

// Every machine value of the settings table, once.
std::span<const InstallValue> InstallValues();

// Writes every absent machine value from InstallValues(); a present value (whatever it holds)
// stays. Called first by the player, every tool and every test fixture. TRUE when every absent
// value was written.
BOOL InstallDefaults();
