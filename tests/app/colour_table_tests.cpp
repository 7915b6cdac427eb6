// SPDX-License-Identifier: MIT
// Every colour the windows draw themselves, against what it is drawn on, in the platform's light
// palette and in the program's dark one: a text 4.5:1, a graphic (a mark, a line, a cell) 3:1.
#include <QApplication>
#include <QStyle>

#include <gtest/gtest.h>

#include "check/data_map.h"
#include "gui/app/main_window.h"
#include "gui/app/options_dialog.h"
#include "gui/check/findings_panel.h"
#include "gui/common/palette_colors.h"
#include "gui/common/status_mark.h"
#include "report/colour_contrast.h"
#include "report/data_map_picture.h"

namespace kt {
namespace {

// One row of the table: a colour, the background it lies on, and the least contrast ratio it must
// reach against it. The `what` text names the row in a failure message, beside the two colours'
// names.
struct Pair {
    std::string what;
    QColor colour;
    QColor background;
    double ratio;
};

// The table: each drawn colour with each background it lies on.
std::vector<Pair> Drawn_Colours(const QPalette& p)
{
    // Window is the ground of panels and marks; Base is the ground of fields and lists. Every row
    // below is checked against one of these two, or against a map colour.
    const QColor window = p.color(QPalette::Window);
    const QColor base = p.color(QPalette::Base);
    std::vector<Pair> pairs{
        {"focus mark on the window", Focus_Colour(p), window, Graphic_Contrast},
        {"focus mark in a field", Focus_Colour(p), base, Graphic_Contrast},
    };
    // These tones are held to the text ratio of 4.5:1; the software code tone after the loop is
    // held only to the graphic 3:1.
    for (const Tone tone : {Tone::Good, Tone::Warning, Tone::Bad, Tone::Busy, Tone::Neutral})
        pairs.push_back({"tone " + std::to_string(int(tone)), Tone_Colour(tone, p), window, Text_Contrast});
    pairs.push_back({"software code", Tone_Colour(Tone::Software_Code, p), window, Graphic_Contrast});
    // Step marks of the main window are held to the text ratio on the window.
    for (const Step_Mark mark : {Step_Mark::Done, Step_Mark::Warning, Step_Mark::Failed})
        pairs.push_back({"main window step " + std::to_string(int(mark)), Mark_Colour(mark, p), window, Text_Contrast});
    // Each status mark is checked twice, on the window and on a list's Base, because it is drawn
    // on both.
    for (const Status_Mark mark :
         {Status_Mark::Not_Known, Status_Mark::Passed, Status_Mark::Warning, Status_Mark::Failed}) {
        const std::string name = "status mark " + std::to_string(int(mark));
        pairs.push_back({name + " on the window", Status_Mark_Colour(mark, p), window, Graphic_Contrast});
        pairs.push_back({name + " in a list", Status_Mark_Colour(mark, p), base, Graphic_Contrast});
    }
    // Severity_Colour is handed the background itself, and its answer is checked against that same
    // Base.
    for (const Finding_Severity severity : {Finding_Severity::Error, Finding_Severity::Warning, Finding_Severity::Note})
        pairs.push_back(
            {"severity " + std::to_string(int(severity)), Severity_Colour(severity, base), base, Graphic_Contrast});
    // The data map's colours come from the palette too, so they change with light and dark like
    // the rest.
    const Data_Map_Colours map(p);
    pairs.push_back({"map grid by free bytes", map.grid, map.free, Graphic_Contrast});
    pairs.push_back({"map grid on the window", map.grid, map.window, Graphic_Contrast});
    pairs.push_back({"map offsets", map.text, map.window, Text_Contrast});
    pairs.push_back({"map overlap", map.overlap, map.free, Graphic_Contrast});
    pairs.push_back({"map hatch on the overlap", map.hatch, map.overlap, Graphic_Contrast});
    pairs.push_back({"map selection frame", map.selection, map.free, Graphic_Contrast});
    pairs.push_back({"map focus", map.focus, map.free, Graphic_Contrast});
    // Rows 1 to 64 each give two rows of the table, on free bytes and on the window, so 128 rows
    // in all.
    for (int row = 1; row <= 64; ++row) {
        pairs.push_back({"map row " + std::to_string(row), map.Row(row), map.free, Graphic_Contrast});
        pairs.push_back(
            {"map row " + std::to_string(row) + " on the window", map.Row(row), map.window, Graphic_Contrast});
    }
    return pairs;
}

// The dark palette is the program's own: its texts read on what they stand on (the light palette is
// the platform's).
TEST(ColourTable, DarkPaletteTextsRead)
{
    const QPalette p = Dark_Palette();
    // Every pair is held to the text ratio except disabled text, which only has to stand out as a
    // graphic does.
    const Pair pairs[] = {
        {"window text", p.color(QPalette::WindowText), p.color(QPalette::Window), Text_Contrast},
        {"field text", p.color(QPalette::Text), p.color(QPalette::Base), Text_Contrast},
        {"alternate row text", p.color(QPalette::Text), p.color(QPalette::AlternateBase), Text_Contrast},
        {"button text", p.color(QPalette::ButtonText), p.color(QPalette::Button), Text_Contrast},
        {"selected text", p.color(QPalette::HighlightedText), p.color(QPalette::Highlight), Text_Contrast},
        {"tooltip text", p.color(QPalette::ToolTipText), p.color(QPalette::ToolTipBase), Text_Contrast},
        {"placeholder", p.color(QPalette::PlaceholderText), p.color(QPalette::Base), Text_Contrast},
        {"link on the window", p.color(QPalette::Link), p.color(QPalette::Window), Text_Contrast},
        {"link in a field", p.color(QPalette::Link), p.color(QPalette::Base), Text_Contrast},
        {"visited link", p.color(QPalette::LinkVisited), p.color(QPalette::Window), Text_Contrast},
        {"disabled text", p.color(QPalette::Disabled, QPalette::Text), p.color(QPalette::Disabled, QPalette::Base),
         Graphic_Contrast},
    };
    // The failure message names the pair and both colours as QColor::name gives them, "#rrggbb".
    for (const Pair& pair : pairs)
        EXPECT_GE(Contrast_Ratio(pair.colour, pair.background), pair.ratio)
            << pair.what << ": " << pair.colour.name().toStdString() << " on " << pair.background.name().toStdString();
}

TEST(ColourTable, EveryDrawnColourStandsOutLightAndDark)
{
    // The light palette is the style's standard one, the dark palette the program's own; the same
    // table is built from each.
    const struct {
        const char* name;
        QPalette palette;
    } palettes[] = {{"light", QApplication::style()->standardPalette()}, {"dark", Dark_Palette()}};
    for (const auto& [name, palette] : palettes) {
        // SCOPED_TRACE adds "light" or "dark" to every failure inside the loop, so a failing row
        // says which palette it came from.
        SCOPED_TRACE(name);
        for (const Pair& pair : Drawn_Colours(palette))
            EXPECT_GE(Contrast_Ratio(pair.colour, pair.background), pair.ratio)
                << pair.what << ": " << pair.colour.name().toStdString() << " on "
                << pair.background.name().toStdString();
    }
}

} // namespace
} // namespace kt
