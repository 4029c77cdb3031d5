#include "archive/big_archive.h"

namespace kovra {

TfifaBIG::TfifaBIG(const std::string& fileName, const std::string& gameCode)
    : FileName(fileName), GameCode(gameCode) {}

TfifaBIG::~TfifaBIG() = default;

}  // namespace kovra
