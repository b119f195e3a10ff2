#pragma once
// Catches the component's error for a check on its code and message.

#include "serial/serial_port.h"

namespace tarrock::test {

// The ESerialPort that `operation` raises; one with code 0 and no text when it
// raises none.
template <typename Operation>
ESerialPort raisedBy(Operation operation) {
    try {
        operation();
    } catch (const ESerialPort& e) {
        return e;
    }
    return ESerialPort(0);
}

}  // namespace tarrock::test
