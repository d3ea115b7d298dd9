// The feature faces: made with the object, handed out by the interface table's rows.
#include "graph/digital/dtv_feature_faces.h"

// The deleter travels with the pointer and is written here, where the included header defines
// FeatureFaces, so the object is destroyed by code that knows its full type. The faces get a
// reference to this graph object and so must not outlive it.
void CDTVBuildGraph::CreateFeatureFaces() {
  m_features = {new FeatureFaces(*this), [](FeatureFaces* faces) { delete faces; }};
}

// Looks up the member that serves a face and returns its address without adding a reference.
// CreateFeatureFaces must have run first, because m_features is dereferenced before the switch
// with no test for null.
void* CDTVBuildGraph::FeatureFace(DtvFace face) {
  FeatureFaces& f = *m_features;
  switch (face) {
    // The cast to the interface comes before the conversion to void*, which drops the type. The
    // caller must turn the pointer back into exactly this interface; a pointer to the whole face
    // object could have a different address.
    case DtvFace::ClosedCaptionControl3: return static_cast<IClosedCaptionControl3*>(&f.caption);
    case DtvFace::TeletextControl: return static_cast<ITeletextControl*>(&f.teletext);
    case DtvFace::TeletextPageControl3: return static_cast<ITeletextPageControl3*>(&f.teletextPage);
    case DtvFace::DVBSubtitleControl: return static_cast<IDVBSubtitleControl*>(&f.subtitle);
    case DtvFace::MHEGControl: return static_cast<IMHEGControl*>(&f.mheg);
    case DtvFace::WMFormat: return static_cast<IWMFormat*>(&f.wmFormat);
    case DtvFace::GraphFilterInfo: return static_cast<IGraphFilterInfo*>(&f.filterInfo);
    case DtvFace::GraphFilterSetting2: return static_cast<IGraphFilterSetting2*>(&f.setting);
    case DtvFace::OSDCtrl: return static_cast<IOSDCtrl*>(&f.osd);
    case DtvFace::PowerBroadcastCtrl: return static_cast<IPowerBroadcastCtrl*>(&f.power);
    case DtvFace::AudioEffectCtrl: return static_cast<IAudioEffectCtrl*>(&f.audioEffect);
    case DtvFace::SubProgramAudioEffectCtrl: return static_cast<ISubProgramAudioEffectCtrl*>(&f.subAudioEffect);
    case DtvFace::NetStreamCtrl: return static_cast<INetStreamCtrl*>(&f.netStream);
    case DtvFace::NetStreamingSupportFormat: return static_cast<INetStreamingSupportFormat*>(&f.netFormat);
    case DtvFace::AC3AudioCfg: return static_cast<IAC3AudioCfg*>(&f.ac3);
    case DtvFace::ZoomingSetting: return static_cast<IZoomingSetting*>(&f.zoom);
    case DtvFace::SubProgram2: return static_cast<IDTVSubProgram2*>(&f.subProgram);
    case DtvFace::SubProgramVideoCtrl: return static_cast<IDTVSubProgramVideoCtrl*>(&f.subVideo);
    case DtvFace::SubProgramEVRCtrl: return static_cast<IDTVSubProgramEVRCtrl*>(&f.subEvr);
    case DtvFace::DTVStreamCtrl: return static_cast<IDTVStreamCtrl*>(&f.streamMute);
    case DtvFace::DtvDeinterlaceCtrl: return static_cast<IDtvDeinterlaceCtrl*>(&f.deinterlace);
    case DtvFace::VideoCtrl3d2: return static_cast<I3dVideoCtrl2*>(&f.video3d);
    case DtvFace::TwoDTo3DCtrl: return static_cast<I2dTo3dCtrl*>(&f.twoDTo3D);
    case DtvFace::VideoUpScaling: return static_cast<IVideoUpScaling*>(&f.upScaling);
    case DtvFace::VideoEnhancementCtrlEx: return static_cast<IVideoEnhancementCtrlEx*>(&f.enhancement);
    case DtvFace::GetStatsData: return static_cast<IGetStatsData*>(&f.stats);
    // A face with no row above gives null, so callers have to test the result.
    default: return nullptr;
  }
}

// Drops the stored stream pointers first and then asks the two filter holders to release their
// filters. Resetting an empty pointer does nothing, so a partly built chain can be passed through
// the first four lines too.
void CDTVBuildGraph::ReleaseFeatureChain() {
  m_spMpeg2DecoderOut.Reset();
  m_spH264DecoderOut.Reset();
  m_spCaptionOut.Reset();
  m_spVideoInput.Reset();
  m_MSFilters.ReleaseLine21Decoder();
  m_ZelkFilters.ReleaseDTVCCDecoder();
  m_ZelkFilters.ReleaseVideoEnhancement();
  m_ZelkFilters.ReleaseVideoScalingSZ();
  m_ZelkFilters.ReleaseConverter3D();
  m_ZelkFilters.ReleaseVideoProcessor();
  m_ZelkFilters.ReleaseZooming();
  m_ZelkFilters.ReleaseImageMixer();
}
