#pragma once
// Writes content JSON the same way every time: keys in the order they were added, numbers with
// at most three decimals, short lists and small records on one line. The generated files are
// committed, so the layout is part of what the generator reproduces byte for byte.

#include <string>

#include <nlohmann/json.hpp>

namespace carsmash::content {

using Json = nlohmann::ordered_json;

std::string WriteJson(const Json& doc);

// A number rounded to the millimetre (or thousandth) it is written with.
double Round3(double v);

}  // namespace carsmash::content
