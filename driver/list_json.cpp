/*
 * Builds the -l -json list documents. Each listed entry becomes a JSON object with its name passed
 * through PutEntryName. ListDocument wraps the array with the form label and the target, whose
 * text goes through PutSystemText as the program's own path rather than an archive name.
 */
#include "driver/list_json.h"

#include "index/fat_hash.h"

namespace kovra {
namespace {

Json ListDocument(const std::string& form, const std::string& target, Json entries) {
  Json document = NewJsonDocument("list");
  document["form"] = form;
  PutSystemText(document, "target", target);
  document["entries"] = std::move(entries);
  return document;
}

}  // namespace

Json GameFolderListDocument(const std::string& folder, const std::vector<TListedEntry>& entries) {
  Json list = Json::array();
  for (const TListedEntry& item : entries) {
    Json entry = Json::object();
    entry["archive"] = item.Slot;
    PutEntryName(entry, "name", item.Name);
    entry["size"] = item.Size;
    entry["compressed"] = item.Compressed;
    entry["hash"] = FatHashText(item.Hash);
    // An entry with no FAT record still gets the "fat" key, set to null, so every entry carries
    // the same fields.
    if (item.InFat) {
      entry["fat"] = {{"size", item.FatSize},
                      {"compressed", item.FatCompressed},
                      {"hash", FatHashText(item.FatHash)},
                      {"found_by_position", item.ByPosition}};
    } else {
      // A null here tells a reader that no FAT record was found. A missing key would leave that
      // unclear.
      entry["fat"] = nullptr;
    }
    list.push_back(std::move(entry));
  }
  return ListDocument("game folder", folder, std::move(list));
}

Json ArchiveListDocument(const std::string& archive, const std::vector<TBigEntry>& entries) {
  Json list = Json::array();
  for (const TBigEntry& item : entries) {
    Json entry = Json::object();
    PutEntryName(entry, "name", item.Name);
    entry["size"] = item.Size;
    entry["offset"] = item.Offset;
    list.push_back(std::move(entry));
  }
  return ListDocument("archive", archive, std::move(list));
}

}  // namespace kovra
