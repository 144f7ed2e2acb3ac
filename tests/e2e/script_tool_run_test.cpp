// tarn-script run as a game maker runs it: the common events as typed and, with --compiled, in the player's
// pre-compiled form, where only the fast variable operation wraps at 32 bits.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/json.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

// The tool's stdout for `arguments`, and its exit code.
std::string RunScriptTool(const std::string& arguments, int* exitCode) {
    return test::CommandOutput(std::string("'") + TARN_SCRIPT_PATH + "' " + arguments + " 2>/dev/null", exitCode);
}

TEST(ScriptToolRun, TheCompiledFormRunsBesideThePlainOne) {
    test::TempDir folder;
    const std::string spec = (folder.path() / "spec.json").string();
    // Common event 0: V5 = 999999, then V5 *= 3000 (2999997000: clamped plain, wrapped compiled).
    std::ofstream(spec) << R"({"commonEvents": [{"number": 0, "name": "Wrap", "trigger": 32, "commands": [
        {"ints": [121, 2000005, 999999, 0, 0]}, {"ints": [121, 2000005, 3000, 0, 768]}, {"ints": [-1]}]}]})";
    struct Case {
        const char* options;
        int64_t value;
    };
    for (const Case& c :
         {Case{"", 2000000000}, Case{"--compiled", -1294970296}, Case{"--compiled --pictures", -1294970296}}) {
        int exitCode = -1;
        const std::string out = RunScriptTool("'" + spec + "' 2 " + c.options, &exitCode);
        ASSERT_EQ(exitCode, 0) << c.options;
        const test::Json variables = test::Json::Parse(out.substr(0, out.find("\n}\n") + 2)); // the pictures follow
        const test::Json* ints = variables.Get("ints");
        ASSERT_NE(ints, nullptr) << out;
        ASSERT_NE(ints->Get("2000005"), nullptr) << out;
        EXPECT_EQ(ints->Get("2000005")->AsInt(), c.value) << c.options;
    }
    int exitCode = -1;
    RunScriptTool("'" + spec + "' 2 --compiled --compiled", &exitCode);
    EXPECT_EQ(exitCode, 2) << "an option given twice is a usage error";
    RunScriptTool("'" + spec + "' 2 --fast", &exitCode);
    EXPECT_EQ(exitCode, 2);
}

} // namespace
} // namespace tarn
