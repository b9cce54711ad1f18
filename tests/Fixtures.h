#pragma once

// Small forms whose descriptions live in fixtures/, one per way a
// description can go wrong.
#include <forms/Forms.h>
#include <forms/StdCtrls.h>

#include <stdexcept>

class TOneButton : public TForm {
    Q_OBJECT
    Q_PROPERTY(TButton *Button1 MEMBER Button1)

public:
    TButton *Button1 = nullptr;
    int clicks = 0;

public Q_SLOTS:
    void Button1Click(TObject *) { ++clicks; }
    void Fail(TObject *) { throw std::runtime_error("Disk full"); }
    void FailStrangely(TObject *) { throw 42; }
    void NoSender() {}
};

class TThrowing : public TOneButton {
    Q_OBJECT
};
class TBadHandler : public TOneButton {
    Q_OBJECT
};
class TNoSenderHandler : public TOneButton {
    Q_OBJECT
};
class TUnknownControl : public TOneButton {
    Q_OBJECT
};
class TMissingControl : public TOneButton {
    Q_OBJECT
};
class TUnknownProperty : public TOneButton {
    Q_OBJECT
};
class TBadNumber : public TOneButton {
    Q_OBJECT
};
class TOtherResolution : public TOneButton {
    Q_OBJECT
};
class TWrongClass : public TOneButton {
    Q_OBJECT
};
class TNoDescription : public TOneButton {
    Q_OBJECT
};
