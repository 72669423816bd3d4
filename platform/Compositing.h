#pragma once

struct xcb_connection_t;

// Whether a compositing manager runs on an X server.
namespace Compositing {

// Whether the _NET_WM_CM_S selection of the display's screen (the one $DISPLAY names) has an
// owner on `connection`, asked anew on each call. False when the server cannot be asked.
bool runs(xcb_connection_t* connection);

} // namespace Compositing
