// The new-schedule form's controls by what they hold, from the skin's tables (the TV and radio
// forms, pages 8 and 19, share one layout), and the windows the page makes itself.
#pragma once

#include "skin/controls.h"

namespace new_schedule_ids {

namespace form = skin::ctl::tv_new_schedule_page;
namespace radio_form = skin::ctl::radio_new_schedule_page;
static_assert(form::kOKButton_3347 == radio_form::kOKButton_3347 && form::kDeleteButton == radio_form::kDeleteButton &&
              form::kComboCombobox_3703 == radio_form::kComboCombobox_3703);

// The buttons beside the form, and the line under them that says which row the pointer is on.
inline constexpr int kOk = form::kOKButton_3347, kCancel = form::kCancelButton, kEdit = form::kEditButton,
                     kDelete = form::kDeleteButton, kRowText = form::kLabel_3545;
inline constexpr int kScrollUp = form::kArrowupButton, kScrollDown = form::kArrowdownButton;
// The calendar's OK and month arrows, shown while the calendar is open.
inline constexpr int kCalendarOk = form::kOKButton_3431, kNextMonth = form::kArrowrightButton,
                     kPreviousMonth = form::kArrowleftButton;

// The form's rows, each label with its field.
inline constexpr int kDeviceLabel = form::kDeviceLabel, kDeviceList = form::kComboCombobox_3571;
inline constexpr int kNameLabel = form::kNameLabel, kNameEdit = form::kEditEditbox_3353;
inline constexpr int kKindLabel = form::kKindLabel, kKindList = form::kComboCombobox_3355;
inline constexpr int kAfterwardsLabel = form::kAfterwardsLabel, kAfterwardsList = form::kComboCombobox_3357;
inline constexpr int kInputLabel = form::kInputLabel, kInputList = form::kComboCombobox_3359;
inline constexpr int kChannelLabel = form::kChannelLabel, kChannelList = form::kComboCombobox_3361;
inline constexpr int kRepeatsLabel = form::kRepeatsLabel, kOnce = form::kOnceRadio, kWeekly = form::kWeeklyRadio,
                     kDaily = form::kDailyRadio, kDateButton = form::kDateButton, kDateText = form::kLabel_3368;
inline constexpr int kStartLabel = form::kStartLabel, kStartHour = form::kEditEditbox_3370,
                     kStartMinute = form::kEditEditbox_3372, kOclockLabel = form::kOclockLabel;
inline constexpr int kFreeTimeLabel = form::kFreeTimeLabel, kFreeTime = form::kLabel_3375;
inline constexpr int kFormatLabel = form::kFormatLabel, kFormatList = form::kComboCombobox_3377;
inline constexpr int kLengthLabel = form::kLengthLabel, kLengthHours = form::kEditEditbox_3379,
                     kLengthMinutes = form::kEditEditbox_3381, kMinutesLabel = form::kMinutesLabel;
inline constexpr int kSplit = form::kSplitCheckbox, kSplitList = form::kComboCombobox_3384,
                     kSplitSize = form::kEditEditbox_3385, kMegabytesLabel = form::kMBLabel;
inline constexpr int kFolderLabel = form::kFolderLabel, kFolderEdit = form::kEditEditbox_3387,
                     kBrowse = form::kBrowseButton;
inline constexpr int kAudioLabel = form::kAudioLabel, kAudioList = form::kComboCombobox_3703;

// The page's own windows: the calendar and its month line.
inline constexpr int kCalendar = 3427, kMonthLabel = 3430;

}  // namespace new_schedule_ids
