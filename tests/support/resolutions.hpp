// The display resolutions at which the scaling tests run a dialog, each compared with the same
// dialog at 96 DPI.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace support {

struct Resolution {
    int dpi;
    double scale;  // the factor that the dialog's pixel amounts grow by
};

inline void PrintTo(const Resolution& r, std::ostream* out) {
    *out << r.dpi << " DPI";
}

// Windows' settings of 100, 125, 150 and 200 %.
inline const auto RESOLUTIONS = testing::Values(Resolution{96, 1}, Resolution{120, 1.25},
                                                Resolution{144, 1.5}, Resolution{192, 2});

inline std::string resolution_name(const testing::TestParamInfo<Resolution>& info) {
    return std::to_string(info.param.dpi) + "dpi";
}

// A suite whose tests each see what `run` gives at their resolution beside what it gave at
// 96 DPI, which it runs once for the suite.
template <typename Seen, Seen (*run)(int dpi)>
class AgainstReference : public testing::TestWithParam<Resolution> {
  protected:
    static void SetUpTestSuite() { reference_ = new Seen(run(96)); }
    static void TearDownTestSuite() {
        delete reference_;
        reference_ = nullptr;
    }
    static const Seen& at96() { return *reference_; }

  private:
    static inline Seen* reference_ = nullptr;
};

}  // namespace support
