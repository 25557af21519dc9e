// The catalog scanner: it accepts only documents that are strict JSON, and
// never throws or reads past the text.
#include "codec/strict_json.h"
#include "fuzz/check.h"
#include "relay/catalog/document_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::bytes(data, size);
  const auto scanned = mcp::scan_document(text);
  if (!scanned) return 0;
  FUZZ_CHECK(codec::strict_json::value(codec::strict_json::parse(text)) != nullptr);
  return 0;
}
