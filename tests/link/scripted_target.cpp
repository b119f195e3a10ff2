/*
 * Implements the scripted target: wire() builds reply bytes, write() decodes host frames and
 * queues one answer per frame on the event loop, read() hands out the line bytes in order, and
 * send() appends bytes and raises the line event.
 */
#include "scripted_target.h"

#include "link/scrambler.h"

namespace tarrock::test {

Bytes TargetFrame::wire() const {
    Bytes message{protocol, sequence, static_cast<std::uint8_t>(key ? (key | 0x80) : 0), seed, reserved, type};
    message.insert(message.end(), payload.begin(), payload.end());
    // Only the payload past the header is scrambled, with the frame's key and seed.
    ScrambleBytes(key, seed, std::span<std::uint8_t>(message).subspan(kFrameHeaderSize));
    FrameOutput out;
    buildFrame(message, usesCsum16(protocol), out);
    return Bytes(out.bytes.begin(), out.bytes.begin() + static_cast<std::ptrdiff_t>(out.count));
}

void ScriptedTarget::send(const Bytes& bytes) {
    input_.insert(input_.end(), bytes.begin(), bytes.end());
    if (onLineEvent_ && !input_.empty()) onLineEvent_();
}

void ScriptedTarget::answer(const Answer& a) {
    // A silent answer schedules nothing, so the host waits out its time-out.
    if (a.wire.empty() && !a.then) return;
    // `a` is captured by value because the script entry it came from is already popped.
    loop_.after(a.delay, [this, a] {
        send(a.wire);
        if (a.then) a.then();
    });
}

std::size_t ScriptedTarget::write(const std::uint8_t* data, std::size_t count) {
    if (failWrites) throw ESerialPort(2);
    const Bytes wire(data, data + count);
    for (std::uint8_t b : wire) {
        decoder_.ParseFrameByte(b);
        if (!decoder_.RxFrameReady) continue;
        decoder_.RxFrameReady = false;
        // Clearing the ready flag lets the decoder take the next frame; a frame shorter than the
        // header is dropped.
        if (decoder_.RxLength < kFrameHeaderSize) continue;
        const auto& f = decoder_.RxFrame;
        HostFrame frame{f[0], f[1], f[2], f[3], f[4], f[5], Bytes(f.begin() + 6, f.begin() + decoder_.RxLength),
                        wire, loop_.now()};
        // Bit 7 of the cipher byte marks a scrambled payload and bits 0 to 2 give the key.
        if (frame.cipher & 0x80) ScrambleBytes(frame.cipher & 7, frame.seed, frame.payload);
        frames.push_back(std::move(frame));
        if (!script.empty()) {
            const Answer next = std::move(script.front());
            script.pop_front();
            answer(next);
        } else if (fallback) {
            answer(*fallback);
        }
    }
    return count;
}

std::size_t ScriptedTarget::read(std::uint8_t* buffer, std::size_t count) {
    readRequests.push_back(count);
    std::size_t n = 0;
    while (n < count && !input_.empty()) {
        buffer[n++] = input_.front();
        input_.pop_front();
    }
    return n;
}

}  // namespace tarrock::test
