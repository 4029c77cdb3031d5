// The README's demo, run as a new user runs it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kovra::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Source root from the build, used to find the demo scripts.
const std::string kSource = KOVRA_SOURCE_DIR;

TEST(DemoTest, ReadsAsASuccessStoryWithItsMistakesShownApart) {
  TempDir dir;
  // Runs examples/demo.sh under bash from an empty temporary folder, with the built program as its
  // argument.
  ProgramResult r = RunProgram(dir.Path(), "/bin/bash", {kSource + "/examples/demo.sh", KOVRA_BINARY});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const size_t refused = r.out.find("== Refused on purpose");
  ASSERT_NE(refused, std::string::npos) << r.out;
  // The output is split at the "== Refused on purpose" header: before it, no fatal error, warning
  // or failed exit may appear; after it come the deliberate mistakes.
  const std::string normal = r.out.substr(0, refused), mistakes = r.out.substr(refused);

  EXPECT_THAT(normal, Not(HasSubstr("     FATAL ")));
  EXPECT_THAT(normal, Not(HasSubstr("     WARNING ")));
  EXPECT_THAT(normal, Not(HasSubstr("FATAL ERRORS: 1")));
  EXPECT_THAT(normal, Not(HasSubstr("(exit code 1)")));
  // Each string marks one demo step or result that must appear in the normal part.
  for (const char* shown : {"$ kovra -createbig", "$ kovra -l demo.big", "$ kovra -makebh", "$ kovra -compress",
                            "$ kovra -decompress", "$ kovra -depackbig", "$ kovra -makeover", "TRACE round 3",
                            "unpacked team2.txt is identical to the original", "Preview only: nothing was changed",
                            "$ kovra -history game", "Undid the run of ", "$ kovra -owners game",
                            "Uninstalling run 3 (", "state: uninstalled by run 5", "; uninstalled run 3",
                            "4 kept runs: all agree"}) {
    EXPECT_THAT(normal, HasSubstr(shown));
  }
  EXPECT_THAT(mistakes, HasSubstr("FATAL Unknown codec: raw.bin"));
  // An error that ends a run goes to standard error.
  EXPECT_THAT(r.err, HasSubstr("zdata_01.big has changed since that run"));
  EXPECT_THAT(r.err, HasSubstr("nothing was changed"));
  // Every deliberate mistake must fail, so no run in that part may end with exit code 0.
  EXPECT_THAT(mistakes, Not(HasSubstr("(exit code 0)")));
  EXPECT_THAT(r.out, HasSubstr("Demo finished: every step went as shown."));
}

// The README's demo command with cmake and dpkg-query standing in, so that
// the test sees what it asks to build without building it.
TEST(DemoTest, TheDemoCommandBuildsOnlyTheProgram) {
  TempDir dir;
  // stubs holds the fake cmake and dpkg-query, put first on PATH; calls collects one line of
  // arguments per cmake call.
  const std::string stubs = dir / "stubs", calls = dir / "cmake-calls", build = dir / "build";
  ASSERT_EQ(::mkdir(stubs.c_str(), 0755), 0);
  // The fake cmake logs its arguments and, for "--build", copies the already built program into
  // the build folder so the script can run it.
  WriteFile(stubs + "/cmake",
            "#!/bin/sh\n"
            "echo \"$*\" >> " + calls + "\n"
            "if [ \"$1\" = --build ]; then mkdir -p \"$2\" && cp '" KOVRA_BINARY "' \"$2/kovra\"; fi\n");
  // The fake dpkg-query prints the same "installed" status whatever it is asked.
  WriteFile(stubs + "/dpkg-query", std::string("#!/bin/sh\necho 'install ok installed'\n"));
  ASSERT_EQ(::chmod((stubs + "/cmake").c_str(), 0755), 0);
  ASSERT_EQ(::chmod((stubs + "/dpkg-query").c_str(), 0755), 0);
  const char* path = std::getenv("PATH");

  // If PATH is unset, /usr/bin and /bin stand after the stubs; KOVRA_BUILD_DIR points the script
  // at the temporary build folder.
  ProgramResult r = RunProgram(dir.Path(), "/bin/bash", {kSource + "/scripts/demo.sh"},
                               {"PATH=" + stubs + ":" + (path ? path : "/usr/bin:/bin"), "KOVRA_BUILD_DIR=" + build});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string log = ReadText(calls);
  EXPECT_THAT(log, HasSubstr("--build " + build));
  // "--target kovra" at the end of a line shows that only the program target is built.
  EXPECT_THAT(log, HasSubstr("--target kovra\n"));
  EXPECT_THAT(r.out, HasSubstr("Demo finished: every step went as shown."));
}

}  // namespace
}  // namespace kovra::test
