#pragma once
// Everything the content generator writes: the two scenes, the car templates and the level
// templates, as file paths under the content folder and their exact text.

#include <string>
#include <vector>

namespace carsmash::content {

struct GeneratedFile {
    std::string path;  // relative to the content folder, "templates/levels/Level1.json"
    std::string text;
};

std::vector<GeneratedFile> GenerateContent();

// The folders whose every file the generator owns (a file there it did not write is stale).
std::vector<std::string> GeneratedFolders();

}  // namespace carsmash::content
