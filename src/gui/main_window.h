#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <unordered_map>

#include "app/app_context.h"
#include "app/keyword_commands.h"
#include "text/text.h"

class QMenu;
class QStackedWidget;
class QTabBar;
class QTableView;

namespace lanque {

class ControlBinding;
class KeywordListModel;

// The main window "窗口", built from the window design: the tab control "选择夹1" with its four pages,
// and on them every control of the design at its place and size (a control of "分组框1" relative to
// the group box), each named after its design name (objectName) and bound to the control board. A
// control the design places outside its page or group box exists but is cut off there. The keyword
// list shows the context's KeywordList; its right-click menu "菜单" runs the list commands; files
// dropped anywhere on the window are imported into the list.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(std::shared_ptr<AppContext> context, QWidget* parent = nullptr);
    ~MainWindow() override;

    void SelectTab(int index);
    int CurrentTab() const;
    QWidget* TabPage(int index) const;
    // The widget of a design control; nullptr for a name the design does not have.
    QWidget* Control(const Text& name) const;
    QTableView* ListView() const { return m_listView; }
    KeywordListModel* ListModel() const { return m_listModel; }
    QMenu* ListMenu() const { return m_listMenu; }

    // What runs once when the window is asked to close, before it goes; the close is never refused.
    void SetClosingSteps(std::function<void()> steps);
    // The list's imports and exports, which run off the window's thread.
    KeywordListWork& ListWork() { return m_listWork; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildTabs();
    QWidget* BuildControl(const ControlDesign& control, QWidget* parent);
    QWidget* BuildEditBox(const ControlDesign& control, QWidget* parent);
    QWidget* BuildBrowser(const ControlDesign& control, QWidget* parent);
    QWidget* BuildListView(QWidget* parent);
    void BuildListMenu();
    void LoadPage(QWidget* browser, const Text& address);
    bool TakeDroppedFiles(QEvent* event);

    std::shared_ptr<AppContext> m_context;
    ControlBinding* m_binding;
    KeywordListModel* m_listModel;
    KeywordListWork m_listWork;
    QTabBar* m_tabBar = nullptr;
    QStackedWidget* m_pages = nullptr;
    QTableView* m_listView = nullptr;
    QMenu* m_listMenu = nullptr;
    std::unordered_map<Text, QWidget*> m_controls;
    std::function<void()> m_closingSteps;
    bool m_closed = false;
};

}  // namespace lanque
