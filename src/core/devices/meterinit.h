#pragma once
// What the base-reading dialog (TFrmMeterInit) shows and what it hands back.
#include <QString>
#include <QStringList>
#include <optional>

class TDM_TWO;

namespace devices {

struct MeterInitInfo
{
    bool found = false;
    QString name; // the customer's name, the dialog's caption
    QString ton;  // current reading in tons, as the customer view gives it
};

// "select name,ton from <customer view> where id = <id>"
MeterInitInfo loadMeterInit(TDM_TWO& dm, int customerId);

// The reasons offered: the values of the section "fixOriginals" of base.cfg
// in file order (empty when the section is).
QStringList meterInitReasons(const QString& programDir);

// What the operator entered.
struct MeterInitValues
{
    int newReading = 0;
    bool autoAdjust = false;
    QString reason;
    int subReading = 0;
    bool continuous = false; // reuse these values for the remaining rows
};

// The two typed readings (integers, empty meaning 0); no value when either
// is not an integer.
std::optional<MeterInitValues> meterInitValues(const QString& newReading, bool autoAdjust,
                                               const QString& reason, const QString& subReading,
                                               bool continuous);

} // namespace devices
