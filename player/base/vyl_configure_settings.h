// The settings of the configuration store, one row per stored value:
//   X(Accessor, value name, place, kind, default)
// Accessor is the name the Get/Set/Delete members carry; place is the key the value lives in;
// kind selects the storage rule and which members exist (see vyl_configure.h); default is what
// the start-up pass writes when the value is missing.
//
// Kinds: FLAG1 / FLAGNZ (1-byte binary, setter rule equals-one / non-zero), NUMBER (DWORD),
// TEXT (REG_SZ), BYTE (1-byte binary kept as it is), DWBLOCK (a DWORD stored as 4 binary bytes),
// DW3 / DW5 / DW7 (blocks of 3, 5 or 7 DWORDs read into separate out-parameters).
// Suffixes: _RO getter only (installation values), _GET getter only, _SET setter only,
// _DEL adds a Delete member, _FIXED the getter reports the default without reading,
// _NOACC no generated member (written by the start-up pass or by a hand-written accessor).
#pragma once

// Values of the machine keys, written at installation.
#define VYL_MACHINE_SETTINGS(X)                                                                  \
  X(PlexorVersion, u"PlexorVersion", MachineRoot, TEXT_RO, DEF_NONE)                             \
  X(PlexorBuild, u"PlexorBuild", MachineRoot, TEXT_RO, DEF_NONE)                                 \
  X(ApplicationVersion, u"ApplicationVersion", MachineRoot, TEXT_RO, DEF_NONE)                   \
  X(ApplicationBuild, u"ApplicationBuild", MachineRoot, TEXT_RO, DEF_NONE)                       \
  X(TimeshiftEngine, u"TimeshiftEngine", MachineRoot, NUMBER_RO, DEF_NONE)                       \
  X(MachineExeSleepAfetrClose, u"ExeSleepAfetrClose", MachineRoot, FLAG_RO, DEF_NONE)            \
  X(EpgWebServiceLink, u"Titan Web", MachineRoot, TEXT_RO, DEF_NONE)                             \
  X(MaskPath, u"Mask Path", MachineRoot, TEXT_RO, DEF_NONE)                                      \
  X(MachineCurrentLanguage, u"CurrentLanguage", MachineRoot, NUMBER_RO, DEF_NONE)                \
  X(MachineVideoRender, u"VideoRender", MachineRoot, NUMBER_RO, DEF_NONE)                        \
  X(DefOverscan, u"DefOverscan", MachineRoot, NUMBER_NOACC, DEF_NUM(10))                         \
  X(ResType, u"ResType", MachineRes, TEXT_RO, DEF_NONE)                                          \
  X(ResFileName, u"ResFileName", MachineRes, TEXT_RO, DEF_NONE)                                  \
  X(NativePath, u"NativePath", MachineMaker, TEXT_RO, DEF_NONE)                                  \
  X(ProductLink, u"ProductLink", MachineMaker, TEXT_RO, DEF_NONE)                                \
  X(SupportLink, u"SupportLink", MachineMaker, TEXT_RO, DEF_NONE)                                \
  X(WebLink, u"WebLink", MachineMaker, TEXT_RO, DEF_NONE)                                        \
  X(IepgDataPath, u"Data Path", MachineIepg, TEXT_RO, DEF_NONE)                                  \
  X(IExplorePath, u"", MachineIExplore, TEXT_RO, DEF_NONE)

// The user's application values and the values shared with the maker's other programs.
#define VYL_APP_SETTINGS(X)                                                                                   \
  X(DxVASupport, u"DxVASupport", UserRoot, FLAG1, DEF_NONE)                                                    \
  X(SleepMode, u"SleepMode", UserRoot, NUMBER, DEF_SEED(0))                                                    \
  X(IsSleepSupported, u"IsSleepSupported", UserRoot, FLAG1, DEF_SEED(1))                                       \
  X(ZelkLogoEnable, u"ZelkLogoEnable", UserRoot, FLAG1, DEF_SEED(0))                                           \
  X(TmpNumber, u"TmpNumber", UserRoot, NUMBER_GET, DEF_SEED(2))                                                \
  X(CurrentLanguage, u"CurrentLanguage", UserRoot, NUMBER, DEF_LANGUAGE)                                       \
  X(SysDefUILanguage, u"SysDefUILanguage", UserRoot, NUMBER, DEF_LANGUAGE)                                     \
  X(VideoRender, u"VideoRender", UserRoot, NUMBER, DEF_NONE)                                                   \
  X(AlwaysOnTop, u"AlwaysOnTop", UserRoot, FLAG1, DEF_NUM(0))                                                  \
  X(MsShellWarning, u"MSMediaCenterWarnning", UserRoot, FLAG1, DEF_NONE)                                       \
  X(ActiveDevicePnpID, u"ActiveDevicePnpID", UserRoot, TEXT, DEF_NONE)                                         \
  X(UserPath, u"UserPath", UserRoot, TEXT, DEF_USER_FOLDER)                                                    \
  X(VideoPlaybackSupport, u"VideoPlaybackSupport", UserRoot, TEXT,                                             \
    DEF_TEXT(u"*.mpg#*.mpeg#*.wmv#*.avi#*.asf#*.mp4#*.divx"))                                                  \
  X(AudioPlaybackSupport, u"AudioPlaybackSupport", UserRoot, TEXT, DEF_TEXT(u"*.mp3#*.wma#*.wav#*.mpa#*.m4a")) \
  X(SatelliteNativePath, u"SatelliteNativePath", UserRoot, TEXT, DEF_NONE)                                     \
  X(ExeSleepAfetrClose, u"ExeSleepAfetrClose", UserRoot, FLAG1, DEF_NONE)                                      \
  X(Volume, u"Volume", UserRoot, NUMBER, DEF_NONE)                                                             \
  X(AspectRatioMode, u"AspectRatioMode", UserRoot, NUMBER, DEF_NUM(3))                                         \
  X(ZoomSizes, u"ZoomSize", UserRoot, TEXT_NOACC, DEF_TEXT(u"10,30,50,70,100,150,200,300,600"))                \
  X(IsOnlyCaptureDevice, u"IsOnlyCaptureDevice", UserRoot, FLAG1, DEF_NONE)                                    \
  X(SystemLocation, u"SystemLocation", UserRoot, TEXT, DEF_NONE)                                               \
  X(RemoteSatelliteNativePath, u"SatelliteNativePath", UserRemote, TEXT_NOACC, DEF_NONE)                       \
  X(RemoteDefpath, u"Defpath", UserRemote, TEXT_SET, DEF_NONE)                                                 \
  X(UserIepgDataPath, u"Data Path", UserIepg, TEXT_GET, DEF_NONE)                                              \
  X(IepgNoticeApPath, u"NoticeAP Path", UserIepg, TEXT_NOACC, DEF_MODULE_PATH)                                 \
  X(IepgClassName, u"Class Name", UserIepg, TEXT_NOACC, DEF_TEXT(u"Zelk Lanthorn"))                            \
  X(IepgMessageIdRecord, u"MessageID Record", UserIepg, NUMBER_NOACC, DEF_NUM(1574))                           \
  X(IepgMessageIdWatch, u"MessageID Watch", UserIepg, NUMBER_NOACC, DEF_NUM(1573))                             \
  X(ScheduleFile, u"ScheduleFile", UserSwiftel, TEXT_SET, DEF_NONE)

// Values stored directly in a device key (the caller passes the key object).
#define VYL_DEVICE_SETTINGS(X)                                                            \
  X(IsNTSC, u"IsNTSC", Device, FLAG1, DEF_NONE)                                           \
  X(IsFirstRun, u"IsFirstRun", Device, FLAG1, DEF_NONE)                                   \
  X(IsPlenarFirstRun, u"IsPlenarFirstRun", Device, FLAG1, DEF_NONE)                       \
  X(RemoveDigitalRadio, u"RemoveDigitalRadio", Device, FLAG1_FIXED, DEF_NUM(1))           \
  X(IsFmRadio, u"IsFmRadio", Device, FLAG1_FIXED, DEF_NUM(0))                             \
  X(IsPipDevice, u"IsPipDevice", Device, FLAG1, DEF_NONE)                                 \
  X(IsLoopbackDevice, u"IsLoopbackDevice", Device, FLAG1, DEF_NONE)                       \
  X(LoopbackPlaybackDevice, u"LoopbackPlaybackDevice", Device, TEXT, DEF_NONE)           \
  X(LoopbackPlaybackInput, u"LoopbackPlaybackInput", Device, TEXT, DEF_NONE)             \
  X(LoopbackPlaybackVolume, u"LoopbackPlaybackVolume", Device, NUMBER, DEF_NONE)         \
  X(LoopbackRecordDevice, u"LoopbackRecordDevice", Device, TEXT, DEF_NONE)               \
  X(LoopbackRecordInput, u"LoopbackRecordInput", Device, TEXT, DEF_NONE)                 \
  X(LoopbackRecordVolume, u"LoopbackRecordVolume", Device, NUMBER, DEF_NONE)             \
  X(GlobalAnalogOverscan, u"GlobalAnalogOverscan", Device, FLAG1, DEF_NONE)               \
  X(GlobalDigitalOverscan, u"GlobalDigitalOverscan", Device, FLAG1, DEF_NONE)             \
  X(GlobalAnalogColor, u"GlobalAnalogColor", Device, FLAG1, DEF_NONE)                     \
  X(GlobalDigitalColor, u"GlobalDigitalColor", Device, FLAG1, DEF_NONE)                   \
  X(AnalogTvOverscan, u"AnalogTvOverscan", Device, NUMBER, DEF_NONE)                     \
  X(DigitalTvOverscan, u"DigitalTvOverscan", Device, NUMBER, DEF_NONE)                   \
  X(AnalogColor, u"AnalogColor", Device, DW5, DEF_NONE)                                   \
  X(DigitalColor, u"DigitalColor", Device, DW5, DEF_NONE)                                 \
  X(AnalogColorVMR, u"AnalogColorVMR", Device, DW5, DEF_NONE)                             \
  X(DigitalColorVMR, u"DigitalColorVMR", Device, DW5, DEF_NONE)                           \
  X(AnalogColorEVR, u"AnalogColorEVR", Device, DW5, DEF_NONE)                             \
  X(DigitalColorEVR, u"DigitalColorEVR", Device, DW5, DEF_NONE)                           \
  X(CountryCode, u"CountryCode", Device, NUMBER, DEF_NONE)                               \
  X(InputSource, u"InputSource", Device, NUMBER, DEF_NONE)                               \
  X(InputSourceIdx, u"InputSourceIdx", Device, NUMBER, DEF_NONE)                         \
  X(AnalogSourceType, u"AnalogSourceType", Device, NUMBER, DEF_NONE)                     \
  X(AtscSourceType, u"AtscSourceType", Device, NUMBER, DEF_NONE)                         \
  X(DigitalSourceType, u"DigitalSourceType", Device, NUMBER, DEF_NONE)                   \
  X(CompositeFormat, u"CompositeFormat", Device, NUMBER, DEF_NONE)                       \
  X(SVideoFormat, u"SVideoFormat", Device, NUMBER, DEF_NONE)                             \
  X(ComponentFormat, u"ComponentFormat", Device, NUMBER, DEF_NONE)                       \
  X(HdmiFormat, u"HdmiFormat", Device, NUMBER, DEF_NONE)                                 \
  X(IsHDUseWaveIn, u"IsHDUseWaveIn", Device, FLAG1, DEF_NONE)                             \
  X(IsHDUseDefault, u"IsHDUseDefault", Device, FLAG1, DEF_NONE)                           \
  X(WaveInHDRecordDevice, u"WaveInHDRecordDevice", Device, TEXT_DEL, DEF_NONE)           \
  X(WaveInHDRecordInput, u"WaveInHDRecordInput", Device, TEXT_DEL, DEF_NONE)             \
  X(IsSDUseWaveIn, u"IsSDUseWaveIn", Device, FLAG1, DEF_NONE)                             \
  X(IsSDUseDefault, u"IsSDUseDefault", Device, FLAG1, DEF_NONE)                           \
  X(WaveInSDRecordDevice, u"WaveInSDRecordDevice", Device, TEXT_DEL, DEF_NONE)           \
  X(WaveInSDRecordInput, u"WaveInSDRecordInput", Device, TEXT_DEL, DEF_NONE)             \
  X(DvbcRegion, u"DvbcRegion", Device, TEXT, DEF_NONE)                                   \
  X(DvbcProvider, u"DvbcProvider", Device, TEXT, DEF_NONE)                               \
  X(SwitchType, u"SwitchType", Device, BYTE, DEF_NONE)                                   \
  X(ConnectType, u"ConnectType", Device, NUMBER, DEF_NONE)                               \
  X(TotalSwitchSaved, u"TotalSwitchSaved", Device, NUMBER, DEF_NONE)                     \
  X(TotalMotorSaved, u"TotalMotorSaved", Device, NUMBER, DEF_NONE)

// Recording, time-shift and media values.
#define VYL_RECORD_SETTINGS(X)                                                             \
  X(SavedPath, u"SavedPath", UserRecord, TEXT, DEF_VIDEOS_FOLDER)                          \
  X(RecordTime, u"RecordTime", UserRecord, NUMBER, DEF_NUM(0))                             \
  X(SplitFileSize, u"SplitFileSize", UserRecord, NUMBER, DEF_NUM(0))                       \
  X(SaveTimeshiftFile, u"SaveTimeshiftFile", UserTimeshift, FLAG1, DEF_NUM(0))             \
  X(TimeshiftQuality, u"TimeshiftQuality", UserTimeshift, NUMBER, DEF_PROCESSOR_PROBE)     \
  X(HdmiTimeshiftQuality, u"HdmiTimeshiftQuality", UserTimeshift, NUMBER, DEF_NONE)        \
  X(VideoPath, u"VideoPath", UserUi, TEXT, DEF_VIDEOS_FOLDER)                              \
  X(PicPath, u"PicPath", UserUi, TEXT, DEF_PICTURES_FOLDER)                                \
  X(SnapshotPath, u"SnapshotPath", UserUi, TEXT, DEF_PICTURES_FOLDER)                      \
  X(DvdPath, u"DvdPath", UserUi, TEXT, DEF_NONE)                                           \
  X(VideoSortType, u"VideoSortType", UserUi, NUMBER, DEF_NUM(0))                           \
  X(TvRecSortType, u"TvRecSortType", UserUi, NUMBER, DEF_NUM(0))                           \
  X(RadioRecSortType, u"RadioRecSortType", UserUi, NUMBER, DEF_NUM(0))                     \
  X(PicSortType, u"PicSortType", UserUi, NUMBER, DEF_NUM(0))                               \
  X(MusicPlaybackMode, u"MusicPlaybackMode", UserUi, NUMBER, DEF_NUM(0))                   \
  X(MusicSortType, u"MusicSortType", UserUi, NUMBER, DEF_NUM(0))                           \
  X(ScheduleSortType, u"ScheduleSortType", UserUi, NUMBER, DEF_NUM(0))                     \
  X(EpgSearchSortTpte, u"EpgSearchSortTpte", UserUi, NUMBER, DEF_NUM(0))                   \
  X(SnapshotFormat, u"SnapshotFormat", UserUi, NUMBER, DEF_NUM(2))                         \
  X(SnapshotIntervals, u"SnapshotIntervals", UserUi, NUMBER, DEF_NUM(1000))                \
  X(SnapshotTimes, u"SnapshotTimes", UserUi, NUMBER, DEF_NUM(1))                           \
  X(PicDisplayMode, u"PicDisplayMode", UserUi, NUMBER, DEF_NUM(0))                         \
  X(PicDisplayTime, u"PicDisplayTime", UserUi, NUMBER, DEF_NUM(3000))                      \
  X(PicEffect, u"PicEffect", UserUi, TEXT, DEF_TEXT(u"None"))                              \
  X(PicSubFolder, u"PicSubFolder", UserUi, FLAGNZ, DEF_NUM(0))                             \
  X(PicHideVideo, u"PicHideVideo", UserUi, FLAGNZ, DEF_NUM(0))                             \
  X(MusicLoop, u"MusicLoop", UserUi, FLAGNZ, DEF_NUM(1))                                   \
  X(ShowStatusOsd, u"ShowStatusOsd", UserUi, FLAG1, DEF_NUM(1))                            \
  X(ShowEncryptedCh, u"ShowEncryptedCh", UserUi, FLAGNZ, DEF_NONE)

// Parental-control and caption values.
#define VYL_VCHIP_SETTINGS(X)                                                                \
  X(VChipPW, u"VChipPW", UserUi, TEXT_DEL, DEF_NONE)                                         \
  X(VChipTVBlocking, u"VChipTVBlocking", UserUi, FLAGNZ, DEF_NONE)                           \
  X(VChipBlockUnratedTV, u"VChipBlockUnratedTV", UserUi, FLAGNZ, DEF_NONE)                   \
  X(VChipSetTVSubRating, u"VChipSetTVSubRating", UserUi, FLAGNZ, DEF_NONE)                   \
  X(VChipSaveAdvSetting, u"VChipSaveAdvSetting", UserUi, FLAGNZ, DEF_NONE)                   \
  X(VChipRating, u"VChipRating", UserUi, NUMBER, DEF_NONE)                                   \
  X(VChipCurSelRating, u"VChipCurSelRating", UserUi, NUMBER, DEF_NONE)                       \
  X(VChipSubRatingFV, u"VChipSubRatingFV", UserUi, NUMBER, DEF_NONE)                         \
  X(VChipSubRatingD, u"VChipSubRatingD", UserUi, NUMBER, DEF_NONE)                           \
  X(VChipSubRatingL, u"VChipSubRatingL", UserUi, NUMBER, DEF_NONE)                           \
  X(VChipSubRatingS, u"VChipSubRatingS", UserUi, NUMBER, DEF_NONE)                           \
  X(VChipSubRatingV, u"VChipSubRatingV", UserUi, NUMBER, DEF_NONE)                           \
  X(ClosedCaptionMode, u"ClosedCaptionMode", UserUi, NUMBER, DEF_NONE)                       \
  X(ClosedCaptionPath, u"ClosedCaptionPath", UserUi, TEXT, DEF_VIDEOS_FOLDER)                \
  X(SaveClosedCaption, u"SaveClosedCaption", UserUi, FLAGNZ_FIXED, DEF_NUM(0))               \
  X(UiChanged, u"UiChanged", UserVChip, FLAGNZ, DEF_NUM(0))                                  \
  X(MPAA, u"MPAA", UserVChip, DW7, DEF_NONE)                                                 \
  X(CanadaEnglang, u"CanadaEnglang", UserVChip, DW3, DEF_NONE)                               \
  X(CanadaFralang, u"CanadaFralang", UserVChip, DW3, DEF_NONE)                               \
  X(CCMode, u"CCMode", UserDtvCC, DWBLOCK, DEF_NONE)                                         \
  X(ServiceType, u"ServiceType", UserDtvCC, NUMBER, DEF_NUM(0))                              \
  X(FontSize, u"FontSize", UserDtvCC, NUMBER, DEF_NUM(0))                                    \
  X(FontStyle, u"FontStyle", UserDtvCC, NUMBER, DEF_NUM(0))                                  \
  X(ForegroundColor, u"ForegroundColor", UserDtvCC, NUMBER, DEF_NUM(0))                      \
  X(BackgroundColor, u"BackgroundColor", UserDtvCC, NUMBER, DEF_NUM(0))                      \
  X(ForegroundOpacity, u"ForegroundOpacity", UserDtvCC, NUMBER, DEF_NUM(0))                  \
  X(BackgroundOpacity, u"BackgroundOpacity", UserDtvCC, NUMBER, DEF_NUM(0))                  \
  X(EdgeColor, u"EdgeColor", UserDtvCC, NUMBER, DEF_NUM(0))                                  \
  X(EdgeType, u"EdgeType", UserDtvCC, NUMBER, DEF_NUM(0))

// Expands X once per row, group after group, from the installation values down to the caption
// values. A group added to this header reaches users of the whole list only when it is named here
// too. The rows carry no separators, so X must supply its own comma or semicolon. The Accessor has
// to be unique across all five groups, since it becomes part of member names, while a value name
// may repeat under another place: u"CurrentLanguage" appears in MachineRoot as
// MachineCurrentLanguage and in UserRoot as CurrentLanguage.
#define VYL_ALL_SETTINGS(X) \
  VYL_MACHINE_SETTINGS(X)   \
  VYL_APP_SETTINGS(X)       \
  VYL_DEVICE_SETTINGS(X)    \
  VYL_RECORD_SETTINGS(X)    \
  VYL_VCHIP_SETTINGS(X)
