/*
 * Builds the main window from the window design held by the context. It makes a tab control of
 * stacked pages under a tab bar, then builds every design control that belongs to a tab, placing
 * each on its page or inside its named parent and binding it to the control board through
 * ControlBinding. Controls are kept by design name in m_controls, which is how a later control
 * finds a parent built before it. The keyword list view shows KeywordListModel and opens a menu
 * whose items are matched by their text to list commands or to KeywordListWork. An
 * application-wide event filter catches drags over any widget of this window and hands dropped
 * local files to KeywordListWork for import.
 */
#include "gui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTextBrowser>
#include <QUrl>
#include <filesystem>
#include <utility>
#include <vector>

#include "app/activity_log.h"
#include "app/keyword_commands.h"
#include "dialogs/qt_text.h"
#include "gui/control_binding.h"
#include "gui/illustration.h"
#include "gui/keyword_list_model.h"
#include "gui/off_thread.h"
#include "http/http_client.h"

namespace lanque {

namespace {

constexpr const char* kWindowName = "窗口";
constexpr const char* kTabControlName = "选择夹1";
constexpr const char* kListName = "列表内容采集";
constexpr const char* kListMenuName = "菜单";
// A label at least this tall wraps its text onto several lines.
constexpr int kWrappingLabelHeight = 40;
// The time-out in seconds given to the page fetch that LoadPage runs for a browser control.
constexpr int kPageTimeoutSeconds = 15;

// Maps a menu item's text to the action it runs; text that matches none gives an empty function,
// and that menu action is then left without a command. The lambdas hold references, so list and
// work must live as long as the menu's actions: here they are the context's keyword list and the
// window's own member.
std::function<void()> ListMenuCommand(const Text& item, KeywordList& list, KeywordListWork& work) {
    if (item == "导入文件") {
        return [&work] { work.ImportFile(); };
    }
    if (item == "导入剪辑版") {
        return [&work] { work.ImportClipboard(); };
    }
    if (item == "全选") {
        return [&list] { SetAllChecks(list, 1); };
    }
    if (item == "不选") {
        return [&list] { SetAllChecks(list, 0); };
    }
    if (item == "反选") {
        return [&list] { InvertChecks(list); };
    }
    if (item == "导出所有") {
        return [&work] { work.Export(); };
    }
    if (item == "清空") {
        return [&list] { ClearList(list); };
    }
    return {};
}

// Keeps only local file URLs, so a drag carrying only web links gives an empty list; a null mime
// object also gives an empty list.
std::vector<std::filesystem::path> DroppedFiles(const QMimeData* mime) {
    std::vector<std::filesystem::path> files;
    if (mime == nullptr) {
        return files;
    }
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile()) {
            files.emplace_back(PathFromQString(url.toLocalFile()));
        }
    }
    return files;
}

}  // namespace

MainWindow::MainWindow(std::shared_ptr<AppContext> context, QWidget* parent)
    : QWidget(parent),
      m_context(std::move(context)),
      m_binding(new ControlBinding(m_context->board, this)),
      m_listModel(new KeywordListModel(m_context->keywords, this)),
      m_listWork(m_context) {
    const WindowDesign& design = m_context->design;
    const ControlDesign* window = design.Find(kWindowName);
    setObjectName(ToQString(kWindowName));
    // The window takes the tab control's size and the window design's position; both Find results
    // are dereferenced, so the design must contain these two names.
    setFixedSize(design.Find(kTabControlName)->width, design.Find(kTabControlName)->height);
    move(window->x, window->y);
    m_binding->BindCaption(kWindowName, this,
                           [this](const Text& title) { setWindowTitle(ToQString(title)); });

    BuildTabs();
    // Controls are built in the design's order, so a control with a parent is placed only if that
    // parent came earlier; otherwise Control returns nullptr and it is skipped. A negative tab
    // means the control is on no page and it is skipped, as is a tab index with no page.
    for (const ControlDesign& control : design.Controls()) {
        if (control.tab < 0) {
            continue;
        }
        QWidget* parentWidget = control.parent.empty() ? TabPage(control.tab) : Control(control.parent);
        if (parentWidget == nullptr) {
            continue;
        }
        QWidget* widget = BuildControl(control, parentWidget);
        widget->setObjectName(ToQString(control.name));
        widget->setGeometry(control.x, control.y, control.width, control.height);
        // A zero width or height hides the control even when the design marks it visible; a 0 by
        // 20 box stays hidden.
        widget->setVisible(control.visible && control.width > 0 && control.height > 0);
        m_controls[control.name] = widget;
    }
    // The page stack covers the whole tab control, so the bar is raised to stay drawn over the
    // pages.
    m_tabBar->raise();
    // The menu is built after the controls; the list view's context-menu lambda reads m_listMenu
    // only when a menu is requested, by which time it is set.
    BuildListMenu();

    setAcceptDrops(true);
    // Filtering on the application rather than the window lets drags over any child widget reach
    // eventFilter, which then keeps only this window's widgets.
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildTabs() {
    const ControlDesign* tabs = m_context->design.Find(kTabControlName);
    auto* tabControl = new QWidget(this);
    tabControl->setObjectName(ToQString(kTabControlName));
    tabControl->setGeometry(tabs->x, tabs->y, tabs->width, tabs->height);
    m_controls[kTabControlName] = tabControl;

    // The pages cover the whole tab control and the tab bar lies over their top, so a page's
    // coordinates are the tab control's and a control shows where the design places it.
    m_pages = new QStackedWidget(tabControl);
    m_pages->setGeometry(0, 0, tabs->width, tabs->height);
    m_tabBar = new QTabBar(tabControl);
    m_tabBar->setExpanding(false);
    m_tabBar->setDrawBase(false);
    // One page per design tab name, in the same order, so a page's index in the stack equals its
    // tab's index.
    for (const Text& name : m_context->design.TabNames()) {
        m_tabBar->addTab(ToQString(name));
        auto* page = new QWidget;
        auto* panel = new QFrame(page);
        panel->setFrameShape(QFrame::StyledPanel);
        const int barHeight = m_tabBar->sizeHint().height();
        // The frame starts one pixel above the bar's bottom so the bar overlaps its top border:
        // with a 24-pixel bar and a 300-pixel tab control it spans y 23 to 300, height 277.
        panel->setGeometry(0, barHeight - 1, tabs->width, tabs->height - barHeight + 1);
        m_pages->addWidget(page);
    }
    // Sized after all tabs are added so the size hint covers every tab.
    m_tabBar->setGeometry(QRect(QPoint(2, 0), m_tabBar->sizeHint()));
    // Every tab change switches the page, which is also how SelectTab changes pages.
    connect(m_tabBar, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);
}

// Each kind becomes its Qt widget, bound to the board under the control's design name; the caller
// sets name, geometry and visibility afterwards.
QWidget* MainWindow::BuildControl(const ControlDesign& control, QWidget* parent) {
    using K = ControlKind;
    switch (control.kind) {
        case K::EditBox:
            return BuildEditBox(control, parent);
        case K::WebBrowser:
            return BuildBrowser(control, parent);
        case K::ListView:
            return BuildListView(parent);
        case K::CheckBox: {
            auto* box = new BoardCheckBox(parent);
            m_binding->BindCheckBox(control.name, box);
            if (box->sizeHint().width() > control.width) {
                box->setToolTip(box->text());  // the design's width cuts the caption off
            }
            return box;
        }
        case K::Button: {
            auto* button = new QPushButton(parent);
            m_binding->BindButton(control.name, button);
            return button;
        }
        case K::Label: {
            auto* label = new QLabel(parent);
            // A 48-pixel label wraps; a 20-pixel one stays on one line.
            label->setWordWrap(control.height >= kWrappingLabelHeight);
            m_binding->BindCaption(control.name, label,
                                   [label](const Text& caption) { label->setText(ToQString(caption)); });
            return label;
        }
        case K::GroupBox: {
            auto* group = new QGroupBox(parent);
            m_binding->BindCaption(control.name, group,
                                   [group](const Text& caption) { group->setTitle(ToQString(caption)); });
            return group;
        }
        case K::PictureBox: {
            auto* picture = new QLabel(parent);
            // The picture is drawn once, at the design's size.
            picture->setPixmap(DrawIllustration(QSize(control.width, control.height)));
            return picture;
        }
        default:
            return new QWidget(parent);  // the drop target: the window itself takes the drops
    }
}

// A single-line design becomes a QLineEdit and a multi-line one a QPlainTextEdit; both bind under
// the same design name.
QWidget* MainWindow::BuildEditBox(const ControlDesign& control, QWidget* parent) {
    if (!control.multiLine) {
        auto* edit = new QLineEdit(parent);
        m_binding->BindEditBox(control.name, edit);
        return edit;
    }
    auto* edit = new QPlainTextEdit(parent);
    if (control.name == kLogBox) {
        // The log box is written only by the program, and with undo off the editor keeps no
        // history of each change made to it.
        edit->setReadOnly(true);
        edit->setUndoRedoEnabled(false);
    }
    m_binding->BindEditBox(control.name, edit);
    return edit;
}

QWidget* MainWindow::BuildBrowser(const ControlDesign& control, QWidget* parent) {
    auto* browser = new QTextBrowser(parent);
    browser->setOpenLinks(false);
    connect(browser, &QTextBrowser::anchorClicked, this, [this, name = control.name](const QUrl& link) {
        const QUrl page(ToQString(m_context->board.Caption(name)));
        m_context->desktop->OpenAddress(FromQString(page.resolved(link).toString()));
    });
    // Each caption change loads the new address into the view.
    m_binding->BindCaption(control.name, browser,
                           [this, browser](const Text& address) { LoadPage(browser, address); });
    return browser;
}

void MainWindow::LoadPage(QWidget* browser, const Text& address) {
    auto* view = static_cast<QTextBrowser*>(browser);
    // An empty address clears the view without fetching anything.
    if (address.empty()) {
        view->clear();
        return;
    }
    // A waiting line shows at once, with the address HTML-escaped because it goes into markup.
    view->setHtml(ToQString("<p>正在打开主页 ") + ToQString(address).toHtmlEscaped() +
                  QStringLiteral("</p>"));
    RunOffGuiThread(
        view,
        [address] {
            HttpClientOptions options;
            options.timeoutSeconds = kPageTimeoutSeconds;
            return HttpClient(address, options);
        },
        [view, address](const Text& page) {
            // An empty reply counts as failure and is shown as a link to the address, which the
            // anchorClicked handler opens in the desktop browser.
            if (page.empty()) {
                const QString link = ToQString(address).toHtmlEscaped();
                view->setHtml(ToQString("<p>主页暂时无法打开：") + QStringLiteral("<a href=\"") + link +
                              QStringLiteral("\">") + link + QStringLiteral("</a></p>"));
            } else {
                view->setHtml(ToQString(page));
            }
        });
}

QWidget* MainWindow::BuildListView(QWidget* parent) {
    m_listView = new QTableView(parent);
    m_listView->setModel(m_listModel);
    m_listView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_listView->setShowGrid(false);
    m_listView->setWordWrap(false);
    m_listView->verticalHeader()->hide();
    m_listView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows are fixed at the font height plus 6 pixels, so a 14-pixel font gives 20-pixel rows that
    // do not grow with their contents.
    m_listView->verticalHeader()->setDefaultSectionSize(m_listView->fontMetrics().height() + 6);
    m_listView->horizontalHeader()->setHighlightSections(false);
    m_listView->horizontalHeader()->setStretchLastSection(false);
    for (int column = 0; column < KeywordListModel::kColumnCount; ++column) {
        m_listView->setColumnWidth(column, KeywordListModel::kColumnWidths[column]);
    }
    m_listView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_listView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_listMenu->popup(m_listView->viewport()->mapToGlobal(at)); });
    return m_listView;
}

void MainWindow::BuildListMenu() {
    m_listMenu = new QMenu(this);
    m_listMenu->setObjectName(ToQString(kListMenuName));
    for (const Text& item : m_context->design.MenuItems()) {
        // Items come from the design in order, and "-" becomes a separator.
        if (item == "-") {
            m_listMenu->addSeparator();
            continue;
        }
        QAction* action = m_listMenu->addAction(ToQString(item));
        // The action's object name is its menu text, so it can be found by that text.
        action->setObjectName(ToQString(item));
        std::function<void()> command = ListMenuCommand(item, m_context->keywords, m_listWork);
        // An item that ListMenuCommand does not know still appears but does nothing when chosen.
        if (command) {
            connect(action, &QAction::triggered, this, [command] { command(); });
        }
    }
}

void MainWindow::SelectTab(int index) {
    // A changed index emits currentChanged, and the connection made in BuildTabs switches the
    // page.
    m_tabBar->setCurrentIndex(index);
}

int MainWindow::CurrentTab() const {
    return m_tabBar->currentIndex();
}

QWidget* MainWindow::TabPage(int index) const {
    // An index outside the stack gives nullptr, which makes the constructor skip that control.
    return m_pages->widget(index);
}

QWidget* MainWindow::Control(const Text& name) const {
    auto found = m_controls.find(name);
    return found == m_controls.end() ? nullptr : found->second;
}

void MainWindow::SetClosingSteps(std::function<void()> steps) {
    m_closingSteps = std::move(steps);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // m_closed makes the closing steps run on the first close only, however many close events
    // arrive; the event is accepted every time.
    if (!m_closed) {
        m_closed = true;
        if (m_closingSteps) {
            m_closingSteps();
        }
    }
    event->accept();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Only drag-enter, drag-move and drop events aimed at a widget whose top-level window is this
    // one are handled; all else goes to QWidget's filter.
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) {
        return QWidget::eventFilter(watched, event);
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != this) {
        return QWidget::eventFilter(watched, event);
    }
    return TakeDroppedFiles(event);
}

bool MainWindow::TakeDroppedFiles(QEvent* event) {
    // Drag-enter and drag-move events derive from QDropEvent, so the cast holds for all three
    // kinds.
    auto* drop = static_cast<QDropEvent*>(event);
    std::vector<std::filesystem::path> files = DroppedFiles(drop->mimeData());
    if (files.empty()) {
        return false;
    }
    // Accepting on enter and move is what lets the drop happen; the import starts only on the drop
    // itself. Returning true stops the event here, while false leaves it to the widget unchanged.
    drop->acceptProposedAction();
    if (event->type() == QEvent::Drop) {
        m_listWork.ImportFiles(std::move(files));
    }
    return true;
}

}  // namespace lanque
