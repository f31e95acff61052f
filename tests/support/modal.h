#pragma once

#include <QApplication>
#include <QTimer>
#include <functional>

namespace crtest {

// Runs `steps` once on the first modal window of type W that shows up while
// the driver lives; `seen` tells whether it did.
template <typename W>
struct ModalDriver {
    std::function<void(W *)> steps;
    bool seen = false;
    QTimer timer;
    explicit ModalDriver(std::function<void(W *)> s) : steps(std::move(s)) {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, &timer, [this] {
            auto *w = qobject_cast<W *>(QApplication::activeModalWidget());
            if (!w || seen) return;
            seen = true;
            steps(w);
        });
        timer.start();
    }
};

}  // namespace crtest
