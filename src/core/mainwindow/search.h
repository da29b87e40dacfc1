#pragma once
// Finding customers: locating one by a key, the conditions of the query
// window, pasted key lists, the customers of the checked areas, and the
// selection window's pages. Every text the operator typed is escaped on its
// way into SQL; ids are integers.
#include "mainwindow/loader.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <optional>

class TDM_TWO;

namespace mainwindow {

// ---------------------------------------------------------------- locate

// Locate types in the order of the box: 缴费编号, 设备地址, 手机号码, 基表编号.
QStringList locateTypeNames();
// The customer column of a locate type; empty for an unknown type.
QString locateColumn(int type);
QString locateSql(int type, const QString& value);

struct LocateHit
{
    int result = 0; // openRecord's result: 1 found, 0 none, -1 failed, -2 unreachable
    qint64 id = 0, buildingId = 0, houseId = 0;
    bool found() const { return result > 0; }
};
LocateHit locateCustomer(TDM_TWO& dm, int type, const QString& value);
inline const QString kNotInRange = QStringLiteral("选择范围内没有此用户!");

// Waits until no list load runs (it takes the load lock after the producer
// released it, then waits for the last page to reach the list), then reports
// the customer id to find. It never polls the list. cancel() ends it within
// a fraction of a second even while a producer holds the lock, so nobody who
// cancels it and waits for it is held up by a long load.
class TLocationThread : public QThread
{
    Q_OBJECT
public:
    TLocationThread(std::shared_ptr<LoadGate> gate, std::shared_ptr<QMutex> qryLock, qint64 customerId,
                    QObject* parent = nullptr);
    ~TLocationThread() override;
    void cancel() { m_cancel = true; }
    qint64 customerId() const { return m_id; }

Q_SIGNALS:
    // The load is over: select the row of this customer now.
    void readyToLocate(qint64 customerId);

protected:
    void run() override;

private:
    std::shared_ptr<LoadGate> m_gate;
    std::shared_ptr<QMutex> m_lock;
    qint64 m_id;
    std::atomic_bool m_cancel{false};
};

// ---------------------------------------------------------------- batch query

// Batch query types: 缴费编号, 设备地址, 手机号码, 用户名称, 基表编号, 自定义编号.
QStringList batchTypeNames();
QString batchColumn(int type);
// The keys of a pasted text: lines and commas (also "，") separate keys, each
// key is trimmed, empty ones are dropped.
QStringList parseBatchKeys(const QString& text);
// "select * from <view> where <column> in ('A','B')" with every key escaped;
// empty when there is no key or the type is unknown.
QString batchKeySql(const QString& view, int type, const QStringList& keys);
// The keys of the batch that the view has: "select distinct <column> …".
QString batchFoundKeysSql(const QString& view, int type, const QStringList& keys);
// The keys no customer has (compared as the server compares them: letter
// case and trailing blanks do not count), in the order they were given.
QStringList missingBatchKeys(const QStringList& keys, const QStringList& found);
// "未找到：A，B" (at most 20 keys named, then "等 n 个"); empty when none is missing.
QString missingKeysMessage(const QStringList& missing);

// ---------------------------------------------------------------- checked areas

// The customers with a payment number of the checked areas, of the checked
// blocks of partly checked areas and, when "未分小区" is checked
// (`unassigned`), of no area.
QString checkedAreasSql(const QString& view, const QList<qint64>& areas, const QList<qint64>& blocks,
                        bool unassigned = false);

// ---------------------------------------------------------------- query conditions

struct QueryConditions
{
    std::optional<QString> name, mobile, meterReaderNo, chargeId, cardNumber, meterLogic, address,
        installPosition, basetableId;
    std::optional<qint64> priceGroup;      // payments_id (a price group id); -1 = none chosen
    std::optional<int> otherType;          // 1 集中开票标示, else none
    std::optional<std::pair<QString, QString>> serialRange;
    std::optional<std::pair<QDate, QDate>> buildRange; // whole days, both included
    std::optional<bool> accepted;          // 是否验收
    std::optional<QDateTime> updatedSince; // 最后更新日期

    bool any() const;
};

// The " and …" fragments of the checked conditions.
QString conditionSql(const QueryConditions& c);
// The query window: "select * from <view> where id > 0" + conditions.
QString queryInfoSql(const QString& view, const QueryConditions& c);
inline const QString kNoCondition = QStringLiteral("没有选择条件！");

// ---------------------------------------------------------------- selection window

// One page of the selection window: customers of the view with an id above
// `afterId`, by id.
QString selectPageSql(const QString& view, const QueryConditions& c, qint64 afterId, int pageSize);
// Reads that page (the session's page size) into `model`, which keeps its
// rows when the page is empty. Returns openRecord's result.
int loadSelectPage(TDM_TWO& dm, const QueryConditions& c, qint64 afterId, shell::ColumnTableModel& model);
// The export file the selection window proposes: files/WMCM<yyyymmdd>.xls.
QString selectExportName(const QString& programDir, const QDate& today);

} // namespace mainwindow
