#pragma once

#include <QString>

// Money rounding as the shop's programs have always done it: the value is
// taken to 18 significant digits, then rounded half away from zero at
// `digits` decimals (so 2.675, stored just below, gives 2.67).
double RoundDecimals(int digits, double value);
// Money to the cent, as every posting rounds it.
inline double RD2(double value) { return RoundDecimals(2, value); }

// The fixed-point text RoundDecimals works through, with '.' as the decimal
// point and no padding ("-1234.57"; never "-0.00"). Display code builds on it
// so screens show the same digits the stored values get.
QString FixedDecimalText(int digits, double value);

// The largest amount an operator may type. The money columns are DOUBLE,
// which holds every cent exactly only well below 90 trillion; a cap far
// below that keeps sums of typed amounts exact too.
inline constexpr double kMoneyLimit = 999999999.99;
// True when |value| passes kMoneyLimit.
bool exceedsMoneyLimit(double value);
// Why an amount typed into the field named `field` is refused for its size.
QString moneyLimitMessage(const QString &field);

// Returns freed heap to the system, then lets pending events other than
// user input run once.
void TrimMemory();

// Current time of day as text, "HH:mm:ss".
QString CurrentTimeText();
