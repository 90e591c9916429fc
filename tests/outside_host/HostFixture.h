#pragma once
// A prepared data folder of the host in a temporary directory; restores the environment after.
#include "HostSetup.h"
#include "TestSupport.h"
#include "platform/Variant.h"

#include <gtest/gtest.h>

#include <string>

namespace hosttest {

class HostTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Prepares a fresh data folder (seed from data/demo, libraries and plug-ins from the build).
    host::HostPaths prepare(host::SetupOptions options = {});
    std::string outDir() const { return kttest::OutDir(); }

private:
    std::string savedRegistry_, savedDemoDb_;
    bool hadRegistry_ = false, hadDemoDb_ = false;
};

// The fake plug-in's record of what it saw (it is loaded by the sessions under test).
std::string FakeLog();
void ClearFakeLog();

} // namespace hosttest
