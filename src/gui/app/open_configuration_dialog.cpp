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
    explicit Fit_Width_Delegate(QListWidget* list) : QStyledItemDelegate(list), List(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setWidth(std::min(size.width(), std::max(List->viewport()->width(), 1)));
        return size;
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        const QString name = index.data().toString();
        if (event->type() == QEvent::ToolTip && option.fontMetrics.horizontalAdvance(name) > option.rect.width() - 8) {
            QToolTip::showText(event->globalPos(), name, view);
            return true;
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

  private:
    QListWidget* List;
};

} // namespace

Open_Configuration_Dialog::Open_Configuration_Dialog(Program_State& state, QWidget* parent) : QDialog(parent), State(state)
{
    setObjectName(QStringLiteral("TFOpenConf"));
    P_Title = new Title_Panel(this);
    L_List = new QLabel(this);
    L_List->setObjectName(QStringLiteral("L_List"));
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setTextElideMode(Qt::ElideMiddle);
    ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBox1->setResizeMode(QListView::Adjust);
    ListBox1->setItemDelegate(new Fit_Width_Delegate(ListBox1));
    L_List->setBuddy(ListBox1);
    const Ok_Cancel_Row buttons = Make_Ok_Cancel(this);
    Btn_OK = buttons.Ok;
    Btn_Cancel = buttons.Cancel;

    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 12, 16, 12);
    body->addWidget(L_List);
    body->addWidget(ListBox1, 1);
    body->addLayout(buttons.Row);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(P_Title);
    layout->addLayout(body, 1);
    // Room for the title strip and a few names, however small the user makes it.
    setMinimumSize(380, 300);
    resize(460, 420);

    connect(ListBox1, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row < SL.size())
            Name_Conf = SL.at(row);
    });
    connect(Btn_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    Set_Lang();
}

void Open_Configuration_Dialog::Set_Lang()
{
    setWindowTitle(State.Str(text::Open_Conf_Title));
    P_Title->Set_Title(State.Str(text::Open_Conf_Heading));
    L_List->setText(State.Str(text::Open_Conf_List_Label));
    ListBox1->setToolTip(State.Str(text::Open_Conf_List_Tip));
    Btn_OK->setText(State.Str(text::Open_Conf_Ok));
    Btn_OK->setToolTip(State.Str(text::Open_Conf_Ok_Tip));
    Btn_Cancel->setText(State.Str(text::Open_Conf_Cancel));
    Btn_Cancel->setToolTip(State.Str(text::Open_Conf_Cancel_Tip));
}

void Open_Configuration_Dialog::Select_Row(int row)
{
    ListBox1->setCurrentRow(row);
    Name_Conf = SL.at(row);
}

void Open_Configuration_Dialog::showEvent(QShowEvent* event)
{
    SL = Load_Existing_Configuration(State.Projects_Dir);
    ListBox1->blockSignals(true);
    ListBox1->clear();
    ListBox1->addItems(SL);
    ListBox1->blockSignals(false);
    const int row = Open_Preselection(SL, State);
    if (row >= 0)
        Select_Row(row);
    ListBox1->setFocus();
    QDialog::showEvent(event);
}

} // namespace kt
