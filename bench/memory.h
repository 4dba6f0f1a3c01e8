#pragma once

#include <QtGlobal>

namespace paper::bench {

// The largest resident size of this process so far, in kB (0 where the system does not say).
qint64 peakResidentKb();
// The resident size now, in kB.
qint64 residentKb();

}  // namespace paper::bench
