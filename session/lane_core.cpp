/*
 * Builds one lane's run objects so that each later member gets references to ones already
 * constructed, ending in a RunControl wired to all of them.
 */
#include "session/lane_core.h"

#include <utility>

namespace tarrock {

namespace {

// Uses the factory's line when both the factory and its result are non-null; otherwise the
// platform serial port.
std::unique_ptr<SerialBackend> lineToTheUnit(EventLoop& loop, const SerialBackendFactory& backend) {
    std::unique_ptr<SerialBackend> line = backend ? backend(loop) : nullptr;
    return line ? std::move(line) : makePlatformSerialBackend();
}

}  // namespace

// Members initialise in header declaration order, so RunFlag and progress exist before link and
// commands bind to them; production starts null.
LaneCore::LaneCore(const LaneOwner& owner, const SerialBackendFactory& backend, PortResolver resolver,
                   const SessionFiles& startFiles, const IdentityColumn& startFromFile)
    : loop(owner.clock),
      port(loop, lineToTheUnit(loop, backend), std::move(resolver)),
      link(loop, port, owner.transcript, owner.options, RunFlag),
      files(startFiles),
      fromFile(startFromFile),
      commands(link, owner.boxes, progress),
      vx(commands, owner.transcript, owner.options, owner.boxes, progress, files.config, owner.clock,
         owner.numbers),
      control(RunContext{loop, port, link, RunFlag, commands, owner.transcript, owner.options, files, target,
                         fromTarget, fromFile, progress, owner.boxes, owner.cfgWrFileBox, owner.window,
                         owner.numbers, nullptr, &vx}) {}

}  // namespace tarrock
