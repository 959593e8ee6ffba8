#!/usr/bin/env python3
"""Writes the tool-bar icons as small SVG files (24 x 24, one stroke colour and one accent)."""
import os

INK, ACCENT, FILL = "#2d3440", "#d9572b", "#f3efe6"
HEAD = ('<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" '
        'fill="none" stroke="%s" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round">' % INK)

ICONS = {
    "open": f'<path d="M3 7h6l2 2h10v10H3z" fill="{FILL}"/><path d="M3 19l3-7h17l-3 7" fill="#f6c453"/>',
    "save": f'<path d="M4 4h13l3 3v13H4z" fill="{FILL}"/><path d="M7 4v5h9V4M7 20v-6h10v6"/>',
    "print": f'<path d="M7 9V3h10v6"/><rect x="3" y="9" width="18" height="8" rx="1" fill="{FILL}"/>'
             f'<path d="M7 14h10v7H7z" fill="#fff"/><circle cx="18" cy="12" r=".8" fill="{ACCENT}"/>',
    "email": f'<rect x="3" y="6" width="18" height="12" rx="1" fill="{FILL}"/><path d="M3 7l9 6 9-6"/>',
    "captures": f'<path d="M3 7h6l2 2h10v10H3z" fill="{FILL}"/><circle cx="13" cy="14" r="3"/>'
                f'<circle cx="13" cy="14" r="1" fill="{ACCENT}" stroke="none"/>',
    "webcam": f'<circle cx="12" cy="10" r="6" fill="{FILL}"/><circle cx="12" cy="10" r="2.5" fill="{ACCENT}"/>'
              '<path d="M8 20h8M12 16v4"/>',
    "help": f'<circle cx="12" cy="12" r="9" fill="{FILL}"/><path d="M9.5 9.5a2.5 2.5 0 1 1 3.5 2.3c-.7.3-1 .9-1 1.7"/>'
            f'<circle cx="12" cy="17" r=".9" fill="{INK}"/>',
    "tutorial": f'<rect x="3" y="5" width="18" height="14" rx="2" fill="{FILL}"/><path d="M10 9v6l5-3z" fill="{ACCENT}"/>',
    "move": f'<path d="M5 3l12 8-5 1.5 3 6-2.5 1-3-6L5 17z" fill="{FILL}"/>',
    "crop": f'<path d="M6 2v16h16M2 6h16v16"/><rect x="6" y="6" width="12" height="12" fill="{ACCENT}" opacity=".25" stroke="none"/>',
    "eraser": f'<path d="M14 4l6 6-9 9H6l-3-3z" fill="{FILL}"/><path d="M9 9l6 6" stroke="{ACCENT}"/><path d="M11 20h9"/>',
    "brush": f'<path d="M20 3l-9 10" stroke-width="2.4"/><path d="M11 13c-3 0-4 2-4 4s-2 3-4 3c4 1 9 0 9-4z" fill="{ACCENT}"/>',
    "clone": f'<path d="M9 3h6v5l3 3v3H6v-3l3-3z" fill="{FILL}"/><path d="M5 17h14v3H5z" fill="{ACCENT}"/>',
    "eyedropper": f'<path d="M14 4l6 6-2 2-6-6z" fill="{INK}"/><path d="M13 7l-9 9v4h4l9-9" fill="{FILL}"/>'
                  f'<circle cx="5" cy="19" r="1" fill="{ACCENT}" stroke="none"/>',
    "color": f'<path d="M12 3a9 9 0 1 0 0 18c1.5 0 2-1 2-2s-1-2 0-3 3 0 4-1 3-2 3-4c0-4-4-8-9-8z" fill="{FILL}"/>'
             f'<circle cx="8" cy="10" r="1.5" fill="{ACCENT}"/><circle cx="12" cy="7" r="1.5" fill="#3a7bd5"/>'
             f'<circle cx="16" cy="10" r="1.5" fill="#4caf50"/>',
    "text": f'<path d="M5 5h14M12 5v15M9 20h6" stroke-width="2.2"/>',
    "undo": f'<path d="M8 5L3 10l5 5"/><path d="M3 10h11a6 6 0 0 1 0 12h-3"/>',
    "restore": f'<path d="M4 12a8 8 0 1 0 3-6.2"/><path d="M4 3v5h5"/><circle cx="12" cy="12" r="2" fill="{ACCENT}"/>',
    "delete": f'<path d="M4 6h16M9 6V3h6v3"/><path d="M6 6l1 15h10l1-15" fill="{FILL}"/><path d="M10 10v7M14 10v7" stroke="{ACCENT}"/>',
    "zoom-in": f'<circle cx="10" cy="10" r="6.5" fill="{FILL}"/><path d="M15 15l6 6M7 10h6M10 7v6"/>',
    "zoom-out": f'<circle cx="10" cy="10" r="6.5" fill="{FILL}"/><path d="M15 15l6 6M7 10h6"/>',
    "zoom-original": f'<circle cx="10" cy="10" r="6.5" fill="{FILL}"/><path d="M15 15l6 6M8 8v5M12 8v5" stroke-width="1.4"/>',
    "clipart": f'<path d="M12 3l2.6 5.6 6.1.7-4.5 4.2 1.2 6L12 16.6 6.6 19.5l1.2-6-4.5-4.2 6.1-.7z" fill="#f6c453"/>',
    "merge": f'<path d="M12 3l9 5-9 5-9-5z" fill="{FILL}"/><path d="M3 12l9 5 9-5M3 16l9 5 9-5" stroke="{ACCENT}"/>',
    "send-backward": f'<rect x="9" y="9" width="12" height="12" fill="{ACCENT}"/><rect x="3" y="3" width="12" height="12" fill="{FILL}"/>',
    "bring-forward": f'<rect x="3" y="3" width="12" height="12" fill="{FILL}"/><rect x="9" y="9" width="12" height="12" fill="{ACCENT}"/>',
    "transparency": f'<rect x="3" y="3" width="18" height="18" fill="#fff"/>'
                    f'<path d="M3 3h6v6H3zM15 3h6v6h-6zM9 9h6v6H9zM3 15h6v6H3zM15 15h6v6h-6z" fill="#c9c9c9" stroke="none"/>'
                    f'<rect x="3" y="3" width="18" height="18"/>',
}

def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, body in ICONS.items():
        with open(os.path.join(here, name + ".svg"), "w") as f:
            f.write(HEAD + body + "</svg>\n")

if __name__ == "__main__":
    main()
