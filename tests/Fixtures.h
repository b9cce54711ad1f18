#pragma once

// Small forms whose descriptions live in fixtures/, one per way a
// description can go wrong.
#include <forms/Forms.h>
#include <forms/StdCtrls.h>

#include <stdexcept>

class TOneButton : public TForm {
public:
    TButton *Button1 = nullptr;
    int clicks = 0;

    void Button1Click(TObject *) { ++clicks; }
    void Fail(TObject *) { throw std::runtime_error("Disk full"); }
    void FailStrangely(TObject *) { throw 42; }
    // Not a click handler: it takes no sender, so it cannot be published.
    void NoSender() {}

    static constexpr forms::Published<TOneButton> Published[] = {
        {"Button1", &TOneButton::Button1},
        {"Button1Click", &TOneButton::Button1Click},
        {"Fail", &TOneButton::Fail},
        {"FailStrangely", &TOneButton::FailStrangely},
    };
};

// Each fixture class reads the description named after it.
struct TThrowing : TOneButton {
    static constexpr char ClassName[] = "TThrowing";
};
struct TBadHandler : TOneButton {
    static constexpr char ClassName[] = "TBadHandler";
};
struct TNoSenderHandler : TOneButton {
    static constexpr char ClassName[] = "TNoSenderHandler";
};
struct TUnknownControl : TOneButton {
    static constexpr char ClassName[] = "TUnknownControl";
};
struct TMissingControl : TOneButton {
    static constexpr char ClassName[] = "TMissingControl";
};
struct TUnknownProperty : TOneButton {
    static constexpr char ClassName[] = "TUnknownProperty";
};
struct TBadNumber : TOneButton {
    static constexpr char ClassName[] = "TBadNumber";
};
struct TOtherResolution : TOneButton {
    static constexpr char ClassName[] = "TOtherResolution";
};
struct TWrongClass : TOneButton {
    static constexpr char ClassName[] = "TWrongClass";
};
struct TNoDescription : TOneButton {
    static constexpr char ClassName[] = "TNoDescription";
};
