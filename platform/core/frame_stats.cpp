/*
 * Count, first, last and maximum are updated on each Add, while the percentiles come from a
 * bounded sample list that Summary sorts.
 */
#include "platform/core/frame_stats.h"

#include <algorithm>
#include <cmath>

namespace engine {

void FrameStats::Add(double seconds) {
    if (frames_ == 0) first_ = seconds;
    last_ = seconds;
    ++frames_;
    max_ = std::max(max_, seconds);
    if (samples_.size() < samples_.capacity()) samples_.push_back(static_cast<float>(seconds));
}

void FrameStats::Reset() {
    // Clearing keeps the reserved capacity, which Add compares against; with none left, no further
    // sample would be stored.
    samples_.clear();
    frames_ = 0;
    max_ = 0.0;
    first_ = 0.0;
    last_ = 0.0;
}

FrameTimeSummary FrameStats::Summary() {
    FrameTimeSummary s;
    s.frames = frames_;
    s.max = max_;
    s.first = first_;
    if (samples_.empty()) return s;
    std::sort(samples_.begin(), samples_.end());
    // Nearest rank: the smallest sample with at least p of the frames at or below it.
    auto rank = [&](double p) {
        const auto n = samples_.size();
        // With 10 samples, p = 0.99 gives ceil(9.9) = 10, hence index 9, the largest; p = 0.50
        // gives index 4.
        const auto k = static_cast<std::size_t>(std::ceil(p * static_cast<double>(n)));
        return static_cast<double>(samples_[std::min(n - 1, k > 0 ? k - 1 : 0)]);
    };
    s.p50 = rank(0.50);
    s.p99 = rank(0.99);
    return s;
}

}  // namespace engine
