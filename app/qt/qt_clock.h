#pragma once
// The clock of the GUI: waiting sleeps inside Qt's event loop, so the window stays
// responsive while a run waits for a reply, a tick or the unit. A wait ends at its
// deadline, when one of the descriptors becomes readable, or after Qt has handled
// any other event (a click, a repaint); callers loop until their own condition
// holds, so an early return costs one extra round and never spins.

#include "base/clock.h"

namespace tarrock {

class QtClock final : public Clock {
public:
    TimePoint now() const override;
    WallTime wallNow() const override;
    // Needs a QCoreApplication; must be called on its thread. A deadline that has
    // passed only marks what is readable, without handling any event.
    void wait(TimePoint deadline, std::span<Readable> fds) override;
};

}  // namespace tarrock
