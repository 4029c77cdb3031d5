#include "events/progress_library.h"

#include <charconv>
#include <optional>
#include <utility>

#include "platform/filesystem.h"
#include "platform/library.h"
#include "platform/native_path.h"
#include "progressbar/qvspbar_api.h"

namespace kovra {

namespace {

struct EntryPoints {
  qvspbar::SetVersionFunction setVersion = nullptr;
  qvspbar::SetSectionFunction setSection = nullptr;
  qvspbar::SetProgressFunction setProgress = nullptr;
  qvspbar::SetTitleFunction setTitle = nullptr;
  qvspbar::CloseFunction close = nullptr;  // optional

  // The entry points when the four required ones are all there.
  static std::optional<EntryPoints> Bind(const SharedLibrary& library) {
    EntryPoints entry{library.Find<qvspbar::SetVersionFunction>(qvspbar::kSetVersionName),
                      library.Find<qvspbar::SetSectionFunction>(qvspbar::kSetSectionName),
                      library.Find<qvspbar::SetProgressFunction>(qvspbar::kSetProgressName),
                      library.Find<qvspbar::SetTitleFunction>(qvspbar::kSetTitleName),
                      library.Find<qvspbar::CloseFunction>(qvspbar::kCloseName)};
    if (!entry.setVersion || !entry.setSection || !entry.setProgress || !entry.setTitle) return std::nullopt;
    return entry;
  }
};

// A library built with this program says whether it found a display; one
// without that export is taken at its word that it can show a window.
bool CanShowWindow(const SharedLibrary& library) {
  auto canShow = library.Find<qvspbar::CanShowWindowFunction>(qvspbar::kCanShowWindowName);
  return !canShow || canShow() != 0;
}

class LibraryProgressDisplay final : public ProgressDisplay {
 public:
  LibraryProgressDisplay(const TEventer& eventer, SharedLibrary library, EntryPoints entry)
      : eventer_(eventer), library_(std::move(library)), entry_(entry) {}

  ~LibraryProgressDisplay() override { Close(); }

  void ShowTitle() {
    if (library_) entry_.setTitle(eventer_.Title.c_str());
  }

  void ShowSection(const std::string& codename) override {
    if (!library_) return;
    // Every section of that name runs, so a repeated name completes the
    // first one at once.
    for (const TPBarSection& section : eventer_.Sections) {
      if (section.codename != codename) continue;
      entry_.setTitle(eventer_.Title.c_str());
      entry_.setSection(section.text.c_str(), section.part, 0);
    }
  }

  void ShowProgress(int32_t current, int32_t total) override {
    if (library_) entry_.setProgress(current, total);
  }

  void ShowVersion(int32_t major, int32_t minor, int32_t build, const std::string& status) override {
    if (library_) entry_.setVersion(major, minor, build, status.c_str());
  }

  void Close() override {
    if (!library_) return;
    if (entry_.close) entry_.close();
    library_.reset();
  }

 private:
  const TEventer& eventer_;
  std::optional<SharedLibrary> library_;
  EntryPoints entry_;
};

#ifndef KOVRA_INSTALLED_LIBRARY_DIR
#define KOVRA_INSTALLED_LIBRARY_DIR ""
#endif

std::optional<SharedLibrary> FindLibrary(const std::string& programDirectory) {
  const std::string fileName = SharedLibraryFileName(qvspbar::kLibraryStem);
  if (!programDirectory.empty()) {
    std::string folder = programDirectory;
    if (folder.back() != '/' && folder.back() != '\\') folder += kPathDelimiter;
    // Beside the program (a build folder, the unpacked zip), then where an
    // install puts it relative to the program (bin/ -> lib/kovra/).
    for (const std::string& candidate : {folder + fileName, InstalledLibraryPath(folder, fileName)}) {
      if (!candidate.empty() && FileExists(candidate)) return SharedLibrary::Load(candidate);
    }
  }
  return SharedLibrary::Load(fileName);
}

}  // namespace

std::string InstalledLibraryPath(const std::string& programFolder, const std::string& fileName) {
  std::string relative = KOVRA_INSTALLED_LIBRARY_DIR;
  if (relative.empty()) return {};
  for (char& c : relative) c = c == '/' ? kPathDelimiter : c;
  return programFolder + relative + kPathDelimiter + fileName;
}

bool LoadProgressBar(TEventer& eventer, const std::string& programDirectory) {
  if (eventer.Enabled) return true;
  std::optional<SharedLibrary> library = FindLibrary(programDirectory);
  if (!library) return false;
  std::optional<EntryPoints> entry = EntryPoints::Bind(*library);
  // A library left unbound is unloaded on the way out, without its close.
  if (!entry || !CanShowWindow(*library)) return false;
  auto display = std::make_unique<LibraryProgressDisplay>(eventer, std::move(*library), *entry);
  LibraryProgressDisplay& bound = *display;
  eventer.BindDisplay(std::move(display));
  bound.ShowTitle();
  return eventer.Enabled;
}

bool LoadProgressBar(TEventer& eventer) {
  return LoadProgressBar(eventer, ExtractFilePath(ProgramPath()));
}

int32_t VersionNumber(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  // from_chars takes a "-" but no "+".
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  int32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

}  // namespace kovra
