#pragma once

// How a form class publishes its controls and click handlers, by the names
// its description uses, for the description reader to bind.

#include "forms/StdCtrls.h"
#include "forms/System.h"

#include <string_view>
#include <vector>

class TForm;

namespace forms {

// One published member of a form class: a control field or a click handler,
// under the name its description uses. Each form class lists its own in a
// table beside its members,
//
//     static constexpr char ClassName[] = "TForm1";
//     static constexpr forms::Published<TForm1> Published[] = {
//         {"Button1", &TForm1::Button1},
//         {"Button1Click", &TForm1::Button1Click},
//     };
//
// and a name its description uses that is not in the table fails the form's
// creation, as does a published field that the description leaves empty.
template <class Form> struct Published {
    constexpr Published(const char *name, TButton *Form::*field)
        : Name(name)
        , Field(field)
    {
    }
    constexpr Published(const char *name, void (Form::*handler)(TObject *))
        : Name(name)
        , Handler(handler)
    {
    }
    std::string_view Name;
    TButton *Form::*Field = nullptr;
    void (Form::*Handler)(TObject *) = nullptr;
};

// A form class's published members, by name, as the description reader
// sees them.
class FormClass {
public:
    virtual ~FormClass() = default;
    virtual std::string_view name() const = 0;
    // The field of that name in form, or null if none is published.
    virtual TButton **field(TForm &form, std::string_view name) const = 0;
    // The handler of that name bound to form, or an empty one.
    virtual TNotifyEvent handler(TForm &form, std::string_view name) const = 0;
    // Every published field's name.
    virtual std::vector<std::string_view> fields() const = 0;
};

template <class Form> class FormClassOf final : public FormClass {
public:
    std::string_view name() const override { return Form::ClassName; }

    TButton **field(TForm &form, std::string_view name) const override
    {
        for (const auto &member : Form::Published) {
            if (member.Field && member.Name == name)
                return &(static_cast<Form &>(form).*member.Field);
        }
        return nullptr;
    }

    TNotifyEvent handler(TForm &form, std::string_view name) const override
    {
        for (const auto &member : Form::Published) {
            if (member.Handler && member.Name == name) {
                auto *self = &static_cast<Form &>(form);
                return [self, method = member.Handler](TObject *Sender) { (self->*method)(Sender); };
            }
        }
        return {};
    }

    std::vector<std::string_view> fields() const override
    {
        std::vector<std::string_view> names;
        for (const auto &member : Form::Published) {
            if (member.Field)
                names.push_back(member.Name);
        }
        return names;
    }
};

} // namespace forms
