// A fixed piece of processor work the bench game times once a frame, outside
// every other timing: hashing, comparing and copying a few kilobytes, the
// kind of work the overlay does each frame. Its time moves only with the
// processor's speed, which on a virtual machine changes between runs (and
// within one) without anything inside the machine showing it; the report
// gives it run by run, so that a run on a slower processor shows as one.
#pragma once

// The probe's wall-clock time, in us. Each call does the same work.
double TimeSpeedProbeUs();
