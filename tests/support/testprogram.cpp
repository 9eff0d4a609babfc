/*
 * Each test source enters its main function in one shared table during static initialisation,
 * before main() runs. main() then picks an entry by the first argument or, failing that, by an
 * environment variable, and hands it the remaining arguments. An unknown name lists the registered
 * tests and returns 2.
 */
#include "testprogram.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The environment variable that names the test for the program's own
// children: tests that start their executable again (a child run of one of
// their functions) pass only QtTest's arguments.
constexpr const char* kTestNameVariable = "TESTERUI_TEST_PROGRAM";

std::map<std::string, testsupport::TestProgramMain>& registry()
{
    // Built on first use, because registrations from other source files may run before this file's
    // own globals are initialised.
    static std::map<std::string, testsupport::TestProgramMain> tests;
    return tests;
}

std::string baseName(const char* path)
{
    std::string name(path);
    const auto slash = name.find_last_of('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    // Cuts at the first dot: "/src/tst_keys.cpp" gives "tst_keys".
    const auto dot = name.find('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

} // namespace

bool testsupport::registerTestProgram(const char* sourceFile, TestProgramMain run)
{
    return registry().emplace(baseName(sourceFile), run).second;
}

int main(int argc, char** argv)
{
    std::vector<char*> args(argv, argv + argc);
    std::string name;
    if (argc > 1 && registry().count(argv[1])) {
        name = argv[1];
        // QtTest would otherwise take the name for a test function.
        args.erase(args.begin() + 1);
    } else if (const char* inherited = std::getenv(kTestNameVariable)) {
        name = inherited;
    }
    const auto found = registry().find(name);
    if (found == registry().end()) {
        std::fprintf(stderr, "usage: %s <test> [QtTest options]\ntests:", argv[0]);
        for (const auto& test : registry())
            std::fprintf(stderr, " %s", test.first.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    setenv(kTestNameVariable, name.c_str(), 1);
    int count = int(args.size());
    // Added after the count is taken, since argv[argc] must be null.
    args.push_back(nullptr);
    return found->second(count, args.data());
}
