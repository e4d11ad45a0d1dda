#pragma once
// Scene and template documents through the content loader's checks, as --check-content runs
// them: one engine with every component type registered, a fresh loader per input.

#include <cstddef>
#include <cstdint>

namespace fuzz {

enum class DocumentKind { Scene, Template };

void CheckDocument(DocumentKind kind, const std::uint8_t* data, std::size_t size);

}  // namespace fuzz
