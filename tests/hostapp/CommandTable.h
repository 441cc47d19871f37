#pragma once
// A table of importhost runs: the arguments of each, the exit status it ends
// with, and text its output holds and does not hold.
#include "RunImporthost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

struct CommandCase {
    std::string args;
    int status;
    std::vector<std::string> present;
    std::vector<std::string> absent = {};
};

inline void RunTable(const std::vector<CommandCase>& table, RunResult (*run)(const std::string&) = RunImporthost) {
    using ::testing::HasSubstr;
    for (const auto& c : table) {
        const RunResult r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
        for (const auto& f : c.present) EXPECT_THAT(r.out, HasSubstr(f)) << c.args << "\n" << r.out;
        for (const auto& f : c.absent) EXPECT_THAT(r.out, ::testing::Not(HasSubstr(f))) << c.args;
    }
}
