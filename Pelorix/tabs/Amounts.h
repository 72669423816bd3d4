#pragma once

#include <QString>

// An amount of money as the cards write it, decided in whole cents: "1445" or "9,99".
// Deciding on the double itself would print a sum like 1445.0000000000002 as "1445,00".
QString amountText(double amount);
