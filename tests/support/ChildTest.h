#pragma once
// runChildTest: runs one test of the current test program in a process of
// its own, with this process's environment less the variables whose names
// start with any of `dropped` ("ALSOFT_" drops every OpenAL Soft setting),
// plus `added` ("NAME=value" each). For what a process chooses once, such as
// OpenAL Soft's output driver. Answers whether the child exited with 0.

#include <string>
#include <vector>

namespace e2d::test {

bool runChildTest(const std::string& testName, const std::vector<std::string>& dropped,
                  const std::vector<std::string>& added);

} // namespace e2d::test
