#include "progressbar/display_text.h"

#include <glib.h>

#include <memory>

namespace qvspbar {

namespace {

struct GFreeDeleter {
  void operator()(gchar* text) const { g_free(text); }
};
using GText = std::unique_ptr<gchar, GFreeDeleter>;

}  // namespace

std::string DisplayText(const char* text) {
  if (!text) return {};
  if (g_utf8_validate(text, -1, nullptr)) return text;
  if (GText converted{g_convert(text, -1, "UTF-8", "WINDOWS-1252", nullptr, nullptr, nullptr)}) {
    return converted.get();
  }
  // Windows-1252 leaves five bytes unassigned; they become U+FFFD.
  return GText{g_utf8_make_valid(text, -1)}.get();
}

}  // namespace qvspbar
