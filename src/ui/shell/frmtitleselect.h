#pragma once
// The column chooser "选择显示列": columns left out on the left, shown columns
// on the right in display order. All decisions live in shell::TitleChooser and
// shell::TitleDisplay; this window only maps rows and mouse gestures to them.
#include "shell/titledisplay.h"

#include "shell/housedialog.h"
#include <QPoint>

class QListWidget;
class QPushButton;
class Notifier;

class TFrmTitleSelect : public uihelpers::HouseDialog
{
    Q_OBJECT
public:
    // `fontSize` is the workstation's "FontSize" setting (points; 0 keeps the default).
    TFrmTitleSelect(shell::TitleDisplay& file, Notifier& notifier, int fontSize, QWidget* parent = nullptr);

    // Chooser item: 0 customer list, 1 reading logs, 2 payment logs, 3 hub
    // meter list, 9 manual exception log, 11 customer export, 12 hub list;
    // any other value behaves as 0.
    void setItem(int item);
    // Any table and layout key (lists without a chooser item).
    void setColumns(const shell::ColumnTable& table, const QString& key);
    void setLitreTitles(bool litres) { m_litres = litres; }
    QString key() const { return m_key; }

    QListWidget* leftList() const { return m_left; }
    QListWidget* rightList() const { return m_right; }
    const shell::TitleChooser& chooser() const { return m_chooser; }

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void refill(const std::vector<int>& selectRight = {});
    void moveSelected(bool toRight);
    void onOk();
    static std::vector<int> selectedRows(QListWidget* list);

    shell::TitleDisplay& m_file;
    Notifier& m_notifier;
    const shell::ColumnTable* m_table = nullptr;
    QString m_key;
    bool m_litres = false;
    shell::TitleChooser m_chooser;

    QListWidget* m_left = nullptr;
    QListWidget* m_right = nullptr;

    // Dragging by hand: a press on an item, then 10 pixels of movement.
    QListWidget* m_dragFrom = nullptr;
    QPoint m_pressPos;
    bool m_dragging = false;
};
