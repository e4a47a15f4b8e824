#pragma once

// The stand-in lab server for the page benchmarks, on a thread of its own and created
// there, so that its sockets and database connection belong to it and serving costs
// the measured thread nothing.

#include "lab_server.h"

#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

class ServedLab {
public:
    // Makes the server on fresh data; `begin` runs on its thread, fills it and starts it.
    // False when it did not start or the filling failed.
    bool start(const std::function<bool(LabServer &)> &begin)
    {
        LabServer::setPasswordIterations(1000); // seeding the demo accounts stays quick
        QSemaphore ready;
        bool started = false;
        QObject::connect(&thread_, &QThread::started, [&] {
            lab_ = new LabServer(data_.path());
            started = begin(*lab_);
            ready.release();
        });
        thread_.start();
        ready.acquire();
        return started;
    }

    QUrl baseUrl() const { return lab_->baseUrl(); }

    // The server gone (its connections with it), as when the lab cannot be reached.
    void stop()
    {
        if (lab_) {
            LabServer *lab = std::exchange(lab_, nullptr);
            QMetaObject::invokeMethod(lab, [lab] { delete lab; }, Qt::BlockingQueuedConnection);
        }
        thread_.quit();
        thread_.wait();
    }

    ~ServedLab() { stop(); }

private:
    QTemporaryDir data_;
    QThread thread_;
    LabServer *lab_ = nullptr;
};
