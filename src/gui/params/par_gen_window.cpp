// SPDX-License-Identifier: MIT
#include "gui/params/par_gen_window.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QResizeEvent>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <QHash>

#include <algorithm>
#include <limits>

#include "gui/broker/cert_verdict_label.h"
#include "gui/broker/connection_test_panel.h"
#include "storage/bounded_file.h"
#include "common/message_boxes.h"
#include "common/xml_document.h"
#include "compiler/configuration.h"
#include "gui/common/octet_chain.h"
#include "gui/common/title_panel.h"
#include "gui/common/window_memory.h"
#include "params/par_gen_validation.h"
#include "state/program_state.h"
#include "text/text_ids.h"

namespace kt {

namespace {

// Width of the single-column window when every caption fits in Caption_Width.
// Fit_Captions_And_Lists adds whatever the caption column grows by, so a widest caption of 200
// gives 460 + 200 - 165 = 495 as the single-column width.
constexpr int Dialog_Width = 460;
constexpr int Dialog_Height = 700;
// Narrowest width of the caption column. Captions that are wider in the current language widen the
// whole column to the widest one.
constexpr int Caption_Width = 165;
// Minimum width of each of the four octet fields in an address row. The row's stretch shares any
// extra width among them.
constexpr int Octet_Width = 40;
// Minimum width of a drop-down list, and the floor of the shared width that each panel's lists get
// in Fit_Captions_And_Lists.
constexpr int List_Width = 130;
// Number of visible lines in the certificate and key boxes of the TLS panel.
constexpr int Certificate_Lines = 4;
// The property that marks a caption of the caption column (a label or an address row's check box).
constexpr char Caption_Column[] = "kt_caption_column";

// Turns the Latin-1 widget names given as C strings into QStrings for object names and for
// deriving caption names.
QString Name(const char* text)
{
    return QString::fromLatin1(text);
}

} // namespace

// A text box for pasted certificates, keys and passwords. The box shows every line break as one
// "\n"; it remembers the text it was loaded with so the stored line breaks survive unchanged.
class Multi_Line_Box final : public QPlainTextEdit {
  public:
    // The fixed height is the line count times the font's line spacing, plus the document margin
    // and the frame width on both top and bottom, so exactly `lines` lines show. Tab moves the
    // focus instead of typing a tab. A one-line box has no room for a scroll bar, so it never
    // shows one.
    Multi_Line_Box(int lines, QWidget* parent) : QPlainTextEdit(parent)
    {
        setTabChangesFocus(true);
        // documentMargin is a floating-point value; it is truncated to whole pixels here.
        const int margin = static_cast<int>(document()->documentMargin());
        setFixedHeight(lines * fontMetrics().lineSpacing() + 2 * margin + 2 * frameWidth());
        if (lines == 1)
            setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }

    // The order matters: Shown_At_Load has to be read after setPlainText, because it records the
    // editor's own form of the loaded text, which Text later compares against.
    void Set_Text(const QString& text)
    {
        Loaded = text;
        setPlainText(text);
        Shown_At_Load = toPlainText();
    }

    // Hands Restore_Line_Breaks three texts: what the box holds now, what it showed right after
    // loading, and what was loaded. That function decides the text that is returned.
    QString Text() const { return Restore_Line_Breaks(toPlainText(), Shown_At_Load, Loaded); }

  private:
    QString Loaded;
    QString Shown_At_Load;
};

// A panel of the column: a header button that folds the rows away, and the rows below it.
class Collapsible_Panel final : public QFrame {
  public:
    // The header starts checked and shows a down arrow, so every panel opens expanded. The
    // header's object name is the panel's name plus "_Header". Toggling the header shows or hides
    // Body and flips the arrow between down and right.
    Collapsible_Panel(const QString& name, QWidget* parent) : QFrame(parent)
    {
        setObjectName(name);
        setFrameShape(QFrame::StyledPanel);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        Header = new QToolButton(this);
        Header->setObjectName(name + QStringLiteral("_Header"));
        Header->setCheckable(true);
        Header->setChecked(true);
        Header->setArrowType(Qt::DownArrow);
        Header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        Header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QFont bold = Header->font();
        bold.setBold(true);
        Header->setFont(bold);
        Body = new QWidget(this);
        Rows = new QVBoxLayout(Body);
        Rows->setContentsMargins(8, 6, 8, 8);
        Rows->setSpacing(4);
        outer->addWidget(Header);
        outer->addWidget(Body);
        // The checked state of the header is the single record of whether the panel is open;
        // Show_Field reads it and sets it.
        connect(Header, &QToolButton::toggled, this, [this](bool expanded) {
            Body->setVisible(expanded);
            Header->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
        });
    }

    // Checked means expanded. Order_TAB_Panels writes the numbered caption into it.
    QToolButton* Header = nullptr;
    // Holds the row widgets as direct children; Order_TAB_Panels walks those children to build the
    // keyboard order.
    QWidget* Body = nullptr;
    // Row_Builder appends each row here, and Build adds the connection test panel to the MQTT
    // panel's Rows.
    QVBoxLayout* Rows = nullptr;
};

namespace {

// Builds the rows of one panel, one widget per row, and records their texts for Set_Lang.
struct Row_Builder final {
    // References to the dialog's Caption_Texts and Hint_Texts. Each entry pairs a widget with a
    // string index that Set_Lang later turns into text in the current language.
    QList<std::pair<QWidget*, int>>& Captions;
    QList<std::pair<QWidget*, int>>& Hints;
    Collapsible_Panel* Panel = nullptr;
    // Build reads this right after each builder call to record the row for Move_GroupBoxs. A later
    // call overwrites it, so it must be read before the next row is built.
    QWidget* Row = nullptr; // the last row built

    // Each row is a widget of its own, so Move_GroupBoxs can hide the caption and the field
    // together, and so the row is one direct child of Body for the tab ordering.
    QHBoxLayout* New_Row()
    {
        Row = new QWidget(Panel->Body);
        auto* h = new QHBoxLayout(Row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        Panel->Rows->addWidget(Row);
        return h;
    }

    // The label's name is "L_" plus everything after the field name's first underscore, so
    // "E_MQTT_Server" gives "L_MQTT_Server". If the name has no underscore, indexOf returns -1 and
    // mid(0) keeps the whole name. The Caption_Column property lets Fit_Captions_And_Lists find
    // the label and widen it.
    QLabel* Caption(QHBoxLayout* h, const QString& field_name, int text)
    {
        auto* label = new QLabel(Row);
        label->setObjectName(QStringLiteral("L_") + field_name.mid(field_name.indexOf(QLatin1Char('_')) + 1));
        label->setFixedWidth(Caption_Width);
        label->setProperty(Caption_Column, true);
        h->addWidget(label);
        Captions.append({label, text});
        return label;
    }

    // The label becomes the edit's buddy, so the caption's mnemonic focuses the edit. The stretch
    // factor of 1 lets the edit fill the rest of the row.
    QLineEdit* Edit(const char* name, int caption, int hint)
    {
        QHBoxLayout* h = New_Row();
        QLabel* label = Caption(h, Name(name), caption);
        auto* edit = new QLineEdit(Row);
        edit->setObjectName(Name(name));
        // Raises QLineEdit's default length limit of 32767 characters to the largest int, so long
        // pasted values are not cut short.
        edit->setMaxLength(std::numeric_limits<int>::max());
        label->setBuddy(edit);
        h->addWidget(edit, 1);
        Hints.append({edit, hint});
        return edit;
    }

    // A Multi_Line_Box row. Set_Text and Text must be used on it instead of the plain-text calls,
    // or the remembered loaded text is bypassed.
    Multi_Line_Box* Box(const char* name, int lines, int caption, int hint)
    {
        QHBoxLayout* h = New_Row();
        QLabel* label = Caption(h, Name(name), caption);
        auto* box = new Multi_Line_Box(lines, Row);
        if (lines > 1) {
            // The caption stands beside the first line of a taller box.
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            // The top margin is the box's frame width plus its document margin. This lines the
            // caption's text up with the first line of text inside the box.
            label->setContentsMargins(0, box->frameWidth() + static_cast<int>(box->document()->documentMargin()), 0, 0);
        }
        box->setObjectName(Name(name));
        label->setBuddy(box);
        h->addWidget(box, 1);
        Hints.append({box, hint});
        return box;
    }

    // A check box carries its own text, so it goes into Captions itself and has no separate label.
    // It lacks the Caption_Column property, so the caption column's width fitting leaves it alone.
    QCheckBox* Check(const char* name, int caption, int hint)
    {
        QHBoxLayout* h = New_Row();
        auto* check = new QCheckBox(Row);
        check->setObjectName(Name(name));
        h->addWidget(check, 1);
        Captions.append({check, caption});
        Hints.append({check, hint});
        return check;
    }

    // The entries may be empty here; Set_Lang refills the lists listed in List_Texts with
    // translated texts. The trailing stretch keeps the list from filling the row. StrongFocus
    // takes the focus on Tab and on a click, but not on the wheel.
    QComboBox* List(const char* name, int caption, int hint, const QStringList& entries)
    {
        QHBoxLayout* h = New_Row();
        QLabel* label = Caption(h, Name(name), caption);
        auto* list = new QComboBox(Row);
        list->setObjectName(Name(name));
        list->setFocusPolicy(Qt::StrongFocus);
        list->addItems(entries);
        list->setMinimumWidth(List_Width);
        list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        label->setBuddy(list);
        h->addWidget(list);
        h->addStretch(1);
        Hints.append({list, hint});
        return list;
    }

    // An address row: a caption (label, or the row's check box when check_name is given) and four
    // octet fields separated by dot labels.
    Octet_Fields Address(const char* prefix, int caption, int first_hint, const char* check_name = nullptr,
                         int check_hint = 0, QCheckBox** check = nullptr)
    {
        // When check_name is given, `check` must point to a place to store the new check box,
        // because it is written through without a check.
        QHBoxLayout* h = New_Row();
        if (check_name) {
            auto* box = new QCheckBox(Row);
            box->setObjectName(Name(check_name));
            box->setFixedWidth(Caption_Width);
            box->setProperty(Caption_Column, true);
            h->addWidget(box);
            Captions.append({box, caption});
            Hints.append({box, check_hint});
            *check = box;
        } else {
            Caption(h, Name(prefix), caption);
        }
        Octet_Fields fields{};
        for (int i = 0; i < 4; ++i) {
            if (i > 0) {
                auto* dot = new QLabel(QStringLiteral("."), Row);
                // mid(2) drops the first two characters of the prefix, so "E_Ethernet_IP" gives
                // dot labels "L_Ethernet_IP_Dot1" to "L_Ethernet_IP_Dot3".
                dot->setObjectName(QStringLiteral("L_%1_Dot%2").arg(Name(prefix).mid(2)).arg(i));
                h->addWidget(dot);
            }
            auto* octet = new QLineEdit(Row);
            // The octet fields are named after the prefix with 1 to 4 appended, such as
            // "E_Ethernet_IP1".
            octet->setObjectName(Name(prefix) + QString::number(i + 1));
            octet->setMinimumWidth(Octet_Width);
            octet->setAlignment(Qt::AlignCenter);
            octet->setMaxLength(std::numeric_limits<int>::max());
            h->addWidget(octet, 1);
            // The four octet hints must be consecutive string indices that start at first_hint.
            // The first octet gets first_hint and the fourth gets first_hint + 3.
            Hints.append({octet, first_hint + i});
            fields[static_cast<size_t>(i)] = octet;
        }
        return fields;
    }
};

// Flattens the given address rows, in the order given, into one list of their octet fields for
// Install_Dot_Chain. Four rows give sixteen fields.
QList<QLineEdit*> Chain(std::initializer_list<const Octet_Fields*> rows)
{
    QList<QLineEdit*> chain;
    for (const Octet_Fields* row : rows)
        chain.append(QList<QLineEdit*>(row->begin(), row->end()));
    return chain;
}

// Copies the four texts into the four fields, index for index.
void Set_Octets(const Octet_Fields& fields, const Octet_Texts& texts)
{
    for (size_t i = 0; i < 4; ++i)
        fields[i]->setText(texts[i]);
}

// Reads the four octet texts, index for index, as Set_Octets writes them.
Octet_Texts Octets_Of(const Octet_Fields& fields)
{
    return {fields[0]->text(), fields[1]->text(), fields[2]->text(), fields[3]->text()};
}

// Lists the numbers from first to last, both included, as texts; an empty list when first > last.
// Numbers(1, 3) gives "1", "2", "3". Since the stored value is the list index, index 0 of such a
// list stands for `first`.
QStringList Numbers(int first, int last)
{
    QStringList entries;
    for (int i = first; i <= last; ++i)
        entries.append(QString::number(i));
    return entries;
}

} // namespace

// The order of the steps matters. Build creates every widget and the lists of texts.
// Order_TAB_Panels numbers the panel headers and sets the Tab order. Move_GroupBoxs sets which
// rows are visible. Set_Lang fills all the texts and, through Fit_Captions_And_Lists, computes
// Single_Column_Width. Only then is the dialog resized to that minimum width. Window_Memory is
// parented to the dialog, so it lives exactly as long as the dialog does.
TFParGen::TFParGen(Program_State& state, Message_Boxes& boxes, QWidget* parent)
    : QDialog(parent), State(state), Boxes(boxes)
{
    setObjectName(QStringLiteral("FParGen"));
    Allow_Maximize(this);
    setMinimumWidth(Dialog_Width);
    resize(Dialog_Width, Dialog_Height);
    Build();
    // Enter in a field presses no button: not OK, and not the broker test either, which a dialog
    // would otherwise take as its default button.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);
    Order_TAB_Panels();
    Move_GroupBoxs();
    Set_Lang();
    // Set_Lang may have raised the minimum width above Dialog_Width. Resizing to it makes the
    // dialog open as one column, with the captions fitting.
    resize(minimumWidth(), Dialog_Height);
    new Window_Memory(State, this);
}

TFParGen::~TFParGen() = default;

// Builds the title, the scrolling column of panels, and the OK and Cancel buttons. It then fills
// the panels row by row and records the rows whose visibility Move_GroupBoxs controls. It ends by
// connecting the controls that change the layout and installing the octet chains and the wheel
// filter.
void TFParGen::Build()
{
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(8, 8, 8, 8);
    main->setSpacing(6);

    // L_Title receives the panel's Code label and L_Subtitle its Title label. Set_Lang writes
    // their texts.
    auto* title = new Title_Panel(this, QStringLiteral("L_Title"), QStringLiteral("L_Subtitle"));
    title->layout()->setContentsMargins(8, 2, 8, 4);
    L_Title = title->Code();
    L_Subtitle = title->Title();
    main->addWidget(title);

    // widgetResizable makes the column follow the viewport's width. Since there is no horizontal
    // bar, the panels always fit across. The vertical bar is always shown, so the usable width
    // stays the same when panels fold or unfold.
    P_Panels = new QScrollArea(this);
    P_Panels->setObjectName(QStringLiteral("P_Panels"));
    P_Panels->setWidgetResizable(true);
    P_Panels->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    P_Panels->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* column = new QWidget(P_Panels);
    column->setObjectName(QStringLiteral("P_Panel_Column"));
    // This first layout holds the panels in one column. Arrange_Panels later deletes it and builds
    // new column layouts.
    Panel_Column = new QVBoxLayout(column);
    Panel_Column->setContentsMargins(0, 0, 0, 0);
    Panel_Column->setSpacing(4);
    P_Panels->setWidget(column);
    main->addWidget(P_Panels, 1);

    auto* buttons = new QWidget(this);
    buttons->setObjectName(QStringLiteral("P_Buttons"));
    auto* button_layout = new QHBoxLayout(buttons);
    button_layout->setContentsMargins(0, 0, 0, 0);
    button_layout->addStretch(1);
    Btn_OK = new QPushButton(buttons);
    Btn_OK->setObjectName(QStringLiteral("Btn_OK"));
    Btn_Cancel = new QPushButton(buttons);
    Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    for (QPushButton* button : {Btn_OK, Btn_Cancel}) {
        // Enter in a field must not save the configuration.
        button->setAutoDefault(false);
        button->setMinimumWidth(90);
        button_layout->addWidget(button);
    }
    main->addWidget(buttons);
    // The buttons' texts and hints go into the same lists as the field texts, so Set_Lang relabels
    // them too.
    Caption_Texts.append({Btn_OK, text::Par_Gen_Ok});
    Caption_Texts.append({Btn_Cancel, text::Par_Gen_Cancel});
    Hint_Texts.append({Btn_OK, text::Par_Gen_Ok_Tip});
    Hint_Texts.append({Btn_Cancel, text::Par_Gen_Cancel_Tip});
    connect(Btn_OK, &QPushButton::clicked, this, &TFParGen::Btn_OKClick);
    // Cancel closes the dialog without any checks; OK goes through Btn_OKClick.
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Panels keeps the order of creation. Order_TAB_Panels numbers the headers in this order, and
    // Arrange_Panels places the panels in it. The returned builder writes into the dialog's own
    // text lists.
    const auto add_panel = [&](const char* name, int caption) {
        auto* panel = new Collapsible_Panel(Name(name), column);
        Panel_Column->addWidget(panel);
        Panels.append({panel, caption});
        return Row_Builder{Caption_Texts, Hint_Texts, panel};
    };

    // The DeviceNet panel is created first, so its ID field is the first field, and showEvent
    // focuses it.
    Row_Builder dn = add_panel("CP_DeviceNet_Slave", text::Par_DeviceNet);
    E_DeviceNet_Slave_IDDevice =
        dn.Edit("E_DeviceNet_Slave_IDDevice", text::Par_DeviceNet_ID, text::Par_DeviceNet_ID_Tip);
    // These baud rate texts are not translated. The selected index, not the text, is stored in
    // DNETS_BAUDRATE.
    CB_DeviceNet_Slave_Baudrate = dn.List("CB_DeviceNet_Slave_Baudrate", text::Par_Baudrate, text::Par_Baudrate_Tip,
                                          {QStringLiteral("125K"), QStringLiteral("250K"), QStringLiteral("500K")});
    E_DeviceNet_Slave_NumByteIn = dn.Edit("E_DeviceNet_Slave_NumByteIn", text::Par_Bytes_In, text::Par_Bytes_In_Tip);
    E_DeviceNet_Slave_NumByteOut =
        dn.Edit("E_DeviceNet_Slave_NumByteOut", text::Par_Bytes_Out, text::Par_Bytes_Out_Tip);

    Row_Builder mq = add_panel("CP_MQTT", text::Par_MQTT);
    E_MQTT_Server = mq.Edit("E_MQTT_Server", text::Par_Server_URL, text::Par_Server_URL_Tip);
    E_MQTT_Server_Port = mq.Edit("E_MQTT_Server_Port", text::Par_Server_Port, text::Par_Server_Port_Tip);
    E_MQTT_Client_ID = mq.Edit("E_MQTT_Client_ID", text::Par_Client_ID, text::Par_Client_ID_Tip);
    E_MQTT_Keep_Alive = mq.Edit("E_MQTT_Keep_Alive", text::Par_Keep_Alive, text::Par_Keep_Alive_Tip);
    CB_MQTT_Clean_Session = mq.Check("CB_MQTT_Clean_Session", text::Par_Clean_Session, text::Par_Clean_Session_Tip);
    CB_MQTT_WillFlag = mq.Check("CB_MQTT_WillFlag", text::Par_Will_Flag, text::Par_Will_Flag_Tip);
    E_MQTT_Will_TopicName = mq.Edit("E_MQTT_Will_TopicName", text::Par_Will_Topic, text::Par_Will_Topic_Tip);
    // Will_Rows collects the topic, message, retained and QoS rows, which Move_GroupBoxs shows
    // only while the will flag is checked. Each row is recorded right after it is built, because
    // Row only ever holds the latest row.
    Will_Rows.append(mq.Row);
    E_MQTT_Will_Message = mq.Edit("E_MQTT_Will_Message", text::Par_Will_Message, text::Par_Will_Message_Tip);
    Will_Rows.append(mq.Row);
    CB_MQTT_Will_Retained = mq.Check("CB_MQTT_Will_Retained", text::Par_Will_Retained, text::Par_Will_Retained_Tip);
    Will_Rows.append(mq.Row);
    CB_MQTT_Will_QoS =
        mq.List("CB_MQTT_Will_QoS", text::Par_Will_QoS, text::Par_Will_QoS_Tip, Numbers(0, Will_QoS_Count - 1));
    Will_Rows.append(mq.Row);
    E_MQTT_Username = mq.Edit("E_MQTT_Username", text::Par_Username, text::Par_Username_Tip);
    // A one-line Multi_Line_Box, so a stored password keeps its line breaks through Set_Text and
    // Text.
    E_MQTT_Password = mq.Box("E_MQTT_Password", 1, text::Par_Password, text::Par_Password_Tip);
    E_MQTT_ASync_Send_Time = mq.Edit("E_MQTT_ASync_Send_Time", text::Par_Send_Time, text::Par_Send_Time_Tip);
    // Move_GroupBoxs always hides this row, but its value is still loaded into the field and read
    // back from it.
    Send_Time_Row = mq.Row;
    // The broker connection test, with the values as typed; the saved topic rows join them for the
    // compile's check, which comes first.
    P_Test_Connection = new Connection_Test_Panel(
        State.Strings,
        [this] {
            return Connection_Test_Input{Values_From_Fields(), Saved_Topics};
        },
        mq.Panel->Body);
    mq.Panel->Rows->addWidget(P_Test_Connection);
    // Closing the dialog in any way, by OK, Cancel or reject, stops a running connection test.
    connect(this, &QDialog::finished, P_Test_Connection, &Connection_Test_Panel::Stop);

    Row_Builder et = add_panel("CP_Ethernet", text::Par_Ethernet);
    // Each address row takes four hints, starting at the given index.
    E_Ethernet_IP = et.Address("E_Ethernet_IP", text::Par_IP_Address, text::Par_IP_Address_Tip_First);
    E_Ethernet_SM = et.Address("E_Ethernet_SM", text::Par_Subnet_Mask, text::Par_Subnet_Mask_Tip_First);
    // The gateway row's caption is its enable check box. The builder stores that check box into
    // CB_Ethernet_En_GAT through the pointer.
    E_Ethernet_GAT = et.Address("E_Ethernet_GAT", text::Par_Gateway, text::Par_Gateway_Tip_First, "CB_Ethernet_En_GAT",
                                text::Par_Gateway_Enable_Tip, &CB_Ethernet_En_GAT);
    E_Ethernet_DNS = et.Address("E_Ethernet_DNS", text::Par_DNS, text::Par_DNS_Tip_First, "CB_Ethernet_DNS",
                                text::Par_DNS_Enable_Tip, &CB_Ethernet_DNS);

    Row_Builder wf = add_panel("CP_WiFi", text::Par_WiFi);
    // Stores the row just built under its WiFi_Row slot. Every slot has to be filled here, because
    // Move_GroupBoxs calls setVisible on each of the WiFi_Row_Count entries.
    const auto wifi_row = [&](WiFi_Row row) { WiFi_Rows[static_cast<size_t>(row)] = wf.Row; };
    // Starts empty; Set_Lang fills it from List_Texts in the current language.
    CB_WiFi_Type = wf.List("CB_WiFi_Type", text::Par_WiFi_Type, text::Par_WiFi_Type_Tip, {});
    wifi_row(WiFi_Row::Type);
    CB_WiFi_IP_Auto = wf.Check("CB_WiFi_IP_Auto", text::Par_WiFi_IP_Auto, text::Par_WiFi_IP_Auto_Tip);
    wifi_row(WiFi_Row::IP_Auto);
    E_WiFi_IP = wf.Address("E_WiFi_IP", text::Par_WiFi_IP_Address, text::Par_WiFi_IP_Address_Tip_First);
    wifi_row(WiFi_Row::Address);
    E_WiFi_SM = wf.Address("E_WiFi_SM", text::Par_WiFi_Subnet_Mask, text::Par_WiFi_Subnet_Mask_Tip_First);
    wifi_row(WiFi_Row::Mask);
    E_WiFi_GAT = wf.Address("E_WiFi_GAT", text::Par_WiFi_Gateway, text::Par_WiFi_Gateway_Tip_First, "CB_WiFi_En_Gat",
                            text::Par_WiFi_Gateway_Enable_Tip, &CB_WiFi_En_Gat);
    wifi_row(WiFi_Row::Gateway);
    E_WiFi_DNS = wf.Address("E_WiFi_DNS", text::Par_WiFi_DNS, text::Par_WiFi_DNS_Tip_First, "CB_WiFi_En_DNS",
                            text::Par_WiFi_DNS_Enable_Tip, &CB_WiFi_En_DNS);
    wifi_row(WiFi_Row::DNS);
    E_WiFi_Name = wf.Edit("E_WiFi_Name", text::Par_WiFi_Name, text::Par_WiFi_Name_Tip);
    wifi_row(WiFi_Row::Name);
    E_WiFi_Port = wf.Edit("E_WiFi_Port", text::Par_WiFi_Port, text::Par_WiFi_Port_Tip);
    wifi_row(WiFi_Row::Port);
    CB_WiFi_En_WPS = wf.Check("CB_WiFi_En_WPS", text::Par_WiFi_WPS, text::Par_WiFi_WPS_Tip);
    wifi_row(WiFi_Row::WPS);
    E_WiFi_SSID = wf.Edit("E_WiFi_SSID", text::Par_SSID, text::Par_SSID_Tip);
    wifi_row(WiFi_Row::SSID);
    CB_WiFi_Secure_Type = wf.List("CB_WiFi_Secure_Type", text::Par_Secure_Type, text::Par_Secure_Type_Tip, {});
    wifi_row(WiFi_Row::Secure_Type);
    E_WiFi_Password = wf.Edit("E_WiFi_Password", text::Par_WiFi_Password, text::Par_WiFi_Password_Tip);
    wifi_row(WiFi_Row::Password);
    CB_WiFi_En_DHCP = wf.Check("CB_WiFi_En_DHCP", text::Par_DHCP, text::Par_DHCP_Tip);
    wifi_row(WiFi_Row::DHCP);
    E_WiFi_DHCP_First_IP =
        wf.Address("E_WiFi_DHCP_First_IP", text::Par_DHCP_First_IP, text::Par_DHCP_First_IP_Tip_First);
    wifi_row(WiFi_Row::DHCP_First_IP);
    E_WiFi_DHCP_SM = wf.Address("E_WiFi_DHCP_SM", text::Par_DHCP_Subnet_Mask, text::Par_DHCP_Subnet_Mask_Tip_First);
    wifi_row(WiFi_Row::DHCP_Mask);
    E_WiFi_Lease_Time = wf.Edit("E_WiFi_Lease_Time", text::Par_Lease_Time, text::Par_Lease_Time_Tip);
    wifi_row(WiFi_Row::Lease_Time);
    // The entries are 1 to WiFi_Max_Client_Count, so the stored index 0 means one client.
    CB_WiFi_Max_Client = wf.List("CB_WiFi_Max_Client", text::Par_Max_Client, text::Par_Max_Client_Tip,
                                 Numbers(1, WiFi_Max_Client_Count));
    wifi_row(WiFi_Row::Max_Client);
    CB_WiFi_Channel = wf.List("CB_WiFi_Channel", text::Par_Channel, text::Par_Channel_Tip, {});
    wifi_row(WiFi_Row::Channel);
    // The order of the string indices fixes the stored values. For WiFi_Type, 0 is access point, 1
    // client mode and 2 direct. For the secure type, 0 is unsecured up to 3 for WEP.
    List_Texts.append({CB_WiFi_Type, {text::Par_WiFi_Access_Point, text::Par_WiFi_Client_Mode, text::Par_WiFi_Direct}});
    List_Texts.append({CB_WiFi_Secure_Type, {text::Par_Unsecured, text::Par_WPA, text::Par_WPA2, text::Par_WEP}});
    // The channel strings must be exactly WiFi_Channel_Count consecutive indices. Index k then
    // shows the string at Par_Channel_Auto + k, so index 0 is the automatic choice.
    static_assert(text::Par_Channel_Last - text::Par_Channel_Auto + 1 == WiFi_Channel_Count);
    QList<int> channels;
    for (int i = text::Par_Channel_Auto; i <= text::Par_Channel_Last; ++i)
        channels.append(i);
    List_Texts.append({CB_WiFi_Channel, channels});

    Row_Builder tl = add_panel("CP_TLS", text::Par_TLS);
    CB_TLS_Enable = tl.Check("CB_TLS_Enable", text::Par_TLS_Enable, text::Par_TLS_Enable_Tip);
    CB_TLS_En_Server_Auth = tl.Check("CB_TLS_En_Server_Auth", text::Par_Server_Auth, text::Par_Server_Auth_Tip);
    TLS_Server_Auth_Row = tl.Row;
    E_TLS_Server_Cert =
        tl.Box("E_TLS_Server_Cert", Certificate_Lines, text::Par_Server_Certificate, text::Par_Server_Certificate_Tip);
    TLS_Server_Cert_Row = tl.Row;
    CB_TLS_En_Client_Auth = tl.Check("CB_TLS_En_Client_Auth", text::Par_Client_Auth, text::Par_Client_Auth_Tip);
    TLS_Client_Auth_Row = tl.Row;
    E_TLS_Client_Cert =
        tl.Box("E_TLS_Client_Cert", Certificate_Lines, text::Par_Client_Certificate, text::Par_Client_Certificate_Tip);
    TLS_Client_Rows.append(tl.Row);
    E_TLS_Client_Cert_Key =
        tl.Box("E_TLS_Client_Cert_Key", Certificate_Lines, text::Par_Client_Key, text::Par_Client_Key_Tip);
    TLS_Client_Rows.append(tl.Row);
    E_TLS_Client_Cert_Key_Pass =
        tl.Edit("E_TLS_Client_Cert_Key_Pass", text::Par_Key_Password, text::Par_Key_Password_Tip);
    TLS_Client_Rows.append(tl.Row);
    // Gets the server certificate, client certificate, key and key password fields. Set_Lang and
    // FormShow update it.
    TLS_Verdicts_Below = new Tls_Verdicts(State.Strings, E_TLS_Server_Cert, E_TLS_Client_Cert, E_TLS_Client_Cert_Key,
                                          E_TLS_Client_Cert_Key_Pass, this);

    Row_Builder nt = add_panel("CP_NTP", text::Par_NTP);
    E_NTP_Server_URL = nt.Edit("E_NTP_Server_URL", text::Par_NTP_Server, text::Par_NTP_Server_Tip);
    E_NTP_Poll_Time = nt.Edit("E_NTP_Poll_Time", text::Par_NTP_Poll, text::Par_NTP_Poll_Tip);

    // While a single column is in use, the stretch keeps the panels at the top when they are
    // shorter than the viewport.
    Panel_Column->addStretch(1);

    // The rows that decide the layout.
    connect(CB_WiFi_Type, &QComboBox::currentIndexChanged, this, &TFParGen::Move_GroupBoxs);
    connect(CB_WiFi_Secure_Type, &QComboBox::currentIndexChanged, this, &TFParGen::Move_GroupBoxs);
    for (QCheckBox* check : {CB_MQTT_WillFlag, CB_TLS_Enable, CB_TLS_En_Server_Auth, CB_TLS_En_Client_Auth,
                             CB_WiFi_IP_Auto, CB_WiFi_En_DHCP})
        connect(check, &QCheckBox::toggled, this, &TFParGen::Move_GroupBoxs);

    // Three chains: the 16 Ethernet octets, the 16 WiFi octets, and the 8 DHCP octets.
    Install_Dot_Chain(Chain({&E_Ethernet_IP, &E_Ethernet_SM, &E_Ethernet_GAT, &E_Ethernet_DNS}));
    Install_Dot_Chain(Chain({&E_WiFi_IP, &E_WiFi_SM, &E_WiFi_GAT, &E_WiFi_DNS}));
    Install_Dot_Chain(Chain({&E_WiFi_DHCP_First_IP, &E_WiFi_DHCP_SM}));

    // The wheel over a list scrolls the column instead of changing the list's entry.
    for (QComboBox* list : findChildren<QComboBox*>())
        list->installEventFilter(this);
}

// Gives each panel header its number and caption, makes every panel visible, and chains the Tab
// order across the panels, with OK and Cancel last.
void TFParGen::Order_TAB_Panels()
{
    // The captions are composed once, here; a language change leaves them as they are.
    // Keyboard order: each panel's header, then its rows from the top, panel after panel; the
    // buttons last. The column itself takes no focus: it scrolls to the field that has it.
    P_Panels->setFocusPolicy(Qt::NoFocus);
    QWidget* previous = nullptr;
    const auto chain = [&](QWidget* widget) {
        if (previous)
            setTabOrder(previous, widget);
        previous = widget;
    };
    for (qsizetype i = 0; i < Panels.size(); ++i) {
        Collapsible_Panel* panel = Panels[i].first;
        // For example, the third panel's header reads "3. " followed by its caption. Since this
        // runs only once, the numbering always follows the order in Panels.
        panel->Header->setText(QStringLiteral("%1. %2").arg(i + 1).arg(State.Str(Panels[i].second)));
        panel->setVisible(true);
        chain(panel->Header);
        // Only the direct children of Body (the rows) and their direct children are placed, and
        // only those that accept Tab focus; labels and dots are skipped. Widgets nested deeper,
        // such as those inside the connection test panel, are not placed by this chain.
        for (QWidget* row : panel->Body->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            for (QWidget* field : row->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (field->focusPolicy() & Qt::TabFocus)
                    chain(field);
            }
        }
    }
    chain(Btn_OK);
    chain(Btn_Cancel);
}

// Rewrites every text from its string index. Set_Lang can run again later, and each run refits the
// widths at the end.
void TFParGen::Set_Lang()
{
    setWindowTitle(State.Str(text::Par_Gen_Title));
    P_Test_Connection->Set_Lang();
    TLS_Verdicts_Below->Set_Lang();
    // The title shows Software_Code, the same text in every language.
    L_Title->setText(Software_Code);
    L_Subtitle->setText(State.Str(text::Par_Gen_Heading));
    for (const auto& [widget, index] : Caption_Texts) {
        if (auto* label = qobject_cast<QLabel*>(widget))
            label->setText(State.Str(index));
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            button->setText(State.Str(index));
    }
    for (const auto& [widget, index] : Hint_Texts)
        widget->setToolTip(State.Str(index));
    for (const auto& [list, indices] : List_Texts) {
        // Keep the selected entry: the texts change, the value does not.
        const int selected = list->currentIndex();
        // Clearing and refilling would emit currentIndexChanged, which for the WiFi type and
        // secure type lists would run Move_GroupBoxs with a passing index of -1. The blocker
        // suppresses those signals, so the layout is not recomputed here.
        const QSignalBlocker block(list);
        list->clear();
        for (int index : indices)
            list->addItem(State.Str(index));
        // A lost or empty selection becomes 0. At construction the WiFi lists start empty with
        // index -1, so they begin at their first entry.
        list->setCurrentIndex(selected >= 0 && selected < list->count() ? selected : 0);
    }
    // The widths depend on the texts just set, so they are measured after them.
    Fit_Captions_And_Lists();
}

// Widens all the caption-column widgets to the widest caption's size hint, and raises the dialog's
// minimum width by the same amount. Then it gives each panel's drop-downs one shared width.
void TFParGen::Fit_Captions_And_Lists()
{
    // Every caption on one line in every language: the caption column is as wide as its widest
    // caption, and the dialog as much wider as the column grew.
    int widest = Caption_Width;
    for (const auto& [widget, index] : Caption_Texts) {
        if (widget->property(Caption_Column).toBool())
            widest = std::max(widest, widget->sizeHint().width());
    }
    for (const auto& [widget, index] : Caption_Texts) {
        if (widget->property(Caption_Column).toBool())
            widget->setFixedWidth(widest);
    }
    // For example, a widest caption of 210 gives 460 + 210 - 165 = 505.
    Single_Column_Width = Dialog_Width + widest - Caption_Width;
    setMinimumWidth(Single_Column_Width);
    // The new minimum can change whether two columns fit, so the arrangement is checked again.
    Arrange_Panels();

    // The drop-downs of one panel share one width, the widest one's.
    QHash<QWidget*, QList<QComboBox*>> by_panel;
    // Climbs from each list to the widget whose parent is named P_Panel_Column; for a list in the
    // column, that is its Collapsible_Panel. A list outside the column climbs to the top-level
    // widget and joins that group.
    for (QComboBox* list : findChildren<QComboBox*>()) {
        QWidget* panel = list;
        while (panel->parentWidget() && panel->parentWidget()->objectName() != u"P_Panel_Column")
            panel = panel->parentWidget();
        by_panel[panel].append(list);
    }
    for (const QList<QComboBox*>& lists : std::as_const(by_panel)) {
        int list_width = List_Width;
        for (QComboBox* list : lists) {
            // Releases the minimum width set by List or by an earlier pass before the size hint is
            // measured.
            list->setMinimumWidth(0);
            list_width = std::max(list_width, list->sizeHint().width());
        }
        for (QComboBox* list : lists)
            list->setFixedWidth(list_width);
    }
}

// Chooses one or two columns from the current width and rebuilds the column layouts only when that
// count changes. Panel_Column then points at the left column.
void TFParGen::Arrange_Panels()
{
    // Two columns once the window is wide enough for two single-column windows side by side; the
    // panels keep their order, down the left column first, then down the right one.
    const int columns = width() >= 2 * Single_Column_Width ? 2 : 1;
    // Resize events arrive often; the layouts are only rebuilt when the number of columns changes.
    if (columns == Panel_Columns)
        return;
    Panel_Columns = columns;
    QWidget* column = P_Panels->widget();
    // Deleting the layout leaves the panels as children of the column widget, and the new layouts
    // take them back. The old stretch goes with the layout.
    delete column->layout();
    auto* row = new QHBoxLayout(column);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    int total = 0;
    for (const auto& [panel, caption] : std::as_const(Panels))
        total += panel->sizeHint().height();
    int placed = 0;
    QVBoxLayout* current = nullptr;
    for (int c = 0; c < columns; ++c) {
        auto* layout = new QVBoxLayout;
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        row->addLayout(layout, 1);
        if (c == 0)
            current = layout;
    }
    int index = 0;
    for (const auto& [panel, caption] : std::as_const(Panels)) {
        // A panel goes to the next column once the first holds about half of the height.
        if (columns == 2 && index == 0 && placed > 0 && 2 * placed + panel->sizeHint().height() > total + 1) {
            current->addStretch(1);
            current = static_cast<QVBoxLayout*>(row->itemAt(1)->layout());
            index = 1;
        }
        current->addWidget(panel);
        placed += panel->sizeHint().height();
    }
    current->addStretch(1);
    // If every panel stayed in the left column, the right column still gets its stretch.
    if (index == 0 && columns == 2)
        static_cast<QVBoxLayout*>(row->itemAt(1)->layout())->addStretch(1);
    // The layout that Panel_Column pointed to was deleted above, so it is set to the new left
    // column.
    Panel_Column = static_cast<QVBoxLayout*>(row->itemAt(0)->layout());
}

// Until Fit_Captions_And_Lists gives Single_Column_Width a positive value, no rearranging happens,
// because a zero width would always pass the two-column test.
void TFParGen::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (Single_Column_Width > 0)
        Arrange_Panels();
}

// Sets the visibility of the rows that depend on other fields. Will_Rows follow the will flag, the
// send-time row is always hidden, and the TLS rows depend on the enable and auth check boxes. The
// WiFi rows follow WiFi_Row_Shown.
void TFParGen::Move_GroupBoxs()
{
    const bool will = CB_MQTT_WillFlag->isChecked();
    for (QWidget* row : Will_Rows)
        row->setVisible(will);
    Send_Time_Row->setVisible(false);

    const bool tls = CB_TLS_Enable->isChecked();
    TLS_Server_Auth_Row->setVisible(tls);
    // The server certificate row needs both TLS and server authentication to be checked.
    TLS_Server_Cert_Row->setVisible(tls && CB_TLS_En_Server_Auth->isChecked());
    TLS_Client_Auth_Row->setVisible(tls);
    for (QWidget* row : TLS_Client_Rows)
        row->setVisible(tls && CB_TLS_En_Client_Auth->isChecked());

    // WiFi_Row_Shown decides each of the WiFi rows from the type index, IP auto, the secure type
    // index and DHCP.
    const WiFi_Layout_Input wifi{CB_WiFi_Type->currentIndex(), CB_WiFi_IP_Auto->isChecked(),
                                 CB_WiFi_Secure_Type->currentIndex(), CB_WiFi_En_DHCP->isChecked()};
    for (int i = 0; i < WiFi_Row_Count; ++i)
        WiFi_Rows[static_cast<size_t>(i)]->setVisible(WiFi_Row_Shown(static_cast<WiFi_Row>(i), wifi));
}

// Setting the check boxes and lists here emits their signals and can run Move_GroupBoxs several
// times. FormShow runs it once more afterwards on the final values. The three certificate and key
// boxes and the MQTT password use Set_Text, so their loaded text is remembered.
void TFParGen::Fields_From_Values(const Par_Gen_Values& v)
{
    E_MQTT_Server->setText(v.MQTT_Server_URL);
    E_MQTT_Server_Port->setText(v.MQTT_Server_Port);
    E_MQTT_Client_ID->setText(v.MQTT_Client_ID);
    E_MQTT_Keep_Alive->setText(v.MQTT_Keep_Alive);
    CB_MQTT_Clean_Session->setChecked(v.MQTT_Clean_Session);
    CB_MQTT_WillFlag->setChecked(v.MQTT_WillFlag);
    E_MQTT_Will_TopicName->setText(v.MQTT_Will_Topic_Name);
    E_MQTT_Will_Message->setText(v.MQTT_Will_Message);
    CB_MQTT_Will_Retained->setChecked(v.MQTT_Will_Retained);
    CB_MQTT_Will_QoS->setCurrentIndex(v.MQTT_Will_QoS);
    E_MQTT_Username->setText(v.MQTT_Username);
    E_MQTT_Password->Set_Text(v.MQTT_Password);
    E_MQTT_ASync_Send_Time->setText(v.MQTT_ASync_Send_Time);

    Set_Octets(E_Ethernet_IP, v.Ethernet_IP);
    Set_Octets(E_Ethernet_SM, v.Ethernet_SM);
    Set_Octets(E_Ethernet_GAT, v.Ethernet_GAT);
    CB_Ethernet_En_GAT->setChecked(v.Ethernet_EN_GAT);
    Set_Octets(E_Ethernet_DNS, v.Ethernet_DNS);
    CB_Ethernet_DNS->setChecked(v.Ethernet_EN_DNS);

    CB_WiFi_Type->setCurrentIndex(v.WiFi_Type);
    CB_WiFi_IP_Auto->setChecked(v.WiFi_IP_Auto);
    Set_Octets(E_WiFi_IP, v.WiFi_IP);
    Set_Octets(E_WiFi_SM, v.WiFi_SM);
    CB_WiFi_En_Gat->setChecked(v.WiFi_EN_Gateway);
    Set_Octets(E_WiFi_GAT, v.WiFi_GAT);
    CB_WiFi_En_DNS->setChecked(v.WiFi_EN_DNS);
    Set_Octets(E_WiFi_DNS, v.WiFi_DNS);
    E_WiFi_Port->setText(v.WiFi_Port);
    CB_WiFi_En_WPS->setChecked(v.WiFi_EN_WPS);
    E_WiFi_SSID->setText(v.WiFi_SSID);
    E_WiFi_Password->setText(v.WiFi_PWD);
    CB_WiFi_Secure_Type->setCurrentIndex(v.WiFi_Secure_Type);
    CB_WiFi_En_DHCP->setChecked(v.WiFi_EN_DHCP);
    Set_Octets(E_WiFi_DHCP_First_IP, v.WiFi_DHCP_First_IP);
    Set_Octets(E_WiFi_DHCP_SM, v.WiFi_DHCP_SM);
    E_WiFi_Lease_Time->setText(v.WiFi_Lease_Time);
    E_WiFi_Name->setText(v.WiFi_Name);
    CB_WiFi_Max_Client->setCurrentIndex(v.WiFi_Max_Client);
    CB_WiFi_Channel->setCurrentIndex(v.WiFi_Channel);

    CB_TLS_Enable->setChecked(v.TLS_Enable);
    CB_TLS_En_Server_Auth->setChecked(v.TLS_En_Server_Auth);
    E_TLS_Server_Cert->Set_Text(v.TLS_Server_Auth_Certificate);
    CB_TLS_En_Client_Auth->setChecked(v.TLS_En_Client_Auth);
    E_TLS_Client_Cert->Set_Text(v.TLS_Client_Auth_Certificate);
    E_TLS_Client_Cert_Key->Set_Text(v.TLS_Client_Auth_Key);
    E_TLS_Client_Cert_Key_Pass->setText(v.TLS_Client_Auth_Key_Password);

    E_NTP_Server_URL->setText(v.NTP_Server_URL);
    E_NTP_Poll_Time->setText(v.NTP_Poll_Time);

    E_DeviceNet_Slave_IDDevice->setText(v.DNETS_ID_DEV);
    CB_DeviceNet_Slave_Baudrate->setCurrentIndex(v.DNETS_BAUDRATE);
    E_DeviceNet_Slave_NumByteIn->setText(v.DNETS_NB_IN);
    E_DeviceNet_Slave_NumByteOut->setText(v.DNETS_NB_OUT);
}

// The inverse of Fields_From_Values. Lists give their current index and Multi_Line_Box fields give
// Text(). Both Btn_OKClick and the connection test read the fields through it.
Par_Gen_Values TFParGen::Values_From_Fields() const
{
    Par_Gen_Values v;
    v.MQTT_Server_URL = E_MQTT_Server->text();
    v.MQTT_Server_Port = E_MQTT_Server_Port->text();
    v.MQTT_Client_ID = E_MQTT_Client_ID->text();
    v.MQTT_Keep_Alive = E_MQTT_Keep_Alive->text();
    v.MQTT_Clean_Session = CB_MQTT_Clean_Session->isChecked();
    v.MQTT_WillFlag = CB_MQTT_WillFlag->isChecked();
    v.MQTT_Will_Topic_Name = E_MQTT_Will_TopicName->text();
    v.MQTT_Will_Message = E_MQTT_Will_Message->text();
    v.MQTT_Will_Retained = CB_MQTT_Will_Retained->isChecked();
    v.MQTT_Will_QoS = CB_MQTT_Will_QoS->currentIndex();
    v.MQTT_Username = E_MQTT_Username->text();
    v.MQTT_Password = E_MQTT_Password->Text();
    v.MQTT_ASync_Send_Time = E_MQTT_ASync_Send_Time->text();

    v.Ethernet_IP = Octets_Of(E_Ethernet_IP);
    v.Ethernet_SM = Octets_Of(E_Ethernet_SM);
    v.Ethernet_GAT = Octets_Of(E_Ethernet_GAT);
    v.Ethernet_EN_GAT = CB_Ethernet_En_GAT->isChecked();
    v.Ethernet_DNS = Octets_Of(E_Ethernet_DNS);
    v.Ethernet_EN_DNS = CB_Ethernet_DNS->isChecked();

    v.WiFi_Type = CB_WiFi_Type->currentIndex();
    v.WiFi_IP_Auto = CB_WiFi_IP_Auto->isChecked();
    v.WiFi_IP = Octets_Of(E_WiFi_IP);
    v.WiFi_SM = Octets_Of(E_WiFi_SM);
    v.WiFi_EN_Gateway = CB_WiFi_En_Gat->isChecked();
    v.WiFi_GAT = Octets_Of(E_WiFi_GAT);
    v.WiFi_EN_DNS = CB_WiFi_En_DNS->isChecked();
    v.WiFi_DNS = Octets_Of(E_WiFi_DNS);
    v.WiFi_Port = E_WiFi_Port->text();
    v.WiFi_EN_WPS = CB_WiFi_En_WPS->isChecked();
    v.WiFi_SSID = E_WiFi_SSID->text();
    v.WiFi_PWD = E_WiFi_Password->text();
    v.WiFi_Secure_Type = CB_WiFi_Secure_Type->currentIndex();
    v.WiFi_EN_DHCP = CB_WiFi_En_DHCP->isChecked();
    v.WiFi_DHCP_First_IP = Octets_Of(E_WiFi_DHCP_First_IP);
    v.WiFi_DHCP_SM = Octets_Of(E_WiFi_DHCP_SM);
    v.WiFi_Lease_Time = E_WiFi_Lease_Time->text();
    v.WiFi_Name = E_WiFi_Name->text();
    v.WiFi_Max_Client = CB_WiFi_Max_Client->currentIndex();
    v.WiFi_Channel = CB_WiFi_Channel->currentIndex();

    v.TLS_Enable = CB_TLS_Enable->isChecked();
    v.TLS_En_Server_Auth = CB_TLS_En_Server_Auth->isChecked();
    v.TLS_Server_Auth_Certificate = E_TLS_Server_Cert->Text();
    v.TLS_En_Client_Auth = CB_TLS_En_Client_Auth->isChecked();
    v.TLS_Client_Auth_Certificate = E_TLS_Client_Cert->Text();
    v.TLS_Client_Auth_Key = E_TLS_Client_Cert_Key->Text();
    v.TLS_Client_Auth_Key_Password = E_TLS_Client_Cert_Key_Pass->text();

    v.NTP_Server_URL = E_NTP_Server_URL->text();
    v.NTP_Poll_Time = E_NTP_Poll_Time->text();

    v.DNETS_ID_DEV = E_DeviceNet_Slave_IDDevice->text();
    v.DNETS_BAUDRATE = CB_DeviceNet_Slave_Baudrate->currentIndex();
    v.DNETS_NB_IN = E_DeviceNet_Slave_NumByteIn->text();
    v.DNETS_NB_OUT = E_DeviceNet_Slave_NumByteOut->text();
    return v;
}

// Resetting Saved_Topics first keeps a folder refusal from leaving the previous opening's topics
// for the test.
QString TFParGen::FormShow()
{
    // Both documents read once, through the one model: the parameters for the fields, the saved
    // topic rows for the compile's check of the connection test. A configuration folder that is a
    // link is not read through.
    Saved_Topics.reset();
    // An empty result means the folder is accepted and the documents are read; otherwise the text
    // is the error that is returned.
    QString error = Linked_Folder_Refusal(State.Conf_Dir);
    // An unreadable document leaves the defaults in the fields, never the previous opening's values.
    Par_Gen_Values values;
    if (error.isEmpty()) {
        // Reads the parameter document and the MQTT topic document together.
        const Loaded_Configuration configuration(State.ParGen_File, State.MQTT_Set_Topic_File);
        const Configuration_Document& par_gen = configuration.Par_Gen();
        error = par_gen.Refusal();
        if (error.isEmpty())
            values = par_gen.Present() ? Par_Gen_From_Root(Document_Root(par_gen.tree)) : Par_Gen_New_Configuration();
        // The topic bytes are taken whenever the folder is accepted, even if the parameter
        // document was refused.
        Saved_Topics = configuration.Topics().bytes;
    }
    Fields_From_Values(values);
    // The previous opening's test result is cleared, the TLS verdicts are recomputed for the new
    // texts, the rows' visibility is reapplied, and the column scrolls back to the top.
    P_Test_Connection->Clear();
    TLS_Verdicts_Below->Refresh();
    Move_GroupBoxs();
    P_Panels->verticalScrollBar()->setValue(0);
    return error;
}

// Validates first, then writes. A failure at either step shows an error and leaves the dialog open
// with the typed values. accept runs only after the write succeeded.
void TFParGen::Btn_OKClick()
{
    const Par_Gen_Values values = Values_From_Fields();
    // Controllo_Dati returns a message only for a value it rejects. The shown text is the
    // message's string followed by its Appended text.
    if (const std::optional<Validation_Message> broken = Controllo_Dati(values)) {
        Boxes.Error(State.Str(broken->String_Index) + broken->Appended);
        // The user lands on the field the message names, its panel open and scrolled into view.
        Show_Field(Field_Of_Message(broken->String_Index));
        return;
    }
    // Write_Par_Gen returns a non-empty result on failure and fills `failure` with the path and
    // reason for the message.
    if (Save_Failure failure; !Write_Par_Gen(State.ParGen_File, values, &failure).isEmpty()) {
        Boxes.Error(Write_Refusal(failure.path, failure.reason));
        return;
    }
    accept();
}

// Maps a validation message's string index to the field it concerns. Each address has four
// consecutive messages, one per octet. Par_Bad_Subnet_Mask_First + 2, for example, gives
// E_Ethernet_SM's third octet. Other messages go through the switch, and unknown ones give null.
QLineEdit* TFParGen::Field_Of_Message(int message) const
{
    const std::pair<int, const Octet_Fields*> octets[] = {
        {text::Par_Bad_IP_Address_First, &E_Ethernet_IP},
        {text::Par_Bad_Subnet_Mask_First, &E_Ethernet_SM},
        {text::Par_Bad_Gateway_First, &E_Ethernet_GAT},
        {text::Par_Bad_DNS_First, &E_Ethernet_DNS},
        {text::Par_Bad_WiFi_IP_Address_First, &E_WiFi_IP},
        {text::Par_Bad_WiFi_Subnet_Mask_First, &E_WiFi_SM},
        {text::Par_Bad_WiFi_Gateway_First, &E_WiFi_GAT},
        {text::Par_Bad_WiFi_DNS_First, &E_WiFi_DNS},
        {text::Par_Bad_DHCP_First_IP_First, &E_WiFi_DHCP_First_IP},
        {text::Par_Bad_DHCP_Subnet_Mask_First, &E_WiFi_DHCP_SM},
    };
    for (const auto& [first, fields] : octets) {
        if (message >= first && message < first + 4)
            return (*fields)[static_cast<std::size_t>(message - first)];
    }
    switch (message) {
    case text::Par_Bad_WiFi_Port:
        return E_WiFi_Port;
    case text::Par_Bad_Lease_Time:
        return E_WiFi_Lease_Time;
    case text::Par_Bad_NTP_Poll:
        return E_NTP_Poll_Time;
    case text::Par_Bad_DeviceNet_ID:
        return E_DeviceNet_Slave_IDDevice;
    case text::Par_Bad_Bytes_In:
        return E_DeviceNet_Slave_NumByteIn;
    case text::Par_Bad_Bytes_Out:
        return E_DeviceNet_Slave_NumByteOut;
    default:
        return nullptr;
    }
}

// Opens every folded panel that contains the field, makes the layout take effect, scrolls the
// field into view, focuses it and selects its text.
void TFParGen::Show_Field(QLineEdit* field)
{
    if (!field)
        return;
    // A folded panel is opened first: a field inside it cannot be seen nor take the focus.
    for (const auto& [panel, caption] : Panels) {
        if (panel->isAncestorOf(field) && !panel->Header->isChecked())
            panel->Header->setChecked(true);
    }
    // Activating the layout gives the newly opened body its geometry, so ensureWidgetVisible
    // scrolls to the field's real position.
    if (QWidget* column = P_Panels->widget(); column && column->layout())
        column->layout()->activate();
    P_Panels->ensureWidgetVisible(field);
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
}

// Spontaneous show events come from the window system, for instance after being minimized; they
// neither recenter nor reload. Every show the program requests centers the dialog on its screen's
// available area and reloads the documents, so edits dropped with Cancel do not come back.
void TFParGen::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    const QString error = FormShow();
    // Every opening starts at the first field, its text selected as when tabbing into it.
    E_DeviceNet_Slave_IDDevice->setFocus(Qt::TabFocusReason);
    E_DeviceNet_Slave_IDDevice->selectAll();
    // A document that cannot be read is not edited: its error is shown once the dialog is up, and
    // the dialog closes, so an OK cannot replace the file with values that did not come from it.
    if (!error.isEmpty()) {
        // Queued, so the error box appears after the dialog is shown, and the reject happens once
        // showEvent has returned.
        QMetaObject::invokeMethod(
            this,
            [this, error] {
                Boxes.Error(error);
                reject();
            },
            Qt::QueuedConnection);
    }
}

// Sends a wheel event over any combo box to the column's vertical scroll bar and consumes it, so
// the list's selection stays as it is. Every other event goes to QDialog's handling.
bool TFParGen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel && qobject_cast<QComboBox*>(watched)) {
        QCoreApplication::sendEvent(P_Panels->verticalScrollBar(), event);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace kt
