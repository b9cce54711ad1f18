#pragma once

#include <QApplication>

#include <memory>

namespace forms::qt {

class ReaderKeys;

// The application object. It offers each key to a screen reader that
// listens for keys before anything in the program sees the key, and waits
// long enough for the answer that a key the reader takes never acts in the
// program (ReaderKeys.cpp). With no such listener it is QApplication.
class ReaderKeysApplication final : public QApplication {
public:
    ReaderKeysApplication(int &argc, char **argv);
    ~ReaderKeysApplication() override;

    bool notify(QObject *receiver, QEvent *event) override;

private:
    std::unique_ptr<ReaderKeys> m_readerKeys;
};

} // namespace forms::qt
