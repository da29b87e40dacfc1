#pragma once
// Uploads of customers to a partner's middle database or meter platform
// through the upload relay: one JSON request per customer naming the
// customer and the company schema; the relay reads the data and forwards it.
//
// A walk runs on a worker from a snapshot of the list taken on the
// user-interface thread; it reports each row's position through a callback
// and counts the posts the relay took (HTTP 2xx) and those it did not. The
// relay's answer is logged, not interpreted.
#include "devices/httpsync.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>

class TDM_TWO;

namespace services {

struct UploadAction
{
    QStringView name;   // command
    QStringView path;   // after "http://" + relay address
    QStringView op;     // "op" of the template
    bool deptId = false;     // adds "DeptId" = the company's forwarding address
    bool uploadDate = false; // adds "uploaddate" = "" (always empty)
};

const UploadAction* findUploadAction(QStringView name);
const QList<UploadAction>& uploadActions();

// The action's template, members in order: "op", "optype", then "DeptId" or "uploaddate".
nlohmann::ordered_json uploadTemplate(const UploadAction& a, const QString& forwardAddr);
// One customer's body: the template without "id" and "aliasname", then those two appended.
QByteArray uploadBody(const nlohmann::ordered_json& tmpl, qint64 customerId, const QString& schema);
// The request headers (and no others).
devices::HttpHeaders uploadHeaders();

// Posts one customer; true when the relay took it (HTTP 2xx). The body is
// logged at level 2 before the post, the answer or the failure after it.
bool UploadCustomer(devices::SyncHttpClient& http, TDM_TWO& dm, qint64 customerId, const QString& url,
                    const nlohmann::ordered_json& tmpl);

// One row of the list as the walk sees it.
struct UploadRow
{
    int position = 0; // 1-based row in the list
    qint64 id = 0;
    bool checked = false;
    QString caption;
};

struct UploadOutcome
{
    int done = 0;
    int failed = 0;
};

// Uploads the checked rows in order; `progress` gets every row's position,
// checked or not. In single mode pass the one selected row, checked.
UploadOutcome UploadSelection(devices::SyncHttpClient& http, TDM_TWO& dm, const QString& url,
                         const nlohmann::ordered_json& tmpl, const QList<UploadRow>& rows,
                         const std::function<void(int)>& progress = {});

// The closing message: "上传中间库:" + the caption (single) or "所有选择的用户"
// (multi), with the count of failures.
QString uploadMessage(bool multi, const QString& caption, const UploadOutcome& outcome);

} // namespace services
