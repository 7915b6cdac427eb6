// SPDX-License-Identifier: MIT
#include "gui/check/findings_panel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

#include "gui/common/palette_colors.h"
#include "text/string_table.h"
#include "text/text_ids.h"

namespace kt {

namespace {

int Severity_Text(Finding_Severity severity)
{
    // The severity texts must follow Findings_Error in the order of the enum's values, since the
    // enum value is added as an offset.
    return text::Findings_Error + static_cast<int>(severity);
}

} // namespace

QColor Severity_Colour(Finding_Severity severity, const QColor& background)
{
    // A fixed hue per severity, then adjusted for contrast.
    QColor wanted;
    switch (severity) {
    case Finding_Severity::Error:
        wanted = QColor(0xD0, 0x21, 0x1C);
        break;
    case Finding_Severity::Warning:
        wanted = QColor(0xE8, 0x9A, 0x00);
        break;
    case Finding_Severity::Note:
        wanted = QColor(0x2F, 0x6F, 0xC0);
        break;
    }
    // The style shades what the colour stands on (a header's gradient, alternating rows): it
    // stands out from the background made a fifth lighter and a fifth darker as well.
    for (const QColor& shade : {background, background.lighter(120), background.darker(120)})
        wanted = Readable_On(wanted, shade, Graphic_Contrast);
    return wanted;
}

QIcon Severity_Icon(Finding_Severity severity, const QColor& background)
{
    const QColor fill = Severity_Colour(severity, background);
    // The mark in black or white, whichever reads better on the fill.
    const QColor mark =
        Contrast_Ratio(fill, Qt::white) >= Contrast_Ratio(fill, Qt::black) ? QColor(Qt::white) : QColor(Qt::black);
    QIcon icon;
    // Drawn for ordinary and for doubled screens, so that it stays sharp when scaled.
    for (const int ratio : {1, 2}) {
        QPixmap pixmap(14 * ratio, 14 * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        // Warnings are triangles; errors and notes are circles, told apart by "!" and "i".
        if (severity == Finding_Severity::Warning) {
            const QPointF triangle[] = {{7, 1}, {13, 13}, {1, 13}};
            painter.drawPolygon(triangle, 3);
        } else {
            painter.drawEllipse(QRectF(1, 1, 12, 12));
        }
        painter.setPen(mark);
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(10);
        painter.setFont(font);
        painter.drawText(QRectF(0, 1, 14, 13), Qt::AlignCenter,
                         severity == Finding_Severity::Note ? QStringLiteral("i") : QStringLiteral("!"));
        // The painter is ended before the pixmap is copied into the icon, so the drawing is
        // complete.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

Findings_Model::Findings_Model(const String_Table& strings, QObject* parent)
    : QAbstractTableModel(parent), Strings(strings)
{
}

void Findings_Model::Set_Findings(Findings findings)
{
    // A reset makes attached views drop their rows and selection and read the new list whole.
    beginResetModel();
    List = std::move(findings);
    endResetModel();
}

void Findings_Model::Retranslate()
{
    // Texts are looked up in the string table on every data() call, so a change of language only
    // needs the three columns reported as changed.
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, 2);
    // On an empty list, index(-1, 2) would be invalid, so nothing is reported.
    if (!List.empty())
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 2));
}

int Findings_Model::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(List.size());
}

int Findings_Model::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant Findings_Model::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Finding& f = List[static_cast<std::size_t>(index.row())];
    if (role == Qt::DecorationRole && index.column() == 0)
        return Severity_Icon(f.severity, (View ? View->palette() : QPalette()).color(QPalette::Base));
    // The tooltip repeats the display text, so text cut off by a narrow column can still be read.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case 0:
        return Strings[Severity_Text(f.severity)];
    case 1:
        return f.Location_Text(Strings);
    default:
        return f.Shown_Text(Strings);
    }
}

QVariant Findings_Model::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return Strings[section == 0 ? text::Findings_Severity : section == 1 ? text::Findings_Row : text::Findings_Finding];
}

Findings_Panel::Findings_Panel(const String_Table& strings, QWidget* parent) : QWidget(parent), Strings(strings)
{
    setObjectName(QStringLiteral("P_Findings"));
    Model = new Findings_Model(strings, this);
    Heading = new QLabel(this);
    Heading->setObjectName(QStringLiteral("L_Findings"));
    LV_Findings = new QTreeView(this);
    LV_Findings->setObjectName(QStringLiteral("LV_Findings"));
    LV_Findings->setModel(Model);
    // The model takes its icon background from this view's palette.
    Model->Set_View(LV_Findings);
    LV_Findings->setRootIsDecorated(false);
    LV_Findings->setUniformRowHeights(true);
    LV_Findings->setAlternatingRowColors(true);
    LV_Findings->setSelectionBehavior(QAbstractItemView::SelectRows);
    LV_Findings->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LV_Findings->header()->resizeSection(0, 90);
    LV_Findings->header()->setStretchLastSection(true);
    // Return and a double-click both activate a line.
    connect(LV_Findings, &QTreeView::activated, this, [this](const QModelIndex& index) {
        // Indexes past the list's end are ignored rather than read.
        if (index.isValid() && index.row() < static_cast<int>(Model->All().size()))
            Q_EMIT Finding_Activated(Model->All()[static_cast<std::size_t>(index.row())]);
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(Heading);
    layout->addWidget(LV_Findings, 1);
    Set_Lang();
}

void Findings_Panel::Set_Findings(Findings findings)
{
    Model->Set_Findings(std::move(findings));
    Update_Summary();
}

void Findings_Panel::Set_Lang()
{
    Model->Retranslate();
    // The label above the list changes with the counts: the list is named by the panel's title.
    LV_Findings->setAccessibleName(Strings[text::Findings_Title]);
    Update_Summary();
    // The row column as wide as its longest label in the language shown ("Pubblicazione MQTT 1024").
    const QFontMetrics metrics = LV_Findings->fontMetrics();
    // The row column is as wide as its header or as the widest section name followed by a
    // four-digit row number, plus three average characters of room.
    int widest = metrics.horizontalAdvance(Strings[text::Findings_Row]);
    for (const int text : {text::Findings_Parameters, text::Publish_Table, text::Subscribe_Table})
        widest = std::max(widest, metrics.horizontalAdvance(Strings[text] + QStringLiteral(" 1024")));
    LV_Findings->header()->resizeSection(1, widest + 3 * metrics.averageCharWidth());
}

void Findings_Panel::Update_Summary()
{
    const Finding_Counts counts = Count_Findings(Model->All());
    // With no findings at all, the heading says so in place of three zero counts.
    if (counts.Total() == 0) {
        Heading->setText(QStringLiteral("%1: %2").arg(Strings[text::Findings_Title], Strings[text::Findings_None]));
        return;
    }
    // "Findings: 1 error, 2 warnings, 0 notes", as the main window counts them.
    Heading->setText(QStringLiteral("%1: %2").arg(Strings[text::Findings_Title], counts.Text(Strings)));
}

Finding_Row_Marker::Finding_Row_Marker(QTableView* view)
    : QWidget(view->verticalHeader()), Header(view->verticalHeader())
{
    setObjectName(QStringLiteral("Row_Marks"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // Resizing, moving or showing the header or its viewport is caught by eventFilter so the
    // marker follows them.
    Header->installEventFilter(this);
    Header->viewport()->installEventFilter(this);
    const auto repaint = [this] { update(); };
    // Scrolling, resizing sections and changing the row count all shift where the marks fall, so
    // each repaints.
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, repaint);
    connect(Header, &QHeaderView::sectionResized, this, repaint);
    connect(Header, &QHeaderView::sectionCountChanged, this, repaint);
    connect(Header, &QHeaderView::geometriesChanged, this, &Finding_Row_Marker::Follow_Header);
    Follow_Header();
}

void Finding_Row_Marker::Follow_Header()
{
    // Over the header's viewport, as a sibling of it: the viewport scrolls its children along
    // when the table scrolls, the marks are placed anew instead.
    setGeometry(Header->viewport()->geometry());
    // Raised so that it paints above the viewport, its sibling.
    raise();
    update();
}

bool Finding_Row_Marker::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show)
        Follow_Header();
    // Events are only watched here, never consumed.
    return QWidget::eventFilter(object, event);
}

void Finding_Row_Marker::Set_Rows(const Findings& findings, const QString& section)
{
    // Marks are indexed by 1-based row number, so index 0 goes unused; rows past Topic_Marker_Rows
    // and findings of other sections get no mark.
    Marks.assign(static_cast<std::size_t>(Topic_Marker_Rows + 1), 0);
    for (const Finding& f : findings) {
        if (f.section != section || f.row < 1 || f.row > Topic_Marker_Rows)
            continue;
        unsigned char& mark = Marks[static_cast<std::size_t>(f.row)];
        // A mark is 1 plus the severity's value, so 0 can stand for no mark. The lowest value on a
        // row wins: severities 1 and 0 on one row give mark 1.
        const auto value = static_cast<unsigned char>(1 + static_cast<int>(f.severity));
        if (mark == 0 || value < mark)
            mark = value;
    }
    update();
}

int Finding_Row_Marker::Mark(int row) const
{
    // Rows outside the list read as unmarked.
    return row >= 0 && static_cast<std::size_t>(row) < Marks.size() ? Marks[static_cast<std::size_t>(row)] : 0;
}

QRect Finding_Row_Marker::Mark_Rect(int row) const
{
    // Row r is header section r - 1.
    const int section = row - 1;
    if (Mark(row) == 0 || section < 0 || section >= Header->count() || Header->isSectionHidden(section))
        return {};
    const int top = Header->sectionViewportPosition(section);
    const int height = Header->sectionSize(section);
    const QRect mark(0, top + 1, Bar_Width, height - 2);
    // The bar is inset by one pixel at the top and the bottom. It is returned in the header's
    // coordinates, or empty when it lies outside the marker's visible area.
    return mark.intersects(rect()) ? mark.translated(pos()) : QRect();
}

QColor Finding_Row_Marker::Background() const
{
    return Header->palette().color(QPalette::Button);
}

void Finding_Row_Marker::paintEvent(QPaintEvent*)
{
    if (Header->count() == 0)
        return;
    QPainter painter(this);
    // Only the sections in view are painted. A bottom edge below the last section gives -1, which
    // stands for the last section.
    const int first = std::max(0, Header->logicalIndexAt(0));
    int last = Header->logicalIndexAt(height() - 1);
    if (last < 0)
        last = Header->count() - 1;
    for (int section = first; section <= last; ++section) {
        const int mark = Mark(section + 1);
        if (mark == 0)
            continue;
        // Mark_Rect adds the marker's position, so it is taken off again to paint in the marker's
        // own coordinates.
        const QRect r = Mark_Rect(section + 1).translated(-pos());
        if (!r.isEmpty())
            painter.fillRect(r, Severity_Colour(static_cast<Finding_Severity>(mark - 1), Background()));
    }
}

} // namespace kt
