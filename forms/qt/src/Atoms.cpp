#include "Atoms.h"

#include "Xcb.h"

#include <cstring>
#include <iterator>

namespace forms::qt {

const Atoms &Atoms::get(xcb_connection_t *c)
{
    static const Atoms atoms = [c] {
        static const char *const names[] = {"_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED",
                                            "_NET_REQUEST_FRAME_EXTENTS", "_NET_FRAME_EXTENTS",
                                            "_NET_WM_WINDOW_TYPE", "_MOTIF_WM_HINTS", "_NET_WM_NAME",
                                            "WM_CLIENT_LEADER", "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR",
                                            "_NET_WM_STATE_SKIP_PAGER"};
        xcb_intern_atom_cookie_t cookies[std::size(names)];
        for (std::size_t i = 0; i < std::size(names); ++i)
            cookies[i] = xcb_intern_atom(c, false, uint16_t(std::strlen(names[i])), names[i]);
        xcb_atom_t values[std::size(names)];
        for (std::size_t i = 0; i < std::size(names); ++i) {
            auto reply = xcbReply(xcb_intern_atom_reply(c, cookies[i], nullptr));
            values[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        }
        return Atoms{values[0], values[1], values[2], values[3], values[4],
                     values[5], values[6], values[7], values[8], values[9], values[10]};
    }();
    return atoms;
}

} // namespace forms::qt
