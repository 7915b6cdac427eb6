// SPDX-License-Identifier: MIT
#include "report/colour_contrast.h"

#include <algorithm>
#include <cmath>

namespace kt {

namespace {

double Linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

} // namespace

double Relative_Luminance(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) + 0.0722 * Linear(rgb.blueF());
}

double Contrast_Ratio(const QColor& a, const QColor& b)
{
    const double la = Relative_Luminance(a);
    const double lb = Relative_Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool Is_Dark(const QPalette& palette)
{
    return Relative_Luminance(palette.color(QPalette::Window)) <
           Relative_Luminance(palette.color(QPalette::WindowText));
}

QColor Readable_On(const QColor& wanted, const QColor& background, double ratio)
{
    if (Contrast_Ratio(wanted, background) >= ratio)
        return wanted;
    // Away from the background: darker on a light one, lighter on a dark one, in small steps of
    // lightness so that the colour stays as near to the wanted one as the ratio lets it.
    const bool darker = Relative_Luminance(background) > 0.18;
    const QColor hsl = wanted.toHsl();
    const float hue = hsl.hslHueF();
    const float saturation = hsl.hslSaturationF();
    float lightness = hsl.lightnessF();
    const float step = darker ? -0.01f : 0.01f;
    for (int i = 0; i < 100; ++i) {
        lightness = std::clamp(lightness + step, 0.0f, 1.0f);
        // Measured as it is drawn, in whole steps of red, green and blue.
        QColor candidate(QColor::fromHslF(hue, saturation, lightness).rgb());
        candidate.setAlpha(wanted.alpha());
        if (Contrast_Ratio(candidate, background) >= ratio)
            return candidate;
        if (lightness <= 0.0f || lightness >= 1.0f)
            break;
    }
    return darker ? QColor(Qt::black) : QColor(Qt::white);
}

QPalette Paper_Palette()
{
    const QColor paper(Qt::white);
    const QColor ink(Qt::black);
    QPalette p(ink, paper, QColor(0xF0, 0xF0, 0xF0), QColor(0x80, 0x80, 0x80), QColor(0xA0, 0xA0, 0xA0), ink, ink,
               paper, paper);
    return p;
}

QColor Focus_Colour(const QPalette& palette)
{
    return Readable_On(Readable_On(palette.color(QPalette::Highlight), palette.color(QPalette::Base), Graphic_Contrast),
                       palette.color(QPalette::Window), Graphic_Contrast);
}

} // namespace kt
