// The digital graph object's QueryInterface as data: each row an identifier, the face of the
// object that answers it and the condition under which it does, in the order they are tested.
#pragma once

#include <cstddef>
#include <span>

#include "platform/com/guid.h"
#include "platform/win32/types.h"

// The object's faces (the sub-objects a QueryInterface hands out).
enum class DtvFace {
  // The creatable object's own.
  BlindScanControl3,
  CiCaSupport,
  ZelkCaCtrl,
  TwoDTo3DCtrl,
  DiseqcCmd,
  DVBCProgramControl,
  DtvSystem,
  // The build graph's.
  SubDigitalGraph3,
  SubProgram2,
  SubProgramVideoCtrl,
  BaseGraph,
  BaseVideoCtrl,
  TSDump2,
  LiveControl3,
  RecordControl2,
  TimeshiftControl,
  ClosedCaptionControl3,
  TeletextControl,
  TeletextPageControl3,
  DVBSubtitleControl,
  MHEGControl,
  WMFormat,
  GraphFilterInfo,
  GraphFilterSetting2,
  OSDCtrl,
  DVBTProgramControl3,
  DVBSProgramControl3,
  ATSCProgramControl4,
  ATSCProgramSetting,
  DVBEPG4,
  ATSCEPG4,
  DTVModulationControl,
  PowerBroadcastCtrl,
  H264RecordSupportFormat,
  AudioEffectCtrl,
  SubProgramAudioEffectCtrl,
  NetStreamCtrl,
  NetStreamingSupportFormat,
  AC3AudioCfg,
  ZoomingSetting,
  BaseEVRControl,
  SubProgramEVRCtrl,
  DTVStreamCtrl,
  SubProgramEPG2,
  RrtInfo,
  GetStatsData,
  DtvDeinterlaceCtrl,
  VideoCtrl3d2,
  VideoEnhancementCtrlEx,
  VideoUpScaling,
};

enum class DtvCondition {
  Always,
  DVBT,         // network type 2
  DVBS,         // network type 3
  ATSC,         // network type 1
  DVBFamily,    // network type 2, 3 or 4
  DVBC,         // network type 4
  DVBTOrDVBC,   // network type 2 or 4: a demodulator that may take both
  StereoVideo,  // the graphics check for stereo 3D succeeds
  CaCard,       // card id 606
  Card3D,       // card id 600 to 799
};

struct DtvInterfaceRow {
  GUID iid;
  DtvFace face;
  DtvCondition condition;
};

// The build graph's rows (CDTVCtrl answers its own few identifiers before them).
std::span<const DtvInterfaceRow> DtvBuildInterfaceRows();

// The creatable object's rows, tested before the build graph's.
std::span<const DtvInterfaceRow> DtvCtrlInterfaceRows();
// Whether a card condition holds for the card id (the other conditions always hold here).
bool DtvCardConditionHolds(DtvCondition condition, LONG cardId);

// The first row of rows whose identifier matches. Null when none matches.
const DtvInterfaceRow* FindDtvInterfaceRow(std::span<const DtvInterfaceRow> rows, REFIID riid);
// Whether the row's condition holds for the network type; stereo is asked only for its rows.
bool DtvConditionHolds(DtvCondition condition, LONG networkType, bool (*stereoCheck)());
