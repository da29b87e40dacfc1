/*
 * Column chooser: the left list holds available titles and the right list the chosen ones. Both
 * mirror m_chooser, which holds the real state. Buttons, double clicks and mouse drags change
 * m_chooser, then refill rebuilds both lists, tagging each item in kTagRole. showEvent loads the
 * choice for the table set by setItem or setColumns, and OK saves it back. Drags are handled by an
 * event filter on both viewports, not by Qt's drag and drop.
 */
#include "shell/frmtitleselect.h"

#include "shell/notifier.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Manhattan distance in pixels the mouse must move after a press before it counts as a drag.
constexpr int kDragDistance = 10;
constexpr int kTagRole = Qt::UserRole;
} // namespace

TFrmTitleSelect::TFrmTitleSelect(shell::TitleDisplay& file, Notifier& notifier, int fontSize, QWidget* parent)
    : HouseDialog(parent, &notifier), m_file(file), m_notifier(notifier)
{
    setWindowTitle(u"选择显示列"_s);
    setObjectName(u"TFrmTitleSelect"_s);
    if (fontSize > 0) {
        QFont f = font();
        f.setPointSize(fontSize);
        setFont(f);
    }

    auto makeList = [this](const QString& name) {
        auto* l = new QListWidget(this);
        l->setObjectName(name);
        l->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // Lets a press on a selected row keep the others selected, so several rows can be dragged;
        // the drag itself is handled here, never by the view.
        l->setDragEnabled(true);
        // Mouse events over items arrive at the viewport, so that is the object filtered.
        l->viewport()->installEventFilter(this);
        return l;
    };
    m_left = makeList(u"ListLeft"_s);
    m_right = makeList(u"ListRight"_s);

    auto makeButton = [this](const QString& text, const QString& name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        return b;
    };
    QPushButton* allRight = makeButton(u">>"_s, u"BtnAllRight"_s);
    QPushButton* right = makeButton(u">"_s, u"BtnRight"_s);
    QPushButton* left = makeButton(u"<"_s, u"BtnLeft"_s);
    QPushButton* allLeft = makeButton(u"<<"_s, u"BtnAllLeft"_s);
    QPushButton* ok = makeButton(u"确定"_s, u"BtnOk"_s);
    QPushButton* cancel = makeButton(u"退出"_s, u"BtnCancel"_s);

    auto* middle = new QVBoxLayout;
    middle->addStretch();
    for (QPushButton* b : {allRight, right, left, allLeft}) middle->addWidget(b);
    middle->addStretch();

    auto* lists = new QHBoxLayout;
    lists->addWidget(m_left, 1);
    lists->addLayout(middle);
    lists->addWidget(m_right, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(ok);
    bottom->addWidget(cancel);

    auto* root = new QVBoxLayout(this);
    root->addLayout(lists, 1);
    root->addLayout(bottom);
    resize(520, 420);

    connect(allRight, &QPushButton::clicked, this, [this] {
        m_chooser.moveAllRight();
        refill();
    });
    connect(allLeft, &QPushButton::clicked, this, [this] {
        m_chooser.moveAllLeft();
        refill();
    });
    connect(right, &QPushButton::clicked, this, [this] { moveSelected(true); });
    connect(left, &QPushButton::clicked, this, [this] { moveSelected(false); });
    connect(m_left, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        m_chooser.moveRight({m_left->row(item)});
        refill();
    });
    connect(m_right, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        m_chooser.moveLeft({m_right->row(item)});
        refill();
    });
    connect(ok, &QPushButton::clicked, this, &TFrmTitleSelect::onOk);
    setPrimaryButton(ok);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Table 0 until the caller picks another; setItem only records it, and showEvent reads it.
    setItem(0);
}

void TFrmTitleSelect::setItem(int item)
{
    setColumns(shell::chooserTable(item), shell::chooserKey(item));
}

void TFrmTitleSelect::setColumns(const shell::ColumnTable& table, const QString& key)
{
    // Only a pointer is kept, so the table must stay alive for as long as the dialog uses it.
    m_table = &table;
    m_key = key;
}

void TFrmTitleSelect::showEvent(QShowEvent* e)
{
    // Reloaded on every show, so a choice not saved with OK is dropped.
    m_chooser.start(*m_table, m_file.chosen(*m_table, m_key), m_litres);
    refill();
    QDialog::showEvent(e);
}

void TFrmTitleSelect::hideEvent(QHideEvent* e)
{
    // Closed in the middle of a drag: give the cursor back.
    if (m_dragging) QApplication::restoreOverrideCursor();
    // Reset, so a press from before the hide does not carry over to the next show.
    m_dragFrom = nullptr;
    m_dragging = false;
    QDialog::hideEvent(e);
}

// Rebuilding both lists drops their selection. The given right rows are selected again, and the
// first becomes current without changing the selection; e.g. {2} selects and focuses right row 2,
// if it exists.
void TFrmTitleSelect::refill(const std::vector<int>& selectRight)
{
    auto fill = [this](QListWidget* list, const std::vector<int>& tags) {
        list->clear();
        for (int t : tags) {
            auto* it = new QListWidgetItem(m_chooser.title(t), list);
            it->setData(kTagRole, t);
        }
    };
    fill(m_left, m_chooser.left());
    fill(m_right, m_chooser.right());
    for (int r : selectRight) {
        if (QListWidgetItem* it = m_right->item(r)) it->setSelected(true);
    }
    if (!selectRight.empty() && m_right->item(selectRight.front()))
        m_right->setCurrentRow(selectRight.front(), QItemSelectionModel::NoUpdate);
}

std::vector<int> TFrmTitleSelect::selectedRows(QListWidget* list)
{
    std::vector<int> rows;
    for (int r = 0; r < list->count(); ++r)
        if (list->item(r)->isSelected()) rows.push_back(r);
    return rows;
}

void TFrmTitleSelect::moveSelected(bool toRight)
{
    const std::vector<int> rows = selectedRows(toRight ? m_left : m_right);
    const bool moved = toRight ? m_chooser.moveRight(rows) : m_chooser.moveLeft(rows);
    if (!moved) {
        m_notifier.showmsg(u"没有选择项"_s);
        return;
    }
    refill();
}

void TFrmTitleSelect::onOk()
{
    // On a failed save the dialog stays open with the file's error, so the choice is not lost.
    if (!m_file.saveChosen(m_key, m_chooser.result())) {
        m_notifier.showmsg(u"列设置不能保存: "_s + m_file.errorString());
        return;
    }
    accept();
}

bool TFrmTitleSelect::eventFilter(QObject* watched, QEvent* e)
{
    QListWidget* list = watched == m_left->viewport() ? m_left : watched == m_right->viewport() ? m_right : nullptr;
    if (!list) return QDialog::eventFilter(watched, e);

    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(e);
        // Each press starts afresh. Only a plain left press on an item can begin a drag, because
        // Shift and Ctrl presses are selection clicks.
        m_dragFrom = nullptr;
        m_dragging = false;
        if (me->button() == Qt::LeftButton && !(me->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))
            && list->itemAt(me->position().toPoint())) {
            m_dragFrom = list;
            m_pressPos = me->position().toPoint();
        }
        // Returning false lets the view handle the press and update its selection and current row.
        return false;
    }
    case QEvent::MouseMove: {
        if (m_dragFrom != list) return false;
        auto* me = static_cast<QMouseEvent*>(e);
        // Press at (10,10) and move to (14,16): 4+6=10 reaches kDragDistance, and the drag begins.
        if (!m_dragging && (me->position().toPoint() - m_pressPos).manhattanLength() >= kDragDistance) {
            m_dragging = true;
            QApplication::setOverrideCursor(Qt::DragMoveCursor);
        }
        return true; // the view must not start a drag or a rubber band of its own
    }
    case QEvent::MouseButtonRelease: {
        if (m_dragFrom != list) return false;
        auto* me = static_cast<QMouseEvent*>(e);
        // The state is cleared before any return, so the next press starts clean.
        const bool dragged = m_dragging;
        m_dragFrom = nullptr;
        m_dragging = false;
        if (!dragged) return false;
        QApplication::restoreOverrideCursor();

        // The release point is mapped into the right list's viewport; a drop anywhere else,
        // including back on the left list, does nothing.
        const QPoint inRight = m_right->viewport()->mapFromGlobal(list->viewport()->mapToGlobal(me->position().toPoint()));
        if (!m_right->viewport()->rect().contains(inRight)) return true;
        if (list == m_left) {
            // Only the left list's current row moves. The chooser places it using the right list's
            // current row, and the row it returns is then selected.
            const int leftRow = m_left->currentRow();
            if (leftRow < 0) return true;
            const int at = m_chooser.dragToRight(leftRow, m_right->currentRow());
            refill({at});
        } else {
            const int target = m_right->indexAt(inRight).row(); // -1 below the last row: the end
            // Within the right list, the selected rows move to the row under the cursor; the
            // chooser returns their new rows to select again.
            refill(m_chooser.moveWithinRight(selectedRows(m_right), target));
        }
        return true;
    }
    default:
        return false;
    }
}
