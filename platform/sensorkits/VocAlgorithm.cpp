#include "platform/sensorkits/VocAlgorithm.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int64_t kBlackout = 45;
// Learning time of the mean and spread, in samples (about 12 hours).
constexpr double kLearningSamples = 43200.0;
constexpr double kInitialSpread = 50.0;
constexpr double kMinSpread = 10.0;

} // namespace

void VocAlgorithm::reset()
{
    _samples = 0;
    _mean = 0;
    _variance = 0;
}

int32_t VocAlgorithm::process(int32_t sraw)
{
    double x = std::min(65000, std::max(20001, sraw));
    ++_samples;
    if (_samples == 1) {
        _mean = x;
        _variance = kInitialSpread * kInitialSpread;
    }
    // Learn quickly at first, then settle to the long learning time.
    double alpha = 1.0 / std::min(static_cast<double>(_samples), kLearningSamples);
    double deviation = x - _mean;
    double spread = std::max(kMinSpread, std::sqrt(_variance));
    double gamma = -deviation / spread;
    _mean += alpha * deviation;
    _variance += alpha * (deviation * deviation - _variance);
    if (_samples <= kBlackout)
        return 0;
    double index = 500.0 / (1.0 + 4.0 * std::exp(-gamma));
    return static_cast<int32_t>(std::lround(std::min(500.0, std::max(1.0, index))));
}
