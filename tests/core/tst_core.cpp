// The form layer's core, with no toolkit: text, the title rule, reading and
// binding descriptions, and the application object's rules.
#include "../Fixtures.h"
#include "CommonData.h"
#include "FakeBackend.h"
#include "Unit1.h"
#include "Unit2.h"

#include <forms/Description.h>
#include <forms/Dialogs.h>
#include <forms/Placement.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>

FakeBackend *FakeBackend::current = nullptr;

std::string_view FakeBackend::compiledDescription(std::string_view name) const
{
    auto found = files.find(name);
    if (found == files.end()) {
        std::ifstream in(std::string(COMPILED_DESCRIPTIONS) + "/" + std::string(name), std::ios::binary);
        std::ostringstream text;
        if (in)
            text << in.rdbuf();
        found = files.emplace(std::string(name), text.str()).first;
    }
    return found->second;
}

std::unique_ptr<forms::Backend> forms::createBackend()
{
    auto backend = std::make_unique<FakeBackend>();
    FakeBackend::current = backend.get();
    return backend;
}

// For readable failures.
void PrintTo(const String &text, std::ostream *out)
{
    *out << '"' << text.ToUtf8() << '"';
}

namespace {

// Text

TEST(String, RoundTripsAnyUnicodeThroughUtf8)
{
    for (const char *text : {"", "Quendal", "Äöü ß", "Ωμέγα Кириллица", "日本語", "emoji \xF0\x9F\x98\x80 too"})
        EXPECT_EQ(String(text).ToUtf8(), text);
    EXPECT_EQ(String("\xF0\x9F\x98\x80").Length(), 2u); // one surrogate pair
    EXPECT_EQ(String("Ä").Utf16(), u"Ä");
}

TEST(String, MalformedUtf8BecomesReplacementCharacters)
{
    const struct {
        const char *bytes;
        std::u16string text;
    } cases[] = {
        {"a\x80z", u"a\uFFFDz"},             // stray continuation byte
        {"a\xC3", u"a\uFFFD"},               // cut short at the end
        {"\xC3z", u"\uFFFDz"},               // continuation missing
        {"\xC0\xAF", u"\uFFFD"},             // overlong "/"
        {"\xED\xA0\x80", u"\uFFFD"},         // a surrogate, encoded
        {"\xF4\x90\x80\x80", u"\uFFFD"},     // beyond U+10FFFF
        {"\xFF", u"\uFFFD"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(String(c.bytes).Utf16(), c.text) << c.bytes;
}

TEST(String, CopiesAreIndependent)
{
    String a = "Quendal";
    String b = a;
    b += "!";
    EXPECT_EQ(a, String("Quendal"));
    EXPECT_EQ(b, String("Quendal!"));
    EXPECT_EQ("x" + a + String(u"y"), String("xQuendaly"));
}

TEST(String, IntToStrIsPlainSignedDecimal)
{
    constexpr auto max = std::numeric_limits<std::int32_t>::max(), min = std::numeric_limits<std::int32_t>::min();
    EXPECT_EQ(IntToStr(0), String("0"));
    EXPECT_EQ(IntToStr(4), String("4"));
    EXPECT_EQ(IntToStr(-7), String("-7"));
    EXPECT_EQ(IntToStr(1234000), String("1234000"));
    EXPECT_EQ(IntToStr(max), String("2147483647"));
    EXPECT_EQ(IntToStr(min), String("-2147483648"));
}

TEST(Title, FollowsTheExecutablesName)
{
    const struct {
        const char *path, *title;
    } cases[] = {
        {"/usr/bin/showtime", "showtime"},
        {"/opt/SHOWTIME", "Showtime"},
        {"/tmp/Show.Time.bin", "Show"},
        {"/home/a.b/prog", "prog"},
        {"Prog", "Prog"},
        {"/x/sHOW", "show"},
        {"/x/ÄÖÜ", "Äöü"},
        {"/x/ΩΜΈΓΑ", "Ωμέγα"},
        {"/x/ПРОГРАММА", "Программа"},
        {"/x/ŁÓDŹ", "Łódź"},
        {"/x/.hidden", ""},
        {"/x/", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TApplication::TitleFromExeName(c.path), String(c.title)) << c.path;
}

// Placement on screen

TEST(Placement, AFrameStaysInsideTheWorkArea)
{
    using forms::ScreenRect;
    const ScreenRect form2{135, 184, 696, 480};
    const struct {
        const char *what;
        ScreenRect frame, area, placed;
    } cases[] = {
        {"fits: exactly as asked", form2, {0, 0, 1280, 1024}, form2},
        {"fits to the pixel", {0, 0, 696, 480}, {0, 0, 696, 480}, {0, 0, 696, 480}},
        {"past the bottom of 1024x600: up by the least", form2, {0, 0, 1024, 600}, {135, 120, 696, 480}},
        {"at scale 1.25 on 1366x768 with a 50 px task bar", {169, 230, 870, 600}, {0, 0, 1366, 718},
         {169, 118, 870, 600}},
        {"past the right edge", {288, 171, 1044, 720}, {0, 0, 1280, 984}, {236, 171, 1044, 720}},
        {"left of and above a work area that starts past a panel", {-20, 5, 300, 200}, {48, 30, 800, 600},
         {48, 30, 300, 200}},
        {"a second monitor's work area", {2000, 900, 696, 480}, {1280, 0, 1024, 768}, {1608, 288, 696, 480}},
        {"taller than the work area: top at the area's, size kept", {135, 184, 696, 900}, {0, 24, 1024, 576},
         {135, 24, 696, 900}},
        {"larger both ways: top-left at the area's", {300, 300, 2000, 1200}, {10, 20, 1024, 600},
         {10, 20, 2000, 1200}},
        {"no work area known: left alone", form2, {0, 0, 0, 0}, form2},
    };
    for (const auto &c : cases) {
        const ScreenRect placed = forms::keepOnScreen(c.frame, c.area);
        EXPECT_EQ(placed, c.placed) << c.what << ": got " << placed.left << "," << placed.top << " " << placed.width
                                    << "x" << placed.height;
    }
}

// Descriptions

struct Core : testing::Test {
    void SetUp() override
    {
        callCount = 3;
        lastUser = "Quendal";
        backend = FakeBackend::current;
        backend->messages.clear();
        backend->openers.clear();
    }

    // Creates a form of class T and returns the error its creation raised.
    // The reference starts out pointing somewhere, so that a failure is seen
    // to clear it.
    template <class T> std::string creationError()
    {
        T *reference = reinterpret_cast<T *>(std::uintptr_t{16});
        const std::size_t realized = backend->realized.size();
        try {
            Application->CreateForm(reference);
        } catch (const EReadError &e) {
            if (reference)
                return "reference left set";
            if (backend->realized.size() != realized)
                return "a window was made";
            return e.what();
        }
        return "no error";
    }

    FakeBackend *backend = nullptr;
};

TEST_F(Core, TheProgramsFormsTakeEveryDescribedValue)
{
    TForm1 form1;
    TForm2 form2;
    forms::readDescription(form1, forms::FormClassOf<TForm1>(), backend->compiledDescription("TFORM1"));
    forms::readDescription(form2, forms::FormClassOf<TForm2>(), backend->compiledDescription("TFORM2"));

    const struct {
        TForm &form;
        const char *name;
        int left, top;
    } forms[] = {{form1, "Form1", 192, 114}, {form2, "Form2", 135, 184}};
    for (const auto &f : forms) {
        EXPECT_EQ(f.form.Name, String(f.name));
        EXPECT_EQ(f.form.Caption, String(f.name));
        EXPECT_EQ(std::vector({f.form.Left, f.form.Top, f.form.Width, f.form.Height}),
                  std::vector({f.left, f.top, 696, 480}));
        EXPECT_EQ(f.form.Color, clBtnFace);
        EXPECT_EQ(f.form.Font.Name, String("MS Sans Serif"));
        EXPECT_EQ(f.form.Font.Height, -11);
        EXPECT_EQ(f.form.Font.Charset, DEFAULT_CHARSET);
        EXPECT_EQ(f.form.Font.Color, clWindowText);
        EXPECT_EQ(f.form.Font.Style, 0u);
        EXPECT_EQ(f.form.PixelsPerInch, 96);
        EXPECT_EQ(f.form.TextHeight, 13);
    }

    // Controls in Tab order, each in the field of its name.
    const struct {
        TButton *field;
        const char *name;
        int left, top, width, height;
        const char *caption;
        int tabOrder;
    } buttons[] = {
        {form1.Button1, "Button1", 360, 216, 113, 33, "call showTime", 0},
        {form1.Button2, "Button2", 360, 256, 113, 33, "Last user", 1},
        {form1.Button3, "Button3", 488, 216, 105, 33, "Show Form2", 2},
        {form2.Button1, "Button1", 400, 240, 97, 33, "call showTime", 0},
        {form2.Button2, "Button2", 400, 280, 97, 33, "lastUser", 1},
    };
    for (const auto &b : buttons) {
        ASSERT_TRUE(b.field) << b.name;
        EXPECT_EQ(b.field->Name, String(b.name));
        EXPECT_EQ(std::vector({b.field->Left, b.field->Top, b.field->Width, b.field->Height}),
                  std::vector({b.left, b.top, b.width, b.height}));
        EXPECT_EQ(b.field->Caption, String(b.caption));
        EXPECT_EQ(b.field->TabOrder, b.tabOrder);
        EXPECT_EQ(b.field->Owner->Controls()[std::size_t(b.tabOrder)].get(), b.field);
        EXPECT_TRUE(b.field->OnClick);
    }
    EXPECT_EQ(form1.Controls().size(), 3u);
    EXPECT_EQ(form2.Controls().size(), 2u);

    // Each OnClick reaches the handler of its name, on its own form.
    form2.Button1->Click();
    form1.Button2->Click();
    form1.Button1->Click();
    form2.Button2->Click();
    const String title = Application->Title;
    const std::vector<std::pair<String, String>> expected = {
        {title, "This procedure has called 4 time(s)."},
        {title, "Form2"},
        {title, "This procedure has called 5 time(s)."},
        {title, "Form1"},
    };
    EXPECT_EQ(backend->messages, expected);
    // Each message is shown for the form whose button was clicked.
    EXPECT_EQ(backend->openers, (std::vector<const TForm *>{&form2, &form1, &form1, &form2}));
}

TEST_F(Core, EveryNameThatDoesNotResolveIsAnErrorNamingFileLineAndName)
{
    const struct {
        std::string error;
        std::vector<std::string> mentions;
    } cases[] = {
        {creationError<TBadHandler>(),
         {"tests/fixtures/TBadHandler.ui:9:", "Button1.OnClick", "unknown handler Button9Click"}},
        {creationError<TNoSenderHandler>(),
         {"tests/fixtures/TNoSenderHandler.ui:", "Button1.OnClick", "unknown handler NoSender"}},
        {creationError<TUnknownControl>(), {"tests/fixtures/TUnknownControl.ui:13:", "control Button9", "TUnknownControl"}},
        {creationError<TMissingControl>(), {"tests/fixtures/TMissingControl.ui:", "TMissingControl.Button1 has no control"}},
        {creationError<TUnknownProperty>(),
         {"tests/fixtures/TUnknownProperty.ui:12:", "Button1.Colour is not a property of TButton"}},
        {creationError<TBadNumber>(), {"tests/fixtures/TBadNumber.ui:6:", "Button1.Left", "left"}},
        {creationError<TOtherResolution>(), {"tests/fixtures/TOtherResolution.ui:5:", "OtherResolution.PixelsPerInch", "96"}},
        {creationError<TWrongClass>(), {"tests/fixtures/TWrongClass.ui:4:", "TOneButton", "TWrongClass"}},
        {creationError<TNoDescription>(), {"TNoDescription", "no description TNODESCRIPTION"}},
    };
    for (const auto &c : cases) {
        for (const std::string &mention : c.mentions)
            EXPECT_NE(c.error.find(mention), std::string::npos) << c.error << "\n  should mention " << mention;
    }
}

TEST_F(Core, ACorruptCompiledDescriptionIsAnErrorToo)
{
    const char *cases[] = {
        "",
        "FORM\t2\tx.ui\n",
        "FORM\t1\tx.ui\n",
        "FORM\t1\tx.ui\nO\t3\tTThrowing\tThrowing\n",
        "FORM\t1\tx.ui\nO\tthree\tTThrowing\tThrowing\nE\n",
        "FORM\t1\tx.ui\nO\t3\tTThrowing\tThrowing\nQ\nE\n",
        "FORM\t1\tx.ui\nO\t3\tTThrowing\tThrowing\nE\nO\t3\tTThrowing\tThrowing\nE\n",
    };
    for (const char *text : cases) {
        TThrowing form;
        EXPECT_THROW(forms::readDescription(form, forms::FormClassOf<TThrowing>(), text), EReadError) << text;
    }
}

TEST_F(Core, EscapedValuesAreReadBack)
{
    TThrowing form;
    forms::readDescription(form, forms::FormClassOf<TThrowing>(),
                           "FORM\t1\tx.ui\nO\t1\tTThrowing\tThrowing\nP\t2\tCaption\ta\\tb\\\\c\\nd\n"
                           "O\t3\tTButton\tButton1\nE\nE\n");
    EXPECT_EQ(form.Caption, String("a\tb\\c\nd"));
}

// The application object

TEST_F(Core, TheTitleComesFromTheExecutablesName)
{
    EXPECT_EQ(Application->Title, String("Showtime"));
}

TEST_F(Core, TheFirstFormCreatedIsTheMainFormAndCloseEndsTheRunOnlyThere)
{
    TThrowing *first = nullptr, *second = nullptr;
    Application->CreateForm(first);
    Application->CreateForm(second);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(Application->MainForm, first);

    backend->duringRun = [&] {
        EXPECT_TRUE(first->Visible());
        EXPECT_FALSE(second->Visible());
        second->Show();
        EXPECT_TRUE(second->Visible());
        second->Close(); // only hides
        EXPECT_FALSE(second->Visible());
        EXPECT_EQ(backend->terminated, 0);
        first->Close();
        EXPECT_EQ(backend->terminated, 1);
    };
    Application->Run();
    // The run is over: the forms are gone and their references cleared.
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(Application->MainForm, nullptr);
}

TEST_F(Core, AHandlersExceptionIsShownWithTheTitleAndTheProgramGoesOn)
{
    TThrowing form;
    forms::readDescription(form, forms::FormClassOf<TThrowing>(), backend->compiledDescription("TTHROWING"));
    form.Button1->Click();
    form.Button1->Click();
    form.Button1->OnClick = [&](TObject *sender) { form.FailStrangely(sender); };
    form.Button1->Click();
    const std::vector<std::pair<String, String>> expected = {
        {Application->Title, "Disk full"}, {Application->Title, "Disk full"}, {Application->Title, "Unknown exception"}};
    EXPECT_EQ(backend->messages, expected);
    // The report of a handler's failure belongs to its form, as the
    // handler's own message would.
    EXPECT_EQ(backend->openers, (std::vector<const TForm *>(3, &form)));
}

TEST_F(Core, AMessageIsShownForTheFormWhoseHandlerShowsIt)
{
    TThrowing outer, inner;
    for (TThrowing *form : {&outer, &inner})
        forms::readDescription(*form, forms::FormClassOf<TThrowing>(), backend->compiledDescription("TTHROWING"));
    inner.Button1->OnClick = [](TObject *) { ShowMessage("inner"); };
    // A handler that clicks another form's button: that one's message is
    // that form's, and the first form's own comes after, for it again.
    outer.Button1->OnClick = [&](TObject *) {
        inner.Button1->Click();
        ShowMessage("outer");
    };
    outer.Button1->Click();
    // Outside any handler (a failure at start-up), for no form.
    ShowMessage("elsewhere");
    EXPECT_EQ(backend->openers, (std::vector<const TForm *>{&inner, &outer, nullptr}));
    EXPECT_EQ(forms::formActedOn(), nullptr);
}

} // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    TApplication application;
    return RUN_ALL_TESTS();
}
