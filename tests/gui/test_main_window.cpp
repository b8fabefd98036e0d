/*
 * Drives the main window built from the context's window design and checks that its widgets match
 * that design and stay in step with the shared board, keyword list and log. Each MainWindowTest
 * builds a fresh context in a temporary folder, with unreachable endpoints and a desktop whose
 * dialogs follow a script, and then a window over that context. Tests reach widgets by their
 * design names, write through the board or keyword list, sometimes from worker threads, and poll
 * with WaitFor until queued updates reach the widgets. The home page test starts its own local
 * services instead of using the fixture.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/keyword_commands.h"
#include "dialogs/qt_text.h"
#include "gui/control_binding.h"
#include "gui/keyword_list_model.h"
#include "gui/main_window.h"
#include "gui/qt_desktop.h"
#include "gui_test_support.h"
#include "http/http_client.h"
#include "services/service_set.h"
#include "support/scripted_desktop.h"
#include "support/test_support.h"

namespace lanque {
namespace {

using test::ShownText;
using test::WaitFor;

class MainWindowTest : public ::testing::Test {
protected:
    // The application must exist before any widget is made, and the context before the window,
    // because the window reads its design, board and list from that context.
    void SetUp() override {
        test::EnsureApplication();
        m_context = MakeAppContext(m_dir.path(), test::UnreachableEndpoints(),
                                   std::make_shared<QtDesktop>(m_dialogs.Runner()));
        m_window = std::make_unique<MainWindow>(m_context);
    }
    QWidget* Control(const char* name) const { return m_window->Control(name); }
    // The control's rectangle in the tab control's (and so the tab page's) coordinates.
    QRect PlaceOnPage(const ControlDesign& control) const {
        QRect place(control.x, control.y, control.width, control.height);
        // Design coordinates of a grouped control are relative to its group, so the place is
        // shifted by the group's origin: a control at (10, 20) in a group at (100, 50) lands at
        // (110, 70).
        if (!control.parent.empty()) {
            const ControlDesign* group = m_context->design.Find(control.parent);
            place.translate(group->x, group->y + 0);
        }
        return place;
    }
    // Rows reach the window's model only after the import, so callers wait on the model's row
    // count before using them.
    void Import(const char* text) { ImportText(m_context->keywords, text); }

    // Declared first so it outlives the context and window built over its folder; members are
    // destroyed in reverse order, window first.
    test::TempDir m_dir;
    // Answers the dialogs the desktop opens, one added step per expected dialog, in order.
    test::DialogScript m_dialogs;
    std::shared_ptr<AppContext> m_context;
    std::unique_ptr<MainWindow> m_window;
};

// Controls with a negative tab are skipped; every other control must exist with its design class,
// geometry, parent, visibility and shown text.
TEST_F(MainWindowTest, EveryDesignControlIsBuiltWithItsKindNamePlaceAndText) {
    const WindowDesign& design = m_context->design;
    EXPECT_EQ(m_window->windowTitle(), ToQString(design.Title()));
    EXPECT_EQ(m_window->objectName(), ToQString("窗口"));
    auto* tabBar = m_window->findChild<QTabBar*>();
    ASSERT_NE(tabBar, nullptr);
    // The tab bar must have four tabs, each titled with its design name in order.
    ASSERT_EQ(tabBar->count(), 4);
    for (int tab = 0; tab < 4; ++tab) {
        EXPECT_EQ(tabBar->tabText(tab), ToQString(design.TabNames()[tab]));
    }
    for (const ControlDesign& control : design.Controls()) {
        if (control.tab < 0) {
            continue;
        }
        SCOPED_TRACE(ToQString(control.name).toStdString());
        // Each widget carries its design name as its object name, which is how findChild finds it.
        QWidget* widget = m_window->findChild<QWidget*>(ToQString(control.name));
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), QRect(control.x, control.y, control.width, control.height));
        // Top-level controls sit on their tab page, and grouped controls sit inside their group
        // widget, so the geometry checked above is relative to that parent.
        QWidget* parent =
            control.parent.empty() ? m_window->TabPage(control.tab) : Control(control.parent.c_str());
        EXPECT_EQ(widget->parentWidget(), parent);
        // A control of zero width stays hidden even when the design marks it visible.
        EXPECT_EQ(widget->isVisibleTo(parent), control.visible && control.width > 0);
        const QString shown = ShownText(widget);
        switch (control.kind) {
            case ControlKind::EditBox:
                // Multi-line edit boxes become QPlainTextEdit and single-line ones QLineEdit; both
                // compare the default text through ToQStringLines.
                if (control.multiLine) {
                    EXPECT_NE(qobject_cast<QPlainTextEdit*>(widget), nullptr);
                } else {
                    EXPECT_NE(qobject_cast<QLineEdit*>(widget), nullptr);
                }
                EXPECT_EQ(shown, ToQStringLines(control.defaultText));
                break;
            case ControlKind::CheckBox:
                ASSERT_NE(qobject_cast<QCheckBox*>(widget), nullptr);
                // Check boxes start unchecked.
                EXPECT_FALSE(qobject_cast<QCheckBox*>(widget)->isChecked());
                EXPECT_EQ(shown, ToQString(control.defaultText));
                break;
            case ControlKind::Button:
                EXPECT_NE(qobject_cast<QPushButton*>(widget), nullptr);
                EXPECT_EQ(shown, ToQString(control.defaultText));
                break;
            case ControlKind::Label:
                EXPECT_NE(qobject_cast<QLabel*>(widget), nullptr);
                EXPECT_EQ(shown, ToQString(control.defaultText));
                break;
            case ControlKind::GroupBox:
                EXPECT_NE(qobject_cast<QGroupBox*>(widget), nullptr);
                break;
            case ControlKind::PictureBox:
                ASSERT_NE(qobject_cast<QLabel*>(widget), nullptr);
                // The picture's pixmap must have exactly the control's design size.
                EXPECT_EQ(qobject_cast<QLabel*>(widget)->pixmap().size(),
                          QSize(control.width, control.height));
                break;
            case ControlKind::ListView:
                // The list view control is the same widget that the window's ListView returns.
                EXPECT_EQ(widget, m_window->ListView());
                break;
            case ControlKind::WebBrowser:
                EXPECT_NE(qobject_cast<QTextBrowser*>(widget), nullptr);
                break;
            default:
                break;
        }
    }
    // 编辑框1 shows the design's usage text, and 编辑框6 and 编辑框7 stay hidden inside the window.
    EXPECT_EQ(ShownText(Control("编辑框1")), ToQStringLines(design.UsageText()));
    EXPECT_FALSE(Control("编辑框6")->isVisibleTo(m_window.get()));
    EXPECT_FALSE(Control("编辑框7")->isVisibleTo(m_window.get()));
}

// Hit testing on the tab control must match the design layout: a control's centre reaches that
// control only where the centre lies inside the tab control's area and, for a grouped control,
// inside its group.
TEST_F(MainWindowTest, ClickAtADesignCoordinateReachesTheControlDrawnThere) {
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    QWidget* tabControl = Control("选择夹1");
    // PlaceOnPage gives coordinates in the tab control's own space, so its rectangle is the area
    // visible on every page.
    const QRect visibleArea = tabControl->rect();
    for (const ControlDesign& control : m_context->design.Controls()) {
        // Zero-width controls are hidden, so nothing could be hit for them.
        if (control.tab < 0 || control.width == 0) {
            continue;
        }
        SCOPED_TRACE(ToQString(control.name).toStdString());
        // Only the current page's widgets can be hit, so each control's tab is brought forward
        // first.
        m_window->SelectTab(control.tab);
        QWidget* widget = Control(control.name.c_str());
        const QRect place = PlaceOnPage(control);
        QRect shownArea = visibleArea;
        if (!control.parent.empty()) {
            shownArea = shownArea.intersected(PlaceOnPage(*m_context->design.Find(control.parent)));
        }
        const QPoint centre = place.center();
        QWidget* hit = tabControl->childAt(centre);
        if (shownArea.contains(centre)) {
            ASSERT_NE(hit, nullptr);
            // The deepest widget at the point may be the control itself or one of its children.
            EXPECT_TRUE(hit == widget || widget->isAncestorOf(hit));
        } else {
            // Outside the shown area the point may hit another control or nothing, but never this
            // one.
            EXPECT_FALSE(hit != nullptr && (hit == widget || widget->isAncestorOf(hit)));
        }
    }
    // A real click at the design place of the start button runs its handler.
    int clicks = 0;
    // The click goes to whichever widget lies at that point, with its position mapped from tab
    // control coordinates into the target's own.
    m_context->board.SetClickHandler("按钮_启动", [&] { ++clicks; });
    m_window->SelectTab(kStartTab);
    const QPoint start = PlaceOnPage(*m_context->design.Find("按钮_启动")).center();
    QWidget* target = tabControl->childAt(start);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(tabControl, start));
    EXPECT_EQ(clicks, 1);
}

// Typing and clicking update the board synchronously, so each read follows the input with no wait.
TEST_F(MainWindowTest, UserEditsAndClicksReachTheBoardAtOnce) {
    m_window->show();
    m_window->SelectTab(kStartTab);
    QTest::keyClicks(Control("编辑框_Page"), "7");
    // The page box starts with 5, and the 7 is typed at the end of it, giving 57.
    EXPECT_EQ(m_context->board.GetText("编辑框_Page"), "57");

    m_window->SelectTab(1);
    auto* source = static_cast<QPlainTextEdit*>(Control("编辑框2"));
    source->setFocus();
    QTest::keyClicks(source, "ab");
    QTest::keyClick(source, Qt::Key_Return);
    QTest::keyClicks(source, "c");
    // A Return in the plain-text box is stored on the board as CRLF: ab, Return, c becomes
    // ab\r\nc.
    EXPECT_EQ(m_context->board.GetText("编辑框2"), "ab\r\nc");

    int handled = 0;
    bool checkedInHandler = false;
    // The handler reads the board while it runs, which shows the checked state is written before
    // the click handler is called.
    m_context->board.SetClickHandler("选择框3", [&] {
        ++handled;
        checkedInHandler = m_context->board.IsChecked("选择框3");
    });
    auto* box = static_cast<QCheckBox*>(Control("选择框3"));
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(checkedInHandler);
    EXPECT_TRUE(box->isChecked());

    // A disabled control takes no click.
    m_context->board.SetEnabled("选择框3", false);
    EXPECT_FALSE(box->isEnabled());
    // The second click changes neither the handler count nor the checked state.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(m_context->board.IsChecked("选择框3"));
}

// Four log threads and one board writer run together off the GUI thread; after they join, the
// widgets must catch up with the board.
TEST_F(MainWindowTest, WorkerWritesAndLogLinesReachTheWidgets) {
    m_window->show();
    auto* log = static_cast<QPlainTextEdit*>(Control(kLogBox));
    m_context->board.SetText(kLogBox, "公告\r\n");
    // contentsChange reports position, characters removed and characters added for each edit to
    // the log document.
    QSignalSpy edits(log->document(), &QTextDocument::contentsChange);

    constexpr int kThreads = 4;
    constexpr int kLines = 5;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) {
                // The line numbers 0 to 19 are each used once: thread t writes t*5 to t*5+4.
                m_context->log.LogLine("采集第" + std::to_string(t * kLines + i) + "页");
            }
        });
    }
    workers.emplace_back([&] {
        m_context->board.SetText("编辑框3", "改写后的文章\r\n第二段");
        m_context->board.SetCaption("按钮_启动", "停止");
        m_context->board.SetEnabled("按钮_暂停", false);
        m_context->board.SetChecked("选择框5", true);
    });
    for (std::thread& worker : workers) {
        worker.join();
    }
    // The board's log text is the reference, and the widget may lag behind it, so the widget is
    // polled.
    const QString expectedLog = ToQStringLines(m_context->board.GetText(kLogBox));
    EXPECT_TRUE(WaitFor([&] { return log->toPlainText() == expectedLog; }));
    EXPECT_TRUE(log->toPlainText().startsWith(ToQString("公告\n")));
    // Every logged line carries the =>>： marker, so the marker count must equal the 20 lines
    // written.
    EXPECT_EQ(log->toPlainText().count(ToQString("=>>：")), kThreads * kLines);
    // The box is left scrolled to its end after the last line.
    EXPECT_EQ(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());
    // The lines were added at the end of what the box held, never by replacing its whole text.
    for (const QList<QVariant>& edit : edits) {
        // A position above 0 falls after the 公告 line set before the workers began.
        EXPECT_GT(edit[0].toInt(), 0);
        EXPECT_EQ(edit[1].toInt(), 0);
    }
    // The board holds CRLF text, while the widget shows plain newlines.
    EXPECT_EQ(ShownText(Control("编辑框3")), ToQString("改写后的文章\n第二段"));
    EXPECT_EQ(ShownText(Control("按钮_启动")), ToQString("停止"));
    EXPECT_FALSE(Control("按钮_暂停")->isEnabled());
    EXPECT_TRUE(static_cast<QCheckBox*>(Control("选择框5"))->isChecked());
}

// Two thousand status writes from eight threads must all show in the model, yet arrive in fewer
// dataChanged signals than rows.
TEST_F(MainWindowTest, StatusWritesFromManyWorkersAreShownTogether) {
    constexpr int kRows = 2000;
    Text lines;
    for (int i = 0; i < kRows; ++i) {
        lines += "词" + std::to_string(i) + "\r\n";
    }
    Import(lines.c_str());
    KeywordListModel* model = m_window->ListModel();
    // The spy and listener are attached only once all rows are there, so signals from the import
    // itself are not counted.
    ASSERT_TRUE(WaitFor([&] { return model->rowCount() == kRows; }));
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    std::set<int> shownRows;
    // One signal may cover a range of rows; every row in the range is recorded, and the set
    // absorbs rows that are signalled again.
    QObject::connect(model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& first, const QModelIndex& last) {
                         for (int row = first.row(); row <= last.row(); ++row) {
                             shownRows.insert(row);
                         }
                     });
    constexpr int kThreads = 8;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            // Thread t takes rows t, t+8, t+16 and so on, so each row is written exactly once
            // across the threads.
            for (int row = t; row < kRows; row += kThreads) {
                m_context->keywords.SetStatus(row, "第1页采集完成");
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_TRUE(WaitFor([&] { return static_cast<int>(shownRows.size()) == kRows; }));
    // Fewer signals than rows can only happen if several writes share one signal.
    EXPECT_LT(changed.count(), kRows);
    // Column 2 is the status column, and the last row shows the written text.
    EXPECT_EQ(model->data(model->index(kRows - 1, 2), Qt::DisplayRole).toString(),
              ToQString("第1页采集完成"));
}

TEST_F(MainWindowTest, ListShowsColumnsAndCheckBoxesThatWriteTheRowState) {
    Import("甲\r\n乙\r\n");
    QTableView* view = m_window->ListView();
    KeywordListModel* model = m_window->ListModel();
    ASSERT_TRUE(WaitFor([&] { return model->rowCount() == 2; }));
    const char* titles[] = {"序列号", "关键词", "状态"};
    const int widths[] = {50, 150, 300};
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(),
                  ToQString(titles[column]));
        EXPECT_EQ(view->columnWidth(column), widths[column]);
    }
    // Column 0 shows the 1-based number, so row 1 shows 2, and imported rows start checked.
    EXPECT_EQ(model->data(model->index(1, 0), Qt::DisplayRole).toString(), "2");
    EXPECT_EQ(model->data(model->index(1, 1), Qt::DisplayRole).toString(), ToQString("乙"));
    EXPECT_EQ(model->data(model->index(1, 0), Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    // Unchecking row 1 through the model reaches the list as 0 and leaves row 0 at 1.
    EXPECT_TRUE(model->setData(model->index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(m_context->keywords.CheckState(1), 0);
    EXPECT_EQ(m_context->keywords.CheckState(0), 1);
}

TEST_F(MainWindowTest, PopupMenuHasItsItemsAndRunsTheListCommands) {
    QMenu* menu = m_window->ListMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), ToQString("菜单"));
    std::vector<Text> items;
    for (QAction* action : menu->actions()) {
        // Separators are written as -, so the list can be compared directly with the design's
        // MenuItems.
        items.push_back(action->isSeparator() ? Text("-") : FromQString(action->text()));
    }
    EXPECT_EQ(items, m_context->design.MenuItems());

    m_window->show();
    m_window->SelectTab(kStartTab);
    QWidget* viewport = m_window->ListView()->viewport();
    // A context menu event at (20, 20) on the viewport shows the menu without a real mouse; the
    // menu is hidden again so that actions can be triggered directly.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(20, 20),
                                 viewport->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(viewport, &rightClick);
    EXPECT_TRUE(WaitFor([&] { return menu->isVisible(); }));
    menu->hide();

    // Returns the menu action whose text matches, or null if none does.
    auto action = [&](const char* text) {
        for (QAction* candidate : menu->actions()) {
            if (candidate->text() == ToQString(text)) {
                return candidate;
            }
        }
        return static_cast<QAction*>(nullptr);
    };
    // The import keeps 乙 from the line 乙----x and drops the blank line, giving three rows.
    ASSERT_TRUE(test::WriteFileBytes(m_dir.path() / "keywords.txt", "甲\r\n乙----x\r\n\r\n丙\r\n"));
    m_dialogs.Add(test::ChooseFiles(PathToQString(m_dir.str()), {"keywords.txt"}));
    // The file is read and split off the window's thread; the rows arrive there through the list.
    std::atomic<bool> addedOnWindowThread = true;
    const int listening = m_context->keywords.Subscribe([&](const KeywordListChange& change) {
        if (change.kind == KeywordListChange::Kind::Appended) {
            addedOnWindowThread = QThread::currentThread() == qApp->thread();
        }
    });
    action("导入文件")->trigger();
    ASSERT_TRUE(WaitFor([&] { return m_window->ListModel()->rowCount() == 3; }));
    // Unsubscribed before the check-state commands, so their changes cannot touch the flag.
    m_context->keywords.Unsubscribe(listening);
    EXPECT_FALSE(addedOnWindowThread);
    ASSERT_EQ(m_context->keywords.RowCount(), 3u);
    EXPECT_EQ(m_context->keywords.Keyword(1), "乙");
    m_context->keywords.SetCheckState(1, 0);
    // With row 1 at 0, 反选 flips row 0 to 0 and row 1 to 1; 全选 then sets every row to 1, and 不选
    // sets every row to 0.
    action("反选")->trigger();
    EXPECT_EQ(m_context->keywords.CheckState(0), 0);
    EXPECT_EQ(m_context->keywords.CheckState(1), 1);
    action("全选")->trigger();
    EXPECT_EQ(m_context->keywords.CheckState(0), 1);
    action("不选")->trigger();
    EXPECT_EQ(m_context->keywords.CheckState(2), 0);

    // The scripted dialog answers out, and the export writes out.txt with one keyword per CRLF
    // line, without the ---- part.
    m_dialogs.Add(test::ChooseFiles(PathToQString(m_dir.str()), {"out"}));
    action("导出所有")->trigger();
    // The export runs on the list's worker, so the test waits for that worker to go idle before
    // reading the file.
    m_window->ListWork().WaitUntilIdle();
    EXPECT_EQ(test::ReadFileBytes(m_dir.path() / "out.txt"), Text("甲\r\n乙\r\n丙\r\n"));

    action("清空")->trigger();
    EXPECT_EQ(m_context->keywords.RowCount(), 0u);
    // The list empties at once, and the model follows later.
    EXPECT_TRUE(WaitFor([&] { return m_window->ListModel()->rowCount() == 0; }));
}

// The dropped files are imported in order: a.txt gives rows 0 and 1, and b.txt gives row 2,
// numbered 3.
TEST_F(MainWindowTest, FilesDroppedAnywhereOnTheWindowAreEachImported) {
    ASSERT_TRUE(test::WriteFileBytes(m_dir.path() / "a.txt", "甲\r\n乙\r\n"));
    ASSERT_TRUE(test::WriteFileBytes(m_dir.path() / "b.txt", "丙\r\n"));
    m_window->show();
    m_window->SelectTab(1);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(PathToQString((m_dir.path() / "a.txt").string())),
                   QUrl::fromLocalFile(PathToQString((m_dir.path() / "b.txt").string()))});
    // Dropped on an edit box, which would otherwise take the names as text.
    QWidget* target = static_cast<QPlainTextEdit*>(Control("编辑框2"))->viewport();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    // The window must accept the enter event, or the drop that follows would not be delivered.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &files, Qt::LeftButton, {});
    QApplication::sendEvent(target, &drop);
    // The import runs on the list's worker, so the test waits before reading rows.
    m_window->ListWork().WaitUntilIdle();
    ASSERT_EQ(m_context->keywords.RowCount(), 3u);
    EXPECT_EQ(m_context->keywords.Keyword(2), "丙");
    EXPECT_EQ(m_context->keywords.Row(2).number, "3");
    // The edit box stays empty because the window took the drop.
    EXPECT_EQ(ShownText(Control("编辑框2")), "");
}

// The home page points at the local notice service, and the browser's plain text is compared with
// the same page fetched directly and rendered by a QTextDocument.
TEST(HomePage, IsFetchedInTheBackgroundAndItsLinksOpenInTheDefaultBrowser) {
    test::EnsureApplication();
    services::ServiceSet services;
    std::string error;
    ASSERT_TRUE(services.Start(services::ServiceConfig{}, error)) << error;
    Endpoints endpoints = test::UnreachableEndpoints();
    endpoints.homePage = services.Base(services::Service::Notice) + "/home";
    auto desktop = std::make_shared<test::ScriptedDesktop>();
    test::TempDir dir;
    auto context = MakeAppContext(dir.path(), endpoints, desktop);
    MainWindow window(context);
    auto* browser = static_cast<QTextBrowser*>(window.Control("超文本浏览框1"));
    // Fetched here as well, so the expected text does not depend on what the page holds.
    const QString page = ToQString(HttpClient(endpoints.homePage));
    ASSERT_FALSE(page.isEmpty());
    QTextDocument expected;
    expected.setHtml(page);
    EXPECT_TRUE(WaitFor([&] { return browser->toPlainText() == expected.toPlainText(); }));

    // A relative link /api is resolved against the page's base, and the scripted desktop records
    // the result instead of opening a browser.
    emit browser->anchorClicked(QUrl("/api"));
    EXPECT_EQ(desktop->OpenedAddresses(),
              std::vector<Text>{services.Base(services::Service::Notice) + "/api"});
    services.Stop();
}

}  // namespace
}  // namespace lanque
