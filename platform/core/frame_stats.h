#pragma once
// Frame times of a stretch of play (a level, a benchmark run): how many frames, the median, the
// 99th percentile and the worst, so a hitch shows even when the mean looks fine. Recording keeps
// to the capacity reserved up front (a frame never allocates for it); frames past it still count
// towards the number and the worst.

#include <cstddef>
#include <vector>

namespace engine {

struct FrameTimeSummary {
    long frames = 0;
    double p50 = 0.0;  // seconds
    double p99 = 0.0;
    double max = 0.0;
    double first = 0.0;  // the first frame of the stretch
};

class FrameStats {
public:
    explicit FrameStats(std::size_t capacity = 1u << 16) { samples_.reserve(capacity); }
    void Add(double seconds);
    void Reset();
    long frames() const { return frames_; }
    double last() const { return last_; }  // the latest frame's time, seconds
    // Sorts the samples in place; the figures are exact for the frames recorded.
    FrameTimeSummary Summary();

private:
    std::vector<float> samples_;
    long frames_ = 0;
    double max_ = 0.0;
    double first_ = 0.0;
    double last_ = 0.0;
};

}  // namespace engine
