#pragma once
// The document of -verify -json (docs/json.md): the same findings, counts
// and exit code as driver/verify_text.h gives people.
#include "driver/json_document.h"
#include "engine/folder_verify.h"

namespace kovra {

Json VerifyDocument(const VerifyResult& result);

}  // namespace kovra
