#pragma once
// The country picker of the reference cards: the common countries by name in
// the shared search dialog, rows alternately white and light blue.
//
//   if (auto country = pickCountry(title)) { code = country->first; name = country->second; }

#include <QString>

#include <optional>
#include <utility>

// The chosen country's code and name; nothing when the user cancelled.
std::optional<std::pair<QString, QString>> pickCountry(const QString &title);
