#pragma once
// The screen's colour profile as X11 publishes it (the "ICC Profiles in X" convention): the
// root window's _ICC_PROFILE property for the first screen, _ICC_PROFILE_1 and on for the
// others, set by the desktop's colour manager. Elsewhere (Wayland, offscreen) there is none
// and pictures go to sRGB.

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QObject>

#include <cstdint>
#include <vector>

struct xcb_connection_t;

namespace orbelin {

// The property naming the profile of screen (0 first).
QByteArray ScreenProfileProperty(int screen);
// The profile the first X screen's root holds for screen, empty when none (or too large to be
// a profile).
QByteArray ReadScreenProfile(xcb_connection_t* connection, int screen);
// The atoms of the first count screens' properties.
std::vector<std::uint32_t> ScreenProfileAtoms(xcb_connection_t* connection, int count);
// An X event (xcb_generic_event_t) that sets, replaces or removes one of atoms.
bool IsScreenProfileChange(const void* event, const std::vector<std::uint32_t>& atoms);

// Follows the profiles on Qt's own X11 connection; nothing off X11.
class ScreenProfileWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit ScreenProfileWatch(QObject* parent = nullptr);
    ~ScreenProfileWatch() override;

    // The profile of the screen at index among QGuiApplication::screens(); empty off X11.
    QByteArray Profile(int screen) const;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

Q_SIGNALS:
    // A profile was set, replaced or removed.
    void changed();

private:
    xcb_connection_t* connection_ = nullptr;
    std::vector<std::uint32_t> atoms_;
};

} // namespace orbelin
