#include "app/gui/LogHandOff.h"

#include <QMetaObject>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QThread>

namespace qz {

LogHandOff::LogHandOff(QPlainTextEdit* panel)
    : panel_(panel), target_(panel), uiThread_(panel->thread()) {}

void LogHandOff::append(const QString& line) {
    std::unique_lock lock(mutex_);
    if (!alive_) {
        return;
    }
    pending_.push_back(line);
    if (QThread::currentThread() == uiThread_) {
        // On the UI thread the line shows at once, after whatever other threads handed over.
        std::vector<QString> lines;
        lines.swap(pending_);
        lock.unlock();
        show(lines);
        return;
    }
    if (drainQueued_) {
        return;
    }
    drainQueued_ = true;
    // Posted under the lock: close() cannot run in between, so the panel is still there. The
    // call is dropped by Qt when the panel is destroyed before it runs.
    QMetaObject::invokeMethod(
        target_, [self = shared_from_this()] { self->drain(); }, Qt::QueuedConnection);
}

void LogHandOff::close() {
    std::lock_guard lock(mutex_);
    alive_ = false;
    pending_.clear();
}

void LogHandOff::drain() {
    std::vector<QString> lines;
    {
        std::lock_guard lock(mutex_);
        drainQueued_ = false;
        if (!alive_) {
            return;
        }
        lines.swap(pending_);
    }
    show(lines);
}

void LogHandOff::show(const std::vector<QString>& lines) {
    if (panel_.isNull() || lines.empty()) {
        return;
    }
    for (const QString& line : lines) {
        panel_->appendPlainText(line);
    }
    // The newest line comes into view, wherever the operator had scrolled to.
    QScrollBar* bar = panel_->verticalScrollBar();
    bar->setValue(bar->maximum());
}

}  // namespace qz
