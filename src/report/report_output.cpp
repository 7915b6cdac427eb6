// SPDX-License-Identifier: MIT
#include "report/report_output.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFont>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <QUrl>

#include "common/product_info.h"
#include "report/commissioning_report.h"
#include "storage/atomic_save.h"

namespace kt {

namespace {

constexpr int Pdf_Resolution = 96; // the document's pixels are the pixels of the pictures' shown size

const QString Style_Sheet = QStringLiteral("body { font-family: sans-serif; font-size: 9pt; }\n"
                                           "h1 { font-size: 16pt; }\n"
                                           "h2 { font-size: 13pt; margin-top: 14px; }\n"
                                           "h3 { font-size: 10pt; margin-top: 8px; }\n"
                                           "table { border-collapse: collapse; border-color: #808080; }\n"
                                           "th { background-color: #e8e8e8; text-align: left; }\n");

QByteArray Png_Of(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.write(image);
    return bytes;
}

// A text as a CSS string: every character but letters, digits and blanks as an escape, so that no
// name can end the string or the style element.
QString Css_String(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c.isLetterOrNumber() || c == u' ')
            out += c;
        else
            out += QStringLiteral("\\%1 ").arg(c.unicode(), 0, 16);
    }
    return out + u'"';
}

// "Page %1 of %2" as CSS content: the page counters in place of the two numbers.
QString Css_Page_Number(const QString& pattern)
{
    QString out;
    QString literal;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'%' && i + 1 < pattern.size() && (pattern[i + 1] == u'1' || pattern[i + 1] == u'2')) {
            out += Css_String(literal) +
                   (pattern[i + 1] == u'1' ? QStringLiteral(" counter(page) ") : QStringLiteral(" counter(pages) "));
            literal.clear();
            ++i;
        } else {
            literal += pattern[i];
        }
    }
    return out + Css_String(literal);
}

} // namespace

QByteArray Report_Html(const Commissioning_Report& report)
{
    QString body = report.body_html;
    for (const Report_Picture& picture : report.pictures) {
        body.replace(QStringLiteral("src=\"%1\"").arg(picture.name),
                     QStringLiteral("src=\"data:image/png;base64,%1\"")
                         .arg(QString::fromLatin1(Png_Of(picture.image).toBase64())));
    }
    const QString page_style =
        QStringLiteral("@page { size: A4; margin: 18mm 15mm;\n"
                       "  @top-left { content: %1; font-family: sans-serif; font-size: 8pt; }\n"
                       "  @bottom-right { content: %2; font-family: sans-serif; font-size: 8pt; } }\n")
            .arg(Css_String(report.header), Css_Page_Number(report.page_number));
    const QString html =
        QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"generator\" content=\"%1 %2\">\n<title>%3</title>\n"
                       "<style>\n%4%5</style>\n</head>\n<body>\n%6</body>\n</html>\n")
            .arg(Software_Code, Software_Version, report.header.toHtmlEscaped(), Style_Sheet, page_style, body);
    return html.toUtf8();
}

QByteArray Report_Pdf(const Commissioning_Report& report, QString* error)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (error)
            *error = QStringLiteral("the PDF report needs a QGuiApplication");
        return {};
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(Pdf_Resolution);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 12, 15, 12),
                                         QPageLayout::Millimeter));
        writer.setTitle(report.header);
        writer.setCreator(Software_Code + u' ' + Software_Version);

        QTextDocument document;
        document.documentLayout()->setPaintDevice(&writer);
        QFont font(QStringLiteral("sans-serif"));
        font.setPointSizeF(9);
        document.setDefaultFont(font);
        document.setDefaultStyleSheet(Style_Sheet);
        for (const Report_Picture& picture : report.pictures)
            document.addResource(QTextDocument::ImageResource, QUrl(picture.name), picture.image);
        document.setHtml(report.body_html);

        QFont small = font;
        small.setPointSizeF(7.5);
        const QFontMetrics small_metrics(small, &writer);
        const int band = small_metrics.height() * 2; // the header's and the page number's room
        const QSize page = writer.pageLayout().paintRectPixels(Pdf_Resolution).size();
        const QSizeF body(page.width(), page.height() - 2 * band);
        document.setPageSize(body);
        const int pages = document.pageCount();

        QPainter painter;
        if (!painter.begin(&writer)) {
            if (error)
                *error = QStringLiteral("the PDF cannot be drawn");
            return {};
        }
        for (int index = 0; index < pages; ++index) {
            if (index > 0)
                writer.newPage();
            painter.setFont(small);
            painter.setPen(Qt::black);
            painter.drawText(QRect(0, 0, page.width(), small_metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             small_metrics.elidedText(report.header, Qt::ElideMiddle, page.width()));
            painter.setPen(QColor(0x80, 0x80, 0x80));
            painter.drawLine(0, small_metrics.height() + 2, page.width(), small_metrics.height() + 2);
            painter.setPen(Qt::black);
            painter.drawText(QRect(0, page.height() - small_metrics.height(), page.width(), small_metrics.height()),
                             Qt::AlignRight | Qt::AlignVCenter, report.page_number.arg(index + 1).arg(pages));

            painter.save();
            painter.translate(0, band);
            painter.setClipRect(QRectF(QPointF(0, 0), body));
            painter.translate(0, -index * body.height());
            QAbstractTextDocumentLayout::PaintContext context;
            context.clip = QRectF(QPointF(0, index * body.height()), body);
            context.palette.setColor(QPalette::Text, Qt::black);
            document.documentLayout()->draw(&painter, context);
            painter.restore();
        }
        painter.end();
    }
    return bytes;
}

Report_Format Report_Format_Of(const QString& path)
{
    return path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive) ? Report_Format::Pdf : Report_Format::Html;
}

QString Save_Report(const QString& path, const Commissioning_Report& report, Report_Format format)
{
    if (format == Report_Format::Html)
        return Atomic_Save(path, Report_Html(report));
    QString error;
    const QByteArray pdf = Report_Pdf(report, &error);
    if (pdf.isEmpty())
        return error.isEmpty() ? QStringLiteral("the PDF is empty") : error;
    return Atomic_Save(path, pdf);
}

} // namespace kt
