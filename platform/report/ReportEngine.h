#pragma once
// Prepares a report: binds the template to data sources and variables,
// evaluates its expressions and lays its bands out into pages.
//
//   tdv::report::Report report;
//   report.load(storedTemplate);
//   tdv::report::DataSetSource lines("Lignes", &detailQuery);
//   tdv::report::ReportEngine engine(report);
//   engine.addDataSource(&lines);
//   engine.setVariable("Titre", "Etat des ventes");
//   tdv::report::PreparedReport pages = engine.prepare();   // throws ReportError
//
// Preparation walks the data once (twice when the template shows
// TotalPages#). Data bands print their source's records; group headers
// start a group when their condition's value changes and group footers
// close it; the page footer sits at the bottom of each page; KeepTogether
// moves a record with its details, or a whole group, to the next page when
// it would not fit; aggregates total over their scope (group, page, block,
// report).

#include "platform/report/DataSource.h"
#include "platform/report/FunctionRegistry.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportModel.h"
#include "platform/report/ValueFormat.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace tdv::report {

// The family a template's font name prints in. Reports print only in the
// fonts the program installs (Debian's fonts-liberation2, metric-compatible
// with Arial, Times New Roman and Courier New), so that a report lays out
// the same on every machine: serif and fixed-pitch names map to Liberation
// Serif and Liberation Mono, every other name to Liberation Sans.
QString printedFamily(const QString &family);

// The width in mm a line of text takes in `font` when the engine lays it
// out (the designer warns with it about values too wide for their box).
double layoutTextWidth(const FontSpec &font, const QString &text);

class ReportEngine {
public:
    // A runaway template stops here rather than filling the memory.
    static constexpr int MaxPages = 100000;

    // The report must outlive the engine; the engine does not change it.
    explicit ReportEngine(const Report &report);
    ~ReportEngine();
    ReportEngine(const ReportEngine &) = delete;
    ReportEngine &operator=(const ReportEngine &) = delete;

    // Sources are found by name without regard to case; a later source
    // replaces an earlier one of the same name. Add a master before its
    // details (their positions are given back in that order).
    void addDataSource(ReportDataSource *source);
    void addDataSource(std::unique_ptr<ReportDataSource> source);
    ReportDataSource *dataSource(const QString &name) const;

    // A value for a variable, used instead of the template's expression; a
    // name the template does not declare adds a variable.
    void setVariable(const QString &name, const QVariant &value);
    void clearVariables();

    void setFormatSettings(const FormatSettings &settings) { settings_ = settings; }
    const FormatSettings &formatSettings() const { return settings_; }

    // Functions for this engine only, besides FunctionRegistry::global().
    FunctionRegistry &functions() { return functions_; }

    // Called each time a page is started, with the number of pages so far;
    // returning false stops the preparation (ReportError, Code::Cancelled).
    // See prepareWithProgress (ui).
    void setProgress(std::function<bool(int pages)> progress) { progress_ = std::move(progress); }
    // Called every 256 records (many can go into one page); returning true
    // stops the preparation as above.
    void setCancelCheck(std::function<bool()> cancelled) { cancelCheck_ = std::move(cancelled); }

    // Parses every expression against the sources and variables without
    // printing anything; throws ReportError naming the object at fault.
    void check();
    // Throws ReportError: Template (bands out of place), Expression (an
    // expression that does not parse or evaluate, naming the object), Data,
    // Cancelled.
    PreparedReport prepare();

private:
    friend class Preparer;
    const Report &report_;
    std::vector<ReportDataSource *> sources_;
    std::vector<std::unique_ptr<ReportDataSource>> owned_;
    QList<QPair<QString, QVariant>> variables_;
    FormatSettings settings_;
    FunctionRegistry functions_;
    std::function<bool(int)> progress_;
    std::function<bool()> cancelCheck_;
};

} // namespace tdv::report
