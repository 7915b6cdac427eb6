// SPDX-License-Identifier: MIT
#include "report/report_output.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFont>
#include <QStringList>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "common/product_info.h"
#include "report/commissioning_report.h"
#include "storage/atomic_save.h"
#include "text/string_table.h"
#include "text/text_ids.h"

namespace kt {

namespace {

constexpr int Pdf_Resolution = 96; // the document's pixels are the pixels of the pictures' shown size

// The faces the report is set in, the first one the system has: Windows' own (Segoe UI, Arial, and
// Tahoma, which Wine has too), then DejaVu Sans (the Linux desktops' face), then whatever the
// platform takes for sans-serif. A PDF embeds the face it used, so the file reads the same
// everywhere; a name a system lacks is passed over.
const QStringList Font_Families = {QStringLiteral("Segoe UI"), QStringLiteral("Arial"), QStringLiteral("Tahoma"),
                                   QStringLiteral("DejaVu Sans"), QStringLiteral("sans-serif")};

// The list as CSS: the names in quotes, the generic family without.
QString Css_Font_Families()
{
    QStringList names;
    for (const QString& family : Font_Families)
        names.append(family == QStringLiteral("sans-serif") ? family : u'"' + family + u'"');
    return names.join(QStringLiteral(", "));
}

QFont Report_Font(qreal points)
{
    QFont font;
    font.setFamilies(Font_Families);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    return font;
}

const QString Style_Sheet = QStringLiteral("body { font-family: %1; font-size: 9pt; }\n"
                                           "h1 { font-size: 16pt; }\n"
                                           "h2 { font-size: 13pt; margin-top: 14px; }\n"
                                           "h3 { font-size: 10pt; margin-top: 8px; }\n"
                                           "table { border-collapse: collapse; border-color: #808080; }\n"
                                           "th { background-color: #e8e8e8; text-align: left; }\n")
                                .arg(Css_Font_Families());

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
    QString body = report.Body_Html();
    for (const Report_Picture& picture : report.pictures) {
        body.replace(QStringLiteral("src=\"%1\"").arg(picture.name),
                     QStringLiteral("src=\"data:image/png;base64,%1\"")
                         .arg(QString::fromLatin1(Png_Of(picture.image).toBase64())));
    }
    const QString page_style =
        QStringLiteral("@page { size: A4; margin: 18mm 15mm;\n"
                       "  @top-left { content: %1; font-family: %3; font-size: 8pt; }\n"
                       "  @bottom-right { content: %2; font-family: %3; font-size: 8pt; } }\n")
            .arg(Css_String(report.header), Css_Page_Number(report.page_number), Css_Font_Families());
    const QString html =
        QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"generator\" content=\"%1 %2\">\n<title>%3</title>\n"
                       "<style>\n%4%5</style>\n</head>\n<body>\n%6</body>\n</html>\n")
            .arg(Software_Code, Software_Version, report.header.toHtmlEscaped(), Style_Sheet, page_style, body);
    return html.toUtf8();
}

namespace {

// The topic tables drawn straight onto the pages: a QTextDocument lays out a table of a thousand
// rows cell by cell and slowly, while these rows are alike: their columns are measured once, a cell
// wider than its column wraps, and a table going on over a page repeats its column titles.
class Table_Flow final {
  public:
    enum class Kind { Section, Heading, Note, Title, Cell, Marked };

    struct Piece final {
        int page;
        QRectF rect;
        Kind kind;
        QString text;
        int flags;
    };

    Table_Flow(const QFont& font, QPaintDevice* device, QSizeF page) : Page(page), Device(device)
    {
        Fonts[int(Kind::Section)] = font;
        Fonts[int(Kind::Section)].setPointSizeF(13);
        Fonts[int(Kind::Section)].setBold(true);
        Fonts[int(Kind::Heading)] = font;
        Fonts[int(Kind::Heading)].setPointSizeF(10);
        Fonts[int(Kind::Heading)].setBold(true);
        Fonts[int(Kind::Note)] = font;
        Fonts[int(Kind::Title)] = font;
        Fonts[int(Kind::Title)].setBold(true);
        Fonts[int(Kind::Cell)] = font;
        Fonts[int(Kind::Marked)] = font;
        Fonts[int(Kind::Marked)].setItalic(true);
        for (int kind = 0; kind < Kinds; ++kind)
            Metrics[kind].emplace(Fonts[kind], device);
    }

    const QFont& Font(Kind kind) const { return Fonts[int(kind)]; }
    qreal Ascent(Kind kind) const { return Metrics[int(kind)]->ascent(); }
    const std::vector<Piece>& Pieces() const { return Laid; }
    int Page_Index() const { return At_Page; }
    qreal Y() const { return At_Y; }

    void Start(int page, qreal y)
    {
        At_Page = page;
        At_Y = y;
    }

    void Add(const Report_Table& table)
    {
        const qreal heading = Line(Kind::Heading) + Gap * 2;
        const qreal note = Line(Kind::Note) + Gap * 2;
        std::vector<qreal> widths = Column_Widths(table);
        const qreal title = Row_Height(table.columns, 0, widths, Kind::Title);
        const qreal first =
            table.rows.empty() ? 0 : title + Row_Height(table.rows[0].cells, table.rows[0].marked, widths, Kind::Cell);
        // The heading stays with its note and the first row.
        const qreal section = Line(Kind::Section) + Gap * 4;
        const bool opens = !table.section.isEmpty();
        const bool headed = !table.heading.isEmpty();
        const bool noted = !table.note.isEmpty();
        Room_For((opens ? section : 0) + (headed ? heading : 0) + (noted ? note : 0) + first);
        if (opens) {
            At_Y += Gap * 3;
            Put(Kind::Section, QRectF(0, At_Y, Page.width(), Line(Kind::Section)), table.section, Qt::AlignLeft);
            At_Y += Line(Kind::Section) + Gap;
        }
        if (headed) {
            At_Y += Gap * 2;
            Put(Kind::Heading, QRectF(0, At_Y, Page.width(), Line(Kind::Heading)), table.heading, Qt::AlignLeft);
            At_Y += Line(Kind::Heading) + Gap;
        }
        if (noted) {
            Put(Kind::Note, QRectF(0, At_Y, Page.width(), Line(Kind::Note)), table.note, Qt::AlignLeft);
            At_Y += Line(Kind::Note) + Gap;
        }
        if (table.rows.empty())
            return;
        Put_Row(table.columns, 0, widths, Kind::Title, title);
        for (const Report_Table::Row& row : table.rows) {
            const qreal height = Row_Height(row.cells, row.marked, widths, Kind::Cell);
            // A row that no page holds starts where it is, when a line of it fits there.
            const bool tall = title + height > Page.height();
            if (At_Y + (tall ? Line(Kind::Cell) + 2 * Padding + 2 : height) > Page.height()) {
                New_Page();
                Put_Row(table.columns, 0, widths, Kind::Title, title);
            }
            if (At_Y + height > Page.height())
                Put_Tall_Row(row, widths, table.columns, title);
            else
                Put_Row(row.cells, row.marked, widths, Kind::Cell, height);
        }
    }

  private:
    static constexpr int Kinds = 6;
    static constexpr qreal Padding = 2;
    static constexpr qreal Gap = 4;
    static constexpr int Single = Qt::AlignLeft | Qt::AlignTop;

    // A text wider than room wraps between its words, or anywhere when a word alone is wider.
    static int Wrap_Flags(const QFontMetricsF& metrics, const QString& text, qreal room)
    {
        if (metrics.horizontalAdvance(text) <= room)
            return Single;
        for (const QStringView word : QStringView(text).split(u' ', Qt::SkipEmptyParts)) {
            if (metrics.horizontalAdvance(word.toString()) > room)
                return Single | Qt::TextWrapAnywhere;
        }
        return Single | Qt::TextWordWrap;
    }

    qreal Room(qreal width) const { return width - 2 * Padding - 2; }

    qreal Line(Kind kind) const { return Metrics[int(kind)]->height(); }

    void New_Page()
    {
        ++At_Page;
        At_Y = 0;
    }

    void Room_For(qreal height)
    {
        if (At_Y > 0 && At_Y + height > Page.height())
            New_Page();
    }

    void Put(Kind kind, const QRectF& rect, const QString& text, int flags)
    {
        Laid.push_back({At_Page, rect, kind, text, flags});
    }

    // Every column as wide as its widest text when they all fit; otherwise the narrow ones keep their
    // width and the wide ones share what is left. What is left over widens them all alike.
    std::vector<qreal> Column_Widths(const Report_Table& table) const
    {
        const std::size_t count = std::size_t(table.columns.size());
        std::vector<qreal> natural(count, 0);
        for (std::size_t column = 0; column < count; ++column)
            natural[column] = Metrics[int(Kind::Title)]->horizontalAdvance(table.columns[qsizetype(column)]);
        for (const Report_Table::Row& row : table.rows) {
            for (std::size_t column = 0; column < count && column < std::size_t(row.cells.size()); ++column) {
                const Kind kind = (row.marked & (1u << column)) ? Kind::Marked : Kind::Cell;
                natural[column] =
                    std::max(natural[column], Metrics[int(kind)]->horizontalAdvance(row.cells[qsizetype(column)]));
            }
        }
        for (qreal& width : natural)
            width += 2 * Padding + 2;
        std::vector<std::size_t> order(count);
        for (std::size_t i = 0; i < count; ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return natural[a] < natural[b]; });
        std::vector<qreal> widths(count, 0);
        qreal left = Page.width();
        std::size_t columns_left = count;
        for (const std::size_t column : order) {
            widths[column] = std::min(natural[column], left / qreal(columns_left));
            left -= widths[column];
            --columns_left;
        }
        if (left > 0 && count > 0) {
            const qreal used = Page.width() - left;
            for (qreal& width : widths)
                width += used > 0 ? left * width / used : left / qreal(count);
        }
        return widths;
    }

    qreal Row_Height(const QStringList& cells, quint32 marked, const std::vector<qreal>& widths, Kind kind) const
    {
        qreal height = Line(kind);
        for (std::size_t column = 0; column < widths.size() && column < std::size_t(cells.size()); ++column) {
            const Kind cell_kind = (marked & (1u << column)) ? Kind::Marked : kind;
            const QFontMetricsF& metrics = *Metrics[int(cell_kind)];
            const QString& text = cells[qsizetype(column)];
            const qreal room = Room(widths[column]);
            if (const int flags = Wrap_Flags(metrics, text, room); flags != Single)
                height = std::max(height, metrics.boundingRect(QRectF(0, 0, room, 1e6), flags, text).height());
        }
        return height + 2 * Padding + 2;
    }

    // Where the painter breaks a cell's text into lines: (start, length) of each line.
    std::vector<std::pair<int, int>> Line_Ranges(Kind kind, const QString& text, qreal room) const
    {
        const int flags = Wrap_Flags(*Metrics[int(kind)], text, room);
        if (flags == Single)
            return {{0, int(text.size())}};
        QTextLayout layout(text, Fonts[int(kind)], Device);
        QTextOption option;
        option.setWrapMode((flags & Qt::TextWrapAnywhere) ? QTextOption::WrapAnywhere : QTextOption::WordWrap);
        layout.setTextOption(option);
        std::vector<std::pair<int, int>> ranges;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(room);
            ranges.emplace_back(line.textStart(), line.textLength());
        }
        layout.endLayout();
        return ranges;
    }

    // A row taller than a whole page goes on over as many pages as it needs, each part with the
    // lines of every cell that fit below the column titles; no line is cut and none is lost.
    void Put_Tall_Row(const Report_Table::Row& row, const std::vector<qreal>& widths, const QStringList& columns,
                      qreal title)
    {
        std::vector<std::vector<std::pair<int, int>>> lines(widths.size());
        std::size_t most = 0;
        for (std::size_t column = 0; column < widths.size(); ++column) {
            const Kind kind = (row.marked & (1u << column)) ? Kind::Marked : Kind::Cell;
            lines[column] = Line_Ranges(kind, row.cells.value(qsizetype(column)), Room(widths[column]));
            most = std::max(most, lines[column].size());
        }
        const qreal spacing = Metrics[int(Kind::Cell)]->lineSpacing();
        for (std::size_t from = 0; from < most;) {
            const auto fit = std::size_t(
                std::max(1.0, std::floor((Page.height() - At_Y - Line(Kind::Cell) - 2 * Padding - 2) / spacing) + 1));
            const std::size_t to = std::min(most, from + fit);
            QStringList cells;
            for (std::size_t column = 0; column < widths.size(); ++column) {
                const auto& ranges = lines[column];
                if (from >= ranges.size()) {
                    cells.append(QString());
                    continue;
                }
                const auto& last = ranges[std::min(to, ranges.size()) - 1];
                const int start = ranges[from].first;
                cells.append(row.cells.value(qsizetype(column)).mid(start, last.first + last.second - start));
            }
            const quint32 marked = from == 0 ? row.marked : 0;
            Put_Row(cells, marked, widths, Kind::Cell, Row_Height(cells, marked, widths, Kind::Cell));
            from = to;
            if (from < most) {
                New_Page();
                Put_Row(columns, 0, widths, Kind::Title, title);
            }
        }
    }

    void Put_Row(const QStringList& cells, quint32 marked, const std::vector<qreal>& widths, Kind kind, qreal height)
    {
        qreal x = 0;
        for (std::size_t column = 0; column < widths.size(); ++column) {
            const Kind cell_kind = (marked & (1u << column)) ? Kind::Marked : kind;
            const QString text = cells.value(qsizetype(column));
            Put(cell_kind, QRectF(x, At_Y, widths[column], height), text,
                Wrap_Flags(*Metrics[int(cell_kind)], text, Room(widths[column])));
            x += widths[column];
        }
        At_Y += height;
    }

    QSizeF Page;
    QPaintDevice* Device;
    QFont Fonts[Kinds];
    std::optional<QFontMetricsF> Metrics[Kinds];
    std::vector<Piece> Laid;
    int At_Page = 0;
    qreal At_Y = 0;
};

void Draw_Piece(QPainter& painter, const Table_Flow& flow, const Table_Flow::Piece& piece)
{
    using Kind = Table_Flow::Kind;
    const bool cell = piece.kind == Kind::Title || piece.kind == Kind::Cell || piece.kind == Kind::Marked;
    if (cell) {
        painter.setPen(QColor(0x80, 0x80, 0x80));
        painter.setBrush(piece.kind == Kind::Title ? QBrush(QColor(0xe8, 0xe8, 0xe8)) : QBrush());
        painter.drawRect(piece.rect);
    }
    painter.setPen(Qt::black);
    painter.setFont(flow.Font(piece.kind));
    const QRectF text = cell ? piece.rect.adjusted(3, 3, -3, -3) : piece.rect;
    // A line that fits goes straight to its baseline: no layout of a rectangle for it.
    if ((piece.flags & (Qt::TextWordWrap | Qt::TextWrapAnywhere)) == 0 &&
        (piece.flags & Qt::AlignHorizontal_Mask) == Qt::AlignLeft)
        painter.drawText(QPointF(text.left(), text.top() + flow.Ascent(piece.kind)), piece.text);
    else
        painter.drawText(text, piece.flags, piece.text);
}

bool Cancelled(const std::atomic<bool>* cancel, QString* error)
{
    if (!cancel || !cancel->load())
        return false;
    if (error)
        *error = Current_Text(text::Report_Pdf_Cancelled);
    return true;
}

// Lays out html as pages of body, its first line lowered by top on the first page.
void Lay_Out(QTextDocument& document, const QString& html, const QFont& font, QPaintDevice* device,
             const Commissioning_Report& report, QSizeF body, qreal top)
{
    document.documentLayout()->setPaintDevice(device);
    document.setDefaultFont(font);
    document.setDefaultStyleSheet(Style_Sheet);
    for (const Report_Picture& picture : report.pictures)
        document.addResource(QTextDocument::ImageResource, QUrl(picture.name), picture.image);
    document.setHtml(html);
    if (top > 0) {
        // An empty line of that height: the first block's own top margin would be dropped at the
        // top of the page.
        QTextCursor cursor(&document);
        cursor.insertBlock();
        cursor.movePosition(QTextCursor::Start);
        QTextBlockFormat spacer;
        spacer.setLineHeight(top, QTextBlockFormat::FixedHeight);
        cursor.setBlockFormat(spacer);
    }
    document.setPageSize(body);
}

} // namespace

QByteArray Report_Pdf(const Commissioning_Report& report, QString* error, const std::atomic<bool>* cancel)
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

        const QFont font = Report_Font(9);
        const QFont small = Report_Font(7.5);
        const QFontMetrics small_metrics(small, &writer);
        const int band = small_metrics.height() * 2; // the header's and the page number's room
        const QSize page = writer.pageLayout().paintRectPixels(Pdf_Resolution).size();
        const QSizeF body(page.width(), page.height() - 2 * band);

        // Every part goes on from where the one before it ends: the HTML sections laid out as
        // pages, the tables drawn row by row.
        struct Laid_Document {
            std::unique_ptr<QTextDocument> document;
            int first_page;
            int last_page;
        };
        std::vector<Laid_Document> documents;
        // The tables keep to the documents' margin, as their sections do.
        const qreal margin = QTextDocument().documentMargin();
        Table_Flow flow(font, &writer, QSizeF(body.width() - 2 * margin, body.height()));
        for (const Report_Part& part : report.parts) {
            if (Cancelled(cancel, error))
                return {};
            if (!part.html.isEmpty()) {
                auto document = std::make_unique<QTextDocument>();
                if (part.keep_together && flow.Y() > 0) {
                    // Laid out from the top of a page first: a part that one page holds but the
                    // rest of this page does not starts on the next.
                    Lay_Out(*document, part.html, font, &writer, report, body, 0);
                    const qreal height = document->documentLayout()->blockBoundingRect(document->lastBlock()).bottom();
                    if (height <= body.height() && flow.Y() + height > body.height())
                        flow.Start(flow.Page_Index() + 1, 0);
                    document = std::make_unique<QTextDocument>();
                }
                Lay_Out(*document, part.html, font, &writer, report, body, flow.Y());
                const qreal end = document->documentLayout()->blockBoundingRect(document->lastBlock()).bottom();
                const int last = std::max(0, int(end / body.height()));
                const int first = flow.Page_Index();
                flow.Start(first + last, end - last * body.height());
                documents.push_back({std::move(document), first, first + last});
            } else {
                flow.Add(part.table);
            }
        }
        const int pages = flow.Page_Index() + 1;

        QPainter painter;
        if (!painter.begin(&writer)) {
            if (error)
                *error = Current_Text(text::Report_Pdf_Not_Drawn);
            return {};
        }
        // The pictures go in compressed without loss rather than as JPEG: the maps' flat colours and
        // thin lines stay sharp, and take a small part of the JPEG's bytes.
        painter.setRenderHint(QPainter::LosslessImageRendering);
        auto piece = flow.Pieces().begin();
        for (int index = 0; index < pages; ++index) {
            if (Cancelled(cancel, error))
                return {};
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
            for (const Laid_Document& laid : documents) {
                if (index < laid.first_page || index > laid.last_page)
                    continue;
                const int document_page = index - laid.first_page;
                painter.save();
                painter.translate(0, -document_page * body.height());
                QAbstractTextDocumentLayout::PaintContext context;
                context.clip = QRectF(QPointF(0, document_page * body.height()), body);
                context.palette.setColor(QPalette::Text, Qt::black);
                laid.document->documentLayout()->draw(&painter, context);
                painter.restore();
            }
            painter.translate(margin, 0);
            for (; piece != flow.Pieces().end() && piece->page == index; ++piece)
                Draw_Piece(painter, flow, *piece);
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

QString Save_Report(const QString& path, const Commissioning_Report& report, Report_Format format,
                    const std::atomic<bool>* cancel)
{
    if (format == Report_Format::Html)
        return Atomic_Save(path, Report_Html(report));
    QString error;
    const QByteArray pdf = Report_Pdf(report, &error, cancel);
    if (pdf.isEmpty())
        return error.isEmpty() ? Current_Text(text::Report_Pdf_Empty) : error;
    return Atomic_Save(path, pdf);
}

} // namespace kt
