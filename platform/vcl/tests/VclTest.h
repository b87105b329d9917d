#pragma once
// What the class library's tests share: a test driver for every test and
// the application's forms freed after it.

#include <gtest/gtest.h>

#include "platform/user/TestDriver.h"
#include "platform/vcl/Vcl.h"
#include "platform/vcl/testing/VclTestDriver.h"
#include "platform/vcl/tests/sample/SampleForms.h"

class VclTest : public ::testing::Test {
protected:
    VclTest() : vcl(driver) { RegisterSampleClasses(); }
    void TearDown() override {
        kn::vcltest::FreeApplicationForms();
        driver.PumpUntilIdle();
    }
    template <class F> F* Make() { return TCustomForm::Create<F>(Application); }
    kn::TestDriver driver;
    kn::vcltest::VclTestDriver vcl;
};
