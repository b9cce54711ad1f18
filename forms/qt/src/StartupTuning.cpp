#include "StartupTuning.h"

#include <QApplication>
#include <QProxyStyle>
#include <QTimer>
#include <QWidget>

#include <malloc.h>

namespace forms::qt {

namespace {
class ButtonsWithoutIcons final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

class FirstPaint final : public QObject {
public:
    FirstPaint(QWidget *widget, std::function<void()> after)
        : QObject(widget)
        , m_after(std::move(after))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, std::move(m_after));
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> m_after;
};
} // namespace

void useOneMallocArena()
{
    mallopt(M_ARENA_MAX, 1);
}

void doWithoutAnInputMethod()
{
    // "none" is Qt's own word for no input context; another name it does
    // not know would have it fall back to the compose plugin.
    qputenv("QT_IM_MODULE", "none");
}

void joinTheAccessibilityBusAlways()
{
    // Qt's own switch for this. Where there is no session bus (and so no
    // accessibility bus to find) it changes nothing.
    if (!qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
}

void leaveIconsOffDialogButtons()
{
    QApplication::setStyle(new ButtonsWithoutIcons(QApplication::style()));
}

void atFirstPaint(QWidget *widget, std::function<void()> after)
{
    new FirstPaint(widget, std::move(after));
}

void returnFreedMemory()
{
    malloc_trim(0);
}

} // namespace forms::qt
