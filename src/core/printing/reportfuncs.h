#pragma once
// The user functions that receipt templates may call. Names are matched
// without regard to case by the template engine.
#include "billing/money.h"
#include <QString>
#include <QStringView>

namespace printing {

struct WaterRateArgs
{
    qint64 paymentTon = 0; // meter units bought
    qint64 rate = 0;       // meter units per ton
    qint64 validStep = 0;
    qint64 tonStep[5] = {};
    qint64 rateStep[5] = {}; // fen per ton
};

// Water fee in whole yuan of a top-up by the scheme's steps. Integer
// arithmetic with truncating division throughout, as the receipts always
// showed it, but in 64 bits: 32-bit products overflow at realistic readings
// and prices (30000 units x 99999 fen).
qint64 calcwaterrate(const WaterRateArgs& a);

// Amount in Chinese capital numerals with units ("壹仟贰佰叁拾肆元伍角整"):
// the billing core's, which the large top-up question names amounts with.
using billing::MoneyCn;
// Yuan text with any number of decimals, rounded to fen half to even.
// Unreadable text comes back unchanged.
QString MoneyCn(QStringView yuanText);
// Capital numerals without units, one per digit of the fen, four blanks apart.
QString MoneyCn1(billing::Money amount);
QString MoneyCn1(QStringView yuanText);

// Payment type text; out of range gives "其他".
QString GetPayStyle(qint64 value);

} // namespace printing
