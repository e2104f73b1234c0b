// SPDX-License-Identifier: GPL-2.0-or-later
// Initialises the wxWidgets base library once for every test program.
#include <gtest/gtest.h>
#include <wx/init.h>

namespace {
class WxEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(::wxInitialize()); }
    void TearDown() override { ::wxUninitialize(); }
};

const ::testing::Environment* const g_wxEnvironment = ::testing::AddGlobalTestEnvironment(new WxEnvironment);
} // namespace
