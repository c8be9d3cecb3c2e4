// Numbered output names: {n} and {n:0W} replaced by the number, marks that are neither
// refused, and names without a mark left as they are.
#include "app/output_names.h"

#include <gtest/gtest.h>

namespace dq {
namespace {

TEST(OutputNames, NumberMarksTakeTheNumberInTheirWidth) {
  struct Case {
    const char* name;
    long number;
    const char* numbered;
    bool isNumbered;
  };
  const Case cases[] = {
      {"w{n}.csv", 7, "w7.csv", true},
      {"w{n:04}.csv", 1, "w0001.csv", true},
      {"w{n:04}.csv", 12345, "w12345.csv", true},
      {"w{n:01}.csv", 3, "w3.csv", true},
      {"w{n:09}.csv", 42, "w000000042.csv", true},
      {"{n}/{n:02}.csv", 5, "5/05.csv", true},
      {"w{n.csv", 5, "w{n.csv", false},
      {"w.csv", 5, "w.csv", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(numberedName(c.name, c.number), c.numbered);
    EXPECT_EQ(isNumberedName(c.name), c.isNumbered);
    EXPECT_EQ(numberMarkProblem(c.name), "");
  }
  for (const char* bad : {"w{n:4}.csv", "w{n:00}.csv", "w{n:010}.csv", "w{n:x}", "w{n:"}) {
    SCOPED_TRACE(bad);
    EXPECT_NE(numberMarkProblem(bad), "");
  }
  EXPECT_EQ(numberMarkProblem("w{n:4}.csv"),
            "the number mark '{n:4}' is neither {n} nor {n:0W} (W digits, W 1 to 9)");
}

}  // namespace
}  // namespace dq
