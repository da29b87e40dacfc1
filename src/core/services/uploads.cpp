/*
 * Holds the table of upload commands, builds each command's JSON template and each customer's
 * body, and posts customers to the upload relay. UploadSelection walks the rows and calls
 * UploadCustomer for each checked one. It counts outcomes only by whether the HTTP exchange
 * completed, and uploadMessage turns those counts into the closing text.
 */
#include "services/uploads.h"

#include "services/relayjson.h"
#include "shell/dmtwo.h"

using namespace Qt::StringLiterals;
using ojson = nlohmann::ordered_json;

namespace services {

const QList<UploadAction>& uploadActions()
{
    // Built once on first use. Several commands share the WMJHInfo path and differ only by op;
    // ActJHUpUser and ActJHNBWatermeter add DeptId, and ActJHMeterDWater adds uploaddate.
    static const QList<UploadAction> table{
        {u"Actuploadmiddle", u"/wmdtservice/WMDTInfo", u"0"},
        {u"Actuploadmiddle2", u"/wmdtservice/WMDTInfoDT2", u"0"},
        {u"ActJHMeterReadingRecord", u"/wmjhservice/WMJHInfo", u"0"},
        {u"ActJHUpUser", u"/wmjhservice/WMJHInfo", u"1", true},
        {u"ActJHNBWatermeter", u"/wmjhservice/WMJHInfo", u"2", true},
        {u"ActJHUserWatermeter", u"/wmjhservice/WMJHInfo", u"3"},
        {u"ActJHMeterDWater", u"/wmjhservice/WMJHInfo", u"4", false, true},
    };
    return table;
}

const UploadAction* findUploadAction(QStringView name)
{
    // The first match in table order wins; the pointer is into the static table and stays valid
    // for the program's life.
    for (const UploadAction& a : uploadActions())
        if (a.name == name) return &a;
    return nullptr;
}

ojson uploadTemplate(const UploadAction& a, const QString& forwardAddr)
{
    ojson j = ojson::object();
    j["op"] = a.op.toString().toStdString();
    j["optype"] = "3";
    if (a.deptId) j["DeptId"] = forwardAddr.toStdString();
    if (a.uploadDate) j["uploaddate"] = "";
    return j;
}

QByteArray uploadBody(const ojson& tmpl, qint64 customerId, const QString& schema)
{
    // A template that is not an object becomes an empty one. Erasing before assigning puts id and
    // aliasname last, e.g. op, optype, DeptId, then id "42" and aliasname.
    ojson j = tmpl.is_object() ? tmpl : ojson::object();
    j.erase("id");
    j.erase("aliasname");
    j["id"] = std::to_string(customerId);
    j["aliasname"] = schema.toStdString();
    // Text the relay cannot read as UTF-8 is replaced, never a reason to fail.
    return QByteArray::fromStdString(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

devices::HttpHeaders uploadHeaders()
{
    return {{"Content-Type", "application/json; charset=utf-8;"},
            {"Accept", "application/json;"},
            {"Accept-Encoding", "UTF-8"}};
}

bool UploadCustomer(devices::SyncHttpClient& http, TDM_TWO& dm, qint64 customerId, const QString& url,
                    const ojson& tmpl)
{
    const QByteArray body = uploadBody(tmpl, customerId, dm.companydb_alias);
    dm.mylog(2, QString::fromUtf8(body));
    const devices::HttpReply r = http.post(url, uploadHeaders(), body);
    // The answer is logged whenever there is one, failure or not.
    if (!r.body.isEmpty()) dm.mylog(2, loggableAnswer(r.body));
    if (!r.completed) dm.mylog(2, u"上传失败 %1: %2"_s.arg(customerId).arg(r.error));
    // Only completion decides; the answer's content is never read.
    return r.completed;
}

UploadOutcome UploadSelection(devices::SyncHttpClient& http, TDM_TWO& dm, const QString& url, const ojson& tmpl,
                         const QList<UploadRow>& rows, const std::function<void(int)>& progress)
{
    UploadOutcome o;
    for (const UploadRow& row : rows) {
        if (row.checked) {
            if (UploadCustomer(http, dm, row.id, url, tmpl))
                ++o.done;
            else
                ++o.failed;
        }
        // Unchecked rows report their position too, so progress covers the whole list.
        if (progress) progress(row.position);
    }
    return o;
}

QString uploadMessage(bool multi, const QString& caption, const UploadOutcome& outcome)
{
    if (!multi) {
        QString s = u"上传中间库:"_s + caption;
        // Single mode names the caption and mentions failure but gives no counts.
        if (outcome.failed > 0) s += u"\n上传失败，详见日志"_s;
        return s;
    }
    return u"上传中间库:所有选择的用户\n成功 %1 户，失败 %2 户"_s.arg(outcome.done).arg(outcome.failed);
}

} // namespace services
