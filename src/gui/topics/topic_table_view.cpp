// SPDX-License-Identifier: MIT
#include "gui/topics/topic_table_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStylePainter>

#include <algorithm>

#include "common/escaped_text.h"

namespace kt {

namespace {

const char* const Initial_Text = "kt_initial_text";

const Topic_Column* Column_Of(const QModelIndex& index)
{
    const auto* model = qobject_cast<const Topic_Table_Model*>(index.model());
    if (!model || index.column() < 0 || index.column() >= model->Columns().size())
        return nullptr;
    return &model->Columns().at(index.column());
}

QString Editor_Text(QWidget* editor)
{
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        return combo->currentText();
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        return line->text();
    return {};
}

// Ctrl+Tab or Ctrl+Shift+Tab: 1 forward, -1 backward, 0 for any other event.
int Leave_Direction(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return 0;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (!(key->modifiers() & Qt::ControlModifier))
        return 0;
    if (key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier)))
        return -1;
    return key->key() == Qt::Key_Tab ? 1 : 0;
}

// The width of a header section that shows the caption whole, as the header's style lays it out.
int Header_Width(const QHeaderView* header, const QString& caption)
{
    QStyleOptionHeader option;
    option.initFrom(header);
    option.orientation = Qt::Horizontal;
    option.text = caption;
    return header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header).width();
}

bool Is_Check_Cell(const QModelIndex& index)
{
    const Topic_Column* column = Column_Of(index);
    return column && column->editor == Topic_Editor_Kind::Check_Box;
}

QRect Check_Rect(const QStyleOptionViewItem& option)
{
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    const int w = style->pixelMetric(QStyle::PM_IndicatorWidth, &option, option.widget);
    const int h = style->pixelMetric(QStyle::PM_IndicatorHeight, &option, option.widget);
    return QStyle::alignedRect(option.direction, Qt::AlignCenter, QSize(w, h), option.rect);
}

} // namespace

void Topic_Cell_Delegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!Is_Check_Cell(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QStyle* style = cell.widget ? cell.widget->style() : QApplication::style();
    // The cell without its indicator, then the indicator in the middle.
    QStyleOptionViewItem background = cell;
    background.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    background.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, cell.widget);
    QStyleOptionViewItem indicator = cell;
    indicator.rect = Check_Rect(cell);
    indicator.state &= ~QStyle::State_HasFocus;
    indicator.state |= cell.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &indicator, painter, cell.widget);
}

bool Topic_Cell_Delegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                      const QModelIndex& index)
{
    if (!Is_Check_Cell(index) || !(index.flags() & Qt::ItemIsUserCheckable) || !(index.flags() & Qt::ItemIsEnabled))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    switch (event->type()) {
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !Check_Rect(option).contains(mouse->position().toPoint()))
            return false;
        break;
    }
    case QEvent::MouseButtonPress:
        return false; // the press makes the cell current; the release toggles
    case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        return mouse->button() == Qt::LeftButton && Check_Rect(option).contains(mouse->position().toPoint());
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Space && key != Qt::Key_Select)
            return false;
        break;
    }
    default:
        return false;
    }
    const bool checked = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
    return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

bool Topic_Cell_Delegate::eventFilter(QObject* object, QEvent* event)
{
    if (const int direction = Leave_Direction(event)) {
        if (auto* view = qobject_cast<Topic_Table_View*>(parent())) {
            view->Leave_Table(direction > 0);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

QString Topic_Cell_Delegate::displayText(const QVariant& value, const QLocale& locale) const
{
    // The lines of a text of several lines (a template) stay lines of the cell (the base class
    // gives them as line separators); within each line every other control or invisible character
    // is escaped.
    QString text = QStyledItemDelegate::displayText(value, locale);
    text.replace(u'\n', QChar::LineSeparator);
    QStringList lines = text.split(QChar::LineSeparator);
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        line = Escape_Control_Characters(line);
    }
    return lines.join(QChar::LineSeparator);
}

QWidget* Topic_Cell_Delegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const
{
    const Topic_Column* column = Column_Of(index);
    if (!column)
        return QStyledItemDelegate::createEditor(parent, option, index);
    switch (column->editor) {
    case Topic_Editor_Kind::List:
    case Topic_Editor_Kind::Text_List: {
        auto* combo = new QComboBox(parent);
        combo->setEditable(column->editor == Topic_Editor_Kind::Text_List);
        combo->addItems(column->items);
        if (combo->isEditable()) {
            combo->setInsertPolicy(QComboBox::NoInsert);
            // What is typed stays as typed: no completion from the suggestions ("$VALUE" must not
            // become "$VALUE$" behind the user's back; the validation reports it instead).
            combo->setCompleter(nullptr);
        }
        return combo;
    }
    case Topic_Editor_Kind::Text: {
        auto* line = new QLineEdit(parent);
        line->setFrame(false);
        return line;
    }
    default:
        return nullptr;
    }
}

void Topic_Cell_Delegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const QString text = index.data(Qt::EditRole).toString();
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        if (combo->isEditable()) {
            combo->setEditText(text);
            // Typing over the cell replaces its text, as in a text cell.
            combo->lineEdit()->selectAll();
        } else
            combo->setCurrentIndex(combo->findText(text));
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setText(text);
    } else {
        QStyledItemDelegate::setEditorData(editor, index);
    }
    // What the editor shows may differ from the cell (a line editor flattens line breaks): an
    // editor left unchanged must give the cell back untouched.
    editor->setProperty(Initial_Text, Editor_Text(editor));
}

void Topic_Cell_Delegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (!qobject_cast<QComboBox*>(editor) && !qobject_cast<QLineEdit*>(editor)) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    const QString text = Editor_Text(editor);
    if (text == editor->property(Initial_Text).toString())
        return;
    if (auto* combo = qobject_cast<QComboBox*>(editor); combo && !combo->isEditable() && combo->currentIndex() < 0)
        return;
    model->setData(index, text, Qt::EditRole);
}

Topic_Table_View::Topic_Table_View(QWidget* parent) : QTableView(parent)
{
    setItemDelegate(new Topic_Cell_Delegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setWordWrap(false);
    // Sideways the table stops only where a column starts (Snap_Sideways): the column at the left
    // edge always shows from its start beside the row numbers, never only its right part with its
    // text cut away.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &Topic_Table_View::Snap_Sideways);
    // The numbering column is the row header: it stays in view when the table scrolls sideways
    // and is never a stop of Tab or Enter. Model column 0 stays hidden behind it.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    verticalHeader()->setHighlightSections(false);
    verticalHeader()->setSectionsClickable(true);
    connect(verticalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        const QModelIndex current = currentIndex();
        const QList<int> columns = Visible_Columns();
        if (columns.size() < 2)
            return;
        const int column = current.isValid() && current.column() != 0 && !isColumnHidden(current.column())
                               ? current.column()
                               : columns.at(1);
        Set_Current_Cell({section + 1, column});
    });
    connect(verticalHeader(), &QHeaderView::sectionDoubleClicked, this,
            [this](int section) { Q_EMIT Cell_Double_Clicked(section + 1, 0); });
    // The corner above the row numbers carries the numbering column's caption.
    if (auto* corner = findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        Corner = corner;
        Corner->installEventFilter(this);
    }
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setMinimumSectionSize(8);
    // Header double-clicks, on a section or on its border, go to the editor alone: the column fit
    // is governed by the user's option.
    disconnect(horizontalHeader(), &QHeaderView::sectionHandleDoubleClicked, this, nullptr);
    connect(horizontalHeader(), &QHeaderView::sectionDoubleClicked, this,
            [this](int column) { Q_EMIT Cell_Double_Clicked(0, column); });
    connect(horizontalHeader(), &QHeaderView::sectionHandleDoubleClicked, this,
            [this](int column) { Q_EMIT Cell_Double_Clicked(0, column); });
}

int Topic_Table_View::Column_Start(int x, bool after) const
{
    // The starts of the shown columns, in the header's own coordinates (no scrolling).
    const QHeaderView* header = horizontalHeader();
    int best = after ? -1 : 0;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical))
            continue;
        const int start = header->sectionPosition(logical);
        if (after && start >= x)
            return start;
        if (!after && start <= x)
            best = start;
    }
    return after ? std::max(x, header->length()) : best;
}

void Topic_Table_View::updateGeometries()
{
    QTableView::updateGeometries();
    // The last column may be scrolled to the left edge too: the range ends at its start, the
    // room right of it left empty.
    QScrollBar* bar = horizontalScrollBar();
    if (bar->maximum() > 0) {
        const int last = Column_Start(bar->maximum(), true);
        if (last > bar->maximum() && last < horizontalHeader()->length())
            bar->setMaximum(last);
    }
}

void Topic_Table_View::Snap_Sideways(int value)
{
    // A value between two column starts moves on to the next start in the direction it went.
    const int snapped = Column_Start(value, value > Sideways_Offset);
    if (snapped != value && snapped <= horizontalScrollBar()->maximum()) {
        horizontalScrollBar()->setValue(snapped); // comes back here with a start
        return;
    }
    Sideways_Offset = value;
}

void Topic_Table_View::Set_Topic_Model(Topic_Table_Model* model)
{
    Model = model;
    setModel(model);
    if (!Model)
        return;
    connect(Model, &QAbstractItemModel::headerDataChanged, this, &Topic_Table_View::Update_Numbering_Width);
    const QList<Topic_Column>& columns = Model->Columns();
    for (int c = 0; c < columns.size(); ++c)
        setColumnWidth(c, columns.at(c).width);
    Apply_Hidden_Columns();
    Update_Numbering_Width();
}

void Topic_Table_View::Update_Numbering_Width()
{
    if (!Model)
        return;
    // As wide as the numbering column's own width and its caption; the header widens itself for
    // its numbers.
    const int caption = Header_Width(verticalHeader(), Model->headerData(0, Qt::Horizontal).toString());
    verticalHeader()->setMinimumWidth(std::max(Model->Columns().at(0).width, caption));
    if (Corner)
        Corner->update();
}

void Topic_Table_View::Apply_Hidden_Columns()
{
    if (!Model)
        return;
    const QList<Topic_Column>& columns = Model->Columns();
    setColumnHidden(0, true); // shown as the row header
    for (int c = 1; c < columns.size(); ++c)
        setColumnHidden(c, columns.at(c).hidden);
}

Grid_Cell Topic_Table_View::Current_Cell() const
{
    const QModelIndex index = currentIndex();
    if (!index.isValid())
        return {1, 1};
    return {index.row() + 1, index.column()};
}

void Topic_Table_View::Set_Current_Cell(Grid_Cell cell)
{
    if (!Model)
        return;
    const QModelIndex index = Model->index(cell.row - 1, cell.column);
    setCurrentIndex(index);
    scrollTo(index);
}

QList<int> Topic_Table_View::Visible_Columns() const
{
    QList<int> columns{0}; // the numbering column, shown as the row header
    const QHeaderView* header = horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical != 0 && !header->isSectionHidden(logical))
            columns.append(logical);
    }
    return columns;
}

void Topic_Table_View::Fit_Column(int column)
{
    // The numbering column is the row header, which always fits its numbers and caption.
    if (!Model || column <= 0 || column >= Model->columnCount())
        return;
    // The style's own measures: the header section that shows the caption whole, and each cell
    // as its delegate draws it (a check box, or the widest line of a text).
    int widest = Header_Width(horizontalHeader(), Model->headerData(column, Qt::Horizontal).toString());
    // A cell is drawn in less than its column's width (the grid line takes its share).
    const int taken_by_view = columnWidth(column) - visualRect(Model->index(0, column)).width();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    for (int row = 0; row < Topic_Data_Rows; ++row) {
        const QModelIndex index = Model->index(row, column);
        if (Model->Cell(row + 1, column).isEmpty() && !(index.flags() & Qt::ItemIsUserCheckable))
            continue;
        widest = std::max(widest, itemDelegate()->sizeHint(option, index).width() + taken_by_view);
    }
    setColumnWidth(column, widest);
}

void Topic_Table_View::Commit_Editor()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void Topic_Table_View::Enter_Key()
{
    if (!Model)
        return;
    const QModelIndex index = currentIndex();
    if (!index.isValid())
        return;
    const std::optional<Grid_Cell> next =
        Grid_Enter_Next_Cell(Grid_Cell{index.row() + 1, index.column()}, Topic_Data_Rows, Visible_Columns());
    if (next)
        Set_Current_Cell(*next);
}

void Topic_Table_View::Leave_Table(bool forward)
{
    Commit_Editor();
    // The widget's own move, not the cell move of the table.
    QWidget::focusNextPrevChild(forward);
}

void Topic_Table_View::keyPressEvent(QKeyEvent* event)
{
    if (const int direction = Leave_Direction(event)) {
        Leave_Table(direction > 0);
        event->accept();
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Ctrl+Enter on a template cell opens the template window, as a double click does: the
    // keyboard's way to it.
    if (enter && (event->modifiers() & Qt::ControlModifier) && state() != QAbstractItemView::EditingState &&
        currentIndex().isValid() && currentIndex().column() == Dialog_Column) {
        event->accept();
        Q_EMIT Cell_Double_Clicked(currentIndex().row() + 1, currentIndex().column());
        return;
    }
    // Enter typed in a cell editor reaches the table too, while the editor is about to close:
    // closeEditor makes the move then.
    if (enter && state() == QAbstractItemView::EditingState) {
        event->accept();
        return;
    }
    if (enter && Jump_On_Enter && Jump_On_Enter()) {
        Enter_Key();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
    // Enter belongs to the table: it must not press a button of the dialog.
    if (enter)
        event->accept();
}

void Topic_Table_View::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && index.column() == Dialog_Column) {
        event->accept();
        Q_EMIT Cell_Double_Clicked(index.row() + 1, index.column());
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
    if (index.isValid())
        Q_EMIT Cell_Double_Clicked(index.row() + 1, index.column());
}

bool Topic_Table_View::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Corner && Model) {
        if (event->type() == QEvent::Paint) {
            QStylePainter painter(Corner);
            QStyleOptionHeader option;
            option.initFrom(Corner);
            option.rect = Corner->rect();
            option.position = QStyleOptionHeader::OnlyOneSection;
            option.orientation = Qt::Horizontal;
            option.text = Model->headerData(0, Qt::Horizontal).toString();
            option.textAlignment = Qt::AlignCenter;
            painter.drawControl(QStyle::CE_Header, option);
            return true;
        }
        if (event->type() == QEvent::MouseButtonDblClick) {
            Q_EMIT Cell_Double_Clicked(0, 0);
            return true;
        }
    }
    return QTableView::eventFilter(watched, event);
}

void Topic_Table_View::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTableView::closeEditor(editor, hint);
    // Enter in a cell editor commits it; with the option on it also moves on.
    if (hint == QAbstractItemDelegate::SubmitModelCache && Jump_On_Enter && Jump_On_Enter())
        Enter_Key();
}

} // namespace kt
