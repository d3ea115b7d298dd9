// The analog board's TV channels found on the running main window as the analog scan page finds
// them: the country's air plan tuned through the wrapper, each channel the card hears stored with
// its channel number as uid, where the source looks for its list.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "player/base/vyl_configure.h"
#include "player/data/program_collector.h"
#include "player/data/program_infos.h"
#include "player/device/control/input_types.h"
#include "player/device/control/vyl_control.h"
#include "player/shell/main_frame.h"

// The window then shows channel `uid`; at least `atLeast` channels must be heard. `heard`, when
// given, gets the channels heard (their uids).
inline void ScanAnalogChannels(CMainFrame& frame, int device, LONG uid, int atLeast,
                               std::vector<LONG>* heard = nullptr) {
  using KORVAN::CONTROL::kInputAnalogTV;
  using KORVAN::PROGRAM::BaseProgramInfo;
  using KORVAN::PROGRAM::ProgramInfos;
  CVylControl& vyl = frame.GetDeviceWrapper();
  const RECT rect{0, 0, 640, 360};
  ASSERT_EQ(frame.ChangeInputSource(&rect, kInputAnalogTV, 1, 0, 0), 1);
  CVylConfigure& configure = *frame.GetConfigure();
  CVylRegKey* key = configure.OpenDeviceKey(frame.GetCurrentDeviceName());
  ASSERT_NE(key, nullptr);
  DWORD country = 0;
  configure.GetCountryCode(key, country);
  CString path;
  ASSERT_EQ(configure.GetProgramListFileName(key, kInputAnalogTV, path, 0), ERROR_SUCCESS);
  KORVAN::PROGRAM::ProgramCollector* collector = frame.GetProgramCollector();
  const std::vector<CString> outs = collector->GetTvOuts(static_cast<INT>(country));
  ASSERT_FALSE(outs.empty()) << "country " << country;
  const INT standard = static_cast<INT>(CVylConfigure::TvStandardFromName(outs.front()));
  const auto plan = collector->GetCountryChannels(static_cast<INT>(country), 1, 2, -1,
                                                  outs.front().Find(u"NTSC") >= 0 ? 0 : 1);
  ASSERT_FALSE(plan.empty());
  ASSERT_TRUE(vyl.SetTunerInputType(device, 1, 1));
  ASSERT_TRUE(vyl.SetInChannel(device, standard));
  auto* list = new ProgramInfos(path);
  for (const auto& [channel, entry] : plan) {
    const LONG khz = entry.GetFrequency(FALSE);
    if (khz < 1 || !vyl.SetInChannelByFrequency(device, khz)) continue;
    INT present = 0, strength = 0;
    if (!vyl.GetSignalPresent(device, &present, &strength) || present == 0) continue;
    auto* program = new BaseProgramInfo;
    CString number;
    number.Format(u"%d", channel);
    program->SetChannelNumber(number);
    program->SetOrgChNo(number);
    program->SetUid(channel);
    program->SetEnable(1);
    program->SetOverscan(10);
    program->SetServiceType(1);
    CString name;
    name.Format(u"<CH %d>", channel);
    program->SetProgramName(name);
    program->SetUserName(name);
    program->videostandard = standard;
    program->SetFrequency(khz);
    list->Add(program);
    if (heard != nullptr) heard->push_back(channel);
  }
  ASSERT_GE(list->GetCount(), atLeast) << "the virtual analog card carries channels";
  ASSERT_EQ(list->Save(), 1);
  ASSERT_EQ(collector->AddProgramInfos(list), 1);
  configure.SetLastChannel(key, kInputAnalogTV, static_cast<DWORD>(uid), 0);
  configure.CloseDeviceKey(key);
  ASSERT_EQ(frame.ChangeInputSource(&rect, kInputAnalogTV, 1, 0, 0), 1);
}
