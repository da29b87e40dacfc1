/*
 * Loads the customer's name and current reading for the base-reading dialog, returns the reason
 * list from the configuration, and turns the two typed readings into one value set. A reading that
 * is not an integer rejects the whole entry.
 */
#include "devices/meterinit.h"

#include "db/sql.h"
#include "devices/devicecommands.h"
#include "shell/dmtwo.h"
#include "shell/session.h"
#include "shell/settings.h"

using namespace Qt::StringLiterals;

namespace devices {

MeterInitInfo loadMeterInit(TDM_TWO& dm, int customerId)
{
    MeterInitInfo info;
    Query q;
    // A failed query is treated like a missing customer: info comes back with found still false
    // and empty fields.
    if (dm.openRecord(q, sql::format(u"select name,ton from "_s + session::customerView(dm) + u" where id = ?"_s,
                                     {customerId})) > 0) {
        info.found = true;
        info.name = q.value(u"name");
        info.ton = q.value(u"ton");
    }
    return info;
}

QStringList meterInitReasons(const QString& programDir)
{
    return readcfgsection(programDir, u"fixOriginals"_s);
}

std::optional<MeterInitValues> meterInitValues(const QString& newReading, bool autoAdjust,
                                               const QString& reason, const QString& subReading,
                                               bool continuous)
{
    const auto reading = parseReading(newReading);
    const auto sub = parseReading(subReading);
    // Both readings are parsed before either is checked, and one failure drops the flags and
    // reason as well.
    if (!reading || !sub) return std::nullopt;
    return MeterInitValues{*reading, autoAdjust, reason, *sub, continuous};
}

} // namespace devices
