/*
 * Explicitly instantiates the fakes' COM bases, slot defaults, shared layer and final classes, so
 * their code is emitted in this translation unit. Each base list must match the one the header
 * derives from, since a different list names a different ComObject type.
 */
#include "player/device/testing/fake_graph_objects_made.h"

// The objects' COM bases.
template class ComObject<IGraphMasterAnalogGraph, IGraphMasterAnalogPreview, IGraphMasterAnalogGraphEx,
                           DEVICE_TESTING_LIBRARY_INTERFACES>;
template class ComObject<IGraphMasterDigitalGraph, IGraphMasterDigitalGraph2, DEVICE_TESTING_LIBRARY_INTERFACES>;
template class ComObject<IGraphMasterPlaybackGraph, IGraphMasterPlaybackGraph2, DEVICE_TESTING_LIBRARY_INTERFACES>;
template class ComObject<IGraphMasterDvdGraph, DEVICE_TESTING_LIBRARY_INTERFACES>;

// The void argument matches the templates' default, so these are the aliased types.
#define DEVICE_TESTING_MAKE(Defaults, Fake)                       \
  template class device_testing::Defaults##Of<void>;              \
  template class device_testing::FakeGraph<device_testing::Defaults>; \
  template class device_testing::Fake##Of<void>;
DEVICE_TESTING_MAKE(AnalogDefaults, FakeAnalogGraph)
DEVICE_TESTING_MAKE(DigitalDefaults, FakeDigitalGraph)
DEVICE_TESTING_MAKE(PlaybackDefaults, FakePlaybackGraph)
DEVICE_TESTING_MAKE(DvdDefaults, FakeDvdGraph)
#undef DEVICE_TESTING_MAKE
