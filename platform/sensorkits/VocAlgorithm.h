#ifndef VESK_PLATFORM_SENSORKITS_VOCALGORITHM_H
#define VESK_PLATFORM_SENSORKITS_VOCALGORITHM_H

#include <cstdint>

// A VOC index from the SGP40's raw signal, 0..500 with 100 for the air the
// sensor has learnt as usual. It follows the outline of the published gas
// index algorithm: the raw signal is compared with a slowly learnt mean,
// scaled by its learnt spread and mapped through a sigmoid, so that more
// reducing gases (a lower raw signal) give a higher index. It is a stand-in:
// its constants are our own, and it gives 0 during the first 45 samples.
class VocAlgorithm {
public:
    void reset();
    // One raw sample (taken once a second): the index.
    int32_t process(int32_t sraw);

private:
    int64_t _samples = 0;
    double _mean = 0;
    double _variance = 0;
};

#endif
