/*
 * Turns a compiled description into a populated form in two passes. Reader parses the whole text
 * into a tree of Nodes that own their strings; FormBuilder then walks the tree, sets the form's
 * properties, makes a button for each child and stores it in its published field. Apart from a bad
 * header, both passes report bad input through Reader::fail, which adds the source file name, so
 * the Reader must outlive the builder. A failure in the second pass leaves the form partly filled.
 */
#include "forms/Description.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

namespace forms {

namespace {

// The value stays text, with its escapes undone, until FormBuilder knows from the name which type
// to convert it to. The line is kept for errors found that late.
struct Property {
    std::string name;
    std::string value;
    long line = 0;
};

struct Node {
    std::string className;
    std::string name;
    long line = 0;
    std::vector<Property> properties;
    std::vector<Node> children;
};

// Splits a line at tabs, undoing the escapes in each field.
std::vector<std::string> fields(std::string_view line)
{
    // Starting with one empty field means the result is never empty: a blank line gives a single
    // empty field, and callers may read element 0 without a check.
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            out.emplace_back();
        } else if (c == '\\' && i + 1 < line.size()) {
            const char e = line[++i];
            // An escaped character other than t or n stands for itself, which covers the doubled
            // backslash. A lone backslash at the very end of a line has nothing to escape and is
            // kept by the branch below.
            out.back() += e == 't' ? '\t' : e == 'n' ? '\n' : e;
        } else {
            out.back() += c;
        }
    }
    return out;
}

// Gives -1 for empty text, trailing characters or a number too large for long: "12" yields 12,
// "12x" yields -1. A written minus sign is accepted, so callers test for any result below zero.
long toLine(const std::string &text)
{
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : -1;
}

class Reader {
public:
    explicit Reader(std::string_view text)
        : m_text(text)
    {
    }

    [[noreturn]] void fail(long line, const std::string &what) const
    {
        throw EReadError(m_file + ":" + std::to_string(line) + ": " + what);
    }

    // Returns the description's top-level object.
    Node parse()
    {
        // Empty input is caught here as well: it yields one empty field, not three. The error is
        // thrown directly because fail() would have no file name to put in front yet.
        const std::vector<std::string> header = fields(nextLine());
        if (header.size() != 3 || header[0] != "FORM" || header[1] != "1")
            throw EReadError("not a compiled form description");
        m_file = header[2];
        std::optional<Node> root;
        while (!atEnd()) {
            std::vector<std::string> record = fields(nextLine());
            // Blank lines are tolerated only between top-level records; inside an object
            // readObject rejects them.
            if (record.size() == 1 && record[0].empty())
                continue;
            if (root || record[0] != "O")
                fail(0, "malformed compiled description");
            root = readObject(record);
        }
        if (!root)
            fail(0, "describes no form");
        return std::move(*root);
    }

    const std::string &file() const { return m_file; }

private:
    bool atEnd() const { return m_at >= m_text.size(); }

    // Must not be called again once atEnd() is true, as substr would throw for a start beyond the
    // text.
    std::string_view nextLine()
    {
        const std::size_t end = std::min(m_text.find('\n', m_at), m_text.size());
        const std::string_view line = m_text.substr(m_at, end - m_at);
        // A last line without a newline puts m_at one past the size, which is why atEnd() compares
        // with >= and not ==.
        m_at = end + 1;
        return line;
    }

    // An object record, then its properties and children up to its end.
    Node readObject(const std::vector<std::string> &record)
    {
        // The size is tested first, so record[1] is read only when it exists.
        if (record.size() != 4 || toLine(record[1]) < 0)
            fail(0, "malformed compiled description");
        Node node{record[2], record[3], toLine(record[1]), {}, {}};
        while (!atEnd()) {
            std::vector<std::string> next = fields(nextLine());
            // This ends the innermost open object, since each nested object is read by its own
            // call.
            if (next[0] == "E" && next.size() == 1)
                return node;
            if (next[0] == "O") {
                // The recursive call consumes everything up to the child's own E, so the loop
                // resumes with the next record of this object. Properties and children may
                // therefore come in any order.
                node.children.push_back(readObject(next));
            } else if (next[0] == "P" && next.size() == 4 && toLine(next[1]) >= 0) {
                node.properties.push_back({std::move(next[2]), std::move(next[3]), toLine(next[1])});
            } else {
                fail(node.line, "malformed compiled description");
            }
        }
        fail(node.line, "malformed compiled description: " + node.name + " has no end");
    }

    std::string_view m_text;
    std::size_t m_at = 0;
    std::string m_file;
};

} // namespace

// Declared outside the unnamed namespace because TForm befriends forms::FormBuilder; inside it,
// this would be a different class without access to m_controls. It holds only references, for the
// length of one build.
class FormBuilder {
public:
    FormBuilder(TForm &form, const FormClass &formClass, const Reader &reader)
        : m_form(form)
        , m_class(formClass)
        , m_reader(reader)
    {
    }

    void build(const Node &root)
    {
        if (root.className != m_class.name())
            m_reader.fail(root.line, "describes a " + root.className + ", not a " + std::string(m_class.name()));
        m_form.Name = String(root.name);
        applyFormProperties(root);

        for (const Node &child : root.children)
            buildButton(child);
        // Runs after all children are built, so a field still null has no control. This relies on
        // the form class starting its published fields at null.
        for (std::string_view field : m_class.fields()) {
            if (!*m_class.field(m_form, field))
                m_reader.fail(root.line, std::string(m_class.name()) + "." + std::string(field)
                                             + " has no control in the description");
        }
        // Buttons with equal TabOrder keep their order in the description: values 2, 0, 0 put the
        // second and third buttons before the first. Sorting moves the owning pointers, not the
        // buttons, so the published fields stay valid.
        std::stable_sort(m_form.m_controls.begin(), m_form.m_controls.end(),
                         [](const auto &a, const auto &b) { return a->TabOrder < b->TabOrder; });
    }

private:
    // The whole value must be a number that fits an int: "-11" passes, while "", "12.5", "+3" and
    // " 7" are rejected.
    int toInt(const Node &node, const Property &p) const
    {
        int value = 0;
        const char *begin = p.value.data(), *end = begin + p.value.size();
        const auto [stop, error] = std::from_chars(begin, end, value);
        if (error != std::errc() || stop != end || begin == end)
            m_reader.fail(p.line, node.name + "." + p.name + ": " + p.value + " is not a whole number");
        return value;
    }

    TColor color(const Node &node, const Property &p) const
    {
        static const std::pair<std::string_view, TColor> colours[] = {
            {"clBtnFace", clBtnFace},
            {"clBtnText", clBtnText},
            {"clWindow", clWindow},
            {"clWindowText", clWindowText},
        };
        for (const auto &[name, value] : colours) {
            if (p.value == name)
                return value;
        }
        m_reader.fail(p.line, node.name + "." + p.name + ": unknown colour " + p.value);
    }

    unsigned fontStyle(const Node &node, const Property &p) const
    {
        static const std::pair<std::string_view, TFontStyle> styles[] = {
            {"fsBold", fsBold}, {"fsItalic", fsItalic}, {"fsUnderline", fsUnderline}, {"fsStrikeOut", fsStrikeOut}};
        // Words are separated by bars and may have spaces around them: "fsBold | fsItalic" gives 1
        // | 2 = 3. An empty value leaves 0, the plain style.
        unsigned style = 0;
        std::string_view rest = p.value;
        while (!rest.empty()) {
            const std::size_t bar = std::min(rest.find('|'), rest.size());
            std::string_view word = rest.substr(0, bar);
            // After the last word bar equals the size, and the clamp keeps remove_prefix from
            // going past the end; rest becomes empty and the loop stops.
            rest.remove_prefix(std::min(bar + 1, rest.size()));
            while (!word.empty() && word.front() == ' ')
                word.remove_prefix(1);
            while (!word.empty() && word.back() == ' ')
                word.remove_suffix(1);
            if (word.empty())
                continue;
            const auto known = std::find_if(std::begin(styles), std::end(styles),
                                            [word](const auto &s) { return s.first == word; });
            if (known == std::end(styles))
                m_reader.fail(p.line, node.name + "." + p.name + ": unknown style " + std::string(word));
            style |= known->second;
        }
        return style;
    }

    [[noreturn]] void unknownProperty(const Node &node, const Property &p) const
    {
        m_reader.fail(p.line, node.name + "." + p.name + " is not a property of " + node.className);
    }

    void applyFormProperties(const Node &node)
    {
        TForm &f = m_form;
        // Properties are applied in the order they are written, so a repeated one takes its last
        // value. Those left out keep the defaults of TForm and TFont.
        for (const Property &p : node.properties) {
            if (p.name == "Left") {
                f.Left = toInt(node, p);
            } else if (p.name == "Top") {
                f.Top = toInt(node, p);
            } else if (p.name == "Width") {
                f.Width = toInt(node, p);
            } else if (p.name == "Height") {
                f.Height = toInt(node, p);
            } else if (p.name == "Caption") {
                f.Caption = String(p.value);
            } else if (p.name == "Color") {
                f.Color = color(node, p);
            } else if (p.name == "Font.Name") {
                f.Font.Name = String(p.value);
            } else if (p.name == "Font.Height") {
                f.Font.Height = toInt(node, p);
                // An explicit 0 is refused too; the platform's default size is had by leaving the
                // property out.
                if (f.Font.Height >= 0)
                    m_reader.fail(p.line, node.name + "." + p.name + ": only a negative (character) height is supported");
            } else if (p.name == "Font.Charset") {
                // Nothing is stored, because the one accepted charset is already the field's
                // default.
                if (p.value != "DEFAULT_CHARSET")
                    m_reader.fail(p.line, node.name + "." + p.name + ": unsupported charset " + p.value);
            } else if (p.name == "Font.Color") {
                f.Font.Color = color(node, p);
            } else if (p.name == "Font.Style") {
                f.Font.Style = fontStyle(node, p);
            } else if (p.name == "PixelsPerInch") {
                // Both platforms scale from 1/96 inch to the screen, so the
                // descriptions are taken as laid out at 96.
                f.PixelsPerInch = toInt(node, p);
                if (f.PixelsPerInch != 96)
                    m_reader.fail(p.line, node.name + "." + p.name
                                              + ": only descriptions laid out at 96 pixels per inch are supported");
            } else if (p.name == "TextHeight") {
                f.TextHeight = toInt(node, p);
            } else {
                unknownProperty(node, p);
            }
        }
    }

    void buildButton(const Node &node)
    {
        if (node.className != "TButton")
            m_reader.fail(node.line, "control " + node.name + " is a " + node.className + "; only TButton is provided");
        // The result has two levels: a null field means the class publishes no such name, while a
        // null *field means the name is published but not yet filled.
        TButton **field = m_class.field(m_form, node.name);
        if (!field)
            m_reader.fail(node.line, "control " + node.name + " has no field TButton *" + node.name + " in "
                                         + std::string(m_class.name()));
        if (*field)
            m_reader.fail(node.line, "control " + node.name + " is described twice");

        auto button = std::make_unique<TButton>(&m_form);
        button->Name = String(node.name);
        for (const Property &p : node.properties) {
            if (p.name == "Left")
                button->Left = toInt(node, p);
            else if (p.name == "Top")
                button->Top = toInt(node, p);
            else if (p.name == "Width")
                button->Width = toInt(node, p);
            else if (p.name == "Height")
                button->Height = toInt(node, p);
            else if (p.name == "Caption")
                button->Caption = String(p.value);
            else if (p.name == "TabOrder")
                button->TabOrder = toInt(node, p);
            else if (p.name == "OnClick")
                button->OnClick = handler(node, p);
            else
                unknownProperty(node, p);
        }
        *field = button.get();
        // The form's list owns the button and the published field only borrows it. The field has
        // to be set before this move, which leaves button empty.
        m_form.m_controls.push_back(std::move(button));
    }

    TNotifyEvent handler(const Node &node, const Property &p) const
    {
        // An unknown name comes back as an empty function, which tests false. Failing here reports
        // a misspelt handler when the form is created rather than at the first click.
        TNotifyEvent bound = m_class.handler(m_form, p.value);
        if (!bound)
            m_reader.fail(p.line, node.name + "." + p.name + " names unknown handler " + p.value);
        return bound;
    }

    TForm &m_form;
    const FormClass &m_class;
    const Reader &m_reader;
};

void readDescription(TForm &form, const FormClass &formClass, std::string_view description)
{
    Reader reader(description);
    // Parsing finishes before the form is touched, so malformed text throws with the form
    // unchanged.
    const Node root = reader.parse();
    FormBuilder(form, formClass, reader).build(root);
}

} // namespace forms
