/*
 * Reads a monitor's ICC profile from a property on the X root window and tells listeners when such
 * a property changes. The watch first interns the property names as atoms, then selects property
 * events on the root, then installs itself as a native event filter. The filter matches incoming
 * events against those atoms and queues changed(). Profile() asks the server anew on each call, so
 * a listener fetches the new bytes itself. Without an X11 connection the constructor stops before
 * any of this.
 */
#include "app/screen_profile.h"

#include "colour/picture_colour.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace orbelin {
namespace {

// The screens whose properties are followed; more monitors than this read sRGB.
constexpr int kFollowedScreens = 16;

// xcb allocates its replies with malloc and leaves them to the caller, so they need free, not
// delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// Takes the first X screen's root; XCB_NONE when the server lists no screen.
xcb_window_t rootOf(xcb_connection_t* connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    return it.rem > 0 ? it.data->root : XCB_NONE;
}

// Waits for the server's answer. With onlyIfExists an unknown name gives XCB_ATOM_NONE instead of
// being created.
xcb_atom_t atomOf(xcb_connection_t* connection, const QByteArray& name, bool onlyIfExists) {
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, onlyIfExists, std::uint16_t(name.size()), name.constData()),
        nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

// Screen 0 has no suffix; screen 2 gives "_ICC_PROFILE_2".
QByteArray ScreenProfileProperty(int screen) {
    return screen <= 0 ? QByteArray("_ICC_PROFILE")
                       : QByteArray("_ICC_PROFILE_") + QByteArray::number(screen);
}

QByteArray ReadScreenProfile(xcb_connection_t* connection, int screen) {
    if (!connection || xcb_connection_has_error(connection)) return {};
    const xcb_window_t root = rootOf(connection);
    const xcb_atom_t atom = atomOf(connection, ScreenProfileProperty(screen), true);
    if (root == XCB_NONE || atom == XCB_ATOM_NONE) return {};
    // Lengths are in 32-bit units: one more than a profile may be, to see one too large.
    const std::uint32_t units = std::uint32_t(colour::kMaxProfileBytes / 4 + 1);
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, false, root, atom, XCB_ATOM_CARDINAL, 0, units),
        nullptr));
    // A missing property comes back with format 0, so it ends here too; bytes left over mean the
    // profile exceeds the requested length.
    if (!reply || reply->format != 8 || reply->bytes_after > 0) return {};
    const int length = xcb_get_property_value_length(reply.get());
    if (length <= 0 || std::size_t(length) > colour::kMaxProfileBytes) return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
}

// Creates names not yet known, so a profile first set later can still be recognised.
std::vector<std::uint32_t> ScreenProfileAtoms(xcb_connection_t* connection, int count) {
    std::vector<std::uint32_t> atoms;
    for (int i = 0; i < count; ++i)
        atoms.push_back(atomOf(connection, ScreenProfileProperty(i), false));
    return atoms;
}

bool IsScreenProfileChange(const void* event, const std::vector<std::uint32_t>& atoms) {
    const auto* generic = static_cast<const xcb_generic_event_t*>(event);
    // The top bit only marks events sent by another client, so it is masked off before comparing.
    if ((generic->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
    const auto* notify = static_cast<const xcb_property_notify_event_t*>(event);
    for (std::uint32_t atom : atoms)
        if (atom != XCB_ATOM_NONE && notify->atom == atom) return true;
    return false;
}

ScreenProfileWatch::ScreenProfileWatch(QObject* parent) : QObject(parent) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return;
    connection_ = x11->connection();
    atoms_ = ScreenProfileAtoms(connection_, kFollowedScreens);
    // Property changes on the root come to us too, whatever else Qt asked for there.
    const xcb_window_t root = rootOf(connection_);
    Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, root), nullptr));
    // Setting an event mask replaces this connection's earlier one, so the bits already selected
    // are read and kept.
    const std::uint32_t mask =
        (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_, root, XCB_CW_EVENT_MASK, &mask);
    // The request would otherwise wait in the output buffer.
    xcb_flush(connection_);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

ScreenProfileWatch::~ScreenProfileWatch() {
    // connection_ is set only on the path that installs the filter; the application may already be
    // gone.
    if (connection_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

QByteArray ScreenProfileWatch::Profile(int screen) const {
    return ReadScreenProfile(connection_, screen);
}

bool ScreenProfileWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    // Told after the event, not inside Qt's handling of it: the handler asks the server again.
    if (eventType == "xcb_generic_event_t" && IsScreenProfileChange(message, atoms_))
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT changed(); }, Qt::QueuedConnection);
    // False lets Qt go on handling the event, matched or not.
    return false;
}

} // namespace orbelin
