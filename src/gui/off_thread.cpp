#include "gui/off_thread.h"

#include <QObject>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace lanque {

namespace {

// Whether the receiver still exists; the receiver's end and the hand-over take the same lock, so a
// result is never posted to a receiver that is being destroyed.
struct Receiver {
    std::mutex mutex;
    QObject* object = nullptr;
};

}  // namespace

void RunOffGuiThread(QObject* receiver, std::function<Text()> work, std::function<void(const Text&)> done) {
    auto shared = std::make_shared<Receiver>();
    shared->object = receiver;
    QObject::connect(receiver, &QObject::destroyed, [shared] {
        std::lock_guard lock(shared->mutex);
        shared->object = nullptr;
    });
    std::thread([shared, work = std::move(work), done = std::move(done)]() mutable {
        Text result = work();
        std::lock_guard lock(shared->mutex);
        if (shared->object != nullptr) {
            QMetaObject::invokeMethod(
                shared->object, [done = std::move(done), result = std::move(result)] { done(result); },
                Qt::QueuedConnection);
        }
    }).detach();
}

}  // namespace lanque
