#pragma once
// "打印设计 - <file name>": edits a template's source beside a live preview
// filled with the datasets the client supplied, with lists of what a
// template may use (fields, functions, variables, named objects, repeated
// sections) to insert at the cursor. Who may open it is the caller's check.
#include "printing/reportrender.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QTabWidget;
class QTimer;
class QTreeWidget;
class Notifier;

namespace printing {

class ReportView;

class FrmDesigner : public QDialog
{
    Q_OBJECT
public:
    // `fileName` must be a plain name inside `dir`; otherwise, or when an
    // existing file cannot be read, the operator is told and isLoaded() is
    // false. A file that does not exist yet starts from a small skeleton and
    // is created on save.
    FrmDesigner(const QString& dir, const QString& fileName, const ReportData& data, Notifier& n,
                QWidget* parent = nullptr);

    bool isLoaded() const { return m_loaded; }
    QString filePath() const;
    // Keeps the previous file as "<file name>.bak", then replaces it in one
    // step. A failure is told and the editor keeps its text.
    bool save();
    // Fills the template now (typing does it after a short pause).
    void refreshPreview();
    // The text of the selected entry of the visible list, at the cursor.
    void insertSelected();
    // Asks "模板已修改，是否保存？" when there are unsaved changes.
    void reject() override;

    QPlainTextEdit* editor() const { return m_editor; }
    QTabWidget* lists() const { return m_tabs; }
    QTreeWidget* fieldList() const { return m_fields; }
    QTreeWidget* functionList() const { return m_functions; }
    QTreeWidget* variableList() const { return m_variables; }
    QTreeWidget* objectList() const { return m_objects; }
    QTreeWidget* sectionList() const { return m_sections; }
    QLabel* statusLabel() const { return m_status; }
    ReportView* previewView() const { return m_preview; }
    // The report shown in the preview: the last one that filled and fits
    // its paper.
    const FilledReport& previewReport() const { return m_good; }

private:
    QTreeWidget* addList(const QString& objectName, const QString& title, const QStringList& headers);
    void fillLists();
    void setStatus(const QString& text, bool error);
    void openPreview();

    QString m_dir, m_fileName;
    QString m_styleSheet; // the directory's shared style sheet, applied in the preview
    ReportData m_data;
    Notifier& m_n;
    bool m_loaded = false;
    FilledReport m_good;
    QPlainTextEdit* m_editor;
    ReportView* m_preview;
    QTabWidget* m_tabs;
    QTreeWidget *m_fields, *m_functions, *m_variables, *m_objects, *m_sections;
    QLabel* m_status;
    QTimer* m_debounce;
};

} // namespace printing
