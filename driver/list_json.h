#pragma once
// The document of -l -json (docs/json.md): the entries of a game folder
// beside their FAT records, or those of one archive.
#include <string>
#include <vector>

#include "archive/big_archive.h"
#include "driver/json_document.h"
#include "engine/qvs.h"

namespace kovra {

Json GameFolderListDocument(const std::string& folder, const std::vector<TListedEntry>& entries);
Json ArchiveListDocument(const std::string& archive, const std::vector<TBigEntry>& entries);

}  // namespace kovra
