/*
 * Returns UTF-8 for the toolkit: valid UTF-8 as is, else a conversion from the first code page
 * that accepts it; null gives an empty string.
 */
#include "progressbar/display_text.h"

#include <glib.h>

#include <initializer_list>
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
  // Windows-1252 leaves five bytes unassigned; Latin-1 reads every byte.
  for (const char* codePage : {"WINDOWS-1252", "ISO-8859-1"}) {
    // The returned string copies the buffer before GText frees it with g_free.
    if (GText converted{g_convert(text, -1, "UTF-8", codePage, nullptr, nullptr, nullptr)}) return converted.get();
  }
  return GText{g_utf8_make_valid(text, -1)}.get();
}

}  // namespace qvspbar
