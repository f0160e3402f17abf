// The screen's colour profile as the desktop publishes it on the X server (the root window's
// _ICC_PROFILE properties), followed as it changes, and the setting that turns it off or
// names a file instead. Run under Xvfb with the xcb platform; the properties are real ones,
// set from a connection of the test's own.
#include "app/main_window.h"
#include "app/program_folder.h"
#include "app/screen_profile.h"
#include "colour/colour_transform.h"
#include "services/message_boxes.h"
#include "support/colour_profiles.h"
#include "support/stored_settings.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

using namespace orbelin;
using namespace orbelin::testing;

namespace {

// A connection of the test's own to the server the program shows on.
class Server {
public:
    // xcb_connect() hands back a connection object even when it fails, so the error has to be
    // asked for. On failure root_ keeps XCB_NONE, which is what ok() tests, and the destructor
    // still disconnects the failed connection, as xcb requires.
    Server() : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_)) return;
        // This is the root of the server's first screen. The screen number given to setProfile()
        // only chooses the property's name; every profile goes on this one window.
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~Server() { xcb_disconnect(connection_); }
    bool ok() const { return root_ != XCB_NONE; }
    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t root() const { return root_; }

    // The 0 passed as only_if_exists makes the server create the atom when nobody has used the
    // name yet. The reply is allocated by xcb and must be freed here; without a reply the result
    // is XCB_ATOM_NONE.
    xcb_atom_t atom(const QByteArray& name) {
        auto* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, std::uint16_t(name.size()), name.data()),
            nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    }
    // The desktop's colour manager at work: sets (or with empty bytes removes) a profile.
    void setProfile(int screen, const QByteArray& icc) {
        const xcb_atom_t a = atom(ScreenProfileProperty(screen));
        if (icc.isEmpty())
            xcb_delete_property(connection_, root_, a);
        else
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root_, a, XCB_ATOM_CARDINAL, 8,
                                std::uint32_t(icc.size()), icc.constData());
        // A flush only sends the requests. The server handles one connection's requests in order,
        // so once the focus query below is answered the property has changed and other connections
        // can read it.
        xcb_flush(connection_);
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_),
                                            nullptr)); // the server has it
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_NONE;
};

// The two connections play the desktop and the program. One sets the properties, the other reads
// them back and receives the change events.
TEST(ScreenProfile, PropertiesAreReadPerScreenAndTheirChangesSeen) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (ctest runs this under Xvfb)";
    Server desktop, viewer;
    ASSERT_TRUE(desktop.ok() && viewer.ok());
    EXPECT_EQ(ScreenProfileProperty(0), "_ICC_PROFILE");
    EXPECT_EQ(ScreenProfileProperty(2), "_ICC_PROFILE_2");
    const QByteArray p3 = test::MakeP3Profile(), adobe = test::MakeAdobeRgbProfile();
    // The viewer listens before the desktop sets anything.
    const auto atoms = ScreenProfileAtoms(viewer.connection(), 3);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Event masks belong to one client, so this selects property changes for the viewer without
    // touching what others have selected on the root window.
    xcb_change_window_attributes(viewer.connection(), viewer.root(), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(viewer.connection());
    // This waits until the mask is in force. Otherwise the desktop's first change could reach the
    // server earlier, its event would not be sent, and the wait further down would block.
    std::free(xcb_get_input_focus_reply(viewer.connection(),
                                        xcb_get_input_focus(viewer.connection()), nullptr));
    desktop.setProfile(0, p3);
    desktop.setProfile(1, adobe);
    EXPECT_EQ(ReadScreenProfile(viewer.connection(), 0), p3);
    EXPECT_EQ(ReadScreenProfile(viewer.connection(), 1), adobe);
    EXPECT_TRUE(ReadScreenProfile(viewer.connection(), 2).isEmpty());
    int seen = 0;
    // There are two turns for the two setProfile() calls above. xcb_wait_for_event() blocks until
    // an event comes, so a third turn would hang; the removals come only after the loop.
    for (int i = 0; i < 2; ++i) {
        xcb_generic_event_t* event = xcb_wait_for_event(viewer.connection());
        ASSERT_TRUE(event);
        seen += IsScreenProfileChange(event, atoms);
        std::free(event);
    }
    EXPECT_EQ(seen, 2);
    // Properties on the root window can outlive the connection that set them, so both are removed
    // before the tests that follow.
    desktop.setProfile(0, {});
    desktop.setProfile(1, {});
    EXPECT_TRUE(ReadScreenProfile(viewer.connection(), 0).isEmpty());
}

// The real main window runs against properties set by the desktop connection. A test prepares the
// property and the settings first and then calls start(), which may be repeated after
// form.reset().
class ScreenColours : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server and the xcb platform (ctest runs this under Xvfb)";
        ASSERT_TRUE(desktop.ok());
        clearStore();
        storeReturningUser(QStringLiteral("1"));
    }
    // This runs even when SetUp() skipped or failed, hence the check of the connection. The window
    // goes first, so it no longer follows the property when that is removed; the display colour
    // state lives outside the window and is reset separately.
    void TearDown() override {
        form.reset();
        if (desktop.ok()) desktop.setProfile(0, {});
        clearStore();
        colour::SetDisplay(false);
    }
    // A failed ASSERT in here leaves only this helper, and the test's body carries on after it.
    void start() {
        form = std::make_unique<MainWindow>(QStringList{}, &boxes, programFolder());
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->startedUp(); }, 30000));
    }

    Server desktop;
    QtMessageBoxes boxes;
    // Declared last and so destroyed first, before the boxes it was given a pointer to.
    std::unique_ptr<MainWindow> form;
};

TEST_F(ScreenColours, TheScreensProfileIsUsedAndFollowedAsItChanges) {
    const QByteArray p3 = test::MakeP3Profile(), adobe = test::MakeAdobeRgbProfile();
    // Set before the window exists, so start-up has to read a profile that is already there; the
    // later ones arrive as changes.
    desktop.setProfile(0, p3);
    start();
    EXPECT_TRUE(colour::DisplayOn());
    EXPECT_EQ(colour::DisplayProfile(), p3);
    desktop.setProfile(0, adobe);
    // qWaitFor() keeps the event loop running, which the window needs to take in the change.
    EXPECT_TRUE(QTest::qWaitFor([&] { return colour::DisplayProfile() == adobe; }, 30000));
    // Removed: sRGB.
    desktop.setProfile(0, {});
    EXPECT_TRUE(QTest::qWaitFor([&] { return colour::DisplayProfile().isEmpty(); }, 30000));
    // An empty profile with the display still on means sRGB, unlike the setting that turns it off.
    EXPECT_TRUE(colour::DisplayOn());
    // Not a profile: sRGB, and why.
    desktop.setProfile(0, QByteArray(300, 'x'));
    // The wait is for the problem text, because the profile was already empty after the removal
    // and would prove nothing.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->colourProblem().isEmpty(); }, 30000));
    EXPECT_TRUE(colour::DisplayProfile().isEmpty());
    EXPECT_EQ(form->colourProblem(), "_ICC_PROFILE: not an ICC profile");
}

TEST_F(ScreenColours, TheSettingTurnsItOffOrNamesAFile) {
    // The property stays set through all three starts. So "ne" has something to ignore, a named
    // file has to win over it, and an unreadable file must give sRGB and not this profile.
    desktop.setProfile(0, test::MakeP3Profile());
    store(QStringLiteral("barvni profil"), QStringLiteral("ne"));
    start();
    EXPECT_FALSE(colour::DisplayOn());
    form.reset();

    QTemporaryDir dir;
    const QString file = dir.filePath("wide.icc");
    {
        // The block closes the file, which writes out its buffer before the window reads it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(test::MakeAdobeRgbProfile());
    }
    store(QStringLiteral("barvni profil"), file);
    start();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return colour::DisplayProfile() == test::MakeAdobeRgbProfile(); }, 30000));
    EXPECT_TRUE(colour::DisplayOn());
    EXPECT_EQ(form->colourProblem(), "");
    form.reset();

    store(QStringLiteral("barvni profil"), dir.filePath("missing.icc"));
    start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->colourProblem().isEmpty(); }, 30000));
    EXPECT_EQ(form->colourProblem(), dir.filePath("missing.icc") + ": cannot be read");
    EXPECT_TRUE(colour::DisplayProfile().isEmpty()) << "sRGB";
}

} // namespace
