#pragma once

#include <xcb/xcb.h>

namespace forms::qt {

// The EWMH and Motif atoms that placing windows needs, interned on the
// toolkit's connection at first use, all in one round trip.
struct Atoms {
    xcb_atom_t supportingCheck;     // _NET_SUPPORTING_WM_CHECK
    xcb_atom_t supported;           // _NET_SUPPORTED
    xcb_atom_t requestFrameExtents; // _NET_REQUEST_FRAME_EXTENTS
    xcb_atom_t frameExtents;        // _NET_FRAME_EXTENTS
    xcb_atom_t windowType;          // _NET_WM_WINDOW_TYPE
    xcb_atom_t motifHints;          // _MOTIF_WM_HINTS
    xcb_atom_t netWmName;           // _NET_WM_NAME
    xcb_atom_t clientLeader;        // WM_CLIENT_LEADER
    xcb_atom_t wmState;             // _NET_WM_STATE
    xcb_atom_t skipTaskbar;         // _NET_WM_STATE_SKIP_TASKBAR
    xcb_atom_t skipPager;           // _NET_WM_STATE_SKIP_PAGER

    static const Atoms &get(xcb_connection_t *connection);
};

} // namespace forms::qt
