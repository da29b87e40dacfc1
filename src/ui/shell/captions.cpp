/*
 * Replaces label texts on a form from a name-to-caption map, matching object names without regard
 * to case. applyCaptionFile feeds it the form's own section of the caption file.
 */
#include "shell/captions.h"

#include "shell/settings.h"

#include <QLabel>
#include <QWidget>

int applyCaptions(QWidget* form, const QMap<QString, QString>& captions)
{
    if (!form || captions.isEmpty()) return 0;
    QMap<QString, QString> byName;
    // Keys are folded to lower case, so when two keys differ only in case, the one iterated later
    // wins.
    for (auto it = captions.cbegin(); it != captions.cend(); ++it)
        byName.insert(it.key().toLower(), it.value());
    int changed = 0;
    const QList<QLabel*> labels = form->findChildren<QLabel*>();
    for (QLabel* l : labels) {
        if (l->objectName().isEmpty() || l->textFormat() == Qt::RichText || !l->pixmap().isNull()) continue;
        const auto it = byName.constFind(l->objectName().toLower());
        if (it == byName.cend()) continue;
        l->setText(*it);
        ++changed;
    }
    return changed;
}

int applyCaptionFile(QWidget* form)
{
    if (!form || form->objectName().isEmpty()) return 0;
    return applyCaptions(form, loadCaptions(programDir(), form->objectName()));
}
