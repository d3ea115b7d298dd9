// The device-test graph objects of fake_graph_objects.h, declared as made once in
// fake_graph_objects.cpp: a test file that includes this header compiles none of their slots,
// and its executable adds that source.
#pragma once

#include "player/device/testing/fake_graph_objects.h"

// The objects' COM bases.
extern template class ComObject<IGraphMasterAnalogGraph, IGraphMasterAnalogPreview, IGraphMasterAnalogGraphEx,
                           DEVICE_TESTING_LIBRARY_INTERFACES>;
extern template class ComObject<IGraphMasterDigitalGraph, IGraphMasterDigitalGraph2, DEVICE_TESTING_LIBRARY_INTERFACES>;
extern template class ComObject<IGraphMasterPlaybackGraph, IGraphMasterPlaybackGraph2, DEVICE_TESTING_LIBRARY_INTERFACES>;
extern template class ComObject<IGraphMasterDvdGraph, DEVICE_TESTING_LIBRARY_INTERFACES>;

#define DEVICE_TESTING_MADE_ONCE(Defaults, Fake)                        \
  extern template class device_testing::Defaults##Of<void>;             \
  extern template class device_testing::FakeGraph<device_testing::Defaults>; \
  extern template class device_testing::Fake##Of<void>;
DEVICE_TESTING_MADE_ONCE(AnalogDefaults, FakeAnalogGraph)
DEVICE_TESTING_MADE_ONCE(DigitalDefaults, FakeDigitalGraph)
DEVICE_TESTING_MADE_ONCE(PlaybackDefaults, FakePlaybackGraph)
DEVICE_TESTING_MADE_ONCE(DvdDefaults, FakeDvdGraph)
#undef DEVICE_TESTING_MADE_ONCE
