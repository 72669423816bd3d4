/*
 * Tells whether a compositing manager owns the X selection for the display's screen, without
 * linking the program against libxcb. The functions are looked up once in the copy of libxcb
 * already in the process. The selection's atom is remembered under a mutex for the last connection
 * asked about, while its owner is requested again on each call that has an atom. A null or failed
 * connection, a missing function or a failed reply gives false.
 */
#include "platform/Compositing.h"

#include <QByteArray>

#include <cstdlib>
#include <mutex>

#include <dlfcn.h>
#include <xcb/xcb.h>

namespace {

// The X connection's own library: whoever holds a connection has it loaded already, so it is
// found in the process, not linked into the program (a report or a picture never loads it).
void* library()
{
    // RTLD_NOLOAD yields a handle only if the library is already loaded, and the first result is
    // kept. So `runs` must refuse a null connection before it first gets here.
    static void* const handle = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_NOLOAD);
    return handle;
}

template <typename Function>
Function xcb(const char* name)
{
    return library() ? reinterpret_cast<Function>(::dlsym(library(), name)) : nullptr;
}

struct Calls {
    // decltype does not evaluate its operand, so naming the xcb function here creates no link
    // dependency.
    decltype(&xcb_connection_has_error) hasError = xcb<decltype(hasError)>("xcb_connection_has_error");
    decltype(&xcb_parse_display) parseDisplay = xcb<decltype(parseDisplay)>("xcb_parse_display");
    decltype(&xcb_intern_atom) internAtom = xcb<decltype(internAtom)>("xcb_intern_atom");
    decltype(&xcb_intern_atom_reply) internAtomReply = xcb<decltype(internAtomReply)>("xcb_intern_atom_reply");
    decltype(&xcb_get_selection_owner) selectionOwner = xcb<decltype(selectionOwner)>("xcb_get_selection_owner");
    decltype(&xcb_get_selection_owner_reply) selectionOwnerReply =
        xcb<decltype(selectionOwnerReply)>("xcb_get_selection_owner_reply");

    bool complete() const
    {
        return hasError && parseDisplay && internAtom && internAtomReply && selectionOwner && selectionOwnerReply;
    }
};

} // namespace

namespace Compositing {

bool runs(xcb_connection_t* connection)
{
    if (!connection)
        return false;
    static const Calls x;
    if (!x.complete() || x.hasError(connection))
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
            // A null name makes xcb read $DISPLAY: ":0.1" gives screen 1 and so _NET_WM_CM_S1.
            if (!x.parseDisplay(nullptr, &host, &display, &screen))
                screen = 0;
            std::free(host);
            const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
            xcb_intern_atom_reply_t* atom = x.internAtomReply(
                connection, x.internAtom(connection, false, uint16_t(name.size()), name.constData()),
                nullptr);
            selection = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
            std::free(atom);
            known = connection;
        }
        // Copied under the lock, so the owner's round trip runs without it and another connection
        // cannot change the atom meanwhile.
        asked = selection;
    }
    if (asked == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t* owner =
        x.selectionOwnerReply(connection, x.selectionOwner(connection, asked), nullptr);
    const bool owned = owner && owner->owner != XCB_NONE;
    std::free(owner);
    return owned;
}

} // namespace Compositing
