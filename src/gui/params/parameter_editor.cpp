// SPDX-License-Identifier: MIT
#include "gui/params/parameter_editor.h"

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

// The width of the dialog when every caption fits in Caption_Width. Fit_Captions_And_Lists adds
// the caption column's growth to it: with a widest caption of 210, the single-column width is 460
// + 210 - 165 = 505.
constexpr int Dialog_Width = 460;
constexpr int Dialog_Height = 700;
// The starting width of the caption column, and the narrowest it gets after
// Fit_Captions_And_Lists, whatever the language.
constexpr int Caption_Width = 165;
// Only a minimum: each octet field also takes stretch 1, so the four octets share the rest of the
// row equally.
constexpr int Octet_Width = 40;
// The narrowest a drop-down gets, both when built and when Fit_Captions_And_Lists gives a panel's
// lists one width.
constexpr int List_Width = 130;
// The property that marks a caption of the caption column (a label or an address row's check box).
constexpr char Caption_Column[] = "kt_caption_column";

// Turns the field table's control names into QStrings. Each byte becomes one character.
QString Name(const char* text)
{
    return QString::fromLatin1(text);
}

} // namespace

// A text box for pasted certificates, keys and passwords. The box shows every line break as one
// "\n"; it remembers the text it was loaded with so the stored line breaks survive unchanged.
class Multi_Line_Box final : public QPlainTextEdit {
  public:
    // The height holds exactly `lines` text lines plus the document margin top and bottom and the
    // frame on both sides: 3 lines of spacing 16, margin 4 and frame 1 give 48 + 8 + 2 = 58. Tab
    // moves the focus instead of typing a tab, so the keyboard order set by Order_TAB_Panels
    // passes through the box.
    Multi_Line_Box(int lines, QWidget* parent) : QPlainTextEdit(parent)
    {
        setTabChangesFocus(true);
        const int margin = static_cast<int>(document()->documentMargin());
        setFixedHeight(lines * fontMetrics().lineSpacing() + 2 * margin + 2 * frameWidth());
        if (lines == 1)
            setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }

    // Keeps both the text as given and the text as the editor reports it straight after loading.
    // Text() needs both to give back the stored line breaks, so a box must be loaded through
    // Set_Text and not setPlainText.
    void Set_Text(const QString& text)
    {
        Loaded = text;
        setPlainText(text);
        Shown_At_Load = toPlainText();
    }

    // The result comes from Restore_Line_Breaks, given the text shown now, the text shown at load
    // and the loaded text.
    QString Text() const { return Restore_Line_Breaks(toPlainText(), Shown_At_Load, Loaded); }

  private:
    QString Loaded;
    QString Shown_At_Load;
};

// A panel of the column: a header button that folds the rows away, and the rows below it.
class Collapsible_Panel final : public QFrame {
  public:
    // The header starts checked, with the body shown and a down arrow. Toggling it shows or hides
    // Body and swaps the arrow, so "checked" always means open; Show_Field relies on that. The
    // header's object name is the panel's name plus "_Header".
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
        connect(Header, &QToolButton::toggled, this, [this](bool expanded) {
            Body->setVisible(expanded);
            Header->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
        });
    }

    // Checked while the panel is open; Order_TAB_Panels writes the numbered caption here.
    QToolButton* Header = nullptr;
    // The parent of every row. Order_TAB_Panels walks its direct children to set the keyboard
    // order.
    QWidget* Body = nullptr;
    // Row_Builder and Build_Connection_Test add their widgets to this layout, top to bottom.
    QVBoxLayout* Rows = nullptr;
};

// Builds the rows of one panel, one widget per row, and records their texts for Set_Lang.
struct Row_Builder final {
    // Captions and Hints refer to the editor's own Caption_Texts and Hint_Texts, so every row
    // built here is later re-texted by Set_Lang.
    QList<std::pair<QWidget*, int>>& Captions;
    QList<std::pair<QWidget*, int>>& Hints;
    Collapsible_Panel* Panel = nullptr;
    // Set by New_Row. Build_Panel reads it after each Build_Row to record which row widget holds
    // each field.
    QWidget* Row = nullptr; // the last row built

    // Each row is its own widget inside the panel body. A row can then be hidden as a whole by
    // Move_GroupBoxs, caption and all.
    QHBoxLayout* New_Row()
    {
        Row = new QWidget(Panel->Body);
        auto* h = new QHBoxLayout(Row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        Panel->Rows->addWidget(Row);
        return h;
    }

    // The label's name is "L_" plus the field name after its first underscore: "E_MQTT_Server"
    // gives "L_MQTT_Server". A name with no underscore is kept whole. The Caption_Column property
    // lets Fit_Captions_And_Lists widen it later.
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

    // The maximum length is raised to the largest int so QLineEdit's default limit cuts no pasted
    // text. The buddy lets the caption's mnemonic focus the field.
    QLineEdit* Edit(const char* name, int caption, int hint)
    {
        QHBoxLayout* h = New_Row();
        QLabel* label = Caption(h, Name(name), caption);
        auto* edit = new QLineEdit(Row);
        edit->setObjectName(Name(name));
        edit->setMaxLength(std::numeric_limits<int>::max());
        label->setBuddy(edit);
        h->addWidget(edit, 1);
        Hints.append({edit, hint});
        return edit;
    }

    // The label and box are both children of the row; only the box is a field and gets a hint.
    Multi_Line_Box* Box(const char* name, int lines, int caption, int hint)
    {
        QHBoxLayout* h = New_Row();
        QLabel* label = Caption(h, Name(name), caption);
        auto* box = new Multi_Line_Box(lines, Row);
        if (lines > 1) {
            // The caption stands beside the first line of a taller box.
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            // Pushes the caption's text down by the box's frame and document margin, so it lines
            // up with the box's first text line.
            label->setContentsMargins(0, box->frameWidth() + static_cast<int>(box->document()->documentMargin()), 0, 0);
        }
        box->setObjectName(Name(name));
        label->setBuddy(box);
        h->addWidget(box, 1);
        Hints.append({box, hint});
        return box;
    }

    // A plain check box is its own caption. It has no Caption_Column property, so
    // Fit_Captions_And_Lists leaves its width alone.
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

    // Entries passed here never change. Entries from the string table are added by Set_Lang. The
    // trailing stretch keeps the list at its own width instead of filling the row.
    QComboBox* List(const char* name, int caption, int hint, const QStringList& entries)
    {
        QHBoxLayout* h = New_Row();
        QLabel* label = Caption(h, Name(name), caption);
        auto* list = new QComboBox(Row);
        list->setObjectName(Name(name));
        // StrongFocus takes the focus by tab and by click but not by the mouse wheel.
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
        // With check_name, the check box takes the caption column's place and width and is written
        // through `check`, so a caller giving check_name must also give `check`.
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
        // Octets are named prefix + 1 to 4, and dots "L_" + prefix minus its first two characters
        // + "_Dot" + i: the prefix "E_WiFi_IP" gives "L_WiFi_IP_Dot1". Octet i gets hint
        // first_hint + i, so the four hints must follow one another in the string table.
        Octet_Fields fields{};
        for (int i = 0; i < 4; ++i) {
            if (i > 0) {
                auto* dot = new QLabel(QStringLiteral("."), Row);
                dot->setObjectName(QStringLiteral("L_%1_Dot%2").arg(Name(prefix).mid(2)).arg(i));
                h->addWidget(dot);
            }
            auto* octet = new QLineEdit(Row);
            octet->setObjectName(Name(prefix) + QString::number(i + 1));
            octet->setMinimumWidth(Octet_Width);
            octet->setAlignment(Qt::AlignCenter);
            octet->setMaxLength(std::numeric_limits<int>::max());
            h->addWidget(octet, 1);
            Hints.append({octet, first_hint + i});
            fields[static_cast<size_t>(i)] = octet;
        }
        return fields;
    }
};

namespace {

// The entry at `index` of the field table, which must lie below Par_Gen_Element_Count.
const Parameter_Field& Field(int index)
{
    return Par_Gen_Fields[static_cast<std::size_t>(index)];
}

// The position of an element name in the field table. Control, Row_Of and Octet_Boxes all look
// fields up through it.
constexpr std::size_t Index_Of(std::string_view element)
{
    return static_cast<std::size_t>(Par_Gen_Field_Index(element));
}

} // namespace

// The order matters. Build creates every widget, including the connection test's buttons that the
// loop below reaches. Order_TAB_Panels writes the panel captions. Set_Lang ends in
// Fit_Captions_And_Lists, which sets the minimum width the later resize uses.
Parameter_Editor::Parameter_Editor(Program_State& state, Message_Boxes& boxes, QWidget* parent)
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
    // After Set_Lang, minimumWidth() is the single-column width for this language's captions, so
    // the dialog first opens one column wide.
    resize(minimumWidth(), Dialog_Height);
    // Attached last, after the dialog's final size.
    new Window_Memory(State, this);
}

Parameter_Editor::~Parameter_Editor() = default;

// Panels are built in the order of Parameter_Panels. The TLS verdicts are created right after the
// TLS panel, whose four controls they need. Connect_Layout_Rules runs last because it looks up
// controls of several panels.
void Parameter_Editor::Build()
{
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(8, 8, 8, 8);
    main->setSpacing(6);
    Build_Title(main);
    Build_Panel_Column(main);
    Build_Buttons(main);
    for (const Parameter_Panel_Info& info : Parameter_Panels) {
        Collapsible_Panel* panel = Build_Panel(info);
        if (info.Panel == Parameter_Panel::MQTT) {
            Build_Connection_Test(panel);
        } else if (info.Panel == Parameter_Panel::TLS) {
            TLS_Verdicts_Below =
                new Tls_Verdicts(State.Strings, static_cast<Multi_Line_Box*>(Control("TLS_Server_Auth_Certificate")),
                                 static_cast<Multi_Line_Box*>(Control("TLS_Client_Auth_Certificate")),
                                 static_cast<Multi_Line_Box*>(Control("TLS_Client_Auth_Key")),
                                 static_cast<QLineEdit*>(Control("TLS_Client_Auth_Key_Password")), this);
        }
    }
    // The closing stretch keeps the panels packed at the top of the column when they are shorter
    // than the view.
    Panel_Column->addStretch(1);
    Connect_Layout_Rules();
}

// The title panel's Code label becomes L_Title, which Set_Lang fills with Software_Code; its Title
// label becomes L_Subtitle.
void Parameter_Editor::Build_Title(QVBoxLayout* main)
{
    auto* title = new Title_Panel(this, QStringLiteral("L_Title"), QStringLiteral("L_Subtitle"));
    title->layout()->setContentsMargins(8, 2, 8, 4);
    L_Title = title->Code();
    L_Subtitle = title->Title();
    main->addWidget(title);
}

// The column follows the viewport's width, and horizontal scrolling is off, so the panels must fit
// the width that Fit_Captions_And_Lists sets as the minimum. The vertical bar always shows, so the
// viewport's width stays the same when panels fold or open.
void Parameter_Editor::Build_Panel_Column(QVBoxLayout* main)
{
    P_Panels = new QScrollArea(this);
    P_Panels->setObjectName(QStringLiteral("P_Panels"));
    P_Panels->setWidgetResizable(true);
    P_Panels->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    P_Panels->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* column = new QWidget(P_Panels);
    column->setObjectName(QStringLiteral("P_Panel_Column"));
    Panel_Column = new QVBoxLayout(column);
    Panel_Column->setContentsMargins(0, 0, 0, 0);
    Panel_Column->setSpacing(4);
    P_Panels->setWidget(column);
    main->addWidget(P_Panels, 1);
}

// OK goes through Btn_OKClick's validation and save. Cancel rejects at once and keeps nothing.
void Parameter_Editor::Build_Buttons(QVBoxLayout* main)
{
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
    Caption_Texts.append({Btn_OK, text::Par_Gen_Ok});
    Caption_Texts.append({Btn_Cancel, text::Par_Gen_Cancel});
    Hint_Texts.append({Btn_OK, text::Par_Gen_Ok_Tip});
    Hint_Texts.append({Btn_Cancel, text::Par_Gen_Cancel_Tip});
    connect(Btn_OK, &QPushButton::clicked, this, &Parameter_Editor::Btn_OKClick);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Collects the panel's field indices, stable-sorts them by Row, then hands each run of equal Row
// values to Build_Row. Table Rows 2, 0, 0, 1 give runs {0, 0}, {1}, {2}; the two Row 0 fields keep
// their table order.
Collapsible_Panel* Parameter_Editor::Build_Panel(const Parameter_Panel_Info& info)
{
    auto* panel = new Collapsible_Panel(Name(info.Control), P_Panels->widget());
    Panel_Column->addWidget(panel);
    Panels.append({panel, info.Caption});
    Row_Builder rows{Caption_Texts, Hint_Texts, panel};
    // The panel's fields ordered by row; the fields of one row keep their table order.
    QList<int> fields;
    for (int i = 0; i < Par_Gen_Element_Count; ++i) {
        if (Field(i).Panel == info.Panel)
            fields.append(i);
    }
    std::stable_sort(fields.begin(), fields.end(), [](int a, int b) { return Field(a).Row < Field(b).Row; });
    // `first` jumps to `end` each time, so each field is built once and each row once.
    for (qsizetype first = 0; first < fields.size();) {
        qsizetype end = first + 1;
        while (end < fields.size() && Field(fields[end]).Row == Field(fields[first]).Row)
            ++end;
        const QList<int> row = fields.mid(first, end - first);
        Build_Row(rows, row);
        // Every field of the row maps to the same row widget, which Row_Of later hides or shows.
        for (int i : row)
            Field_Rows[static_cast<std::size_t>(i)] = rows.Row;
        // WiFi_Rows is indexed by Row number. Move_GroupBoxs shows or hides every entry, so each
        // Row from 0 to WiFi_Row_Count - 1 must hold a Wi-Fi field.
        if (info.Panel == Parameter_Panel::WiFi)
            WiFi_Rows[static_cast<std::size_t>(Field(row.front()).Row)] = rows.Row;
        first = end;
    }
    return panel;
}

// Scans the row for its Row_Check field and its octet 0 field. The octet 0 field's control,
// caption and hint name the whole row, so every address row needs an octet 0 field.
void Parameter_Editor::Build_Address_Row(Row_Builder& rows, const QList<int>& fields)
{
    // Four octets, captioned by the address's switch when it has one.
    int first_octet = -1;
    int check = -1;
    for (int i : fields) {
        if (Field(i).Widget == Parameter_Widget::Row_Check)
            check = i;
        else if (Field(i).Octet == 0)
            first_octet = i;
    }
    const Parameter_Field& octet = Field(first_octet);
    QCheckBox* box = nullptr;
    const Octet_Fields octets =
        rows.Address(octet.Control, octet.Caption, octet.Hint, check >= 0 ? Field(check).Control : nullptr,
                     check >= 0 ? Field(check).Hint : 0, &box);
    // Each octet field takes the box at its Octet number, 0 to 3, whatever its position in the
    // table.
    for (int i : fields) {
        if (Field(i).Widget == Parameter_Widget::Octet)
            Controls[static_cast<std::size_t>(i)] = octets[static_cast<std::size_t>(Field(i).Octet)];
    }
    if (check >= 0)
        Controls[static_cast<std::size_t>(check)] = box;
}

// The first field's widget kind decides the row. Address rows may hold several fields. Every other
// kind of row holds exactly one, as the assertion checks.
void Parameter_Editor::Build_Row(Row_Builder& rows, const QList<int>& fields)
{
    // A reference into Controls, so the assignments below fill the editor's slot for that field.
    const auto control = [this](int i) -> QWidget*& { return Controls[static_cast<std::size_t>(i)]; };
    const Parameter_Field& f = Field(fields.front());
    if (f.Widget == Parameter_Widget::Octet || f.Widget == Parameter_Widget::Row_Check) {
        Build_Address_Row(rows, fields);
        return;
    }
    Q_ASSERT(fields.size() == 1);
    switch (f.Widget) {
    case Parameter_Widget::Edit:
        control(fields.front()) = rows.Edit(f.Control, f.Caption, f.Hint);
        break;
    case Parameter_Widget::Box:
        control(fields.front()) = rows.Box(f.Control, f.Lines, f.Caption, f.Hint);
        break;
    case Parameter_Widget::Check:
        control(fields.front()) = rows.Check(f.Control, f.Caption, f.Hint);
        break;
    case Parameter_Widget::List: {
        // Entries from the string table are filled in by Set_Lang, in the language of the moment.
        QStringList entries;
        QList<int> texts;
        // Entries from the string table are only recorded here, as First_Entry up to First_Entry +
        // Index_Count - 1, and the list is built empty. Other entries are computed once by
        // List_Entry_Text and do not change with the language.
        for (int entry = 0; entry < f.Index_Count; ++entry) {
            if (f.Entries == List_Entries::Texts)
                texts.append(f.First_Entry + entry);
            else
                entries.append(List_Entry_Text(f, entry, [](int) { return QString(); }));
        }
        QComboBox* list = rows.List(f.Control, f.Caption, f.Hint, entries);
        if (!texts.isEmpty())
            List_Texts.append({list, texts});
        control(fields.front()) = list;
        break;
    }
    // Handled above by Build_Address_Row; listed so the switch names every kind.
    case Parameter_Widget::Octet:
    case Parameter_Widget::Row_Check:
        break;
    }
}

// The callback reads the fields each time a test runs, not when the panel is built, and passes the
// topic document read by the latest FormShow. finished fires on OK, Cancel and the close box
// alike, so a running test stops with each of them.
void Parameter_Editor::Build_Connection_Test(Collapsible_Panel* panel)
{
    // The broker connection test, with the values as typed; the saved topic rows join them for the
    // compile's check, which comes first.
    P_Test_Connection = new Connection_Test_Panel(
        State.Strings,
        [this] {
            return Connection_Test_Input{Values_From_Fields(), Saved_Topics};
        },
        panel->Body);
    panel->Rows->addWidget(P_Test_Connection);
    connect(this, &QDialog::finished, P_Test_Connection, &Connection_Test_Panel::Stop);
}

// The two lists and six check boxes read by Move_GroupBoxs call it on every change, so dependent
// rows follow the user's choices at once.
void Parameter_Editor::Connect_Layout_Rules()
{
    // The rows that decide the layout.
    for (const char* list : {"WiFi_Type", "WiFi_Secure_Type"})
        connect(static_cast<QComboBox*>(Control(list)), &QComboBox::currentIndexChanged, this,
                &Parameter_Editor::Move_GroupBoxs);
    for (const char* check :
         {"MQTT_WillFlag", "TLS_Enable", "TLS_En_Server_Auth", "TLS_En_Client_Auth", "WiFi_IP_Auto", "WiFi_EN_DHCP"})
        connect(static_cast<QCheckBox*>(Control(check)), &QCheckBox::toggled, this, &Parameter_Editor::Move_GroupBoxs);

    // Each chain gets its octets in row order: all four of the first address, then all four of the
    // next.
    Install_Dot_Chain(Octet_Boxes({"Ethernet_IP1", "Ethernet_SM1", "Ethernet_GAT1", "Ethernet_DNS1"}));
    Install_Dot_Chain(Octet_Boxes({"WiFi_IP1", "WiFi_SM1", "WiFi_GAT1", "WiFi_DNS1"}));
    Install_Dot_Chain(Octet_Boxes({"WiFi_DHCP_First_IP1", "WiFi_DHCP_SM1"}));

    // The wheel over a list scrolls the column instead of changing the list's entry.
    for (QComboBox* list : findChildren<QComboBox*>())
        list->installEventFilter(this);
}

QWidget* Parameter_Editor::Control(std::string_view element) const
{
    return Controls[Index_Of(element)];
}

QWidget* Parameter_Editor::Row_Of(std::string_view element) const
{
    return Field_Rows[Index_Of(element)];
}

// The element must be a check box or an address row's check box, since the control is cast without
// a test.
bool Parameter_Editor::Ticked(std::string_view element) const
{
    return static_cast<QCheckBox*>(Control(element))->isChecked();
}

// For each first-octet name, takes that table entry and the three after it. {"WiFi_IP1",
// "WiFi_SM1"} gives eight boxes, IP1 to IP4 then SM1 to SM4. This relies on an address's octets
// following one another in the table.
QList<QLineEdit*> Parameter_Editor::Octet_Boxes(std::initializer_list<std::string_view> first_octets) const
{
    QList<QLineEdit*> boxes;
    for (std::string_view first : first_octets) {
        for (std::size_t i = 0; i < 4; ++i)
            boxes.append(static_cast<QLineEdit*>(Controls[Index_Of(first) + i]));
    }
    return boxes;
}

void Parameter_Editor::Order_TAB_Panels()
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
    // The third panel's header reads "3. " followed by its caption text. Only direct children of
    // each row that take tab focus join the chain, so labels and dot labels are skipped.
    for (qsizetype i = 0; i < Panels.size(); ++i) {
        Collapsible_Panel* panel = Panels[i].first;
        panel->Header->setText(QStringLiteral("%1. %2").arg(i + 1).arg(State.Str(Panels[i].second)));
        panel->setVisible(true);
        chain(panel->Header);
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

// P_Test_Connection and TLS_Verdicts_Below must exist, so this may run only after Build.
void Parameter_Editor::Set_Lang()
{
    setWindowTitle(State.Str(text::Par_Gen_Title));
    P_Test_Connection->Set_Lang();
    TLS_Verdicts_Below->Set_Lang();
    L_Title->setText(Software_Code);
    L_Subtitle->setText(State.Str(text::Par_Gen_Heading));
    // A caption is either a label or a button-like widget, which covers check boxes and the OK and
    // Cancel buttons.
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
        // Without the blocker, clearing and refilling would emit currentIndexChanged and run
        // Move_GroupBoxs on a list whose index is briefly -1.
        const QSignalBlocker block(list);
        list->clear();
        for (int index : indices)
            list->addItem(State.Str(index));
        // An old index beyond the new count falls back to the first entry.
        list->setCurrentIndex(selected >= 0 && selected < list->count() ? selected : 0);
    }
    Fit_Captions_And_Lists();
}

// Only widgets marked with Caption_Column are measured and set: labels and address check boxes,
// never the plain check boxes.
void Parameter_Editor::Fit_Captions_And_Lists()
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
    // Derived from Dialog_Width, so captions 45 wider than Caption_Width make the dialog 45 wider
    // too.
    Single_Column_Width = Dialog_Width + widest - Caption_Width;
    setMinimumWidth(Single_Column_Width);
    Arrange_Panels();

    // The drop-downs of one panel share one width, the widest one's.
    QHash<QWidget*, QList<QComboBox*>> by_panel;
    // Walks up from each list to the ancestor directly inside the column widget, which is its
    // panel. The column keeps its object name across Arrange_Panels, so the grouping holds in two
    // columns too.
    for (QComboBox* list : findChildren<QComboBox*>()) {
        QWidget* panel = list;
        while (panel->parentWidget() && panel->parentWidget()->objectName() != u"P_Panel_Column")
            panel = panel->parentWidget();
        by_panel[panel].append(list);
    }
    for (const QList<QComboBox*>& lists : std::as_const(by_panel)) {
        int list_width = List_Width;
        for (QComboBox* list : lists) {
            // The earlier fixed width is loosened before measuring, so a list can also shrink
            // after a language change.
            list->setMinimumWidth(0);
            list_width = std::max(list_width, list->sizeHint().width());
        }
        for (QComboBox* list : lists)
            list->setFixedWidth(list_width);
    }
}

// With a single-column width of 505, a window 1010 wide gets two columns and one 1009 wide gets
// one. The layout is rebuilt only when the count changes. At the start Panel_Columns is 1 and the
// built layout is already one column.
void Parameter_Editor::Arrange_Panels()
{
    // Two columns once the window is wide enough for two single-column windows side by side; the
    // panels keep their order, down the left column first, then down the right one.
    const int columns = width() >= 2 * Single_Column_Width ? 2 : 1;
    if (columns == Panel_Columns)
        return;
    Panel_Columns = columns;
    QWidget* column = P_Panels->widget();
    // Deleting the old layout leaves the panels as children of the column widget. The new layouts
    // only take them over.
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
    // When nothing moved right, the right column still gets a stretch so it stays empty at the
    // top.
    if (index == 0 && columns == 2)
        static_cast<QVBoxLayout*>(row->itemAt(1)->layout())->addStretch(1);
    // Panel_Column points at the left column afterwards.
    Panel_Column = static_cast<QVBoxLayout*>(row->itemAt(0)->layout());
}

// Until Fit_Captions_And_Lists has set Single_Column_Width, no split width is known and the layout
// stays as built.
void Parameter_Editor::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (Single_Column_Width > 0)
        Arrange_Panels();
}

// Every dependent row is recomputed from the current values, not toggled, so the order of calls
// does not matter. Loading fields fires it once per changed check box, and FormShow calls it again
// at the end.
void Parameter_Editor::Move_GroupBoxs()
{
    const bool will = Ticked("MQTT_WillFlag");
    for (const char* element : {"MQTT_Will_Topic_Name", "MQTT_Will_Message", "MQTT_Will_Retained", "MQTT_Will_QoS"})
        Row_Of(element)->setVisible(will);
    // The asynchronous send time row is hidden whatever the values.
    Row_Of("MQTT_ASync_Send_Time")->setVisible(false);

    const bool tls = Ticked("TLS_Enable");
    Row_Of("TLS_En_Server_Auth")->setVisible(tls);
    // A certificate row needs both TLS itself and its own switch ticked. Unticking TLS hides all
    // TLS rows below the switch, without clearing their values.
    Row_Of("TLS_Server_Auth_Certificate")->setVisible(tls && Ticked("TLS_En_Server_Auth"));
    Row_Of("TLS_En_Client_Auth")->setVisible(tls);
    for (const char* element : {"TLS_Client_Auth_Certificate", "TLS_Client_Auth_Key", "TLS_Client_Auth_Key_Password"})
        Row_Of(element)->setVisible(tls && Ticked("TLS_En_Client_Auth"));

    // The Wi-Fi rows depend on four values at once, so one table-driven test decides each row.
    const WiFi_Layout_Input wifi{static_cast<QComboBox*>(Control("WiFi_Type"))->currentIndex(), Ticked("WiFi_IP_Auto"),
                                 static_cast<QComboBox*>(Control("WiFi_Secure_Type"))->currentIndex(),
                                 Ticked("WiFi_EN_DHCP")};
    for (int i = 0; i < WiFi_Row_Count; ++i)
        WiFi_Rows[static_cast<size_t>(i)]->setVisible(WiFi_Row_Shown(static_cast<WiFi_Row>(i), wifi));
}

// Every table field is filled from its member of `v`: line edits and octets through
// Par_Gen_Field_Text, boxes through Set_Text so each records its load, check boxes from a flag and
// lists from an index.
void Parameter_Editor::Fields_From_Values(const Par_Gen_Values& v)
{
    for (int i = 0; i < Par_Gen_Element_Count; ++i) {
        const Parameter_Field& f = Field(i);
        QWidget* control = Controls[static_cast<std::size_t>(i)];
        switch (f.Widget) {
        case Parameter_Widget::Edit:
        case Parameter_Widget::Octet:
            static_cast<QLineEdit*>(control)->setText(Par_Gen_Field_Text(f, v));
            break;
        case Parameter_Widget::Box:
            static_cast<Multi_Line_Box*>(control)->Set_Text(v.*f.Text);
            break;
        case Parameter_Widget::Check:
        case Parameter_Widget::Row_Check:
            static_cast<QCheckBox*>(control)->setChecked(v.*f.Flag);
            break;
        case Parameter_Widget::List:
            static_cast<QComboBox*>(control)->setCurrentIndex(v.*f.Index);
            break;
        }
    }
}

// The inverse of Fields_From_Values, starting from default-constructed values. The text fields go
// through Set_Par_Gen_Field, and nothing is validated here: Btn_OKClick validates afterwards, and
// the connection test takes the values as they come.
Par_Gen_Values Parameter_Editor::Values_From_Fields() const
{
    Par_Gen_Values v;
    for (int i = 0; i < Par_Gen_Element_Count; ++i) {
        const Parameter_Field& f = Field(i);
        const QWidget* control = Controls[static_cast<std::size_t>(i)];
        switch (f.Widget) {
        case Parameter_Widget::Edit:
        case Parameter_Widget::Octet:
            Set_Par_Gen_Field(f, static_cast<const QLineEdit*>(control)->text(), v);
            break;
        case Parameter_Widget::Box:
            v.*f.Text = static_cast<const Multi_Line_Box*>(control)->Text();
            break;
        case Parameter_Widget::Check:
        case Parameter_Widget::Row_Check:
            v.*f.Flag = static_cast<const QCheckBox*>(control)->isChecked();
            break;
        case Parameter_Widget::List:
            v.*f.Index = static_cast<const QComboBox*>(control)->currentIndex();
            break;
        }
    }
    return v;
}

QString Parameter_Editor::FormShow()
{
    // Both documents read once, through the one model: the parameters for the fields, the saved
    // topic rows for the compile's check of the connection test. A configuration folder that is a
    // link is not read through.
    Saved_Topics.reset();
    QString error = Linked_Folder_Refusal(State.Conf_Dir);
    // An unreadable document leaves the defaults in the fields, never the previous opening's values.
    Par_Gen_Values values;
    if (error.isEmpty()) {
        const Loaded_Configuration configuration(State.ParGen_File, State.MQTT_Set_Topic_File);
        const Configuration_Document& par_gen = configuration.Par_Gen();
        error = par_gen.Refusal();
        if (error.isEmpty())
            values = par_gen.Present() ? Par_Gen_From_Root(Document_Root(par_gen.tree)) : Par_Gen_New_Configuration();
        // The topics are kept even when the parameter document was refused.
        Saved_Topics = configuration.Topics().bytes;
    }
    Fields_From_Values(values);
    P_Test_Connection->Clear();
    TLS_Verdicts_Below->Refresh();
    Move_GroupBoxs();
    // Each opening starts scrolled to the top.
    P_Panels->verticalScrollBar()->setValue(0);
    return error;
}

void Parameter_Editor::Btn_OKClick()
{
    const Par_Gen_Values values = Values_From_Fields();
    // Validation comes before any write. The message is the string-table text plus its appended
    // part, and the dialog stays open on failure.
    if (const std::optional<Validation_Message> broken = Controllo_Dati(values)) {
        Boxes.Error(State.Str(broken->String_Index) + broken->Appended);
        // The user lands on the field the message names, its panel open and scrolled into view.
        Show_Field(Field_Of_Message(broken->String_Index));
        return;
    }
    // A non-empty result of Write_Par_Gen means the save failed. The dialog then stays open with
    // the edits kept, and accept runs only after a successful write.
    if (Save_Failure failure; !Write_Par_Gen(State.ParGen_File, values, &failure).isEmpty()) {
        Boxes.Error(Write_Refusal(failure.path, failure.reason));
        return;
    }
    accept();
}

QLineEdit* Parameter_Editor::Field_Of_Message(int message) const
{
    const Parameter_Field* field = Par_Gen_Field_Of_Message(message);
    // Subtracting the table's start gives the field's index. qobject_cast returns nullptr for
    // boxes, check boxes and lists, so only line edits are brought forward.
    return field ? qobject_cast<QLineEdit*>(Controls[static_cast<std::size_t>(field - Par_Gen_Fields.data())])
                 : nullptr;
}

void Parameter_Editor::Show_Field(QLineEdit* field)
{
    if (!field)
        return;
    // A folded panel is opened first: a field inside it cannot be seen nor take the focus.
    for (const auto& [panel, caption] : Panels) {
        if (panel->isAncestorOf(field) && !panel->Header->isChecked())
            panel->Header->setChecked(true);
    }
    // Activating the layout first gives the newly opened panel its geometry, so
    // ensureWidgetVisible scrolls to where the field really is. Only folded panels are opened;
    // rows hidden by Move_GroupBoxs stay hidden.
    if (QWidget* column = P_Panels->widget(); column && column->layout())
        column->layout()->activate();
    P_Panels->ensureWidgetVisible(field);
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
}

void Parameter_Editor::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, for example on a restore. Returning here
    // keeps them from reloading the document and wiping the edits.
    if (event->spontaneous())
        return;
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    // Loads on every non-spontaneous show, so each opening starts from the file and not from the
    // last edits.
    const QString error = FormShow();
    // Every opening starts at the first field, its text selected as when tabbing into it.
    auto* first = static_cast<QLineEdit*>(Control("DNETS_ID_DEV"));
    first->setFocus(Qt::TabFocusReason);
    first->selectAll();
    // A document that cannot be read is not edited: its error is shown once the dialog is up, and
    // the dialog closes, so an OK cannot replace the file with values that did not come from it.
    if (!error.isEmpty()) {
        // Queued so the error appears after the dialog is shown, and reject then closes it.
        QMetaObject::invokeMethod(
            this,
            [this, error] {
                Boxes.Error(error);
                reject();
            },
            Qt::QueuedConnection);
    }
}

bool Parameter_Editor::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true keeps the drop-down from changing its entry. The same wheel event goes to the
    // column's scroll bar, so the column scrolls instead.
    if (event->type() == QEvent::Wheel && qobject_cast<QComboBox*>(watched)) {
        QCoreApplication::sendEvent(P_Panels->verticalScrollBar(), event);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace kt
