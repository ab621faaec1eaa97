/*
 * Builds a filtered copy of the environment, then spawns this same executable through
 * /proc/self/exe with a gtest filter naming one test, and waits for it.
 */
#include "tests/support/ChildTest.h"

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace e2d::test {

bool runChildTest(const std::string& testName, const std::vector<std::string>& dropped,
                  const std::vector<std::string>& added)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        bool keep = true;
        for (const std::string& prefix : dropped) {
            // rfind at position 0 tests only for a prefix, so "ALSOFT_" drops ALSOFT_DRIVERS but
            // keeps MY_ALSOFT_X.
            keep = keep && text.rfind(prefix, 0) != 0;
        }
        if (keep) {
            environment.push_back(text);
        }
    }
    environment.insert(environment.end(), added.begin(), added.end());
    std::vector<char*> envp;
    // envp points into the strings of environment, which must stay unchanged until posix_spawn
    // returns.
    for (std::string& text : environment) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=" + testName;
    char* argv[] = {self.data(), filter.data(), nullptr};

    pid_t child = 0;
    if (posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
        return false;
    }
    int status = 0;
    // A spawn failure, a wait error or a death by signal all answer false.
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace e2d::test
