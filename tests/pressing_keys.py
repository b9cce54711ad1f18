"""The keys that press a form's focused push button, as on Windows, shared
by the Linux and the Windows end-to-end checks so that both platforms are
held to one list: (the key's keysym name, the key that then closes the
dialog it opened)."""

PRESSING_KEYS = [
    ("space", "Escape"),
    ("Return", "Return"),
    ("KP_Enter", "KP_Enter"),
]
