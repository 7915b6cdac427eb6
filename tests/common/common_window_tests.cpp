// SPDX-License-Identifier: MIT
// The shared widgets: the eliding label, the fitting of message boxes and the style icons.
#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QDialog>
#include <QSplitter>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QCheckBox>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>

#include <gtest/gtest.h>

#include "gui/common/elided_label.h"
#include "gui/common/message_box_fit.h"
#include "gui/common/palette_colors.h"
#include "gui/common/style_icon.h"
#include "gui/common/title_panel.h"
#include "gui/common/window_memory.h"
#include "state/program_state.h"
#include "state/window_layout.h"
#include "temp_folder.h"

namespace kt {
namespace {

TEST(ElidedLabel, LongTextNeverWidensItsWindowAndKeepsBothEnds)
{
    struct Case {
        int length;
        bool elided;
    };
    for (const Case c : {Case{12, false}, Case{120, true}, Case{255, true}}) {
        QWidget window;
        auto* label = new Elided_Label(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(label);
        const QString text = QStringLiteral("Head") + QString(c.length - 8, u'm') + QStringLiteral("Tail");
        label->Set_Full_Text(text);
        EXPECT_EQ(label->text(), text) << "the whole text until shown";
        EXPECT_LE(window.sizeHint().width(), Elided_Label::Max_Hint_Width + 40) << c.length;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(label->Full_Text(), text);
        EXPECT_EQ(label->Is_Elided(), c.elided) << c.length;
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width()) << c.length;
        EXPECT_TRUE(label->text().startsWith(QStringLiteral("Head"))) << c.length;
        EXPECT_TRUE(label->text().endsWith(QStringLiteral("Tail"))) << c.length;
        EXPECT_EQ(label->toolTip(), c.elided ? text : QString()) << c.length;

        // Wider room shows more of it; a short text afterwards is shown whole again.
        if (c.elided) {
            const qsizetype shown = label->text().size();
            window.resize(window.width() + 200, window.height());
            QApplication::processEvents();
            EXPECT_GT(label->text().size(), shown);
            label->Set_Full_Text(QStringLiteral("Short"));
            EXPECT_EQ(label->text(), QStringLiteral("Short"));
            EXPECT_TRUE(label->toolTip().isEmpty());
        }
    }
}

TEST(MessageBoxFit, NumbersStayWithTheWordBeforeThem)
{
    struct Case {
        const char* text;
        const char* kept;
    };
    const Case cases[] = {
        {"between 0 and 455", "between\u00A00 and\u00A0455"},
        {"row 3: the value 12", "row\u00A03: the value\u00A012"},
        {"no numbers here", "no numbers here"},
        {"7 rows", "7 rows"}, // a leading number has no blank before it
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Keep_Numbers_With_Words(QString::fromUtf8(c.text)), QString::fromUtf8(c.kept)) << c.text;
}

TEST(MessageBoxFit, BoxIsWideEnoughForOneSentence)
{
    // A sentence a little wider than the 400 pixels at which Qt alone wraps on this screen (half
    // its width), so that it would break before its number.
    const QString sentence =
        QStringLiteral("Error! The Keep Alive Interval of the MQTT panel must be between 0 and 455");
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), sentence, QMessageBox::Ok);
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    Fit_Message_Box(box);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    const int needed = label->fontMetrics().horizontalAdvance(label->text());
    ASSERT_GT(needed, box.screen()->availableGeometry().width() / 2) << "the sentence must be one Qt would wrap";
    ASSERT_LT(needed, box.screen()->availableGeometry().width() * 2 / 3) << "and one that fits the limit";
    EXPECT_GE(label->contentsRect().width(), needed);
    EXPECT_TRUE(label->text().endsWith(QStringLiteral("and\u00A0455")));
    box.close();

    // Installed once, every box shown is fitted, however it was made.
    Install_Message_Box_Fitting(*qApp);
    QMessageBox later(QMessageBox::Warning, QStringLiteral("Warning"), sentence, QMessageBox::Ok);
    later.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&later));
    auto* later_label = later.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    EXPECT_GE(later_label->contentsRect().width(), later_label->fontMetrics().horizontalAdvance(later_label->text()));
    later.close();
}

// The icon engine an icon was made with, by the name it writes first when streamed.
QString Engine_Key(const QIcon& icon)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << icon;
    QDataStream in(bytes);
    QString key;
    in >> key;
    return key;
}

QImage Painted(const QIcon& icon, const QRect& rect, QIcon::Mode mode, QIcon::State state)
{
    QImage canvas(160, 160, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    icon.paint(&painter, rect, Qt::AlignCenter, mode, state);
    return canvas;
}

// Everything a window can ask of an icon, at every size, mode and state, drawn or painted.
void Expect_Same_Icon(const QIcon& ours, const QIcon& theirs, const std::string& what)
{
    for (const QIcon::State state : {QIcon::Off, QIcon::On}) {
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
            const std::string where = what + " mode " + std::to_string(mode) + " state " + std::to_string(state);
            EXPECT_EQ(ours.availableSizes(mode, state), theirs.availableSizes(mode, state)) << where;
            for (const int side : {8, 16, 20, 24, 32, 40, 48, 64, 128, 200}) {
                const QSize size(side, side);
                EXPECT_EQ(ours.actualSize(size, mode, state), theirs.actualSize(size, mode, state))
                    << where << " size " << side;
                EXPECT_EQ(ours.pixmap(size, 1.0, mode, state).toImage(),
                          theirs.pixmap(size, 1.0, mode, state).toImage())
                    << where << " size " << side;
            }
            for (const QRect rect : {QRect(4, 4, 24, 24), QRect(0, 0, 150, 100)})
                EXPECT_EQ(Painted(ours, rect, mode, state), Painted(theirs, rect, mode, state)) << where;
        }
    }
}

// The icons the main window shows look exactly as the style's own: read from the style's files
// when it would use them, the style's own when it draws them itself or an icon theme has them.
TEST(StyleIcon, SameAsTheStyleWithAndWithoutAnIconTheme)
{
    // A theme of its own that has both icons the style asks a theme for.
    test::Temp_Folder themes;
    themes.Write(QStringLiteral("kt_icons/index.theme"), "[Icon Theme]\nName=kt_icons\nDirectories=24x24/actions\n\n"
                                                         "[24x24/actions]\nSize=24\nType=Fixed\n");
    ASSERT_TRUE(QDir().mkpath(themes.File(QStringLiteral("kt_icons/24x24/actions"))));
    for (const char* name : {"window-close", "view-list-details"}) {
        QImage image(24, 24, QImage::Format_ARGB32);
        image.fill(QColor(200, 30, 30));
        ASSERT_TRUE(
            image.save(themes.File(QStringLiteral("kt_icons/24x24/actions/%1.png").arg(QLatin1StringView(name)))));
    }
    const QString old_theme = QIcon::themeName();
    const QStringList old_paths = QIcon::themeSearchPaths();
    QIcon::setThemeSearchPaths(old_paths + QStringList{themes.Path()});

    struct Case {
        QStyle::StandardPixmap which;
        const char* theme;
        bool from_files; // read from the files here rather than given by the style
    };
    const Case cases[] = {
        {QStyle::SP_FileDialogDetailedView, "", true},     {QStyle::SP_DialogCloseButton, "", true},
        {QStyle::SP_MessageBoxInformation, "", false},     {QStyle::SP_FileDialogDetailedView, "kt_icons", false},
        {QStyle::SP_DialogCloseButton, "kt_icons", false},
    };
    QWidget widget;
    ASSERT_EQ(widget.style()->name().toLower(), QStringLiteral("fusion")) << "the style the program is drawn with";
    for (const Case& c : cases) {
        QIcon::setThemeName(QString::fromLatin1(c.theme));
        const QIcon ours = Style_Standard_Icon(&widget, c.which);
        const QIcon theirs = widget.style()->standardIcon(c.which);
        const std::string what = "icon " + std::to_string(c.which) + " theme '" + c.theme + "'";
        EXPECT_EQ(Engine_Key(ours) != Engine_Key(theirs), c.from_files) << what;
        if (*c.theme) { // the style took the theme's icon, so must these
            EXPECT_EQ(theirs.pixmap(24).toImage().pixelColor(12, 12), QColor(200, 30, 30)) << what;
        }
        Expect_Same_Icon(ours, theirs, what);
    }
    // An installed theme without these icons (the one the X11 platform names when no desktop
    // chooses one): the style falls back to its files, and so do these icons.
    QIcon::setThemeName(QStringLiteral("hicolor"));
    for (const QStyle::StandardPixmap which : {QStyle::SP_FileDialogDetailedView, QStyle::SP_DialogCloseButton})
        Expect_Same_Icon(Style_Standard_Icon(&widget, which), widget.style()->standardIcon(which),
                         "icon " + std::to_string(which) + " theme hicolor");
    QIcon::setThemeName(old_theme);
    QIcon::setThemeSearchPaths(old_paths);
}

// A window comes back at the size and splitter positions its user left it with, from its own
// file beside the settings; a second window's keys do not disturb the first's.
TEST(WindowMemory, SizeAndSplitterComeBackInTheNextWindow)
{
    test::Temp_Folder dir;
    Program_State state;
    state.Settings_File = dir.File(QStringLiteral("Tessaro.xml"));
    struct Shown {
        QSize size;
        QList<int> split;
    };
    const auto open = [&](const QString& name, const std::function<void(QDialog&, QSplitter&)>& use) {
        QDialog window;
        window.setObjectName(name);
        auto* splitter = new QSplitter(Qt::Vertical, &window);
        splitter->setObjectName(QStringLiteral("SP_Main"));
        splitter->addWidget(new QLabel(QStringLiteral("top"), splitter));
        splitter->addWidget(new QLabel(QStringLiteral("bottom"), splitter));
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(splitter);
        window.resize(400, 300);
        Allow_Maximize(&window);
        new Window_Memory(state, &window, {splitter});
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        use(window, *splitter);
        window.close();
    };
    Shown left;
    open(QStringLiteral("One"), [&](QDialog& window, QSplitter& splitter) {
        window.resize(640, 480);
        QApplication::processEvents();
        splitter.setSizes({100, splitter.height() - 100 - splitter.handleWidth()});
        left = {window.size(), splitter.sizes()};
    });
    ASSERT_EQ(left.size, QSize(640, 480));
    open(QStringLiteral("Two"), [&](QDialog& window, QSplitter&) { window.resize(500, 350); });
    open(QStringLiteral("One"), [&](QDialog& window, QSplitter& splitter) {
        EXPECT_EQ(window.size(), left.size);
        EXPECT_EQ(splitter.sizes(), left.split);
        EXPECT_TRUE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    });
    const Window_Layout stored = Load_Window_Layout(dir.File(QStringLiteral("window-layout.ini")));
    EXPECT_EQ(stored.keys(), (QStringList{QStringLiteral("One/SP_Main"), QStringLiteral("One/geometry"),
                                          QStringLiteral("Two/SP_Main"), QStringLiteral("Two/geometry")}));
    EXPECT_FALSE(QFileInfo::exists(state.Settings_File));
}

// A stored geometry with every rectangle replaced by rect, as a hand-edited file could hold it.
QByteArray Geometry_With(const QByteArray& valid, const QRect& rect)
{
    QDataStream in(valid);
    in.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0;
    quint16 minor = 0;
    QRect frame;
    QRect normal;
    qint32 screen = 0;
    quint8 maximized = 0;
    quint8 full_screen = 0;
    qint32 screen_width = 0;
    QRect inside;
    in >> magic >> major >> minor >> frame >> normal >> screen >> maximized >> full_screen >> screen_width >> inside;
    EXPECT_EQ(in.status(), QDataStream::Ok);
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_4_0);
    stream << magic << major << minor << rect << rect << screen << maximized << full_screen << screen_width << rect;
    return out;
}

// A geometry in window-layout.ini that is cut short, or whose size is zero or negative, is not
// taken: the window opens at its default size.
TEST(WindowMemory, AGeometryWithoutASizeGivesTheDefaultSize)
{
    test::Temp_Folder dir;
    Program_State state;
    state.Settings_File = dir.File(QStringLiteral("Tessaro.xml"));
    QByteArray valid;
    {
        QDialog window;
        window.resize(520, 360);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        valid = window.saveGeometry();
    }
    ASSERT_GT(valid.size(), 40);
    const struct {
        const char* what;
        QByteArray geometry;
    } cases[] = {
        {"cut after the version", valid.left(8)},
        {"cut inside the normal rectangle", valid.left(30)},
        {"cut by one byte", valid.left(valid.size() - 1)},
        {"zero size", Geometry_With(valid, QRect(100, 100, 0, 0))},
        {"negative size", Geometry_With(valid, QRect(100, 100, -300, -200))},
        {"zero height", Geometry_With(valid, QRect(100, 100, 500, 0))},
        {"not a geometry", QByteArray("window=big")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Store_Window_Layout(state, {{QStringLiteral("Odd/geometry"), c.geometry}}).isEmpty());
        QDialog window;
        window.setObjectName(QStringLiteral("Odd"));
        window.setLayout(new QVBoxLayout);
        window.layout()->addWidget(new QLabel(QStringLiteral("a label of its own size")));
        window.resize(400, 300);
        Allow_Maximize(&window);
        auto* memory = new Window_Memory(state, &window);
        EXPECT_EQ(window.size(), QSize(400, 300));
        window.removeEventFilter(memory); // nothing is stored back
    }
    // The same geometry with a size is taken.
    ASSERT_TRUE(Store_Window_Layout(state, {{QStringLiteral("Odd/geometry"), valid}}).isEmpty());
    QDialog window;
    window.setObjectName(QStringLiteral("Odd"));
    window.resize(400, 300);
    new Window_Memory(state, &window);
    EXPECT_EQ(window.size(), QSize(520, 360));
}

// The title strip is one row: the code and the title side by side, no taller than the code's line.
TEST(TitlePanel, CodeAndTitleShareOneSlimRow)
{
    QWidget window;
    auto* title = new Title_Panel(&window);
    title->Set_Title(QStringLiteral("Parameters of the configuration Plant"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(title);
    layout->addStretch(1);
    window.resize(600, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect code = title->Code()->geometry();
    const QRect text = title->Title()->geometry();
    EXPECT_LT(code.right(), text.left());
    EXPECT_TRUE(code.top() < text.bottom() && text.top() < code.bottom());
    EXPECT_LE(title->height(), title->Code()->fontMetrics().height() + 12);
    EXPECT_EQ(title->height(), title->sizeHint().height()) << "the strip keeps its height in a taller window";
    EXPECT_GE(text.width(), title->Title()->fontMetrics().horizontalAdvance(title->Title()->text()));
}

// Under a dark palette the focus frame of a check box and of a list's row, which the plain style
// blends faintly into the background, shows in the highlight at 3:1 or more; so does the edge of
// an unchecked box.
TEST(VisibleFocus, CheckBoxAndListRowShowTheirFocusAndTheBoxItsEdgeUnderADarkPalette)
{
    std::unique_ptr<QStyle> style(With_Visible_Focus(QStyleFactory::create(QStringLiteral("fusion"))));
    EXPECT_EQ(qobject_cast<QProxyStyle*>(style.get())->baseStyle()->name().toLower(), QStringLiteral("fusion"));
    EXPECT_TRUE(Draws_Visible_Focus(style.get()));
    std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("fusion")));
    EXPECT_FALSE(Draws_Visible_Focus(plain.get()));

    QPalette dark;
    dark.setColor(QPalette::Window, QColor(45, 45, 48));
    dark.setColor(QPalette::Base, QColor(30, 30, 32));
    dark.setColor(QPalette::Button, QColor(56, 56, 60));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, QColor(232, 232, 232));
    dark.setColor(QPalette::Highlight, QColor(42, 122, 204));
    QWidget window;
    window.setStyle(style.get());
    window.setPalette(dark);
    auto* layout = new QVBoxLayout(&window);
    auto* box = new QCheckBox(QStringLiteral("Only the changed ones"), &window);
    auto* list = new QTreeWidget(&window);
    list->setColumnCount(1);
    list->setRootIsDecorated(false);
    new QTreeWidgetItem(list, QStringList{QStringLiteral("first")});
    new QTreeWidgetItem(list, QStringList{QStringLiteral("second")});
    layout->addWidget(box);
    layout->addWidget(list);
    for (QWidget* widget : std::initializer_list<QWidget*>{box, list})
        widget->setStyle(style.get()); // the program sets it for every widget at once
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    list->selectionModel()->setCurrentIndex(list->model()->index(0, 0), QItemSelectionModel::NoUpdate);
    window.setAttribute(Qt::WA_KeyboardFocusChange); // as a press of Tab does

    const QColor mark = Focus_Colour(dark);
    EXPECT_GE(Contrast_Ratio(mark, dark.color(QPalette::Window)), Graphic_Contrast);
    EXPECT_GE(Contrast_Ratio(mark, dark.color(QPalette::Base)), Graphic_Contrast);
    for (QWidget* widget : std::initializer_list<QWidget*>{box, list}) {
        SCOPED_TRACE(widget->metaObject()->className());
        QWidget* other = widget == box ? static_cast<QWidget*>(list) : box;
        other->setFocus(Qt::TabFocusReason);
        const QImage without = window.grab().toImage();
        widget->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(widget->hasFocus());
        const QImage with = window.grab().toImage();
        const QRect area = widget->geometry();
        int marked = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                marked += with.pixel(x, y) != without.pixel(x, y) && with.pixel(x, y) == mark.rgb();
        }
        EXPECT_GE(marked, 40);
    }

    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = style->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    ASSERT_FALSE(indicator.isEmpty());
    const QImage shown = box->grab().toImage();
    const QColor edge = shown.pixelColor(indicator.left(), indicator.center().y());
    EXPECT_GE(Contrast_Ratio(edge, dark.color(QPalette::Window)), Graphic_Contrast);
    EXPECT_GE(Contrast_Ratio(edge, dark.color(QPalette::Base)), Graphic_Contrast);
}

} // namespace
} // namespace kt
