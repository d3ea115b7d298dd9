// The catalogue's private-interface operations, checked on the calls they leave in the trace.
#include <gtest/gtest.h>

#include "graph/core/maker/ccorvexafilters.h"
#include "graph/core/maker/tests/maker_test_support.h"

namespace {

class MakerOperations : public MakerTest {};

}  // namespace
