/*
 * Tests that writing a string value into a Wine prefix's registry files changes only what it must,
 * whether the write comes from a script line run by CapturingParser or from
 * WineRegistry::WriteString. Each test gets a prefix and a server folder, and the parser's
 * registry points at both. Read then opens a new WineRegistry on the prefix alone, so every check
 * goes back through the files on disk. WithoutStamps hides the time stamps of keys written during
 * the run so whole files can be compared. FakeWineServer holds the prefix's server lock from a
 * child process to exercise the warning given while Wine runs.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "platform/file_stream.h"
#include "platform/wine_server.h"
#include "script_test_support.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using test::CapturingParser;
using test::ReadText;
using test::WriteFile;
using Lines = std::vector<std::string>;

// Short names for the two roots that WineRegistry reads and writes in these tests.
constexpr RegistryRoot HKLM = RegistryRoot::LocalMachine;
constexpr RegistryRoot HKCU = RegistryRoot::CurrentUser;

// The stamps of keys written now, which differ from run to run: the
// seconds after "] " and the ticks after "#time=" on the next line.
std::string WithoutStamps(std::string text) {
  // Each search restarts one byte after the last "] ", so a header that was just replaced is not
  // matched again and headers with no stamp are passed over.
  for (size_t at = text.find("] "); at != std::string::npos; at = text.find("] ", at + 1)) {
    const size_t digits = text.find_first_not_of("0123456789", at + 2);
    // Only a header with at least one digit after "] ", followed directly by a "#time=" line, is
    // masked; "[Shell Folders] 1" followed by a value line stays as it is, which the expected text
    // at 166 depends on.
    if (digits == at + 2 || digits == std::string::npos || text.compare(digits, 7, "\n#time=") != 0) continue;
    const size_t ticks = text.find('\n', digits + 7);
    if (ticks == std::string::npos) continue;
    // Example: "[K] 1712\n#time=1d6a\n" becomes "[K] <now>\n#time=<now>\n"; the newline that ends
    // the ticks line is kept because the replacement stops before it.
    text.replace(at + 2, ticks - (at + 2), "<now>\n#time=<now>");
  }
  return text;
}

// Gives each test its own prefix and server folder, so a registry write in one test never shows up
// in another.
class RegistryWriteTest : public ::testing::Test {
 protected:
  // The second argument is where the registry looks for a running wineserver, so the tests never
  // see the machine's real server folders.
  RegistryWriteTest() { p.parser.registry = WineRegistry(prefix.dir.Path(), servers.Path()); }
  std::string Read(RegistryRoot root, const std::string& key, const std::string& name) {
    return WineRegistry(prefix.dir.Path()).ReadString(root, key, name).value_or("<none>");
  }

  test::WinePrefixFixture prefix;
  test::TempDir servers;  // stands in for /tmp/.wine-<uid>
  // Run feeds the lines to the parser and returns the events it recorded as text lines.
  CapturingParser p;
};

// The root name is matched without regard to case, as are the key and value names. The file's
// existing spelling wins over the script's, and an empty value name writes the default value "@".
TEST_F(RegistryWriteTest, ChangesOnlyTheValueAndAddsKeysAsWineWritesThem) {
  EXPECT_EQ(p.Run({"write registry{HKEY_CURRENT_USER:software\\microsoft\\windows\\currentversion\\explorer\\shell "
                   "folders:PERSONAL}, D:\\Docs",
                   "write registry{hkey_current_user:Software\\Kovra\\Tests:Text}, string{a \"b\" \\c}",
                   "write registry{HKEY_CURRENT_USER:Software\\KOVRA\\tests:}, default"}),
            Lines{});
  // The existing key keeps its stamp " 1" and gets no "#time=" line. Only the new key carries
  // fresh stamps, and quotes and backslashes inside the value are escaped.
  EXPECT_EQ(WithoutStamps(ReadText(prefix.dir / "user.reg")),
            "WINE REGISTRY Version 2\n"
            ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n"
            "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] 1\n"
            "\"Personal\"=\"D:\\\\Docs\"\n"
            "\n[Software\\\\Kovra\\\\Tests] <now>\n#time=<now>\n"
            "\"Text\"=\"a \\\"b\\\" \\\\c\"\n"
            "@=\"default\"\n");
  // The read uses "text" for the value written as "Text", so value names are found without regard
  // to case.
  EXPECT_EQ(Read(HKCU, "Software\\Kovra\\Tests", "text"), "a \"b\" \\c");
  EXPECT_EQ(Read(HKCU, "Software\\Kovra\\Tests", ""), "default");
  // Later reads of the same run see the new value.
  p.Run({"set $docs$, registry{HKEY_CURRENT_USER:Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell "
         "Folders:Personal}"});
  // Expanding the variable shows that a registry read later in the same parser run sees the value
  // it just wrote.
  EXPECT_EQ(p.parser.ExpandVariables("$docs$"), "D:\\Docs");
}

// Machine keys under Software are written below Wow6432Node, while reads that name the plain path
// still find them. Keys outside Software, and keys that already name Wow6432Node, are not moved.
TEST_F(RegistryWriteTest, MachineKeysGoWhereA32BitProgramAndTheReaderFindThem) {
  p.Run({"write registry{HKEY_LOCAL_MACHINE:Software\\EA Sports\\FIFA 10:Install Dir}, D:\\Games\\FIFA 10",
         "write registry{HKEY_LOCAL_MACHINE:SOFTWARE\\ea sports\\fifa 10\\Extra:Kits}, 2",
         "write registry{HKEY_LOCAL_MACHINE:Software\\Wow6432Node\\Named:v}, as named",
         "write registry{HKEY_LOCAL_MACHINE:System\\Setup:v}, native"});
  const std::string raw = ReadText(prefix.dir / "system.reg");
  // Checked on the raw text because the existing FIFA 10 key must keep its own stamps, which
  // WithoutStamps would otherwise mask.
  EXPECT_NE(raw.find("[Software\\\\Wow6432Node\\\\EA Sports\\\\FIFA 10] 1600000000\n#time=1d6a\n"
                     "\"Install Dir\"=\"D:\\\\Games\\\\FIFA 10\"\n"),
            std::string::npos)
      << raw;
  const std::string text = WithoutStamps(raw);
  // A new key below an existing one is spelt as the file spells its parent.
  EXPECT_NE(text.find("\n[Software\\\\Wow6432Node\\\\EA Sports\\\\FIFA 10\\\\Extra] <now>\n"), std::string::npos) << text;
  // A key that already names Wow6432Node is not redirected a second time.
  EXPECT_NE(text.find("\n[Software\\\\Wow6432Node\\\\Named] <now>\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n[System\\\\Setup] <now>\n"), std::string::npos) << text;
  EXPECT_EQ(Read(HKLM, "Software\\EA Sports\\FIFA 10", "Install Dir"), "D:\\Games\\FIFA 10");
  EXPECT_EQ(Read(HKLM, "Software\\EA Sports\\FIFA 10\\Extra", "Kits"), "2");
  EXPECT_EQ(Read(HKLM, "System\\Setup", "v"), "native");
}

// First run: a 64-bit prefix where the key already exists natively. Second run: a 32-bit prefix.
// In neither case may Wow6432Node appear.
TEST_F(RegistryWriteTest, KeysThatExistNativelyOrInA32BitPrefixStayNative) {
  for (const char* arch : {"#arch=win64\n\n[Software\\\\Tool] 1\n\"a\"=\"b\"\n", "#arch=win32\n"}) {
    // The file is rewritten on each pass, so the second prefix starts without the key that the
    // first pass wrote.
    WriteFile(prefix.dir / "system.reg", std::string("WINE REGISTRY Version 2\n\n") + arch);
    p.Run({"write registry{HKEY_LOCAL_MACHINE:Software\\Tool:v}, 1"});
    EXPECT_NE(ReadText(prefix.dir / "system.reg").find("[Software\\\\Tool]"), std::string::npos) << arch;
    EXPECT_EQ(ReadText(prefix.dir / "system.reg").find("Wow6432Node"), std::string::npos) << arch;
    EXPECT_EQ(Read(HKLM, "Software\\Tool", "v"), "1") << arch;
  }
}

// Binary and dword values are replaced by a string on one line, including the hex continuation
// line. The file's CRLF endings are kept, and the value name keeps its existing spelling ("bin"
// writes "Bin").
TEST_F(RegistryWriteTest, ValuesOfOtherTypesAreReplacedWholeAndTheRestIsKept) {
  const std::string head = "WINE REGISTRY Version 2\r\n;; All keys relative to \\\\Machine\r\n\r\n#arch=win32\r\n\r\n";
  WriteFile(prefix.dir / "system.reg", head +
                                           "[Software\\\\Game] 1\r\n#time=1\r\n"
                                           "\"Bin\"=hex:01,02,\\\r\n  03,04\r\n"
                                           "\"Num\"=dword:00000001\r\n"
                                           "\"Last\"=\"x\"\r\n\r\n"
                                           "[Software\\\\Other] 2\r\n\"a\"=\"b\"");
  p.Run({"write registry{HKEY_LOCAL_MACHINE:Software\\Game:bin}, s", "write registry{HKEY_LOCAL_MACHINE:Software\\Game:Num}, 2",
         "write registry{HKEY_LOCAL_MACHINE:Software\\Game:New}, n", "write registry{HKEY_LOCAL_MACHINE:Software\\Other:c}, d"});
  // New values go after the key's last value and before the blank line. The last key, which had no
  // final line ending, gets one, and untouched values such as "Last" keep their place.
  EXPECT_EQ(ReadText(prefix.dir / "system.reg"), head +
                                                    "[Software\\\\Game] 1\r\n#time=1\r\n"
                                                    "\"Bin\"=\"s\"\r\n"
                                                    "\"Num\"=\"2\"\r\n"
                                                    "\"Last\"=\"x\"\r\n"
                                                    "\"New\"=\"n\"\r\n\r\n"
                                                    "[Software\\\\Other] 2\r\n\"a\"=\"b\"\r\n"
                                                    "\"c\"=\"d\"\r\n");
}

// Each case is written to the same value and then checked both in the file text and through a
// fresh read.
TEST_F(RegistryWriteTest, TextBeyondAsciiAndControlCharactersAreEscapedAsWineDoes) {
  WineRegistry registry(prefix.dir.Path(), servers.Path());
  struct Case {
    std::string value;
    std::string escaped;
    std::string readBack;
  } cases[] = {
      {"caf\xc3\xa9 \xe2\x98\x95 \xf0\x9f\x98\x80 \t1", "caf\\xe9 \\x2615 \\xd83d\\xde00 \\t1",
       "caf\xc3\xa9 \xe2\x98\x95 \xf0\x9f\x98\x80 \t1"},
      // A digit after an escape would be taken into it: the escape is padded.
      {"\xc3\xa9" "1 \x01" "7 \x01" "a", "\\x00e91 \\0017 \\1a", "\xc3\xa9" "1 \x01" "7 \x01" "a"},
      // A byte that is not UTF-8 stands for the character of its value.
      {"\xff", "\\xff", "\xc3\xbf"},
      {"[x]", "[x]", "[x]"},
  };
  for (const Case& c : cases) {
    // The same value "v" is overwritten on each pass, so the find only succeeds if the new escaped
    // form replaced the old line.
    registry.WriteString(HKCU, "Software\\Text", "v", c.value);
    EXPECT_NE(ReadText(prefix.dir / "user.reg").find("\"v\"=\"" + c.escaped + "\"\n"), std::string::npos) << c.escaped;
    EXPECT_EQ(Read(HKCU, "Software\\Text", "v"), c.readBack) << c.escaped;
  }
  // Brackets in a key name are escaped with a backslash in the header, and quotes in a value name
  // are escaped as in values.
  registry.WriteString(HKCU, "Software\\Brackets [1]", "name \"q\"", "v");
  EXPECT_NE(ReadText(prefix.dir / "user.reg").find("[Software\\\\Brackets \\[1\\]] "), std::string::npos);
  EXPECT_NE(ReadText(prefix.dir / "user.reg").find("\"name \\\"q\\\"\"=\"v\"\n"), std::string::npos);
  EXPECT_EQ(Read(HKCU, "Software\\Brackets [1]", "name \"q\""), "v");
}

// A name written in an 8-bit code page must be found again both in that spelling and in its UTF-8
// spelling.
TEST_F(RegistryWriteTest, NamesInAnEightBitCodePageFindWhatTheyWrote) {
  WineRegistry registry(prefix.dir.Path(), servers.Path());
  // "\xc9" is "\u00c9" in Latin-1 and not UTF-8; the file holds it as that character.
  const std::string key = "Software\\\xc9lectronic Arts\\FIFA", name = "Dossier \xe9t\xe9";
  registry.WriteString(HKCU, key, name, "C:\\Games");
  EXPECT_EQ(Read(HKCU, key, name), "C:\\Games");
  EXPECT_EQ(Read(HKCU, "Software\\\xc3\x89lectronic Arts\\FIFA", "Dossier \xc3\xa9t\xc3\xa9"), "C:\\Games");
  // Written again under the same names: the value changes, no second key appears.
  registry.WriteString(HKCU, key, name, "D:\\Games");
  EXPECT_EQ(Read(HKCU, key, name), "D:\\Games");
  const std::string text = ReadText(prefix.dir / "user.reg");
  // find equal to rfind means the key name appears exactly once after the second write.
  EXPECT_EQ(text.find("lectronic Arts"), text.rfind("lectronic Arts"));
}

// Every case starts from the same user.reg, must give exactly one warning, and must leave the file
// as it was just before the run.
TEST_F(RegistryWriteTest, FailuresAreWarningsWithTheReasonAndLeaveTheFile) {
  const std::string user = prefix.dir / "user.reg";
  const std::string where = "HKEY_CURRENT_USER\\Software\\x\\v";
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string line;
    std::string warning;
  } cases[] = {
      {"no prefix", [&] { p.parser.registry = WineRegistry(prefix.dir / "none", servers.Path()); },
       "write registry{HKEY_CURRENT_USER:Software\\x:v}, 1",
       "Error writing " + where + ": there is no Wine prefix at " + prefix.dir / "none"},
      {"no file", [&] { fs::rename(user, user + ".away"); }, "write registry{HKEY_CURRENT_USER:Software\\x:v}, 1",
       "Error writing " + where + ": " + user + " does not exist"},
      {"not a registry file", [&] { WriteFile(user, std::string("REGEDIT4\n")); },
       "write registry{HKEY_CURRENT_USER:Software\\x:v}, 1", "Error writing " + where + ": " + user + " is not a Wine registry file"},
      {"another root", [] {}, "write registry{HKCU:Software\\x:v}, 1",
       "Error writing HKCU\\Software\\x\\v: the root is neither HKEY_LOCAL_MACHINE nor HKEY_CURRENT_USER"},
      {"no key", [] {}, "write registry{HKEY_CURRENT_USER}, 1", "Error writing HKEY_CURRENT_USER\\\\: no key is named"},
      {"not a registry form", [] {}, "write Registry{HKEY_CURRENT_USER:Software\\x:v}, 1",
       "Error writing Registry{HKEY_CURRENT_USER:Software\\x:v}: not a registry{root:key:value} form"},
  };
  // The original text is used to rebuild user.reg before each case, because the "not a registry
  // file" case overwrites it.
  const std::string original = ReadText(user);
  for (const Case& c : cases) {
    WriteFile(user, original);
    c.arrange();
    // In the "no file" case user.reg has been moved away, so its absence is recorded as empty
    // text.
    const std::string text = fs::exists(user) ? ReadText(user) : "";
    EXPECT_EQ(p.Run({c.line}), Lines{"WARNING " + c.warning}) << c.name;
    EXPECT_EQ(fs::exists(user) ? ReadText(user) : "", text) << c.name;
    // Brings back the file moved away by the "no file" case before the next case runs.
    if (fs::exists(user + ".away")) fs::rename(user + ".away", user);
    // Undoes the "no prefix" case, which pointed the registry at a folder that does not exist.
    p.parser.registry = WineRegistry(prefix.dir.Path(), servers.Path());
  }
  // Another kovra holds the file.
  const std::string text = ReadText(user);
  // An exclusive handle kept open for the rest of the test makes replacing user.reg fail.
  FileStream held(user, OpenMode::Read, Share::Exclusive);
  EXPECT_EQ(p.Run({"write registry{HKEY_CURRENT_USER:Software\\x:v}, 1"}),
            Lines{"WARNING Error writing " + where + ": Cannot replace " + user + ": it is in use by another process"});
  EXPECT_EQ(ReadText(user), text);
  // No file starting with "~" may be left in the prefix after the failed replace.
  for (const auto& entry : fs::directory_iterator(prefix.dir.Path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("~")) << entry.path();
  }
}

// A process that holds the prefix's server lock as a running wineserver
// does, until it is let go.
class FakeWineServer {
 public:
  // The folder is named from the prefix's device and inode numbers in hex, under serverRoot. The
  // lock must be held by a separate process because fcntl record locks never conflict with locks
  // of the same process, so a lock taken here would not appear to the parent as held.
  FakeWineServer(const std::string& prefix, const std::string& serverRoot) {
    struct stat st {};
    ::stat(prefix.c_str(), &st);
    char name[64];
    std::snprintf(name, sizeof name, "/server-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    folder_ = serverRoot + name;
    fs::create_directories(folder_);
    const std::string lockPath = folder_ + "/lock";
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(release[1]);  // or reading would never see the end
      ::close(ready[0]);
      int fd = ::open(lockPath.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      lock.l_len = 1;
      // F_SETLK does not wait; byte 1 tells the parent that the write lock on the first byte was
      // taken.
      char byte = ::fcntl(fd, F_SETLK, &lock) == 0 ? 1 : 0;
      (void)!::write(ready[1], &byte, 1);
      (void)!::read(release[0], &byte, 1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char byte = 0;
    // If the child failed, or exited before writing, the read fails or gives 0, and locked() stays
    // false.
    locked_ = ::read(ready[0], &byte, 1) == 1 && byte == 1;
    ::close(ready[0]);
  }
  ~FakeWineServer() { Stop(); }
  void Stop() {
    // Guards against running twice, since the destructor calls Stop again after an explicit Stop.
    if (pid_ <= 0) return;
    ::close(release_);
    ::waitpid(pid_, nullptr, 0);
    // The child blocks reading release until the parent closes its end; closing release_ lets it
    // exit, and waitpid reaps it.
    pid_ = -1;
  }
  bool locked() const { return locked_; }
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
  pid_t pid_ = -1;
  int release_ = -1;
  bool locked_ = false;
};

// The write goes through despite a running server, but with a warning. Once the lock is released,
// the lock file that stays behind no longer counts as a running Wine.
TEST_F(RegistryWriteTest, AValueWrittenWhileWineRunsIsWrittenWithAWarning) {
  const std::string line = "write registry{HKEY_CURRENT_USER:Software\\x:v}, 1";
  EXPECT_FALSE(WineServerRunning(prefix.dir.Path(), servers.Path()));
  // Checking for a server creates no folders under the server root.
  EXPECT_TRUE(fs::is_empty(servers.Path()));  // looking creates nothing
  {
    FakeWineServer server(prefix.dir.Path(), servers.Path());
    ASSERT_TRUE(server.locked());
    EXPECT_EQ(p.Run({line}), Lines{"WARNING Wine is running for " + prefix.dir.Path() +
                                   ": it does not see HKEY_CURRENT_USER\\Software\\x\\v until it restarts and may "
                                   "save its own registry over it"});
    EXPECT_EQ(Read(HKCU, "Software\\x", "v"), "1");
    server.Stop();
    // The server is gone; its lock file stays behind.
    EXPECT_TRUE(fs::exists(server.folder() + "/lock"));
    // With the server stopped, the same write gives no warning even though the lock file still
    // exists.
    EXPECT_EQ(p.Run({line}), Lines{});
  }
}

}  // namespace
}  // namespace kovra
