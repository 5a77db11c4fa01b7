/*
 * Builds the texts of failure messages and shows them in modal boxes. The two text functions only
 * assemble strings and show nothing, so callers pass their results to a presenter. The presenter's
 * methods all go through ShowBox, which returns once the operator has closed the box.
 */
#include "app/gui/ErrorDisplay.h"

#include <QApplication>
#include <QMessageBox>

namespace qz {

namespace {

void ShowBox(QMessageBox::Icon icon, const QString& caption, const QString& text,
             QMessageBox::StandardButton button, Qt::WindowModality modality) {
    // The box keeps CR LF pairs as the system writes them; Qt breaks lines at LF alone.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // With no active window, as early in start-up, the parent is null and the box stands on its
    // own.
    QMessageBox box(icon, caption, shown, button, QApplication::activeWindow());
    // Otherwise Qt could take a message holding "<" and ">" for rich text and swallow parts of it.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(modality);
    box.exec();
}

}  // namespace

void MessageBoxPresenter::showError(const QString& caption, const QString& text) {
    ShowBox(QMessageBox::Critical, caption, text, QMessageBox::Ok, Qt::ApplicationModal);
}

void MessageBoxPresenter::showFatalError(const QString& text) {
    // Task-modal: no window of the program takes input while it is up.
    ShowBox(QMessageBox::Critical, QString::fromLatin1(kFatalErrorCaption), text, QMessageBox::Ok,
            Qt::ApplicationModal);
}

void MessageBoxPresenter::showStyleNotFound(const QString& caption, const QString& text) {
    ShowBox(QMessageBox::Critical, caption, text, QMessageBox::Close, Qt::ApplicationModal);
}

QString ErrorBoxText(const QString& message) {
    // The empty test comes first because back() needs a character.
    if (message.isEmpty() || message.back().unicode() <= u'.') {
        return message;
    }
    return message + u'.';
}

QString FatalErrorText(const std::string& className, const QString& moduleName,
                       const QString& address, const QString& message) {
    // Unlike in ErrorBoxText, only a final "." keeps the dot away: "Failed!" becomes "Failed!.".
    const bool dot = !message.isEmpty() && !message.endsWith(u'.');
    return QStringLiteral("Exception ") + QString::fromStdString(className) +
           QStringLiteral(" in module ") + moduleName + QStringLiteral(" at ") + address +
           QStringLiteral(".\r\n") + message + (dot ? QStringLiteral(".") : QString()) +
           QStringLiteral("\r\n");
}

}  // namespace qz
