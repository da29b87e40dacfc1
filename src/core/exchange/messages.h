#pragma once
// Operator texts and file-dialog filters of the file exchange routines, kept in
// one place so that windows and tests use exactly the same words.
#include <QString>

namespace exchange::msg {

using namespace Qt::StringLiterals;

inline QString cannotOpen() { return u"文件不能打开，可能已经被打开!"_s; }
inline QString overwriteQuestion() { return u"该文件已经存在，要覆盖吗？"_s; }
inline QString questionCaption() { return u"询问"_s; }
inline QString messageCaption() { return u"系统提示"_s; }
inline QString exportDoneSuffix() { return u" 导出数据完成!"_s; }
inline QString templateFailed()
{
    return u"生成模式出错或已经被其他程序打开！请检查文件的格式是否正确！"_s;
}
inline QString templateDone(const QString& name) { return name + u" EXCEL"_s + u"数据导出成功!"_s; }
inline QString sampleDone(const QString& name) { return name + u" file  generate finish!"_s; }
// Record and field numbers both count from 0.
inline QString badCell(qint64 record, int field)
{
    return u"第%1行%2列出现数据不正常"_s.arg(record).arg(field);
}

// Texts of our own for failures the routines did not report before.
inline QString badSpreadsheet() { return u"文件格式不正确或已损坏，没有读入任何数据!"_s; }
inline QString tooLarge() { return u"文件内容超出可以读取的范围，没有读入任何数据!"_s; }
inline QString cannotWrite() { return u"文件不能保存，可能已经被打开或没有写入权限!"_s; }

// File-dialog filters as the screens pass them ("description|patterns|...").
inline QString importFilter()
{
    return u"CSV文件(*.csv)|*.CSV;*.csv|Excel2003文件(*.xls)|*.xls;*.XLS|Excel文件(*.xlsx)|*.xlsx;*.XLSX"_s;
}
inline QString listExportFilter()
{
    return u"CSV File(*.csv)|*.csv;*.CSV|Excel2003 File(*.xls)|*.xls;*.XLS|Excel File(*.xlsx)|*.xlsx;*.XLSX"_s;
}
inline QString templateFilter()
{
    return u"CSV文件(*.csv)|*.csv;*.CSV|Excel2003文件(*.xls)|*.xls;*.XLS|Excel文件(*.xlsx)|*.xlsx;*.XLSX"_s;
}
inline QString csvTemplateFilter() { return u"CSV文件(*.csv)|*.csv;*.CSV"_s; }
inline QString defaultExt() { return u".csv"_s; }

// Sheet names of the import templates.
inline QString templateSheet() { return u"导入内容"_s; }
inline QString notesSheet() { return u"导入说明"_s; }
inline QString notesHeading() { return u"说明:"_s; }

} // namespace exchange::msg
