#include "platform/Compositing.h"

#include <QByteArray>

#include <cstdlib>
#include <mutex>

#include <xcb/xcb.h>

namespace Compositing {

bool runs(xcb_connection_t* connection)
{
    if (!connection || xcb_connection_has_error(connection))
        return false;
    // The atom's name is the screen's; both stay for the connection's life.
    static std::mutex lock;
    static xcb_connection_t* known = nullptr;
    static xcb_atom_t selection = XCB_ATOM_NONE;
    xcb_atom_t asked;
    {
        const std::lock_guard guard(lock);
        if (known != connection) {
            int display = 0, screen = 0;
            char* host = nullptr;
            if (!xcb_parse_display(nullptr, &host, &display, &screen))
                screen = 0;
            std::free(host);
            const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
            xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
                connection,
                xcb_intern_atom(connection, false, uint16_t(name.size()), name.constData()),
                nullptr);
            selection = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
            std::free(atom);
            known = connection;
        }
        asked = selection;
    }
    if (asked == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, asked), nullptr);
    const bool owned = owner && owner->owner != XCB_NONE;
    std::free(owner);
    return owned;
}

} // namespace Compositing
