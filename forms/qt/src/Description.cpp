#include "Description.h"

#include "forms/Forms.h"
#include "forms/StdCtrls.h"

#include <QApplication>
#include <QFile>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QPalette>
#include <QXmlStreamReader>

#include <algorithm>
#include <optional>

namespace {

struct Property {
    QString name;
    QString value;
    qint64 line = 0;
};

struct Node {
    QString className;
    QString name;
    qint64 line = 0;
    std::vector<Property> properties;
    std::vector<Node> children;
};

class Reader {
public:
    explicit Reader(QString file)
        : m_file(std::move(file))
    {
    }

    [[noreturn]] void fail(qint64 line, const QString &what) const
    {
        throw EReadError(QStringLiteral("%1:%2: %3").arg(m_file).arg(line).arg(what).toStdString());
    }

    // Returns the top-level widget of the description.
    Node parse()
    {
        QFile file(m_file);
        if (!file.open(QIODevice::ReadOnly))
            fail(0, QStringLiteral("no such description"));
        QXmlStreamReader xml(&file);
        std::optional<Node> root;
        if (xml.readNextStartElement()) {
            if (xml.name() != u"ui")
                fail(xml.lineNumber(), QStringLiteral("not a Designer description"));
            while (xml.readNextStartElement()) {
                if (xml.name() == u"widget" && !root)
                    root = readWidget(xml);
                else
                    xml.skipCurrentElement();
            }
        }
        if (xml.hasError())
            fail(xml.lineNumber(), xml.errorString());
        if (!root)
            fail(0, QStringLiteral("describes no widget"));
        return std::move(*root);
    }

private:
    Node readWidget(QXmlStreamReader &xml)
    {
        Node node;
        node.line = xml.lineNumber();
        node.className = xml.attributes().value(QLatin1String("class")).toString();
        node.name = xml.attributes().value(QLatin1String("name")).toString();
        while (xml.readNextStartElement()) {
            if (xml.name() == u"widget") {
                node.children.push_back(readWidget(xml));
            } else if (xml.name() == u"property") {
                Property property;
                property.line = xml.lineNumber();
                property.name = xml.attributes().value(QLatin1String("name")).toString();
                // One value element: <number>, <string>, <enum> or <set>.
                if (xml.readNextStartElement()) {
                    property.value = xml.readElementText();
                    xml.skipCurrentElement();
                }
                node.properties.push_back(std::move(property));
            } else {
                xml.skipCurrentElement();
            }
        }
        return node;
    }

    QString m_file;
};

class Builder {
public:
    Builder(TForm &form, Reader &reader)
        : m_form(form)
        , m_reader(reader)
    {
    }

    void build(const Node &root)
    {
        const QString formClass = QString::fromLatin1(m_form.metaObject()->className());
        if (root.className != formClass)
            m_reader.fail(root.line, QStringLiteral("describes a %1, not a %2").arg(root.className, formClass));
        m_form.setObjectName(root.name);
        applyFormProperties(root);

        std::vector<TButton *> buttons;
        for (const Node &child : root.children)
            buttons.push_back(buildButton(child));
        checkEveryFieldBound(root);

        std::stable_sort(buttons.begin(), buttons.end(),
                         [](const TButton *a, const TButton *b) { return a->TabOrder < b->TabOrder; });
        for (std::size_t i = 1; i < buttons.size(); ++i)
            QWidget::setTabOrder(buttons[i - 1], buttons[i]);
    }

private:
    int toInt(const Node &node, const Property &p) const
    {
        bool ok = false;
        const int value = p.value.toInt(&ok);
        if (!ok)
            m_reader.fail(p.line, QStringLiteral("%1.%2: %3 is not a whole number").arg(node.name, p.name, p.value));
        return value;
    }

    QColor systemColor(const Node &node, const Property &p) const
    {
        static const std::pair<const char16_t *, QPalette::ColorRole> roles[] = {
            {u"clBtnFace", QPalette::Button},
            {u"clBtnText", QPalette::ButtonText},
            {u"clWindow", QPalette::Base},
            {u"clWindowText", QPalette::Text},
        };
        for (const auto &[name, role] : roles) {
            if (p.value == QStringView(name))
                return QApplication::palette().color(role);
        }
        m_reader.fail(p.line, QStringLiteral("%1.%2: unknown colour %3").arg(node.name, p.name, p.value));
    }

    [[noreturn]] void unknownProperty(const Node &node, const Property &p) const
    {
        m_reader.fail(p.line, QStringLiteral("%1.%2 is not a property of %3").arg(node.name, p.name, node.className));
    }

    void applyFormProperties(const Node &node)
    {
        std::optional<int> left, top, width, height;
        QPalette palette = m_form.palette();
        QFont font = m_form.font();
        for (const Property &p : node.properties) {
            if (p.name == u"Left") {
                left = toInt(node, p);
            } else if (p.name == u"Top") {
                top = toInt(node, p);
            } else if (p.name == u"Width") {
                width = toInt(node, p);
            } else if (p.name == u"Height") {
                height = toInt(node, p);
            } else if (p.name == u"Caption") {
                m_form.setWindowTitle(p.value);
            } else if (p.name == u"Color") {
                palette.setColor(QPalette::Window, systemColor(node, p));
            } else if (p.name == u"Font.Name") {
                font.setFamilies({p.value});
            } else if (p.name == u"Font.Height") {
                // A negative height is the character height without internal
                // leading, which is what a font's pixel size means.
                const int h = toInt(node, p);
                if (h >= 0)
                    m_reader.fail(p.line, QStringLiteral("%1.%2: only a negative (character) height is supported")
                                              .arg(node.name, p.name));
                font.setPixelSize(-h);
            } else if (p.name == u"Font.Charset") {
                if (p.value != u"DEFAULT_CHARSET")
                    m_reader.fail(p.line, QStringLiteral("%1.%2: unsupported charset %3").arg(node.name, p.name, p.value));
            } else if (p.name == u"Font.Color") {
                palette.setColor(QPalette::WindowText, systemColor(node, p));
            } else if (p.name == u"Font.Style") {
                applyFontStyle(node, p, font);
            } else if (p.name == u"PixelsPerInch") {
                // Qt's logical pixel is 1/96 inch and Qt scales it to the
                // screen, so descriptions are taken as laid out at 96.
                m_form.PixelsPerInch = toInt(node, p);
                if (m_form.PixelsPerInch != 96)
                    m_reader.fail(p.line, QStringLiteral("%1.%2: only descriptions laid out at 96 pixels per inch are supported")
                                              .arg(node.name, p.name));
            } else if (p.name == u"TextHeight") {
                m_form.TextHeight = toInt(node, p);
            } else {
                unknownProperty(node, p);
            }
        }
        m_form.setPalette(palette);
        m_form.setFont(font);
        if (left || top || width || height) {
            const QRect frame(left.value_or(0), top.value_or(0), width.value_or(m_form.width()),
                              height.value_or(m_form.height()));
            m_form.SetBounds(frame);
        }
    }

    void applyFontStyle(const Node &node, const Property &p, QFont &font) const
    {
        font.setBold(false);
        font.setItalic(false);
        font.setUnderline(false);
        font.setStrikeOut(false);
        for (const QString &style : p.value.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
            const QString s = style.trimmed();
            if (s == u"fsBold")
                font.setBold(true);
            else if (s == u"fsItalic")
                font.setItalic(true);
            else if (s == u"fsUnderline")
                font.setUnderline(true);
            else if (s == u"fsStrikeOut")
                font.setStrikeOut(true);
            else
                m_reader.fail(p.line, QStringLiteral("%1.%2: unknown style %3").arg(node.name, p.name, s));
        }
    }

    // The published field for a control: a property of the form's own class
    // (not of TForm) with the control's name and type.
    QMetaProperty fieldFor(const Node &node) const
    {
        const QMetaObject *meta = m_form.metaObject();
        const int index = meta->indexOfProperty(node.name.toLatin1().constData());
        if (index < TForm::staticMetaObject.propertyCount()
            || meta->property(index).metaType() != QMetaType::fromType<TButton *>())
            m_reader.fail(node.line, QStringLiteral("control %1 has no field TButton *%1 in %2")
                                         .arg(node.name, QString::fromLatin1(meta->className())));
        return meta->property(index);
    }

    TButton *buildButton(const Node &node)
    {
        if (node.className != u"TButton")
            m_reader.fail(node.line, QStringLiteral("control %1 is a %2; only TButton is provided")
                                         .arg(node.name, node.className));
        const QMetaProperty field = fieldFor(node);
        if (field.read(&m_form).value<TButton *>())
            m_reader.fail(node.line, QStringLiteral("control %1 is described twice").arg(node.name));

        auto *button = new TButton(&m_form);
        button->setObjectName(node.name);
        QRect geometry = button->geometry();
        for (const Property &p : node.properties) {
            if (p.name == u"Left")
                geometry.moveLeft(toInt(node, p));
            else if (p.name == u"Top")
                geometry.moveTop(toInt(node, p));
            else if (p.name == u"Width")
                geometry.setWidth(toInt(node, p));
            else if (p.name == u"Height")
                geometry.setHeight(toInt(node, p));
            else if (p.name == u"Caption")
                button->setText(p.value);
            else if (p.name == u"TabOrder")
                button->TabOrder = toInt(node, p);
            else if (p.name == u"OnClick")
                button->OnClick = handler(node, p);
            else
                unknownProperty(node, p);
        }
        button->setGeometry(geometry);
        field.write(&m_form, QVariant::fromValue(button));
        return button;
    }

    // A published handler is a public slot or invokable method of the form
    // taking the sender.
    TNotifyEvent handler(const Node &node, const Property &p) const
    {
        const QMetaObject *meta = m_form.metaObject();
        for (int i = TForm::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.name() == p.value.toLatin1() && method.access() == QMetaMethod::Public
                && method.methodType() != QMetaMethod::Signal && method.parameterCount() == 1
                && method.parameterMetaType(0) == QMetaType::fromType<TObject *>()) {
                TForm *form = &m_form;
                return [form, method](TObject *Sender) {
                    method.invoke(form, Qt::DirectConnection, Q_ARG(TObject *, Sender));
                };
            }
        }
        m_reader.fail(p.line, QStringLiteral("%1.%2 names unknown handler %3").arg(node.name, p.name, p.value));
    }

    void checkEveryFieldBound(const Node &root) const
    {
        const QMetaObject *meta = m_form.metaObject();
        for (int i = TForm::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
            const QMetaProperty field = meta->property(i);
            if (field.metaType() == QMetaType::fromType<TButton *>() && !field.read(&m_form).value<TButton *>())
                m_reader.fail(root.line, QStringLiteral("%1.%2 has no control in the description")
                                             .arg(QString::fromLatin1(meta->className()),
                                                  QString::fromLatin1(field.name())));
        }
    }

    TForm &m_form;
    Reader &m_reader;
};

} // namespace

void readDescription(TForm &form)
{
    Reader reader(QStringLiteral(":/forms/%1.ui").arg(QString::fromLatin1(form.metaObject()->className())));
    Builder(form, reader).build(reader.parse());
}
