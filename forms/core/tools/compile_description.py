#!/usr/bin/env python3
"""Turns a Qt Designer window description into the compact text that the
form layer reads at run time (see forms/Description.h for the format).

    compile_description.py SOURCE.ui SHOWN_NAME OUTPUT

Only the structure is checked here: objects, their properties and values,
with the line each stands on. Names are resolved when the form is created,
against the form class, so that a wrong one fails there with this file and
line.
"""

import sys
import xml.parsers.expat


class DescriptionError(Exception):
    pass


def escape(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def compile_description(data, shown):
    parser = xml.parsers.expat.ParserCreate()
    out = [f"FORM\t1\t{escape(shown)}"]
    stack = []          # element names
    roots = []          # lines of top-level <widget> elements
    prop = {}           # the property being read: name, line, value
    errors = []

    def fail(what):
        errors.append(f"{shown}:{parser.CurrentLineNumber}: {what}")
        raise DescriptionError

    def start(name, attrs):
        line = parser.CurrentLineNumber
        parent = stack[-1] if stack else None
        stack.append(name)
        if parent is None and name != "ui":
            fail("not a Designer description")
        if name == "widget" and parent == "ui" and roots:
            fail("describes more than one window")
        if name == "widget" and parent in ("ui", "widget"):
            if parent == "ui":
                roots.append(line)
            out.append(f"O\t{line}\t{escape(attrs.get('class', ''))}\t{escape(attrs.get('name', ''))}")
        elif name == "property" and parent == "widget":
            prop.update(name=attrs.get("name", ""), line=line, value=None)
        elif parent == "property" and stack[-3:-1] == ["widget", "property"]:
            if prop["value"] is not None:
                fail(f"property {prop['name']} has more than one value")
            prop["value"] = ""

    def end(name):
        stack.pop()
        if name == "widget" and (not stack or stack[-1] in ("ui", "widget")):
            out.append("E")
        elif name == "property" and stack and stack[-1] == "widget":
            out.append(f"P\t{prop['line']}\t{escape(prop['name'])}\t{escape(prop['value'] or '')}")

    def text(data):
        if len(stack) >= 3 and stack[-2] == "property" and stack[-3] == "widget":
            prop["value"] += data

    parser.StartElementHandler = start
    parser.EndElementHandler = end
    parser.CharacterDataHandler = text
    try:
        parser.Parse(data, True)
    except DescriptionError:
        pass
    except xml.parsers.expat.ExpatError as error:
        errors.append(f"{shown}:{error.lineno}: {xml.parsers.expat.errors.messages[error.code]}")
    if errors:
        raise SystemExit(errors[0])
    if len(out) == 1:
        raise SystemExit(f"{shown}: describes no window")
    return "\n".join(out) + "\n"


def main():
    source, shown, output = sys.argv[1:]
    with open(source, "rb") as f:
        text = compile_description(f.read(), shown)
    with open(output, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


if __name__ == "__main__":
    main()
