#include "player/pages/settings_av/register_settings_av_pages.h"

#include <new>

#include "player/pages/settings_av/cfg_wmv_record_page.h"
#include "player/pages/settings_av/picture/register_picture_pages.h"
#include "player/pages/settings_av/setting_atv_cfg_h264_record_page.h"
#include "player/pages/settings_av/setting_atv_cfg_record_page_i.h"
#include "player/pages/settings_av/setting_atv_cfg_record_page_iim.h"
#include "player/pages/settings_av/setting_atv_cfg_record_page_iis.h"
#include "player/pages/settings_av/setting_dtv_cfg_record_page.h"
#include "player/pages/settings_av/setting_hd_cfg_record_page.h"
#include "player/pages/settings_av/setting_radio_cfg_record_page.h"
#include "player/pages/settings_av/setting_record_wmf_page.h"
#include "player/ui/pages/page_factory.h"

namespace {

template <class Page>
CVylPage* Make(const PageMakeArgs& args) {
  return new (std::nothrow) Page(args.pageId, args.linker);
}

// Page 128 is the MPEG page with the HD flag, under page 43's layout.
CVylPage* MakeMpegPage(const PageMakeArgs& args) {
  const bool hd = args.pageId == 128 || args.value1 == 1;
  return new (std::nothrow) CSettingAtvCfgRecordPageIIs(args.pageId, args.linker, hd);
}

// Page 157 is the AVI and WAV page with the HD flag, under page 44's layout.
CVylPage* MakeAviPage(const PageMakeArgs& args) {
  return new (std::nothrow) CSettingAtvCfgRecordPageIIm(args.pageId, args.linker, args.value1 == 1);
}

// Page 119 is the digital variant, page 129 the HD one, both under page 86's layout.
CVylPage* MakeH264Page(const PageMakeArgs& args) {
  return new (std::nothrow) CSettingAtvCfgH264RecordPage(args.pageId, args.linker, args.value1 == 1, args.value2 == 1);
}

// Page 113 is the radio page for digital radio, page 112 for FM, both under page 111's layout.
CVylPage* MakeRadioPage(const PageMakeArgs& args) {
  return new (std::nothrow) CSettingRadioCfgRecordPage(args.pageId, args.linker, args.value1 == 1);
}

// Page 174 edits a video profile, page 175 an audio-only one.
CVylPage* MakeWmvEditor(const PageMakeArgs& args) {
  return new (std::nothrow) CCfgWMVRecordPage(args.pageId, args.linker, args.value1 == 1);
}

}  // namespace

void RegisterSettingsAvPages(PageFactory& factory) {
  factory.Register("CSettingAtvCfgRecordPageI", Make<CSettingAtvCfgRecordPageI>);
  factory.Register("CSettingAtvCfgRecordPageIIs", MakeMpegPage);
  factory.Register("CSettingAtvCfgH264RecordPage", MakeH264Page);
  factory.Register("CSettingAtvCfgRecordPageIIm", MakeAviPage);
  factory.Register("CSettingDtvCfgRecordPage", Make<CSettingDtvCfgRecordPage>);
  factory.Register("CSettingHDCfgRecordPage", Make<CSettingHDCfgRecordPage>);
  factory.Register("CSettingRadioCfgRecordPage", MakeRadioPage);
  factory.Register("CSettingRecordWmfPage", Make<CSettingRecordWmfPage>);
  factory.Register("CCfgWMVRecordPage", MakeWmvEditor);
  RegisterSettingsAvPicturePages(factory);
}
