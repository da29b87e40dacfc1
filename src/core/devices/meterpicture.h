#pragma once
// Dial pictures of camera meters and the meters' QR codes.
//
// A picture is stored by the server as hexadecimal text in numbered pieces
// (tarn.watermeter_otherinfo, picfield0 .. picfield63). The client writes the
// pieces as "watermeter.txt" (each byte as two digits and a blank) and turns
// that file into "watermeter.jpeg" beside the program with its own code: no
// outside program is started. Decoding and showing the image is the
// window's business.
//
// The QR code is an image made by an outside service from a link that names
// the meter by its serial number.
#include "devices/httpsync.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class TDM_TWO;

namespace devices {

inline constexpr int kPictureColumns = 64;
inline constexpr char16_t kPictureTextFile[] = u"watermeter.txt";
inline constexpr char16_t kPictureFile[] = u"watermeter.jpeg";

struct StoredPicture
{
    enum class Status { Ready, NoRow, NoData, DataError, QueryFailed };
    Status status = Status::NoRow;
    QString lasttime;
    QStringList pieces;
    // "无数据", "数据错误" (+ the first piece when it has no start marker);
    // empty when Ready or nothing is to be said.
    QString message;
};

// The stored picture of the customer's meter, checked: at least one piece,
// no more pieces than columns, hexadecimal pieces, "FFD8" in the first.
StoredPicture loadStoredPicture(TDM_TWO& dm, int customerId);

// The text file's content: each pair of digits and one blank, piece after
// piece; a trailing odd digit of a piece is dropped.
QByteArray pictureText(const QStringList& pieces);
// Writes `pictureText` to `path` (replacing an old file); false with `why`.
bool writePictureText(const QString& path, const QStringList& pieces, QString* why = nullptr);
// Reads the text file and writes its bytes to `jpegPath` (an old one is
// removed first). False with `why` when the text cannot be read or holds
// something other than pairs of digits and blanks.
bool convertPictureText(const QString& textPath, const QString& jpegPath, QString* why = nullptr);

bool hasJpegSignature(const QByteArray& data);
bool hasPngSignature(const QByteArray& data);

// ===================================================================== QR codes

struct QrCustomer
{
    QString name;
    QString chargeId;
    QString meterAddress; // watermeter_logic
    QString serial;       // what the link carries
};

// 1 found, 0 no such customer with a meter row, below 0 the query failed.
// The serial is the meter's serial number unless it is missing or shorter
// than 8 characters; then the meter address.
int loadQrCustomer(TDM_TWO& dm, int customerId, QrCustomer& out);

// "mp" for the own code; for the third party's "dthy2mp" (company 553) or "dtmp".
QString qrPathWord(bool thirdParty, int companyId);
// "https://" + host + "/" + word + "?id=" + serial
QString qrLinkContent(const QString& aepHost, const QString& word, const QString& serial);
// The service URL with the link percent-encoded as "qrcontent".
QString qrServiceUrl(const QString& host, int port, const QString& content);

struct QrImage
{
    int result = -2; // 0 a PNG came, -2 none (short answer, not a PNG, HTTP failure)
    QByteArray png;
    QString error; // for the log
};
// GETs the image. Only an answer of more than 100 bytes that is a PNG counts.
QrImage fetchQrImage(SyncHttpClient& http, const QString& url);

} // namespace devices
