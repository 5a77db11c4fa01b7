/*
 * Checks how the main window works with its notification area icon: when the icon exists, what it
 * shows, and how minimising and clicking move the window between hidden and visible. Clicks are
 * made by emitting the icon's activated signal, so no real notification area is needed. Each test
 * builds its own window in a temporary folder and looks the icon up among the window's children.
 */
#include "app/gui/TForm1.h"
#include "settings/SettingsFile.h"

#include "GuiTestSupport.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSystemTrayIcon>

namespace qz {
namespace {

using namespace Qt::StringLiterals;

class TrayTest : public test::InTemporaryFolder {
  protected:
    // With std::nullopt the window decides for itself whether to have an icon; true asks for one
    // even where the platform offers no notification area.
    std::unique_ptr<TForm1> makeForm(std::optional<bool> tray) {
        TForm1Options options;
        options.settingsPath = QString::fromLatin1(kSettingsFileName);
        options.trayIcon = tray;
        return std::make_unique<TForm1>(options, presenter_);
    }
    // Found by object name, so renaming the icon object breaks these tests. The result is null
    // when the window made no icon.
    static QSystemTrayIcon* icon(TForm1& form) {
        return form.findChild<QSystemTrayIcon*>(u"CTrayIcon1"_s);
    }
    static void minimise(TForm1& form) {
        form.showMinimized();
        // Lets the events caused by the state change run, so the window has reacted before the
        // caller checks it.
        QCoreApplication::processEvents();
    }

    test::RecordingPresenter presenter_;
};

TEST_F(TrayTest, WithoutANotificationAreaTheWindowMinimisesTheOrdinaryWay) {
    // The test platform has no notification area, so this is also what the program does there.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    const auto form = makeForm(std::nullopt);
    EXPECT_EQ(icon(*form), nullptr);
    form->show();
    minimise(*form);
    EXPECT_TRUE(form->isMinimized());
    EXPECT_TRUE(form->isVisible());  // still on the task bar, the only way back
    EXPECT_TRUE(presenter_.boxes.empty());
}

TEST_F(TrayTest, TheIconShowsTheProgramIconWithoutTipOrMenuAndGoesWithTheWindow) {
    auto form = makeForm(true);
    // QPointer turns null when its object is destroyed, so it can still be asked after the window
    // is gone.
    QPointer<QSystemTrayIcon> tray = icon(*form);
    ASSERT_FALSE(tray.isNull());
    EXPECT_TRUE(tray->isVisible());  // added when the window is made, before it is shown
    EXPECT_FALSE(tray->icon().isNull());
    EXPECT_TRUE(tray->toolTip().isEmpty());
    EXPECT_EQ(tray->contextMenu(), nullptr);
    form.reset();
    EXPECT_TRUE(tray.isNull());
}

TEST_F(TrayTest, MinimisingHidesTheWindowAndADoubleClickBringsItBackAsItWas) {
    using Reason = QSystemTrayIcon::ActivationReason;
    const struct {
        const char* what;
        bool maximised;
        // The activations in the order they arrive: the last one must restore the window, the
        // earlier ones must leave it hidden. Right and middle double-clicks come as two equal
        // single activations.
        std::vector<Reason> clicks;
    } cases[] = {
        {"left double-click, normal",
         false,
         {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick}},
        {"left double-click, maximised", true, {QSystemTrayIcon::DoubleClick}},
        {"right double-click", false, {QSystemTrayIcon::Context, QSystemTrayIcon::Context}},
        {"middle double-click", true, {QSystemTrayIcon::MiddleClick, QSystemTrayIcon::MiddleClick}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto form = makeForm(true);
        form->show();
        if (c.maximised) {
            form->showMaximized();
        }
        minimise(*form);
        EXPECT_FALSE(form->isVisible());  // only the icon is left

        QSystemTrayIcon* tray = icon(*form);
        // Stops before the last click. A case with one click skips the loop, and i + 1 avoids the
        // unsigned wrap that size() - 1 would give on an empty list.
        for (std::size_t i = 0; i + 1 < c.clicks.size(); ++i) {
            emit tray->activated(c.clicks[i]);
            EXPECT_FALSE(form->isVisible()) << "after click " << i;  // a single click does nothing
        }
        emit tray->activated(c.clicks.back());
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(form->isMinimized());
        EXPECT_EQ(form->isMaximized(), c.maximised);

        // Any number of times.
        minimise(*form);
        EXPECT_FALSE(form->isVisible());
        // The second round uses a left double-click whatever button the case began with, and the
        // maximised state must survive again.
        emit tray->activated(QSystemTrayIcon::DoubleClick);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->isMaximized(), c.maximised);
    }
    EXPECT_TRUE(presenter_.boxes.empty());
}

}  // namespace
}  // namespace qz
