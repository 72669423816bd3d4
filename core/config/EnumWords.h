#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

// Enumerations stored as words: the words of an enumeration, in case order, are given once by
// specialising `enumWords` next to it; toString and fromString read that one list.
template <class E> inline constexpr std::array<QStringView, 0> enumWords{};

template <class E>
concept WordEnum = std::is_enum_v<E> && enumWords<E>
.size() > 0;

template <WordEnum E> QString toString(E value)
{
    return enumWords<E>[std::size_t(value)].toString();
}

// Every case in declaration order.
template <WordEnum E> constexpr auto allCases()
{
    std::array<E, enumWords<E>.size()> cases{};
    for (std::size_t i = 0; i < cases.size(); ++i)
        cases[i] = E(i);
    return cases;
}

// Exact match: no trimming, no case folding.
template <WordEnum E> std::optional<E> fromString(QStringView word)
{
    for (std::size_t i = 0; i < enumWords<E>.size(); ++i)
        if (enumWords<E>[i] == word)
            return E(i);
    return std::nullopt;
}
