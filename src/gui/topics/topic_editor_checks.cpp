// SPDX-License-Identifier: MIT
#include "gui/topics/topic_editor_checks.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include "check/configuration_check.h"
#include "gui/check/data_map_widget.h"
#include "gui/check/findings_panel.h"
#include "gui/common/palette_colors.h"
#include "check/payload_preview.h"
#include "storage/atomic_save.h"
#include "storage/bounded_file.h"
#include "common/int_conversion.h"
#include "common/message_boxes.h"
#include "gui/common/qt_message_boxes.h"
#include "state/program_state.h"
#include "text/text_ids.h"

namespace kt {

namespace {

// The section names that findings carry for the two tables. Refresh hands each one to its row
// marker, and Select_Finding treats any section other than Publish_Section as the subscribe table.
const QString Publish_Section = QStringLiteral("MQTT_Publish");
const QString Subscribe_Section = QStringLiteral("MQTT_Subscribe");

// Each table kind has its own Template column. The tooltip filter shows payload previews only over
// that column.
int Template_Column(Topic_Table_Kind kind)
{
    return kind == Topic_Table_Kind::Publish ? Publish_Template_Column : Subscribe_Template_Column;
}

} // namespace

// The object's parent is the tab widget, so it lives as long as the pages do. Signals from the
// models are wired last, then Set_Lang and Refresh run. At this point no parameter document has
// been read, so Set_Lang skips the re-check and Refresh checks without parameter values.
Topic_Editor_Checks::Topic_Editor_Checks(Program_State& state, Message_Boxes& boxes, QTabWidget* pages,
                                         QTableView* publish_view, Topic_Table_Model* publish,
                                         QTableView* subscribe_view, Topic_Table_Model* subscribe)
    : QObject(pages), State(state), Boxes(boxes), Pages(pages), Pub_View(publish_view), Sub_View(subscribe_view),
      Pub(publish), Sub(subscribe)
{
    P_Findings = new Findings_Panel(State.Strings);
    connect(P_Findings, &Findings_Panel::Finding_Activated, this, &Topic_Editor_Checks::Select_Finding);

    Pub_Marker = new Finding_Row_Marker(Pub_View);
    Sub_Marker = new Finding_Row_Marker(Sub_View);
    // Tooltip events over the table cells reach eventFilter through these viewport filters.
    for (QTableView* view : {Pub_View, Sub_View})
        view->viewport()->installEventFilter(this);

    // The data map pane: its tools and legend above the two arrays, one under the other, each
    // as wide as the pane lets it be.
    TS_Data_Map = new QWidget;
    TS_Data_Map->setObjectName(QStringLiteral("TS_Data_Map"));
    DM_Publish = new Data_Map_Widget(State.Strings, Topic_Table_Kind::Publish);
    DM_Subscribe = new Data_Map_Widget(State.Strings, Topic_Table_Kind::Subscribe);
    DM_Publish->Set_Table(Pub->Data());
    DM_Subscribe->Set_Table(Sub->Data());
    L_Data_Map = new QLabel;
    L_Data_Map->setObjectName(QStringLiteral("L_Data_Map"));
    QFont bold = L_Data_Map->font();
    bold.setBold(true);
    L_Data_Map->setFont(bold);
    L_Map_Publish = new QLabel;
    L_Map_Publish->setObjectName(QStringLiteral("L_Map_Publish"));
    // The buddy lets the label's mnemonic move the focus onto its map.
    L_Map_Publish->setBuddy(DM_Publish);
    L_Map_Subscribe = new QLabel;
    L_Map_Subscribe->setObjectName(QStringLiteral("L_Map_Subscribe"));
    L_Map_Subscribe->setBuddy(DM_Subscribe);
    for (QLabel* label : {L_Map_Publish, L_Map_Subscribe})
        label->setWordWrap(true);
    auto* maps = new QWidget;
    maps->setObjectName(QStringLiteral("P_Maps"));
    auto* column = new QVBoxLayout(maps);
    column->setContentsMargins(4, 4, 4, 4);
    column->addWidget(L_Map_Publish);
    column->addWidget(DM_Publish);
    column->addSpacing(8);
    column->addWidget(L_Map_Subscribe);
    column->addWidget(DM_Subscribe);
    column->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("SB_Maps"));
    scroll->setWidget(maps);
    // With resizing on and the horizontal bar off, each map takes the pane's width and the pane
    // scrolls only vertically.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    // The cells take the focus, not the pane around them.
    scroll->setFocusPolicy(Qt::NoFocus);

    Btn_Find_Free_Block = new QToolButton;
    Btn_Find_Free_Block->setObjectName(QStringLiteral("Btn_Find_Free_Block"));
    Btn_Export_Png = new QPushButton;
    Btn_Export_Png->setObjectName(QStringLiteral("Btn_Export_Png"));
    // In a dialog a push button is auto-default. Turning that off keeps Enter going to the
    // dialog's default button instead of starting an export.
    Btn_Export_Png->setAutoDefault(false);
    connect(Btn_Find_Free_Block, &QToolButton::clicked, this,
            [this] { Run_Guarded(Boxes, [this] { Find_Free_Block(); }); });
    connect(Btn_Export_Png, &QPushButton::clicked, this,
            [this] { Run_Guarded(Boxes, [this] { Export_Png_Clicked(); }); });
    L_Map_Legend = new QLabel;
    L_Map_Legend->setObjectName(QStringLiteral("L_Map_Legend"));
    L_Map_Legend->setWordWrap(true);
    auto* tools = new QHBoxLayout;
    tools->addWidget(L_Data_Map);
    tools->addStretch(1);
    tools->addWidget(Btn_Export_Png);
    auto* page = new QVBoxLayout(TS_Data_Map);
    page->setContentsMargins(4, 0, 0, 0);
    page->addLayout(tools);
    page->addWidget(L_Map_Legend);
    page->addWidget(scroll, 1);

    for (Data_Map_Widget* map : {DM_Publish, DM_Subscribe}) {
        // A click on one map clears the other map's frame first, so at most one map frames a row.
        // Find_Free_Block relies on this to know which map was picked. Passing false keeps the
        // focus on the map.
        connect(map, &Data_Map_Widget::Row_Clicked, this, [this, map](int row) {
            (map == DM_Publish ? DM_Subscribe : DM_Publish)->Set_Selected_Row(0);
            Select_Row(map->Kind(), row, false);
        });
    }
    // Switching pages moves the map's frame to the current row of the newly shown table.
    connect(Pages, &QTabWidget::currentChanged, this, &Topic_Editor_Checks::Page_Changed);
    // The map frames the current row of the table shown.
    for (Topic_Table_Kind kind : {Topic_Table_Kind::Publish, Topic_Table_Kind::Subscribe}) {
        // Both tables are connected, but Follow_Table ignores the one that is not on the page
        // shown.
        connect(View(kind)->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this, kind] { Follow_Table(kind); });
    }

    // Every kind of model change funnels into Schedule, so a burst of changes costs a single
    // Refresh.
    for (Topic_Table_Model* model : {Pub, Sub}) {
        connect(model, &QAbstractItemModel::dataChanged, this, &Topic_Editor_Checks::Schedule);
        connect(model, &QAbstractItemModel::modelReset, this, &Topic_Editor_Checks::Schedule);
        connect(model, &QAbstractItemModel::layoutChanged, this, &Topic_Editor_Checks::Schedule);
        connect(model, &QAbstractItemModel::rowsInserted, this, &Topic_Editor_Checks::Schedule);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &Topic_Editor_Checks::Schedule);
    }
    Set_Lang();
    Refresh();
}

Data_Map_Widget* Topic_Editor_Checks::Map(Topic_Table_Kind kind) const
{
    return kind == Topic_Table_Kind::Publish ? DM_Publish : DM_Subscribe;
}

Topic_Table_Model* Topic_Editor_Checks::Model(Topic_Table_Kind kind) const
{
    return kind == Topic_Table_Kind::Publish ? Pub : Sub;
}

QTableView* Topic_Editor_Checks::View(Topic_Table_Kind kind) const
{
    return kind == Topic_Table_Kind::Publish ? Pub_View : Sub_View;
}

// Re-applies every visible text and the maps' accessible names, so it can be called again whenever
// the language changes.
void Topic_Editor_Checks::Set_Lang()
{
    L_Data_Map->setText(State.Str(text::Data_Map));
    L_Map_Publish->setText(State.Str(text::Map_Publish));
    L_Map_Subscribe->setText(State.Str(text::Map_Subscribe));
    DM_Publish->setAccessibleName(State.Str(text::Map_Publish));
    DM_Subscribe->setAccessibleName(State.Str(text::Map_Subscribe));
    L_Map_Legend->setText(State.Str(text::Map_Legend));
    Btn_Find_Free_Block->setText(State.Str(text::Find_Free_Block));
    Btn_Find_Free_Block->setToolTip(State.Str(text::Find_Free_Block_Hint));
    Btn_Export_Png->setText(State.Str(text::Export_Png));
    Btn_Export_Png->setToolTip(State.Str(text::Export_Png_Hint));
    P_Findings->Set_Lang();
    // The certificate verdicts are worded when they are made: made again in the new language.
    if (Par_Gen_Bytes) {
        Check_Parameters();
        Refresh();
    }
}

// Resets what the last opening read before reading again, so a document that vanished since then
// leaves nothing stale. Ok keeps the bytes and Failed becomes an error finding. Any other status
// leaves both the bytes and the parameter findings empty. The maps' frames are cleared before
// recomputing.
void Topic_Editor_Checks::Form_Show()
{
    Par_Gen_Bytes.reset();
    Param_Findings.clear();
    File_Read read = Read_Bounded_File_Below(State.Conf_Dir, State.ParGen_File);
    if (read.status == File_Read_Status::Ok) {
        Par_Gen_Bytes = std::move(read.bytes);
    } else if (read.status == File_Read_Status::Failed) {
        Finding f;
        f.severity = Finding_Severity::Error;
        f.document = Finding_Document::Par_Gen;
        f.raw_text = Read_Refusal(State.ParGen_File, read.error);
        Param_Findings.push_back(std::move(f));
    }
    Check_Parameters();
    DM_Publish->Set_Selected_Row(0);
    DM_Subscribe->Set_Selected_Row(0);
    Refresh();
}

// Params is reset first, so values from an earlier document never outlive it. Without bytes,
// Param_Findings is left as Form_Show set it, which keeps a read failure's finding visible.
void Topic_Editor_Checks::Check_Parameters()
{
    Params.reset();
    if (!Par_Gen_Bytes)
        return;
    Par_Gen_Check check = Check_Par_Gen_Bytes(Par_Gen_Bytes, State.Strings, QDateTime::currentDateTimeUtc());
    Params = std::move(check.values);
    Param_Findings = std::move(check.findings);
}

// The zero timer fires once control returns to the event loop. For example, five dataChanged
// signals from one paste queue one timer and cause one Refresh. The lambda checks Pending because
// a direct Refresh in between clears the flag, which makes the queued run a no-op.
void Topic_Editor_Checks::Schedule()
{
    // Many cells change at once (a pasted row, a load): one recomputation after them.
    if (Pending)
        return;
    Pending = true;
    QTimer::singleShot(0, this, [this] {
        if (Pending)
            Refresh();
    });
}

// Clearing Pending first cancels any queued run, since this pass already covers it. The parameter
// findings are appended to the table findings and then sorted together. The markers read the list
// before it is moved into the panel. The viewports are repainted because the markers draw on them.
void Topic_Editor_Checks::Refresh()
{
    Pending = false;
    Findings found = Check_Topic_Editor(Params ? &*Params : nullptr, Pub->Data(), Sub->Data());
    found.insert(found.end(), Param_Findings.begin(), Param_Findings.end());
    Sort_Findings(found);
    Pub_Marker->Set_Rows(found, Publish_Section);
    Sub_Marker->Set_Rows(found, Subscribe_Section);
    P_Findings->Set_Findings(std::move(found));
    Pub_View->viewport()->update();
    Sub_View->viewport()->update();
    DM_Publish->Set_Table(Pub->Data());
    DM_Subscribe->Set_Table(Sub->Data());
}

// The findings as of the last Refresh, as the panel holds them.
const Findings& Topic_Editor_Checks::Current() const
{
    return P_Findings->All();
}

// Refreshes first so that edits still waiting on the timer are counted. For example, 2 errors, 1
// warning and 0 notes fill the text with 3, 2, 1 and 0, in that order.
QString Topic_Editor_Checks::Remaining_Line()
{
    Refresh();
    const Finding_Counts counts = Count_Findings(Current());
    if (counts.Total() == 0)
        return {};
    return State.Str(text::Saved_With_Findings)
        .arg(counts.Total())
        .arg(counts.errors)
        .arg(counts.warnings)
        .arg(counts.notes);
}

// Only findings on the topic document with a row of 1 or more name a cell. Rows are 1-based, while
// model indexes are 0-based. A column of 0 or less falls back to column 1, so row 3, column 0
// selects index (2, 1).
void Topic_Editor_Checks::Select_Finding(const Finding& finding)
{
    if (finding.document != Finding_Document::Topics || finding.row < 1)
        return;
    const Topic_Table_Kind kind =
        finding.section == Publish_Section ? Topic_Table_Kind::Publish : Topic_Table_Kind::Subscribe;
    QTableView* view = View(kind);
    // A table's page is its view's parent widget.
    Pages->setCurrentWidget(view->parentWidget());
    const QModelIndex index = Model(kind)->index(finding.row - 1, finding.column > 0 ? finding.column : 1);
    view->setCurrentIndex(index);
    view->scrollTo(index);
    view->setFocus(Qt::OtherFocusReason);
}

// Keeps the column of the current cell when there is one, otherwise column 1. The 1-based row
// becomes model row row - 1.
void Topic_Editor_Checks::Select_Row(Topic_Table_Kind kind, int row, bool show_table)
{
    QTableView* view = View(kind);
    const int column = view->currentIndex().isValid() ? view->currentIndex().column() : 1;
    const QModelIndex index = Model(kind)->index(row - 1, column);
    view->setCurrentIndex(index);
    view->scrollTo(index);
    Last_Table = kind;
    // The row's table is shown beside the map; the focus moves to it only when asked.
    Pages->setCurrentWidget(view->parentWidget());
    if (show_table)
        view->setFocus(Qt::OtherFocusReason);
}

// Pages other than the two table pages leave the maps as they are.
void Topic_Editor_Checks::Page_Changed(int index)
{
    QWidget* page = Pages->widget(index);
    if (page == Pub_View->parentWidget())
        Follow_Table(Topic_Table_Kind::Publish);
    else if (page == Sub_View->parentWidget())
        Follow_Table(Topic_Table_Kind::Subscribe);
}

// The maps count rows from 1, and 0 means no frame. An invalid current index therefore clears the
// frame, and the other map is always cleared so that only one row is framed.
void Topic_Editor_Checks::Follow_Table(Topic_Table_Kind kind)
{
    // Only the table shown speaks for the map: the other table's current row is not framed.
    if (Pages->currentWidget() != View(kind)->parentWidget())
        return;
    Last_Table = kind;
    const QModelIndex current = View(kind)->currentIndex();
    Map(kind)->Set_Selected_Row(current.isValid() ? current.row() + 1 : 0);
    Map(kind == Topic_Table_Kind::Publish ? Topic_Table_Kind::Subscribe : Topic_Table_Kind::Publish)
        ->Set_Selected_Row(0);
}

// Builds the preview from the template text and the row's type and dimension cells. The last
// argument tells the preview whether the row publishes.
QString Topic_Editor_Checks::Preview_Text(Topic_Table_Kind kind, int row, const QString& template_text) const
{
    const Topic_Table_Data& table = Model(kind)->Data();
    const Payload_Preview preview =
        Preview_Payload(template_text, table.Cell(row, Publish_Col::Data_Type), table.Cell(row, Publish_Col::Dimension),
                        kind == Topic_Table_Kind::Publish);
    return Payload_Preview_Text(preview, State.Strings);
}

// The same preview as Preview_Text, but the tooltip joins the example payload and its verdict on
// two lines.
QString Topic_Editor_Checks::Tooltip_Text(Topic_Table_Kind kind, int row, const QString& template_text) const
{
    const Topic_Table_Data& table = Model(kind)->Data();
    const Payload_Preview preview =
        Preview_Payload(template_text, table.Cell(row, Publish_Col::Data_Type), table.Cell(row, Publish_Col::Dimension),
                        kind == Topic_Table_Kind::Publish);
    return State.Str(text::Example_Payload).arg(preview.payload) + u'\n' + Payload_Verdict_Text(preview, State.Strings);
}

// Takes the publish map when it frames a row, otherwise the subscribe map. A dimension that does
// not parse counts as -1. So when no row is framed, or the dimension is below 1, a warning is
// shown and nothing changes.
void Topic_Editor_Checks::Find_Free_Block()
{
    Data_Map_Widget* map = DM_Publish->Selected_Row() != 0 ? DM_Publish : DM_Subscribe;
    const int row = map->Selected_Row();
    const Topic_Table_Kind kind = map->Kind();
    const int dimension = row > 0 ? Str_To_Int_Def(Model(kind)->Cell(row, Publish_Col::Dimension), -1) : -1;
    if (row == 0 || dimension < 1) {
        Boxes.Warning(State.Str(text::No_Row_Picked));
        return;
    }
    // Brings the map up to date with edits still waiting on the timer before searching it.
    Refresh();
    const std::optional<int> at = map->Map().Find_Free_Block(dimension, row);
    if (!at) {
        Boxes.Warning(State.Str(text::No_Free_Block).arg(dimension));
        return;
    }
    // Writes the found start into the row's Position cell, recomputes, and then frames the row
    // again on the refreshed map.
    Model(kind)->Set_Cell(row, Publish_Col::Position, QString::number(*at));
    Refresh();
    map->Set_Selected_Row(row);
}

// Lays out the picture as margin, publish map, gap, subscribe map, margin. For example, two maps
// 300 wide give 12 + 300 + 16 + 300 + 12 = 640, which leaves 616 for the legend. Headings take the
// taller of the two wrapped headings. The maps start 6 below the headings, the legend starts 10
// below the taller map, and a margin closes the bottom.
QImage Topic_Editor_Checks::Map_Picture() const
{
    // Printed matter: drawn in paper colours whatever the windows' palette, as the report draws it.
    const QPalette palette = Paper_Palette();
    const QSize pub = DM_Publish->sizeHint();
    const QSize sub = DM_Subscribe->sizeHint();
    constexpr int margin = 12;
    constexpr int gap = 16;
    const int width = margin + pub.width() + gap + sub.width() + margin;
    QFont heading_font = DM_Publish->font();
    heading_font.setBold(true);
    const QFontMetrics heading_metrics(heading_font);
    const QFontMetrics text_metrics(DM_Publish->font());
    // Measures the height of the wrapped text in a given width. The 10000 is only vertical room so
    // that the text is never cut while measuring.
    const auto wrapped = [](const QFontMetrics& metrics, int room, const QString& text) {
        return metrics.boundingRect(QRect(0, 0, room, 10000), Qt::TextWordWrap, text).height();
    };
    const QString pub_heading = State.Str(text::Map_Publish);
    const QString sub_heading = State.Str(text::Map_Subscribe);
    const QString legend = State.Str(text::Map_Legend);
    const int heading_height = std::max(wrapped(heading_metrics, pub.width(), pub_heading),
                                        wrapped(heading_metrics, sub.width(), sub_heading));
    const int legend_room = width - 2 * margin;
    const int legend_height = wrapped(text_metrics, legend_room, legend);
    const int maps_top = margin + heading_height + 6;
    const int legend_top = maps_top + std::max(pub.height(), sub.height()) + 10;

    QImage image(width, legend_top + legend_height + margin, QImage::Format_RGB32);
    image.fill(palette.color(QPalette::Window));
    QPainter painter(&image);
    painter.setPen(palette.color(QPalette::WindowText));
    painter.setFont(heading_font);
    painter.drawText(QRect(margin, margin, pub.width(), heading_height), Qt::TextWordWrap, pub_heading);
    painter.drawText(QRect(margin + pub.width() + gap, margin, sub.width(), heading_height), Qt::TextWordWrap,
                     sub_heading);
    // The maps as they are, without the frame of the row picked on them, in their own font.
    painter.setFont(DM_Publish->font());
    // The translations add up: the second one moves from the publish map's origin over to the
    // subscribe map's origin. resetTransform returns to image coordinates for the legend.
    painter.translate(margin, maps_top);
    Paint_Data_Map(painter, DM_Publish->Map(), Data_Map_Bytes_Per_Line, palette);
    painter.translate(pub.width() + gap, 0);
    Paint_Data_Map(painter, DM_Subscribe->Map(), Data_Map_Bytes_Per_Line, palette);
    painter.resetTransform();
    // The pen and font are set again because the maps were drawn with this same painter.
    painter.setPen(palette.color(QPalette::WindowText));
    painter.setFont(DM_Publish->font());
    painter.drawText(QRect(margin, legend_top, legend_room, legend_height), Qt::TextWordWrap, legend);
    return image;
}

// The picture is encoded into the in-memory buffer, which must be open before the writer uses it.
// An encoding failure returns the writer's error text; otherwise the result of Atomic_Save is
// returned.
QString Topic_Editor_Checks::Export_Png(const QString& path) const
{
    // Encoded in memory, then written as every file is.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(Map_Picture()))
        return writer.errorString();
    return Atomic_Save(path, bytes);
}

void Topic_Editor_Checks::Export_Png_Clicked()
{
    const QString path = QFileDialog::getSaveFileName(Pages->window(), State.Str(text::Export_Png), State.Conf_Dir,
                                                      State.Str(text::Png_Files));
    // An empty path means the dialog was cancelled, so nothing is written and no message is shown.
    if (path.isEmpty())
        return;
    const QString error = Export_Png(path);
    if (!error.isEmpty())
        Boxes.Error(State.Str(text::Picture_Not_Written).arg(error));
    else
        Boxes.Information(State.Str(text::Picture_Saved).arg(QDir::toNativeSeparators(path)));
}

// Handles only tooltip events on the two viewports. A point outside the Template column, or over
// an empty template cell, returns false so the view's own tooltip handling runs.
bool Topic_Editor_Checks::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QObject::eventFilter(object, event);
    for (Topic_Table_Kind kind : {Topic_Table_Kind::Publish, Topic_Table_Kind::Subscribe}) {
        QTableView* view = View(kind);
        if (object != view->viewport())
            continue;
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = view->indexAt(help->pos());
        if (!index.isValid() || index.column() != Template_Column(kind))
            return false;
        // The model's Cell counts rows from 1, hence the + 1 on the view's 0-based row.
        const int row = index.row() + 1;
        const QString text = Model(kind)->Cell(row, index.column());
        if (text.isEmpty())
            return false;
        // Passing the cell's rectangle makes the tooltip hide once the pointer leaves that cell.
        // Returning true consumes the event.
        QToolTip::showText(help->globalPos(), Tooltip_Text(kind, row, text), view->viewport(), view->visualRect(index));
        return true;
    }
    return QObject::eventFilter(object, event);
}

} // namespace kt
