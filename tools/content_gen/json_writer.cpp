/*
 * Turns a Json document into text whose layout and number format depend only on the values. Write
 * walks the tree and, at each node, asks FitsOnLine whether Inline may put the whole node on one
 * line; otherwise it opens the node up and recurses one indent deeper. Both routes end in Number,
 * so a value reads the same in either layout.
 */
#include "tools/content_gen/json_writer.h"

#include <cmath>
#include <cstdio>

namespace carsmash::content {

namespace {

std::string Number(const Json& j) {
    if (j.is_number_integer()) return std::to_string(j.get<long long>());
    if (j.is_number_unsigned()) return std::to_string(j.get<unsigned long long>());
    const double raw = j.get<double>();
    char buf[64];
    // Small factors (a strength per N s) keep three significant digits instead of rounding to 0.
    if (raw != 0.0 && std::abs(raw) < 0.01) {
        // 0.00025 stays 0.00025 here, where three decimals would give 0.
        std::snprintf(buf, sizeof buf, "%.3g", raw);
        return buf;
    }
    double v = Round3(raw);
    if (v == 0.0) v = 0.0;  // no "-0"
    std::snprintf(buf, sizeof buf, "%.3f", v);
    // The fixed three decimals guarantee a point, which stops the zero stripping: 100.000 becomes
    // "100." and then "100", never "1".
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    return s;
}

bool Scalar(const Json& j) { return !j.is_object() && !j.is_array(); }

std::string Inline(const Json& j);

std::string Inline(const Json& j) {
    if (j.is_number()) return Number(j);
    if (Scalar(j)) return j.dump();
    std::string s;
    if (j.is_array()) {
        s = "[";
        bool first = true;
        for (const auto& e : j) {
            if (!first) s += ", ";
            first = false;
            s += Inline(e);
        }
        return s + "]";
    }
    s = "{";
    bool first = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (!first) s += ", ";
        first = false;
        s += Json(it.key()).dump() + ": " + Inline(it.value());
    }
    return s + "}";
}

// Flat records and lists of scalars fit on a line when they are short.
bool FitsOnLine(const Json& j, std::size_t width) {
    if (Scalar(j)) return true;
    // An object inside a container forces it open however short it is, while a list of scalar
    // lists, such as points, may stay on one line.
    for (const auto& e : j) {
        if (e.is_object()) return false;
        if (e.is_array())
            for (const auto& x : e)
                if (!Scalar(x)) return false;
    }
    // The width counts only the value's own text, not its indent or key, so a finished line can
    // run past 120.
    return Inline(j).size() <= width;
}

void Write(const Json& j, std::string& out, int indent) {
    const std::string pad(static_cast<std::size_t>(indent) * 2, ' ');
    const std::string inner(static_cast<std::size_t>(indent + 1) * 2, ' ');
    if (FitsOnLine(j, 120) || j.empty()) {
        out += Inline(j);
        return;
    }
    if (j.is_array()) {
        out += "[\n";
        for (std::size_t i = 0; i < j.size(); ++i) {
            out += inner;
            Write(j[i], out, indent + 1);
            out += i + 1 < j.size() ? ",\n" : "\n";
        }
        out += pad + "]";
        return;
    }
    out += "{\n";
    std::size_t i = 0;
    for (auto it = j.begin(); it != j.end(); ++it, ++i) {
        out += inner + Json(it.key()).dump() + ": ";
        Write(it.value(), out, indent + 1);
        out += i + 1 < j.size() ? ",\n" : "\n";
    }
    out += pad + "}";
}

}  // namespace

// Also clears the noise of a float widened to double: 0.945f comes back as 0.945. Anything under
// 0.0005 in size becomes 0, so tiny factors must reach the writer unrounded.
double Round3(double v) { return std::round(v * 1000.0) / 1000.0; }

std::string WriteJson(const Json& doc) {
    std::string out;
    Write(doc, out, 0);
    out += "\n";
    return out;
}

}  // namespace carsmash::content
