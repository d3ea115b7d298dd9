/*
 * Assembles the analog and digital fakes by creating one traced object per interface family and
 * registering it under each identifier it serves. Answer takes over the creation reference, so
 * nothing here is released by hand. The casts pick the interface whose pointer is later handed out
 * unchanged, which matters most for objects with two interface bases. All objects of one fake
 * write to the same Calls member, which the base class has already connected to the trace.
 */
#include "player/device/variants/testing/fake_variant_graphs.h"

namespace variant_testing {

FakeAnalog::FakeAnalog() {
  Answer({IID_IAnalogControl, IID_IAnalogControl2, IID_IAnalogControl3},
         static_cast<IAnalogControl3*>(new AnalogControl(&calls)));
  Answer({IID_IGraphFilterSetting, IID_IGraphFilterSetting2},
         static_cast<IGraphFilterSetting2*>(new FilterSetting(&calls)));
  Answer({IID_ILiveControl}, static_cast<ILiveControl*>(new LiveControl(&calls)));
  Answer({IID_IH264RecordSupportFormat}, static_cast<IH264RecordSupportFormat*>(new H264Caps(&calls)));
}

FakeAnalog::~FakeAnalog() = default;

FakeDigital::FakeDigital() {
  Answer({IID_IDVBTProgramControl, IID_IDVBTProgramControl2, IID_IDVBTProgramControl3},
         static_cast<IDVBTProgramControl3*>(new DvbtControl(&calls)));
  Answer({IID_IDVBCProgramControl}, static_cast<IDVBCProgramControl*>(new DvbcControl(&calls)));
  Answer({IID_IDVBSProgramControl, IID_IDVBSProgramControl2},
         static_cast<IDVBSProgramControl2*>(new DvbsControl(&calls)));
  satellite = new SatelliteControl(&calls);
  // Two calls to Answer each give up one reference. Counting from 2, the first adds three and
  // drops one, the second adds one and drops one, which leaves 4 for the four registered
  // identifiers.
  satellite->NonDelegatingAddRef();  // one reference for each face handed to Answer
  Answer({IID_IDVBSBlindScanControl, IID_IDVBSBlindScanControl2, IID_IDVBSBlindScanControl3},
         static_cast<IDVBSBlindScanControl3*>(satellite));
  Answer({IID_IDiseqcCmd}, static_cast<IDiseqcCmd*>(satellite));
  // The plain IDTVControl is answered here and not by the DVB objects, although they define the
  // same slots.
  Answer({IID_IATSCProgramControl, IID_IATSCProgramControl2, IID_IATSCProgramControl3, IID_IATSCProgramControl4,
          IID_IDTVControl},
         static_cast<IATSCProgramControl4*>(new AtscControl(&calls)));
  Answer({IID_IDTVModulationControl}, static_cast<IDTVModulationControl*>(new Modulation(&calls)));
  Answer({IID_IDtvSystem}, static_cast<IDtvSystem*>(new DtvSystem(&calls)));
  Answer({IID_IGraphFilterSetting, IID_IGraphFilterSetting2},
         static_cast<IGraphFilterSetting2*>(new FilterSetting(&calls)));
  Answer({IID_ILiveControl}, static_cast<ILiveControl*>(new LiveControl(&calls)));
  Answer({IID_IZelkCaCtrl}, static_cast<IZelkCaCtrl*>(new CaControl(&calls)));
  Answer({IID_IDTVStreamCtrl}, static_cast<IDTVStreamCtrl*>(new StreamMute(&calls)));
  Answer({IID_IAC3AudioCfg}, static_cast<IAC3AudioCfg*>(new Ac3Config(&calls)));
  Answer({IID_IH264RecordSupportFormat}, static_cast<IH264RecordSupportFormat*>(new H264Caps(&calls)));
  subProgram = new SubProgram(&calls);
  // As with the satellite object: 2, plus two minus one, plus one minus one, leaves 3 for three
  // identifiers.
  subProgram->NonDelegatingAddRef();  // one reference for each face handed to Answer
  Answer({IID_IDTVSubProgram, IID_IDTVSubProgram2}, static_cast<IDTVSubProgram2*>(subProgram));
  Answer({IID_IDTVSubProgramVideoCtrl}, static_cast<IDTVSubProgramVideoCtrl*>(subProgram));
  dvbGuide = new DvbGuide(&calls);
  Answer({IID_IDVBEPG2, IID_IDVBEPG3}, static_cast<IDVBEPG3*>(dvbGuide));
  dump = new TsDump(&calls);
  Answer({IID_ITSDump}, static_cast<ITSDump*>(dump));
  guide = new AtscGuide(&calls);
  Answer({IID_IATSCEPG2, IID_IATSCEPG3, IID_IATSCEPG4}, static_cast<IATSCEPG4*>(guide));
}

FakeDigital::~FakeDigital() = default;

}  // namespace variant_testing
