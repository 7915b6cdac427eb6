// SPDX-License-Identifier: MIT
// The shared widgets: the eliding label, the fitting of message boxes and the style icons.
#include <QApplication>
#include <QDataStream>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "common/elided_label.h"
#include "common/message_box_fit.h"
#include "common/style_icon.h"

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

// The icons read from the style's files look exactly as the style's own at every size, mode and
// state, drawn or painted; the icons the style draws itself are its own.
TEST(StyleIcon, SameAsTheStyleAtEverySizeModeAndState)
{
    struct Case {
        QStyle::StandardPixmap which;
        bool from_files;
    };
    QWidget widget;
    ASSERT_EQ(widget.style()->name().toLower(), QStringLiteral("fusion")) << "the style the program is drawn with";
    for (const Case c : {Case{QStyle::SP_FileDialogDetailedView, true}, Case{QStyle::SP_DialogCloseButton, true},
                         Case{QStyle::SP_MessageBoxInformation, false}}) {
        const QIcon ours = Style_Standard_Icon(&widget, c.which);
        const QIcon theirs = widget.style()->standardIcon(c.which);
        EXPECT_EQ(Engine_Key(ours) == Engine_Key(theirs), !c.from_files) << c.which;
        for (const QIcon::State state : {QIcon::Off, QIcon::On}) {
            for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
                EXPECT_EQ(ours.availableSizes(mode, state), theirs.availableSizes(mode, state)) << c.which;
                for (const int side : {8, 16, 20, 24, 32, 40, 48, 64, 128, 200}) {
                    const QSize size(side, side);
                    EXPECT_EQ(ours.actualSize(size, mode, state), theirs.actualSize(size, mode, state))
                        << c.which << " " << side << " " << mode << " " << state;
                    EXPECT_EQ(ours.pixmap(size, 1.0, mode, state).toImage(),
                              theirs.pixmap(size, 1.0, mode, state).toImage())
                        << c.which << " " << side << " " << mode << " " << state;
                }
                for (const QRect rect : {QRect(4, 4, 24, 24), QRect(0, 0, 150, 100)})
                    EXPECT_EQ(Painted(ours, rect, mode, state), Painted(theirs, rect, mode, state))
                        << c.which << " " << mode << " " << state;
            }
        }
    }
}

} // namespace
} // namespace kt
