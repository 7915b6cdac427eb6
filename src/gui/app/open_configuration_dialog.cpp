// SPDX-License-Identifier: MIT
#include "gui/app/open_configuration_dialog.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

#include "state/program_state.h"
#include "gui/common/title_panel.h"
#include "state/workspace.h"
#include "text/text_ids.h"

namespace kt {

namespace {

// Items never wider than the list: a long name is elided in the middle (the view's elide mode)
// instead of making the list scroll sideways; hovering an elided name shows the whole name.
class Fit_Width_Delegate final : public QStyledItemDelegate {
  public:
    // The delegate keeps the list to read its viewport width; the list, as its parent, owns it.
    explicit Fit_Width_Delegate(QListWidget* list) : QStyledItemDelegate(list), List(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Caps the hint at the viewport width. Example: a hint of 500 in a viewport of 300 gives
        // 300. The max with 1 keeps the width positive while the viewport is still 0 wide before
        // its first layout.
        size.setWidth(std::min(size.width(), std::max(List->viewport()->width(), 1)));
        return size;
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        const QString name = index.data().toString();
        // A tool tip is shown only when the name is wider than the item's rectangle less 8 pixels.
        // Example: a rectangle of 300 and a name 295 wide gives 295 > 292, so it shows. Short
        // names and other help events go to the base class.
        if (event->type() == QEvent::ToolTip && option.fontMetrics.horizontalAdvance(name) > option.rect.width() - 8) {
            QToolTip::showText(event->globalPos(), name, view);
            // Returning true marks the event handled, so the base class shows no second tip.
            return true;
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

  private:
    QListWidget* List;
};

} // namespace

Open_Configuration_Dialog::Open_Configuration_Dialog(Program_State& state, QWidget* parent)
    : QDialog(parent), State(state)
{
    setObjectName(QStringLiteral("TFOpenConf"));
    Title_Bar = new Title_Panel(this);
    List_Label = new QLabel(this);
    List_Label->setObjectName(QStringLiteral("L_List"));
    Folder_List = new QListWidget(this);
    Folder_List->setObjectName(QStringLiteral("ListBox1"));
    Folder_List->setSelectionMode(QAbstractItemView::SingleSelection);
    Folder_List->setTextElideMode(Qt::ElideMiddle);
    // Together with the Adjust resize mode and the delegate, this keeps names inside the list's
    // width. Items are laid out again whenever the list is resized, so the delegate's cap follows
    // the window.
    Folder_List->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Folder_List->setResizeMode(QListView::Adjust);
    Folder_List->setItemDelegate(new Fit_Width_Delegate(Folder_List));
    List_Label->setBuddy(Folder_List);
    const Ok_Cancel_Row buttons = Make_Ok_Cancel(this);
    Ok_Button = buttons.Ok;
    Cancel_Button = buttons.Cancel;

    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 12, 16, 12);
    body->addWidget(List_Label);
    body->addWidget(Folder_List, 1);
    body->addLayout(buttons.Row);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Title_Bar);
    layout->addLayout(body, 1);
    // Room for the title strip and a few names, however small the user makes it.
    setMinimumSize(380, 300);
    resize(460, 420);

    // The row is -1 when the list has no current row. The bounds check leaves Chosen_Name as it
    // was then. Rows index Folder_Names because the list is filled from it in the same order.
    connect(Folder_List, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row < Folder_Names.size())
            Chosen_Name = Folder_Names.at(row);
    });
    // OK accepts as it stands; the choice is whatever Chosen_Name holds at that moment.
    connect(Ok_Button, &QPushButton::clicked, this, &QDialog::accept);
    connect(Cancel_Button, &QPushButton::clicked, this, &QDialog::reject);
    Set_Lang();
}

void Open_Configuration_Dialog::Set_Lang()
{
    setWindowTitle(State.Str(text::Open_Conf_Title));
    Title_Bar->Set_Title(State.Str(text::Open_Conf_Heading));
    List_Label->setText(State.Str(text::Open_Conf_List_Label));
    Folder_List->setToolTip(State.Str(text::Open_Conf_List_Tip));
    Ok_Button->setText(State.Str(text::Open_Conf_Ok));
    Ok_Button->setToolTip(State.Str(text::Open_Conf_Ok_Tip));
    Cancel_Button->setText(State.Str(text::Open_Conf_Cancel));
    Cancel_Button->setToolTip(State.Str(text::Open_Conf_Cancel_Tip));
}

// The row must be a valid index into Folder_Names. Chosen_Name is set directly rather than left to
// the currentRowChanged handler, because no signal fires when the row is already current.
void Open_Configuration_Dialog::Select_Row(int row)
{
    Folder_List->setCurrentRow(row);
    Chosen_Name = Folder_Names.at(row);
}

void Open_Configuration_Dialog::showEvent(QShowEvent* event)
{
    // Read again on every show, so folders added or removed since the last show appear as they are
    // now.
    Folder_Names = Load_Existing_Configuration(State.Projects_Dir);
    // With signals blocked, any currentRowChanged sent while the list is cleared and refilled does
    // not reach the handler, so Chosen_Name keeps the last choice.
    Folder_List->blockSignals(true);
    Folder_List->clear();
    Folder_List->addItems(Folder_Names);
    Folder_List->blockSignals(false);
    // A negative result leaves no row selected; Chosen_Name then still holds the previous choice.
    const int row = Open_Preselection(Folder_Names, State);
    if (row >= 0)
        Select_Row(row);
    Folder_List->setFocus();
    QDialog::showEvent(event);
}

} // namespace kt
