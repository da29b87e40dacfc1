/*
 * Drives the template designer window offscreen against a temporary folder and a small in-memory
 * ReportData. It checks what the window loads, what each catalogue list inserts into the editor
 * and where the cursor then sits. It also checks how save writes the file with a .bak copy of the
 * previous text, and how closing with edits asks before leaving. Bad file names, failed saves and
 * preview errors are covered too. Each test builds its own FrmDesigner over a RecordingNotifier,
 * whose messages, questions and queued answers take the place of dialogs, so the assertions read
 * what the operator would have been told.
 */
#include "printing/frmdesigner.h"
#include "support/recordingnotifier.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace printing;

namespace {

// Two datasets: ADOMaster has one row so previews have a name to show; ADODetail has columns but
// no rows, yet its fields and its each-section are still expected in the designer's lists.
ReportData sampleData()
{
    ReportData d;
    // Brace form is {column names, rows}, each row a list of values in column order.
    d.datasets[u"ADOMaster"_s] = {{u"name"_s, u"address"_s}, {{u"李四"_s, u"幸福路"_s}}};
    d.datasets[u"ADODetail"_s] = {{u"item"_s, u"amount"_s}, {}}; // columns, no rows
    return d;
}

// Returns the UTF-8 text, or the marker "<missing>" when the file cannot be opened, so a
// comparison fails with a readable value rather than an empty string that might match.
QString readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : u"<missing>"_s;
}

// ASSERT_TRUE in a void helper returns only from this helper; the calling test carries on, and a
// failed write then shows up as later mismatches. Truncate keeps a longer old file from leaving a
// tail.
void writeFile(const QString& path, const QString& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

// As the operator would: replacing the text marks the template changed.
void type(FrmDesigner& w, const QString& text)
{
    // Selecting all and inserting over it is an ordinary edit that goes on the undo stack, unlike
    // setPlainText, which clears the undo history.
    w.editor()->selectAll();
    w.editor()->insertPlainText(text);
}

// findItems without MatchRecursive searches top-level items by column 0 only; the first match is
// returned, or nullptr so callers can assert on it.
QTreeWidgetItem* entry(QTreeWidget* list, const QString& text)
{
    const auto found = list->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.constFirst();
}

} // namespace

// A file name that does not exist yet still loads a starting text carrying the page meta tag, and
// every list inserts at the cursor.
TEST(FrmDesigner, ListsInsertAtTheCursor)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RecordingNotifier n;
    FrmDesigner w(dir.path(), u"new.tpl.html"_s, sampleData(), n);
    ASSERT_TRUE(w.isLoaded());
    EXPECT_EQ(w.windowTitle(), u"打印设计 - new.tpl.html"_s);
    EXPECT_TRUE(w.editor()->toPlainText().contains(u"<meta name=\"page\""_s));
    for (const QString& fn : {u"calcwaterrate"_s, u"MoneyCn"_s, u"MoneyCn1"_s, u"GetPayStyle"_s, u"sum"_s})
        EXPECT_TRUE(entry(w.functionList(), fn)) << fn.toStdString();
    // Columns 1 to 3 of a function entry hold its group, its description and its declaration.
    const QTreeWidgetItem* pay = entry(w.functionList(), u"GetPayStyle"_s);
    EXPECT_EQ(pay->text(1), u"other"_s);
    EXPECT_EQ(pay->text(2), u"获取付费方式函数"_s);
    EXPECT_EQ(pay->text(3), u"function GetPayStyle(value: integer): String;"_s);

    // The cursor ends after the text, or inside a call's parentheses and on
    // a section's empty line.
    struct Case { QTreeWidget* list; QString item; QString inserted; int cursorBack = 0; };
    // Example: the editor holds "<p></p>" with the cursor at 3, between the tags. Inserting "{{
    // MoneyCn() }}" (15 characters) with cursorBack 4 leaves the cursor at 3 + 15 - 4 = 14,
    // between the parentheses. For the section, 10 steps back past "{{/each}}" and one newline
    // lands on the empty line.
    const Case cases[] = {
        {w.fieldList(), u"ADODetail.amount"_s, u"{{ ADODetail.amount }}"_s},
        {w.fieldList(), u"ADOMaster.name"_s, u"{{ ADOMaster.name }}"_s},
        {w.variableList(), u"<currentindex>"_s, u"{{ <currentindex> }}"_s},
        {w.objectList(), u"memo39"_s, u"<span data-name=\"memo39\"></span>"_s},
        {w.sectionList(), u"{{#each ADODetail}}…{{/each}}"_s, u"{{#each ADODetail}}\n\n{{/each}}"_s, 10},
        {w.functionList(), u"MoneyCn"_s, u"{{ MoneyCn() }}"_s, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.toStdString());
        QTreeWidgetItem* item = entry(c.list, c.item);
        ASSERT_TRUE(item);
        // Both the shown tab and its current item are set, as an operator's selection would have
        // them.
        w.lists()->setCurrentWidget(c.list);
        c.list->setCurrentItem(item);
        // Every case starts from the same text and cursor, so the results don't build on each
        // other.
        w.editor()->setPlainText(u"<p></p>"_s);
        QTextCursor cursor = w.editor()->textCursor();
        cursor.setPosition(3);
        w.editor()->setTextCursor(cursor);
        w.insertSelected();
        EXPECT_EQ(w.editor()->toPlainText(), u"<p>"_s + c.inserted + u"</p>"_s);
        EXPECT_EQ(w.editor()->textCursor().position(), 3 + c.inserted.size() - c.cursorBack);
    }
    // The file that did not exist is created on save, with nothing to back up.
    ASSERT_TRUE(w.save());
    // Only the text left by the last case remains, since each case replaced the whole text.
    EXPECT_EQ(readFile(dir.filePath(u"new.tpl.html"_s)), w.editor()->toPlainText());
    EXPECT_FALSE(QFile::exists(dir.filePath(u"new.tpl.html.bak"_s)));
    EXPECT_TRUE(n.messages.isEmpty());
}

// An existing file and an older .bak: saving moves the loaded text into .bak, overwriting the
// older backup, and reports success in the status label, not through the notifier.
TEST(FrmDesigner, SaveKeepsABackup)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"r.tpl.html"_s);
    writeFile(path, u"<p>old</p>"_s);
    writeFile(path + u".bak"_s, u"<p>older</p>"_s);
    RecordingNotifier n;
    FrmDesigner w(dir.path(), u"r.tpl.html"_s, sampleData(), n);
    ASSERT_TRUE(w.isLoaded());
    EXPECT_EQ(w.editor()->toPlainText(), u"<p>old</p>"_s);
    type(w, u"<p>{{ ADOMaster.name }}</p>"_s);
    ASSERT_TRUE(w.save());
    EXPECT_EQ(readFile(path), u"<p>{{ ADOMaster.name }}</p>"_s);
    // The backup holds the text as loaded, not the former .bak contents.
    EXPECT_EQ(readFile(path + u".bak"_s), u"<p>old</p>"_s);
    EXPECT_EQ(w.statusLabel()->text(), u"已保存"_s);
    EXPECT_TRUE(n.messages.isEmpty());
    // Nothing left to ask about.
    w.reject();
    // No question after a successful save, so saving clears the changed state that closing checks.
    EXPECT_TRUE(n.questions.isEmpty());
}

// The template is the whole file the operator edits; its preview takes the
// folder's shared style sheet as printing does, and saving leaves the sheet alone.
TEST(FrmDesigner, PreviewUsesTheSharedStyleSheet)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeFile(dir.filePath(u"receipts.css"_s), u"h2 { font-size: 20pt; }"_s);
    writeFile(dir.filePath(u"r.tpl.html"_s), u"<html><body><h2>{{ ADOMaster.name }}</h2></body></html>"_s);
    RecordingNotifier n;
    FrmDesigner w(dir.path(), u"r.tpl.html"_s, sampleData(), n);
    ASSERT_TRUE(w.isLoaded());
    EXPECT_EQ(w.editor()->toPlainText(), u"<html><body><h2>{{ ADOMaster.name }}</h2></body></html>"_s);
    // The sheet comes from receipts.css in the template folder, kept apart from the template text.
    EXPECT_EQ(w.previewReport().styleSheet, u"h2 { font-size: 20pt; }"_s);
    type(w, u"<html><body><h2>新</h2></body></html>"_s);
    w.refreshPreview();
    EXPECT_EQ(w.previewReport().styleSheet, u"h2 { font-size: 20pt; }"_s);
    ASSERT_TRUE(w.save());
    // Saving writes only the template; the sheet's file is unchanged.
    EXPECT_EQ(readFile(dir.filePath(u"receipts.css"_s)), u"h2 { font-size: 20pt; }"_s);
    // A new template in the folder previews with it too.
    FrmDesigner fresh(dir.path(), u"new.tpl.html"_s, sampleData(), n);
    EXPECT_EQ(fresh.previewReport().styleSheet, u"h2 { font-size: 20pt; }"_s);
}

TEST(FrmDesigner, CloseWithChangesAsks)
{
    // Runs once declining and once accepting. The window closes either way, and the file keeps the
    // old text only when the answer is no.
    struct Case { bool answer; QString expected; };
    for (const Case& c : {Case{false, u"<p>old</p>"_s}, Case{true, u"<p>new</p>"_s}}) {
        SCOPED_TRACE(c.answer);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(u"r.tpl.html"_s);
        writeFile(path, u"<p>old</p>"_s);
        RecordingNotifier n;
        // The single queued answer is the reply to the save question.
        n.answers = {c.answer};
        FrmDesigner w(dir.path(), u"r.tpl.html"_s, sampleData(), n);
        // Shown first so that isVisible can later prove the close went through.
        w.show();
        type(w, u"<p>new</p>"_s);
        w.close(); // the title bar's close goes the same way as "关闭"
        EXPECT_EQ(n.questions, QStringList{u"模板已修改，是否保存？"_s});
        EXPECT_EQ(readFile(path), c.expected);
        EXPECT_FALSE(w.isVisible());
    }
}

// The folder is removed after the window opens, so the save cannot create its file. One message
// with a reason after the prefix is expected, and the editor keeps the operator's text.
TEST(FrmDesigner, FailedSaveKeepsTheText)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString sub = dir.filePath(u"gone"_s);
    ASSERT_TRUE(QDir().mkpath(sub));
    RecordingNotifier n;
    // The yes answer is for the save question asked when reject runs below.
    n.answers = {true};
    FrmDesigner w(sub, u"r.tpl.html"_s, sampleData(), n);
    w.show();
    ASSERT_TRUE(QDir(sub).removeRecursively());
    type(w, u"<p>work</p>"_s);
    EXPECT_FALSE(w.save());
    ASSERT_EQ(n.messages.size(), 1);
    EXPECT_TRUE(n.messages.constFirst().startsWith(u"模板保存失败: "_s)) << n.messages.constFirst().toStdString();
    EXPECT_EQ(w.editor()->toPlainText(), u"<p>work</p>"_s);
    // Closing asks, the save fails again, and the window stays open.
    w.reject();
    EXPECT_TRUE(w.isVisible());
}

// Names that would leave the folder (a parent reference or either slash) and the empty name are
// refused when the window is made. Each gives one message naming it, the window is not loaded and
// save fails.
TEST(FrmDesigner, BadFileNamesAreRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const QString& name : {u"../x.tpl.html"_s, u"sub/x.tpl.html"_s, u"sub\\x.tpl.html"_s, u".."_s, u""_s}) {
        SCOPED_TRACE(name.toStdString());
        RecordingNotifier n;
        FrmDesigner w(dir.path(), name, sampleData(), n);
        EXPECT_FALSE(w.isLoaded());
        EXPECT_EQ(n.messages, QStringList{u"模板文件名无效: "_s + name});
        EXPECT_FALSE(w.save());
    }
    // Neither a template nor a .bak was written in the folder by any of the refused names.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

// A good render first puts the sample name in the preview. Then each error shows in red in the
// status label while the previous good HTML stays.
TEST(FrmDesigner, PreviewErrorsKeepTheLastGoodPages)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RecordingNotifier n;
    FrmDesigner w(dir.path(), u"r.tpl.html"_s, sampleData(), n);
    w.editor()->setPlainText(u"<p>{{ ADOMaster.name }}</p>"_s);
    w.refreshPreview();
    // An empty status label means the last refresh succeeded.
    EXPECT_TRUE(w.statusLabel()->text().isEmpty());
    EXPECT_TRUE(w.previewReport().html.contains(u"李四"_s));

    struct Case { QString source; QString error; };
    // The second case asks for 12 mm margins on a 20 mm page: 12 + 12 = 24 mm leaves no room in
    // either direction.
    for (const Case& c : {Case{u"<p>{{ nosuch }}</p>"_s, u"未知字段: nosuch"_s},
                          Case{u"<meta name=\"page\" content=\"20x20mm; margins 12mm\">"_s, u"页边距过大"_s}}) {
        SCOPED_TRACE(c.error.toStdString());
        w.editor()->setPlainText(c.source);
        w.refreshPreview();
        EXPECT_EQ(w.statusLabel()->text(), c.error);
        EXPECT_TRUE(w.statusLabel()->styleSheet().contains(u"red"_s));
        EXPECT_TRUE(w.previewReport().html.contains(u"李四"_s));
    }
}
