// How the main window is laid out: the designed sizes, names and captions of its controls.

#include "console/Shape.h"
#include "console/StatusPanel.h"
#include "console/UMain.h"

#include "console/DriftChart.h"

#include <QActionGroup>
#include <QGraphicsDropShadowEffect>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

// Makes a label at a fixed place outside any layout. A null name leaves it without an object name,
// as is done for the fixed captions. The size is taken last, once the bold font is set, because
// bold text is usually wider.
QLabel* label(QWidget* parent, const char* name, const QString& text, int x, int y, bool bold = false) {
    auto* l = new QLabel(text, parent);
    if (name)
        l->setObjectName(QString::fromLatin1(name));
    l->move(x, y);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    l->adjustSize();
    return l;
}

// Value labels grow with their text; captions keep their place.
void keepWide(QLabel* l, int width) {
    // A value label mostly starts as "----", and the size fitted to that would cut longer text.
    // The minimum also holds against a later adjustSize(), which would otherwise shrink the label
    // to its text.
    l->setMinimumWidth(width);
    l->resize(width, l->height());
}

QAction* item(QMenu* menu, const char* name, const QString& caption) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

} // namespace

void TMainOrvelForm::buildUi() {
    setObjectName(QStringLiteral("MainOrvelForm"));
    setWindowTitle(QStringLiteral("Стенд Orvel"));
    resize(1082, 472);
    // The station's controls are laid out for its 12-point font.
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPointSize(12);
    setFont(tahoma);

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("ClientArea"));
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setCentralWidget(central);

    Panel1 = new QWidget(central);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(129);
    auto* row = new QHBoxLayout(Panel1);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    buildStatePanel();
    row->addWidget(sPanel2);
    buildSerialPanel();
    row->addWidget(sPanel1);

    buildDriftPanels();
    row->addWidget(DriftChart, 0, Qt::AlignVCenter);
    ListBox1 = new QListWidget(Panel1);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setVisible(false);
    row->addWidget(ListBox1, 1);
    row->addStretch(0);
    column->addWidget(Panel1);
    column->addWidget(PanelAlarm);
    column->addStretch(1);

    buildTestPanel();
    column->addWidget(PanelTest);
    buildProgressPanel();
    column->addWidget(PanelProgress);
    buildStatusPanel();
    buildMenus();
}

// The stand's state, current and board serial, the label button and the last passed board.
void TMainOrvelForm::buildStatePanel() {
    sPanel2 = new QWidget(Panel1);
    sPanel2->setObjectName(QStringLiteral("sPanel2"));
    sPanel2->setFixedWidth(724);
    label(sPanel2, nullptr, QStringLiteral("Состояние:"), 12, 10);
    LabelState = label(sPanel2, "LabelState", QStringLiteral("----"), 130, 10, true);
    keepWide(LabelState, 590);
    label(sPanel2, nullptr, QStringLiteral("Ток:"), 12, 44);
    LabelI = label(sPanel2, "LabelI", QStringLiteral("----"), 130, 42, true);
    LabelI->setProperty("readout", true);
    LabelI->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    keepWide(LabelI, 90);
    LabelUnit = label(sPanel2, "LabelUnit", QStringLiteral("[мА]"), 226, 44);
    keepWide(LabelUnit, 64);
    label(sPanel2, nullptr, QStringLiteral("Номер:"), 12, 80);
    LabelSerNum = label(sPanel2, "LabelSerNum", QStringLiteral("----"), 130, 80, true);
    keepWide(LabelSerNum, 120);

    ButtonPrint = new QPushButton(QStringLiteral("Напечатать этикетку"), sPanel2);
    ButtonPrint->setObjectName(QStringLiteral("ButtonPrint"));
    ButtonPrint->setGeometry(258, 74, 232, 38);

    GroupBox1 = new QGroupBox(QStringLiteral("Последний ОК"), sPanel2);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(500, 38, 214, 86);
    label(GroupBox1, nullptr, QStringLiteral("Номер:"), 12, 26);
    LabelLastSerNum = label(GroupBox1, "LabelLastSerNum", QStringLiteral("----"), 110, 26, true);
    keepWide(LabelLastSerNum, 96);
    label(GroupBox1, nullptr, QStringLiteral("Ток, мкА:"), 12, 54);
    LabelLastTok = label(GroupBox1, "LabelLastTok", QStringLiteral("----"), 110, 54, true);
    keepWide(LabelLastTok, 96);
}

// Writing a serial number into the board: its caption, lamp, edits and button.
void TMainOrvelForm::buildSerialPanel() {
    sPanel1 = new QWidget(Panel1);
    sPanel1->setObjectName(QStringLiteral("sPanel1"));
    sPanel1->setFixedWidth(176);
    auto* caption = new QLabel(QStringLiteral("Серийный номер"), sPanel1);
    caption->setObjectName(QStringLiteral("LabelSNCaption"));
    QFont captionFont = caption->font();
    captionFont.setPointSize(10);
    captionFont.setBold(true);
    caption->setFont(captionFont);
    caption->move(10, 10);
    caption->adjustSize();
    auto* shadow = new QGraphicsDropShadowEffect(caption);
    shadow->setOffset(1, 1);
    shadow->setBlurRadius(2);
    shadow->setColor(Qt::black);
    caption->setGraphicsEffect(shadow);
    ShapeSN = new TShape(sPanel1);
    ShapeSN->setObjectName(QStringLiteral("ShapeSN"));
    ShapeSN->setGeometry(152, 12, 14, 14);
    EditYear = new QLineEdit(QStringLiteral("17"), sPanel1);
    EditYear->setObjectName(QStringLiteral("EditYear"));
    EditYear->setProperty("darkField", true);
    EditYear->setGeometry(10, 40, 44, 30);
    label(sPanel1, nullptr, QStringLiteral("-"), 58, 45);
    EditNum = new QLineEdit(QStringLiteral("12345"), sPanel1);
    EditNum->setObjectName(QStringLiteral("EditNum"));
    EditNum->setProperty("darkField", true);
    EditNum->setGeometry(68, 40, 98, 30);
    ButtonWriteSN = new QPushButton(QStringLiteral("Записать"), sPanel1);
    ButtonWriteSN->setObjectName(QStringLiteral("ButtonWriteSN"));
    ButtonWriteSN->setGeometry(10, 80, 156, 36);
}

void TMainOrvelForm::buildTestPanel() {
    PanelTest = new QWidget(centralWidget());
    PanelTest->setObjectName(QStringLiteral("PanelTest"));
    PanelTest->setFixedHeight(230);
    PanelTest->setVisible(false);
    LabelStage = label(PanelTest, "LabelStage", QStringLiteral("LabelStage"), 12, 8, true);
    keepWide(LabelStage, 700);

    // The position ties a caption to its shape: caption i stands beside Shapes[i], so a line moved
    // here changes what a shape is said to show. The literals are read as UTF-8 below.
    static const char* const captions[10] = {
        "GSM модем",
        "Контроль подключения счётчика",
        "Нажата кнопка",
        "Инициализация радиотрансивера Ax5243",
        "Приём радиопакетов",
        "Сигнал RXD исправен",
        "Сигнал TXD исправен",
        "Передача радиопакетов",
        "Стабилизатор напряжения 3,6 исправен",
        "Иионистор исправен",
    };
    for (int i = 0; i < 10; ++i) {
        // Two columns of five, with rows 36 apart. For i = 7 the shape goes to x 540, y 44 + 2 *
        // 36 = 116 and its caption to 580, 120; it is named Shape8 but kept in Shapes[7]. The
        // lowest row ends at 188 + 28 = 216, inside the panel's 230.
        const int x = i < 5 ? 12 : 540;
        const int y = 44 + (i % 5) * 36;
        auto* shape = new TShape(PanelTest);
        shape->setObjectName(QStringLiteral("Shape%1").arg(i + 1));
        shape->setGeometry(x, y, 28, 28);
        Shapes[static_cast<size_t>(i)] = shape;
        // The pointer into the temporary byte array holds until the call ends, and label() makes
        // its own string of it.
        label(PanelTest, QStringLiteral("LabelShape%1").arg(i + 1).toLatin1().constData(),
              QString::fromUtf8(captions[i]), x + 40, y + 4);
    }
}

void TMainOrvelForm::buildProgressPanel() {
    PanelProgress = new QWidget(centralWidget());
    PanelProgress->setObjectName(QStringLiteral("PanelProgress"));
    PanelProgress->setFixedHeight(36);
    PanelProgress->setVisible(false);
    auto* layout = new QHBoxLayout(PanelProgress);
    layout->setContentsMargins(8, 4, 8, 4);
    ProgressBar1 = new QProgressBar(PanelProgress);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    layout->addWidget(ProgressBar1);
}

void TMainOrvelForm::buildStatusPanel() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    // The designed widths are the least each panel takes; a panel widens to its text where the bar
    // has room, and the last one takes what is left.
    const int widths[3] = {150, 200, 50};
    for (int i = 0; i < 3; ++i) {
        auto* panel = new TStatusPanel(widths[i], bar);
        // These names count from 0, unlike those of the shapes, which count from 1.
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        bar->addWidget(panel, i == 2 ? 1 : 0);
        m_statusPanels[static_cast<size_t>(i)] = panel;
    }
}

void TMainOrvelForm::buildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    QMenu* file = bar->addMenu(QStringLiteral("&Файл"));
    file->setObjectName(QStringLiteral("mFile"));
    mID = item(file, "mID", QStringLiteral("Информация о плате"));
    mShiftReport = item(file, "mShiftReport", QStringLiteral("Сводка смены"));
    // Shown while labels that did not print wait; its caption counts them.
    mMissedLabels = item(file, "mMissedLabels", QStringLiteral("Напечатать пропущенные этикетки"));
    // Hiding the action keeps its place in the menu, so it comes back above the separator.
    mMissedLabels->setVisible(false);
    file->addSeparator();
    mClose = item(file, "mClose", QStringLiteral("Выход"));

    QMenu* setup = bar->addMenu(QStringLiteral("Настройки"));
    setup->setObjectName(QStringLiteral("mSetup"));
    mCOM = item(setup, "mCOM", QStringLiteral("COM порт"));
    setup->addSeparator();
    mAutoPrint = item(setup, "mAutoPrint", QStringLiteral("Автоматическая печать этикеток"));
    mAutoPrint->setCheckable(true);
    mPrintNum = item(setup, "mPrintNum", QStringLiteral("Напечатать этикетку для номера..."));
    setup->addSeparator();
    mRightSide = item(setup, "mRightSide", QStringLiteral("Печать правой этикетки (начало ленты)"));
    mLeftSide = item(setup, "mLeftSide", QStringLiteral("Печать левой этикетки (после правой)"));
    auto* sides = new QActionGroup(this);
    sides->setObjectName(QStringLiteral("LabelSideGroup"));
    // Checking one side unchecks the other, so the two can never both be chosen.
    sides->setExclusive(true);
    for (QAction* a : {mRightSide, mLeftSide}) {
        a->setCheckable(true);
        sides->addAction(a);
    }
    // Done once both are in the group. setChecked() emits toggled() but not triggered(), so a
    // handler on triggered() would not hear of this.
    mRightSide->setChecked(true);
    setup->addSeparator();
    mLogForm = item(setup, "mLogForm", QStringLiteral("Журнал"));
    mLogForm->setCheckable(true);

    mLic = bar->addMenu(QStringLiteral("Стенд"));
    mLic->setObjectName(QStringLiteral("mLic"));
    mProcha = item(mLic, "mProcha", QStringLiteral("Загрузить прошивку..."));
    mCompareFile = item(mLic, "mCompareFile", QStringLiteral("Сравнить прошивку с файлом..."));
    mLic->addSeparator();
    mSerNum = item(mLic, "mSerNum", QStringLiteral("Серийные номера..."));
    mLic->addSeparator();
    mStendNum = item(mLic, "mStendNum", QStringLiteral("Задать номер стенда"));
    mLic->addSeparator();
    mPlataversion = item(mLic, "mPlataversion", QStringLiteral("Задать версию платы счётчика газа"));
    // The title is hidden through the menu's own action in the bar; setVisible() on the menu
    // itself would concern the popup.
    mLic->menuAction()->setVisible(false);

    mDo = bar->addMenu(QStringLiteral("Выполнить"));
    mDo->setObjectName(QStringLiteral("mDo"));
    mReadEPROM = item(mDo, "mReadEPROM", QStringLiteral("Чтение EPROM"));
    mReadEPROM->setShortcut(Qt::Key_F6);
    mDo->addSeparator();
    mReadFLASH = item(mDo, "mReadFLASH", QStringLiteral("Чтение FLASH"));
    mReadFLASH->setShortcut(Qt::Key_F7);
    mNextFLASH = item(mDo, "mNextFLASH", QStringLiteral("Продолжить чтение FLASH"));
    mNextFLASH->setShortcut(Qt::Key_F8);
    // Has no key and is not added to the window below, so the menu is the only way in that is set
    // up here.
    pmWrite = item(mDo, "pmWrite", QStringLiteral("Запись"));
    mDo->menuAction()->setVisible(false);
    // The menu never shows, yet its keys work: the actions also belong to the window itself.
    for (QAction* a : {mReadEPROM, mReadFLASH, mNextFLASH}) {
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }
}
