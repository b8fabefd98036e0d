#pragma once

#include <functional>

#include "text/text.h"

class QObject;

namespace lanque {

// Runs work on a thread of its own, so a slow or absent network never holds up the window, and hands
// its result to done on the receiver's thread. When the receiver is gone by then the result is
// dropped. Nobody waits for the thread: it ends with its work or with the process.
void RunOffGuiThread(QObject* receiver, std::function<Text()> work, std::function<void(const Text&)> done);

}  // namespace lanque
