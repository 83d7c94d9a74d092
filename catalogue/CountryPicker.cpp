/*
 * Opens a search dialog over the countries reference, sorted by nom_pays. It returns the chosen
 * row's first two columns as a pair, or nullopt when the dialog is cancelled or has no rows.
 */
#include "catalogue/CountryPicker.h"

#include "datalayer/ReferenceTables.h"
#include "platform/db/dataset/Query.h"
#include "platform/ui/Form.h"
#include "shell/TfrmSearchDialog.h"

#include <QColor>

std::optional<std::pair<QString, QString>> pickCountry(const QString &title)
{
    TfrmSearchDialog dialog;
    dialog.OpenQuery(
        QStringLiteral("quelsor"),
        tdv::data::withOrderBy(tdv::data::pickerSql(tdv::data::countries(), tdv::data::PickerShape::Search),
                               QStringLiteral("nom_pays")),
        title, QString());
    dialog.setAlternateRowColor(QColor(208, 235, 251));
    if (dialog.Execute() != tdv::ui::mrOk || !dialog.query() || dialog.query()->isEmpty())
        return std::nullopt;
    // The pair's order follows the first two columns of the picker query.
    return std::make_pair(dialog.query()->field(0)->asString(), dialog.query()->field(1)->asString());
}
