/*
 * Dialog that edits an HTML report template as plain text beside a live preview filled with sample
 * report data. Tabbed lists offer fields, functions, variables, objects and sections; inserting an
 * entry pastes its text and places the cursor where the user must type. Edits restart a 400 ms
 * single-shot timer, and refreshPreview fills the template, keeping the last good pages on error.
 * save writes a .bak copy of the existing file first, then writes the editor text through
 * QSaveFile, and closing asks to save unsaved changes.
 */
#include "printing/frmdesigner.h"

#include "printing/frmpreview.h"
#include "shell/notifier.h"
#include "shell/uihelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace printing {

namespace {

// Roles of a list entry: the text inserted, and how far from its end the
// cursor is left (inside a call's parentheses, on a section's empty line).
constexpr int kInsertRole = Qt::UserRole;
// Counted in characters back from the end of the inserted text: a function's "{{ name() }}" uses
// 4, leaving the cursor between the parentheses.
constexpr int kCursorBackRole = Qt::UserRole + 1;

// A missing template file starts from this page skeleton.
const QString kSkeleton = u"<html>\n<head>\n<meta name=\"page\" content=\"A4; margins 10mm\">\n</head>\n"
                          "<body>\n<h3>标题</h3>\n\n</body>\n</html>\n"_s;

struct FunctionEntry
{
    const char16_t* name;
    const char16_t* declaration;
    const char16_t* category;
    const char16_t* description;
};

// Each function inserts as a call with empty parentheses; the declaration is shown as a column and
// as the entry's tool tip.
const FunctionEntry kFunctions[] = {
    {u"calcwaterrate",
     u"Function calcwaterrate(payment_ton1:INTEGER;rate1 :INTEGER;valid_step1: INTEGER;ton_step11: INTEGER;"
     u"rate_step11: INTEGER;ton_step21: INTEGER;rate_step21: INTEGER;ton_step31: INTEGER;rate_step31: INTEGER;"
     u"ton_step41: INTEGER;rate_step41: INTEGER;ton_step51: INTEGER;rate_step51: INTEGER): INTEGER;",
     u"other", u"计算水费"},
    {u"MoneyCn", u"function MoneyCn(mmje: integer): String;", u"other", u"小写金额转大写的函数"},
    {u"MoneyCn1", u"function MoneyCn1(mmje: integer): String;", u"other", u"不带单位小写金额转大写的函数"},
    {u"GetPayStyle", u"function GetPayStyle(value: integer): String;", u"other", u"获取付费方式函数"},
    {u"number", u"number(x[, decimals])", u"built-in", u"数值按小数位数显示"},
    {u"date", u"date(x, 'format')", u"built-in", u"日期时间按格式显示"},
    {u"now", u"now(['format'])", u"built-in", u"当前日期时间"},
    {u"sum", u"sum(Dataset.column)", u"built-in", u"数据集一列的合计"},
    {u"count", u"count(Dataset)", u"built-in", u"数据集的行数"},
    {u"first", u"first(Dataset.column)", u"built-in", u"数据集第一行的值"},
    {u"last", u"last(Dataset.column)", u"built-in", u"数据集最后一行的值"},
    {u"rownum", u"rownum()", u"built-in", u"当前数据行的序号（从 1 起）"},
    {u"iif", u"iif(x, a, b)", u"built-in", u"x 非空且不为 0 时取 a，否则取 b（只计算取到的一项）"},
    {u"trim", u"trim(x)", u"built-in", u"去掉首尾空白"},
};

struct NamedEntry
{
    const char16_t* name;
    const char16_t* description;
};

const NamedEntry kVariables[] = {{u"customerid", u"当前用户编号"}, {u"<currentindex>", u"固定为 1"}};
const NamedEntry kObjects[] = {{u"memo39", u"操作员"},
                               {u"memo29", u"操作员"},
                               {u"memo31", u"收据序号"},
                               {u"memostartdate", u"起始日期"},
                               {u"memoenddate", u"结束日期"}};

QString str(const char16_t* s) { return QString::fromUtf16(s); }

QTreeWidgetItem* addEntry(QTreeWidget* list, const QStringList& columns, const QString& insert, int cursorBack = 0)
{
    auto* item = new QTreeWidgetItem(list, columns);
    item->setData(0, kInsertRole, insert);
    item->setData(0, kCursorBackRole, cursorBack);
    // The tool tip repeats the first column for names wider than the column; function entries
    // replace it with their declaration.
    item->setToolTip(0, columns.constFirst());
    return item;
}

} // namespace

// The dialog stays read-only with its save, preview and insert buttons off unless a template is
// loaded or a new one is started from the skeleton.
FrmDesigner::FrmDesigner(const QString& dir, const QString& fileName, const ReportData& data, Notifier& n,
                         QWidget* parent)
    : QDialog(parent), m_dir(dir), m_fileName(fileName), m_data(data), m_n(n)
{
    setObjectName(u"FrmDesigner"_s);
    setWindowTitle(u"打印设计 - "_s + fileName);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(1100, 760);

    m_editor = new QPlainTextEdit(this);
    m_editor->setObjectName(u"MemoSource"_s);
    m_editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);

    m_preview = new ReportView(this);
    m_preview->setZoomMode(ReportView::Zoom::FitWidth);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(m_editor);
    split->addWidget(m_preview);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);

    m_tabs = new QTabWidget(this);
    m_fields = addList(u"ListFields"_s, u"字段"_s, {u"字段"_s});
    m_functions = addList(u"ListFunctions"_s, u"函数"_s, {u"函数"_s, u"分类"_s, u"说明"_s, u"声明"_s});
    m_variables = addList(u"ListVariables"_s, u"变量"_s, {u"变量"_s, u"说明"_s});
    m_objects = addList(u"ListObjects"_s, u"对象"_s, {u"对象"_s, u"说明"_s});
    m_sections = addList(u"ListSections"_s, u"数据段"_s, {u"数据段"_s});
    auto* insert = uihelpers::button(this, u"BtnInsert"_s, u"插入"_s);
    connect(insert, &QPushButton::clicked, this, &FrmDesigner::insertSelected);
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(m_tabs, 1);
    listRow->addWidget(insert, 0, Qt::AlignTop);
    auto* listBox = new QWidget(this);
    listBox->setLayout(listRow);
    listRow->setContentsMargins(0, 0, 0, 0);

    auto* vsplit = new QSplitter(Qt::Vertical, this);
    vsplit->addWidget(split);
    vsplit->addWidget(listBox);
    vsplit->setSizes({540, 180});

    m_status = new QLabel(this);
    m_status->setObjectName(u"LabelStatus"_s);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* saveBtn = uihelpers::button(this, u"BtnSave"_s, u"保存"_s);
    auto* previewBtn = uihelpers::button(this, u"BtnPreview"_s, u"预览"_s);
    auto* closeBtn = uihelpers::button(this, u"BtnClose"_s, u"关闭"_s);
    connect(saveBtn, &QPushButton::clicked, this, &FrmDesigner::save);
    connect(previewBtn, &QPushButton::clicked, this, &FrmDesigner::openPreview);
    connect(closeBtn, &QPushButton::clicked, this, &FrmDesigner::reject);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_status, 1);
    bottom->addLayout(uihelpers::buttonRow({saveBtn, previewBtn, closeBtn}));

    auto* root = new QVBoxLayout(this);
    root->addWidget(vsplit, 1);
    root->addLayout(bottom);

    m_debounce = new QTimer(this);
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(400);
    connect(m_debounce, &QTimer::timeout, this, &FrmDesigner::refreshPreview);
    fillLists();

    // Three outcomes: a bad name or empty folder only shows a message; an existing file is loaded
    // with its style sheet; a missing file starts from the skeleton with the folder's shared style
    // sheet.
    if (!isPlainTemplateName(fileName) || dir.isEmpty()) {
        m_n.showmsg(u"模板文件名无效: "_s + fileName);
    } else if (QFileInfo::exists(filePath())) {
        QString error;
        if (const auto tpl = Template::load(dir, fileName, &error)) {
            m_editor->setPlainText(tpl->html());
            m_styleSheet = tpl->styleSheet();
            m_loaded = true;
        } else {
            m_n.showmsg(error);
        }
    } else {
        m_editor->setPlainText(kSkeleton);
        m_styleSheet = loadSharedStyleSheet(dir);
        m_loaded = true;
    }
    // The document is marked unmodified after the initial text is set, so closing right away does
    // not ask to save.
    m_editor->document()->setModified(false);
    m_editor->setReadOnly(!m_loaded);
    for (QPushButton* b : {saveBtn, previewBtn, insert})
        b->setEnabled(m_loaded);
    if (m_loaded) {
        refreshPreview();
        // The timer is hooked up only after the first preview, so loading the text does not
        // schedule a second one; each keystroke restarts the 400 ms wait.
        connect(m_editor, &QPlainTextEdit::textChanged, m_debounce, qOverload<>(&QTimer::start));
    }
}

QString FrmDesigner::filePath() const { return QDir(m_dir).filePath(m_fileName); }

QTreeWidget* FrmDesigner::addList(const QString& objectName, const QString& title, const QStringList& headers)
{
    auto* list = new QTreeWidget(this);
    list->setObjectName(objectName);
    list->setRootIsDecorated(false);
    list->setHeaderLabels(headers);
    list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list->header()->setStretchLastSection(true);
    // A double-click makes the item current first, because insertSelected inserts the current item
    // of the visible list.
    connect(list, &QTreeWidget::itemDoubleClicked, this, [this, list](QTreeWidgetItem* item) {
        list->setCurrentItem(item);
        insertSelected();
    });
    m_tabs->addTab(list, title);
    return list;
}

void FrmDesigner::fillLists()
{
    // The client's datasets in their usual order, then any others it gave.
    QStringList names;
    // Names from datasetNames come first and only if the data has them; any other datasets follow
    // in the container's order, each only once.
    for (const QString& name : datasetNames())
        if (m_data.datasets.contains(name))
            names << name;
    for (auto it = m_data.datasets.cbegin(); it != m_data.datasets.cend(); ++it)
        if (!names.contains(it.key()))
            names << it.key();
    for (const QString& ds : names) {
        for (const QString& column : m_data.datasets.value(ds).columns) {
            const QString field = ds + u'.' + column;
            addEntry(m_fields, {field}, u"{{ "_s + field + u" }}"_s);
        }
        // A dataset's section inserts its opening tag, an empty line and the closing tag; moving
        // back by the closing's length (10 characters) leaves the cursor on the empty line.
        const QString closing = u"\n{{/each}}"_s;
        addEntry(m_sections, {u"{{#each "_s + ds + u"}}…{{/each}}"_s}, u"{{#each "_s + ds + u"}}\n"_s + closing,
                 int(closing.size()));
    }
    {
        const QString tail = u"}}\n{{else}}\n{{/if}}"_s;
        // Moving back by the tail's length leaves the cursor right after "{{#if ", where the
        // condition goes.
        addEntry(m_sections, {u"{{#if 条件}}…{{else}}…{{/if}}"_s}, u"{{#if "_s + tail, int(tail.size()));
    }
    for (const FunctionEntry& f : kFunctions) {
        auto* item = addEntry(m_functions, {str(f.name), str(f.category), str(f.description), str(f.declaration)},
                              u"{{ "_s + str(f.name) + u"() }}"_s, 4);
        item->setToolTip(0, str(f.declaration));
    }
    for (const NamedEntry& v : kVariables)
        addEntry(m_variables, {str(v.name), str(v.description)}, u"{{ "_s + str(v.name) + u" }}"_s);
    for (const NamedEntry& o : kObjects)
        addEntry(m_objects, {str(o.name), str(o.description)},
                 u"<span data-name=\""_s + str(o.name) + u"\"></span>"_s);
}

void FrmDesigner::insertSelected()
{
    // Only the visible tab's list is used; with no current item nothing is inserted.
    auto* list = qobject_cast<QTreeWidget*>(m_tabs->currentWidget());
    if (!m_loaded || !list || !list->currentItem())
        return;
    const QTreeWidgetItem* item = list->currentItem();
    QTextCursor cursor = m_editor->textCursor();
    // Inserting through the cursor replaces any selected text, and the step back is then taken
    // from the end of the insertion.
    cursor.insertText(item->data(0, kInsertRole).toString());
    cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::MoveAnchor,
                        item->data(0, kCursorBackRole).toInt());
    m_editor->setTextCursor(cursor);
    m_editor->setFocus();
}

void FrmDesigner::setStatus(const QString& text, bool error)
{
    m_status->setText(text);
    // An empty style sheet restores the label's normal colour after an error.
    m_status->setStyleSheet(error ? u"color: red;"_s : QString());
}

void FrmDesigner::refreshPreview()
{
    // Stopping the timer means a direct call cancels a pending refresh instead of running twice.
    m_debounce->stop();
    const FilledReport filled = fill(Template(m_editor->toPlainText(), m_styleSheet), m_data);
    if (!filled.ok) {
        // The last good pages stay in view.
        setStatus(filled.error, true);
        return;
    }
    auto pages = std::make_shared<const ReportPages>(filled);
    // A template can fill correctly and still fail to paginate, so both steps are checked before
    // the preview changes.
    if (!pages->ok()) {
        // Fills but has no room on its paper (margins wider than the page).
        setStatus(pages->error(), true);
        return;
    }
    // m_good holds only reports that both filled and paginated.
    m_good = filled;
    m_preview->setPages(std::move(pages), filled.page);
    setStatus(QString(), false);
}

bool FrmDesigner::save()
{
    if (!m_loaded)
        return false;
    const QString path = filePath();
    const QString backup = path + u".bak"_s;
    if (QFileInfo::exists(path)) {
        // An existing backup is removed first because QFile::copy will not overwrite; if either
        // step fails, the template itself is left untouched.
        if ((QFileInfo::exists(backup) && !QFile::remove(backup)) || !QFile::copy(path, backup)) {
            m_n.showmsg(u"无法写入备份文件: "_s + backup);
            return false;
        }
    }
    QSaveFile f(path);
    const QByteArray bytes = m_editor->toPlainText().toUtf8();
    // QSaveFile replaces the file only on commit, so a short write or failed commit leaves the old
    // file in place.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        m_n.showmsg(u"模板保存失败: "_s + path + u"\n"_s + f.errorString());
        return false;
    }
    // Only the editor text is written; the dialog's m_styleSheet is not part of the saved bytes.
    m_editor->document()->setModified(false);
    setStatus(u"已保存"_s, false);
    return true;
}

void FrmDesigner::reject()
{
    // If the user agrees to save and saving fails, the dialog stays open; declining closes without
    // saving.
    if (m_loaded && m_editor->document()->isModified() && m_n.ask(u"模板已修改，是否保存？"_s) && !save())
        return;
    QDialog::reject();
}

void FrmDesigner::openPreview()
{
    // The preview window fills the current text again rather than reusing m_good, so a template
    // that does not fill shows its error instead of older pages.
    const FilledReport filled = fill(Template(m_editor->toPlainText(), m_styleSheet), m_data);
    if (!filled.ok) {
        m_n.showmsg(filled.error);
        return;
    }
    auto* preview = new FrmPreview(filled, m_n, this);
    preview->setAttribute(Qt::WA_DeleteOnClose);
    // The preview is window-modal over the designer and deletes itself when closed.
    preview->open();
}

} // namespace printing
