/*
 * Rebuilds a customer's stored meter picture from hexadecimal pieces held in numbered columns. The
 * pieces are written as space-separated digit pairs to a text file, and that text is then
 * converted to a binary file. The same code builds and fetches a QR code for the customer. For the
 * picture, loadStoredPicture feeds writePictureText, whose file convertPictureText reads back. For
 * the QR code, loadQrCustomer supplies the serial, and qrPathWord, qrLinkContent and qrServiceUrl
 * build the request that fetchQrImage sends.
 */
#include "devices/meterpicture.h"

#include "db/sql.h"
#include "shell/convert.h"
#include "shell/dmtwo.h"

#include <QFile>
#include <QSaveFile>
#include <QUrl>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace devices {

namespace {

// Empty text counts as hexadecimal; any character for which hexDigit is negative rejects the
// piece.
bool isHexText(QStringView t)
{
    for (const QChar c : t)
        if (hexDigit(c) < 0) return false;
    return true;
}

} // namespace

StoredPicture loadStoredPicture(TDM_TWO& dm, int customerId)
{
    StoredPicture p;
    Query q;
    const int n = dm.openRecord(q, sql::format(u"select * from tarn.watermeter_otherinfo where mac_addr in "
                                               u"(select watermeter_mac from customer where id = ?)",
                                               {customerId}));
    // A negative count is a query error; zero rows return p untouched, with its default status.
    if (n < 0) {
        p.status = StoredPicture::Status::QueryFailed;
        p.message = u"查询错误!"_s;
        return p;
    }
    if (n == 0) return p;
    p.lasttime = q.value(u"lasttime");
    const qint64 frames = q.intValue(u"picframes");
    if (frames < 1) {
        p.status = StoredPicture::Status::NoData;
        p.message = u"无数据"_s;
        return p;
    }
    // Set before the checks so that every early return below reports a data error.
    p.status = StoredPicture::Status::DataError;
    p.message = u"数据错误"_s;
    // More pieces than there are columns: the picture is incomplete.
    if (frames > kPictureColumns || !q.hasField(u"picfield%1"_s.arg(frames - 1))) return p;
    for (int i = 0; i < frames; ++i) {
        const QString piece = q.value(u"picfield%1"_s.arg(i)).trimmed();
        // Only the first piece must hold the JPEG start marker, and it may appear anywhere in the
        // piece; the message carries up to 200 characters of it.
        if (i == 0 && !piece.contains(u"FFD8"_s, Qt::CaseInsensitive)) {
            p.message = u"数据错误"_s + piece.left(200);
            return p;
        }
        if (!isHexText(piece)) return p;
        p.pieces << piece;
    }
    p.status = StoredPicture::Status::Ready;
    p.message.clear();
    return p;
}

QByteArray pictureText(const QStringList& pieces)
{
    QByteArray out;
    qsizetype total = 0;
    for (const QString& s : pieces)
        total += s.size() / 2 * 3;
    out.reserve(total);
    for (const QString& s : pieces) {
        const QByteArray a = s.toLatin1();
        // A trailing single digit in a piece is dropped because a pair needs i + 1 inside the
        // text.
        for (qsizetype i = 0; i + 1 < a.size(); i += 2) {
            out.append(a[i]);
            out.append(a[i + 1]);
            out.append(' ');
        }
    }
    return out;
}

bool writePictureText(const QString& path, const QStringList& pieces, QString* why)
{
    // The text is written to a temporary file that replaces the target only on commit, so a failed
    // write leaves any earlier file in place.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(pictureText(pieces)) < 0 || !f.commit()) {
        if (why) *why = f.errorString();
        return false;
    }
    return true;
}

bool convertPictureText(const QString& textPath, const QString& jpegPath, QString* why)
{
    // Removed first, so a failed conversion leaves no older picture behind.
    QFile::remove(jpegPath);
    QFile in(textPath);
    if (!in.open(QIODevice::ReadOnly)) {
        if (why) *why = in.errorString();
        return false;
    }
    const QByteArray text = in.readAll();
    QByteArray bytes;
    bytes.reserve(text.size() / 3 + 1);
    // Holds the first digit of a pair, or -1 when none is pending; a separator arriving while a
    // digit is pending breaks the pair.
    int high = -1;
    for (const char ch : text) {
        if (ch == ' ' || ch == '\r' || ch == '\n') {
            if (high >= 0) {
                if (why) *why = u"odd digit"_s;
                return false;
            }
            continue;
        }
        const int d = hexDigit(QChar::fromLatin1(ch));
        if (d < 0) {
            if (why) *why = u"not hexadecimal"_s;
            return false;
        }
        if (high < 0) {
            high = d;
        } else {
            // The pending digit is the high half, e.g. "F" then "8" gives the byte 0xF8.
            bytes.append(char((high << 4) | d));
            high = -1;
        }
    }
    QSaveFile out(jpegPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) < 0 || !out.commit()) {
        if (why) *why = out.errorString();
        return false;
    }
    return true;
}

bool hasJpegSignature(const QByteArray& data)
{
    return data.startsWith("\xFF\xD8\xFF");
}

bool hasPngSignature(const QByteArray& data)
{
    return data.startsWith("\x89PNG\r\n\x1A\n");
}

// ===================================================================== QR codes

int loadQrCustomer(TDM_TWO& dm, int customerId, QrCustomer& out)
{
    Query q;
    // The inner join yields no row when the customer's meter has no watermeter_info row.
    const int n = dm.openRecord(
        q,
        sql::format(u"select a.name,a.charge_id,a.watermeter_logic,ifnull(b.serialno,a.watermeter_logic) as "
                    u"serialno from `customer` as a inner join tarn.watermeter_info as b on  (b.mac_addr  =  "
                    u"a.watermeter_mac) where a.id = ?",
                    {customerId}));
    // Passes the count through: 0 for no customer, negative for a query error.
    if (n <= 0) return n;
    out.name = q.value(u"name");
    out.chargeId = q.value(u"charge_id");
    out.meterAddress = q.value(u"watermeter_logic");
    const QString serial = q.value(u"serialno").trimmed();
    // A serial shorter than 8 characters, or a null one replaced by the SQL, falls back to the
    // meter address.
    out.serial = serial.size() < 8 ? out.meterAddress : serial;
    return 1;
}

QString qrPathWord(bool thirdParty, int companyId)
{
    if (!thirdParty) return u"mp"_s;
    // Third-party links use one word for company 553 and another for every other company.
    return companyId == 553 ? u"dthy2mp"_s : u"dtmp"_s;
}

QString qrLinkContent(const QString& aepHost, const QString& word, const QString& serial)
{
    return u"https://"_s + aepHost + u"/"_s + word + u"?id="_s + serial;
}

QString qrServiceUrl(const QString& host, int port, const QString& content)
{
    // Encoded, so a serial holding "&", "#", "+" or a blank stays one value
    // (the service decodes it as it always did for plain ones).
    return u"https://%1:%2/tarn_android_connect/qrcode/kzgetqrcode.php?qrcontent="_s.arg(host).arg(port) +
           QString::fromLatin1(QUrl::toPercentEncoding(content));
}

QrImage fetchQrImage(SyncHttpClient& http, const QString& url)
{
    QrImage r;
    // An incomplete request hands the client's error text back unchanged.
    const HttpReply reply = http.get(url, {{"Content-Type", "application/x-www-form-urlencoded"}});
    if (!reply.completed) {
        r.error = reply.error;
        return r;
    }
    // A reply counts as a picture only if it is longer than 100 bytes and starts with the PNG
    // signature.
    if (reply.body.size() <= 100 || !hasPngSignature(reply.body)) {
        r.error = u"answer of %1 bytes is not a picture"_s.arg(reply.body.size());
        return r;
    }
    // result is set to 0 only on this success path.
    r.result = 0;
    r.png = reply.body;
    return r;
}

} // namespace devices
