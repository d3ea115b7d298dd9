// The test executables' precompiled header: the common standard headers and GoogleTest.
#pragma once

#include "cmake/pch/common.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
