// A scene document (content/scenes/<Name>.json) through the content loader and its checks.
#include "tests/fuzz/content_document.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::CheckDocument(fuzz::DocumentKind::Scene, data, size);
    return 0;
}
