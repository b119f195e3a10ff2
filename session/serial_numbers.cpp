/*
 * Hands out serial numbers under one mutex. take reuses a number given back if there is one;
 * otherwise it reads the counter from the options, moves it on and stores it. giveBack moves the
 * counter back when the number is the one just before the counter's value; otherwise it queues the
 * number for that counter. value, set and next map each counter to its options field and its step.
 */
#include "session/serial_numbers.h"

#include "base/session_options.h"
#include "production/serial_number.h"

namespace tarrock {

SerialNumberCounters::SerialNumberCounters(SessionOptions& options, std::function<void()> store)
    : options_(options), store_(std::move(store)) {}

std::int64_t SerialNumberCounters::take(SerialCounter counter) {
    const std::lock_guard lock(mutex_);
    // returned_ is indexed by the enum's value: configRead 0 and vx 1, matching the array of two.
    std::vector<std::int64_t>& returned = returned_[static_cast<std::size_t>(counter)];
    // Given-back numbers are reused last in, first out, and the counter does not move, so nothing
    // is stored.
    if (!returned.empty()) {
        const std::int64_t number = returned.back();
        returned.pop_back();
        return number;
    }
    const std::int64_t number = value(counter);
    set(counter, next(counter, number));
    if (store_) store_();
    return number;
}

void SerialNumberCounters::giveBack(SerialCounter counter, std::int64_t number) {
    const std::lock_guard lock(mutex_);
    // Example: take handed out 7 and the counter stands at 8. Giving back 7 finds 8 == next(7), so
    // the counter returns to 7. Had another take moved it to 9, 7 would be queued instead.
    if (value(counter) == next(counter, number)) {
        set(counter, number);
        if (store_) store_();
        return;
    }
    returned_[static_cast<std::size_t>(counter)].push_back(number);
}

std::int64_t SerialNumberCounters::value(SerialCounter counter) const {
    return counter == SerialCounter::vx ? options_.VXSerialNumber : options_.ConfigReadSerialNumber;
}

void SerialNumberCounters::set(SerialCounter counter, std::int64_t value) {
    if (counter == SerialCounter::vx)
        options_.VXSerialNumber = static_cast<std::int32_t>(value);
    else
        options_.ConfigReadSerialNumber = static_cast<std::uint32_t>(value);
}

std::int64_t SerialNumberCounters::next(SerialCounter counter, std::int64_t number) {
    if (counter == SerialCounter::vx) return nextUnitNumber(static_cast<std::int32_t>(number));
    // The config read step wraps through uint32: 4294967295 + 1 is cast to 0.
    return static_cast<std::uint32_t>(number + 1);
}

}  // namespace tarrock
