// What the parental and caption pages share: the settings-page frame (clock, title image 2015,
// title 106 and the page's subtitle), their controls looked up by id, texts by string id — the
// settings menus' own helpers, under this folder's name.
#pragma once

#include "player/pages/settings_general/menus/menu_page_helpers.h"

namespace settings_general {

using settings_menus::DesignRectOf;
using settings_menus::FindCtrl;
using settings_menus::FindItemByData;
using settings_menus::HideSettingsFrame;
using settings_menus::IsChecked;
using settings_menus::IsCtrlVisible;
using settings_menus::LoadText;
using settings_menus::MoveCtrlTo;
using settings_menus::SetChecked;
using settings_menus::SetCtrlText;
using settings_menus::ShowSettingsFrame;

}  // namespace settings_general
