#include "StandIn.h"

#include "Atoms.h"
#include "Xcb.h"

#include <iterator>

namespace forms::qt {

xcb_window_t createStandIn(xcb_connection_t *c, xcb_window_t root, xcb_window_t real)
{
    const Atoms &atoms = Atoms::get(c);
    // Not the owner or the modal state, with which kwin would not start it
    // iconic.
    const xcb_atom_t copied[] = {atoms.windowType, atoms.motifHints, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_CLASS,
                                 XCB_ATOM_WM_NAME, atoms.netWmName,  atoms.clientLeader};
    xcb_get_property_cookie_t cookies[std::size(copied)];
    for (std::size_t i = 0; i < std::size(copied); ++i)
        cookies[i] = xcb_get_property(c, false, real, copied[i], XCB_ATOM_ANY, 0, 1024);
    const xcb_window_t standIn = xcb_generate_id(c);
    const uint32_t listen = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Far off the screen, where kwin leaves a window that starts iconic:
    // the frame it gives it for a moment is never seen.
    constexpr int16_t offScreen = -20000;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, standIn, root, offScreen, offScreen, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &listen);
    for (std::size_t i = 0; i < std::size(copied); ++i) {
        auto value = xcbReply(xcb_get_property_reply(c, cookies[i], nullptr));
        if (!value || value->type == XCB_ATOM_NONE || value->format == 0)
            continue;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, standIn, copied[i], value->type, value->format,
                            uint32_t(xcb_get_property_value_length(value.get())) / (value->format / 8),
                            xcb_get_property_value(value.get()));
    }
    // It takes the keyboard (ICCCM input hint): kwin starts iconic only a
    // window that could be given it back from the window list.
    enum { InputHint = 1, StateHint = 2, IconicState = 3 };
    const uint32_t hints[9] = {InputHint | StateHint, 1, IconicState};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, standIn, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                        uint32_t(std::size(hints)), hints);
    // Nor is it ever a task bar's or a pager's to list.
    const xcb_atom_t state[] = {atoms.skipTaskbar, atoms.skipPager};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, standIn, atoms.wmState, XCB_ATOM_ATOM, 32,
                        uint32_t(std::size(state)), state);
    return standIn;
}

} // namespace forms::qt
