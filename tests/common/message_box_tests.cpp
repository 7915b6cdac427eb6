// SPDX-License-Identifier: MIT
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <functional>

#include "gui/common/qt_message_boxes.h"
#include "modal_closer.h"
#include "text/string_table.h"

namespace kt {
namespace {

struct Seen_Box {
    QString title;
    QString text;
    QStringList buttons; // in the box's order
};

// Shows one box through show_box; the box is read and the button with the given caption clicked.
Seen_Box Show_And_Click(const std::function<void()>& show_box, const QString& click)
{
    Seen_Box seen;
    kt::test::When_Modal_Opens([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) {
            modal->close();
            return;
        }
        seen.title = box->windowTitle();
        seen.text = box->text();
        QAbstractButton* to_click = nullptr;
        for (QAbstractButton* button : box->buttons()) {
            seen.buttons.append(button->text());
            if (button->text() == click)
                to_click = button;
        }
        if (to_click)
            to_click->click();
        else
            box->reject();
    });
    show_box();
    return seen;
}

TEST(QtMessageBoxes, TitlesAndButtonsFollowTheStringTable)
{
    String_Table strings;
    const struct {
        int index;
        const char* text;
    } italian[] = {{27, "Errore"},  {28, "Avviso"}, {29, "Conferma"}, {30, "Informazione"},
                   {31, "Va bene"}, {33, "Sì"},     {34, "No"}};
    Qt_Message_Boxes boxes;

    // Before a table is given: the English defaults.
    Seen_Box seen = Show_And_Click([&] { boxes.Error(QStringLiteral("e")); }, QStringLiteral("OK"));
    EXPECT_EQ(seen.title, QStringLiteral("Error"));
    EXPECT_EQ(seen.buttons, QStringList{QStringLiteral("OK")});

    boxes.Use_Strings(strings);
    // The table is read when a box is shown: a language chosen later reaches the next box.
    for (const auto& entry : italian)
        strings.Set(entry.index, QString::fromUtf8(entry.text));

    struct Case {
        std::function<void()> show;
        const char* title;
        QStringList buttons;
    };
    bool confirmed = false;
    const Case cases[] = {
        {[&] { boxes.Error(QStringLiteral("text")); }, "Errore", {QStringLiteral("Va bene")}},
        {[&] { boxes.Warning(QStringLiteral("text")); }, "Avviso", {QStringLiteral("Va bene")}},
        {[&] { boxes.Information(QStringLiteral("text")); }, "Informazione", {QStringLiteral("Va bene")}},
        {[&] { confirmed = boxes.Confirm(QStringLiteral("text")); },
         "Conferma",
         {QStringLiteral("Sì"), QStringLiteral("No")}},
    };
    for (const Case& c : cases) {
        seen = Show_And_Click(c.show, c.buttons.front());
        EXPECT_EQ(seen.title, QString::fromUtf8(c.title));
        EXPECT_EQ(seen.text, QStringLiteral("text"));
        EXPECT_EQ(seen.buttons, c.buttons);
    }
    EXPECT_TRUE(confirmed);
    Show_And_Click([&] { confirmed = boxes.Confirm(QStringLiteral("text")); }, QStringLiteral("No"));
    EXPECT_FALSE(confirmed);

    // A box closed without a button (Escape, the close box) is a No.
    confirmed = true;
    kt::test::When_Modal_Opens([](QWidget* modal) { modal->close(); });
    confirmed = boxes.Confirm(QStringLiteral("text"));
    EXPECT_FALSE(confirmed);

    // An entry a language file left blank falls back to the English text.
    strings.Set(27, QString());
    strings.Set(31, QStringLiteral(" "));
    seen = Show_And_Click([&] { boxes.Error(QStringLiteral("e")); }, QStringLiteral("OK"));
    EXPECT_EQ(seen.title, QStringLiteral("Error"));
    EXPECT_EQ(seen.buttons, QStringList{QStringLiteral("OK")});
}

} // namespace
} // namespace kt
