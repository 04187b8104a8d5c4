// The controls fixture with a data source over an open two-row dataset (ID, Name: 1 "One",
// 2 "Two"), positioned on the first row.
#pragma once

#include "ControlsTestSupport.h"
#include "fakes/ArrayDataSet.h"
#include "platform/db/DB.h"

namespace kx::test {

class TwoRowDataTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    data.FieldDefs().Add(u"ID", ftInteger);
    data.FieldDefs().Add(u"Name", ftString, 20);
    data.Open();
    data.AppendRecord({1, String(u"One")});
    data.AppendRecord({2, String(u"Two")});
    data.First();
    source.SetDataSet(&data);
  }
  test::TArrayDataSet data;
  TDataSource source{nullptr};
};

}  // namespace kx::test
