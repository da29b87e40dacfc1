#pragma once
// The meter change record commands of the main window: "操作日志"
// (ActChangeMeterQry), "换表记录修改" (ActChangeMeterRecord, for the selected
// customer or for all) and "清除日志" (ActClearLog, administrators only).
// The windows are created on first use and kept.
#include <functional>

class QDialog;
class TFrmMain;
class TFrmChangeMeterQry;
class TFrmFrmChangeMeterRecord;

namespace records {

struct MeterChangeCommands
{
    TFrmChangeMeterQry* query = nullptr;
    TFrmFrmChangeMeterRecord* records = nullptr;
    // How the windows are run (tests answer them in place of the operator).
    std::function<int(QDialog&)> runner;
};

MeterChangeCommands* installMeterChangeCommands(TFrmMain& mainWindow);

} // namespace records
