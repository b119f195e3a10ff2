#pragma once
// The station's serial-number counters: the number a config read adds to its file
// name (ConfigReadSerialNumber) and the unit number a VX unit without a serial
// number is given (VXSerialNumber). One instance serves every run of the program,
// also several runs at once on several threads (a gang of lanes): a number handed
// out is never handed out again, and each move of a counter is stored at once, so
// a program that ends early never gives two units the same number.
//
//     SerialNumberCounters numbers(Options, [this] { SaveProject(DefaultProjectPath()); });
//     const std::int64_t n = numbers.take(SerialCounter::vx);
//     if (!unitTook(n)) numbers.giveBack(SerialCounter::vx, n);

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace tarrock {

struct SessionOptions;

enum class SerialCounter { configRead, vx };

class SerialNumberCounters {
public:
    // `options` holds the counters; `store` saves them (called with the lock held,
    // after every move). Both must outlive the counters.
    SerialNumberCounters(SessionOptions& options, std::function<void()> store);
    SerialNumberCounters(const SerialNumberCounters&) = delete;
    SerialNumberCounters& operator=(const SerialNumberCounters&) = delete;

    // The number for one unit: a number given back earlier, else the counter's
    // value, which then moves on (config read numbers count up, VX unit numbers wrap
    // from 8191 to 0) and is stored.
    std::int64_t take(SerialCounter counter);
    // A number taken that no unit got (its write failed). When nothing was taken
    // since, the counter moves back (and is stored); else the number is handed out
    // again by the next take.
    void giveBack(SerialCounter counter, std::int64_t number);

private:
    std::int64_t value(SerialCounter counter) const;
    void set(SerialCounter counter, std::int64_t value);
    static std::int64_t next(SerialCounter counter, std::int64_t number);

    std::mutex mutex_;
    SessionOptions& options_;
    std::function<void()> store_;
    std::array<std::vector<std::int64_t>, 2> returned_;
};

}  // namespace tarrock
