/*
 * Loads a theme's style sheet from the resources and applies it to the whole application together
 * with a fixed dark palette. The sheet is found by name alone, while base style and palette are
 * the same for every theme. The application object must exist before a theme is set.
 */
#include "app/gui/StyleManager.h"

#include "app/gui/ApplicationTitle.h"
#include "app/gui/ErrorDisplay.h"
#include "base/Exception.h"

#include <QApplication>
#include <QFile>
#include <QPalette>
#include <QStyleFactory>

namespace qz {

namespace {

// The colours behind whatever the style sheet leaves to the palette (dialogs, menus, tool tips).
QPalette DarkPalette() {
    const QColor window(0x1f, 0x1f, 0x1f);
    const QColor base(0x2b, 0x2b, 0x2b);
    const QColor text(0xe8, 0xe8, 0xe8);
    const QColor accent(0x1e, 0x88, 0xc9);
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, accent);
    const QColor muted(0x7a, 0x7a, 0x7a);
    // The calls above without a colour group set the role for all groups, disabled included, so
    // the muted colours must come after them or they would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, muted);
    palette.setColor(QPalette::Disabled, QPalette::Text, muted);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, muted);
    return palette;
}

}  // namespace

QString StyleResourcePath(const QString& name) {
    return QStringLiteral(":/styles/") + name + QStringLiteral(".qss");
}

bool TrySetStyle(const QString& name, ErrorPresenter& presenter) {
    QFile file(StyleResourcePath(name));
    // Opening comes before any change to the application, which is how a missing theme leaves the
    // current look untouched.
    if (!file.open(QIODevice::ReadOnly)) {
        presenter.showStyleNotFound(ApplicationTitle(),
                                    FormatMessage(QStringLiteral("Style '%s' not found"), {name}));
        return false;
    }
    const QString sheet = QString::fromUtf8(file.readAll());
    // The sheet is drawn over Fusion, the one style that looks the same on every desktop.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        // The application takes ownership of the style object, so it is not deleted here.
        QApplication::setStyle(fusion);
    }
    // Set after the style, since changing the style can bring in that style's own palette.
    QApplication::setPalette(DarkPalette());
    qApp->setStyleSheet(sheet);
    return true;
}

}  // namespace qz
