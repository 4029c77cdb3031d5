// A stand-in for the progress window library that records every call. Built
// in several variants (see tests/CMakeLists.txt): without close, without
// setVersion, or unable to show a window. The record is read through the
// export fakeCalls and, when KOVRA_FAKE_PROGRESS_RECORD names a file, also
// appended there (for runs of the program). Like the real library, it must
// never be linked, only loaded.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#define FAKE_EXPORT extern "C" __declspec(dllexport)
#else
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

std::string record;

void Record(const std::string& call) {
  record += call + "\n";
  if (const char* path = std::getenv("KOVRA_FAKE_PROGRESS_RECORD")) {
    if (std::FILE* file = std::fopen(path, "ab")) {
      std::fputs((call + "\n").c_str(), file);
      std::fclose(file);
    }
  }
}

}  // namespace

FAKE_EXPORT const char* fakeCalls() { return record.c_str(); }

#ifndef FAKE_WITHOUT_SET_VERSION
FAKE_EXPORT void setVersion(int32_t major, int32_t minor, int32_t build, const char* status) {
  Record("setVersion " + std::to_string(major) + " " + std::to_string(minor) + " " + std::to_string(build) + " " +
         status);
}
#endif

FAKE_EXPORT void setSection(const char* text, int32_t part, int32_t reserved) {
  Record(std::string("setSection ") + text + " " + std::to_string(part) + " " + std::to_string(reserved));
}

FAKE_EXPORT void setProgress(int32_t current, int32_t total) {
  Record("setProgress " + std::to_string(current) + " " + std::to_string(total));
}

FAKE_EXPORT void setTitle(const char* text) { Record(std::string("setTitle ") + text); }

#ifndef FAKE_WITHOUT_CLOSE
FAKE_EXPORT void close() { Record("close"); }
#endif

#ifdef FAKE_CANNOT_SHOW_WINDOW
FAKE_EXPORT int32_t canShowWindow() { return 0; }
#endif
