#pragma once
// Scenery props, one small template each, placed beside the road by the levels.

#include <string>
#include <vector>

#include "tools/content_gen/json_writer.h"
#include "tools/content_gen/levels.h"

namespace carsmash::content {

// The template of an environment's prop of kind 0 (the common one) or 1.
std::string PropTemplate(Env env, int kind);
// Every prop template: name and document.
std::vector<std::pair<std::string, Json>> BuildProps();

}  // namespace carsmash::content
