#pragma once
// How the administration windows show the dialogs they open: modally by
// default; tests put a runner in place that answers the dialog instead.
#include <QDialog>
#include <functional>

namespace admin {

using DialogRunner = std::function<int(QDialog&)>;

inline int runDialog(const DialogRunner& runner, QDialog& dlg)
{
    return runner ? runner(dlg) : dlg.exec();
}

} // namespace admin
