#pragma once
// The one dialog every statement of the reports library runs in: the
// statement's options above, then "&Aperçu", "&Imprimer", "&Modifier",
// "Mettre en file d'attente" and "&Fermer". A statement is a page of
// declarations (StatementPage): its system name and caption, and a builder
// that lays out its options and answers the statement they select.
//
//   StatementPage page{"TfmEtatCommande", "Editions des commandes",
//       [](StatementOptions &o) {
//           auto *party = o.choice("grpTiers", "Sélection du tiers ", {{"rbTousClient", "tous vos clients"},
//           ...}); return [=](TDM1 &dm) { return ordersStatement(dm.Database1, options from party ...); };
//       }};
//   TfmStatement window(owner, dm, page);
//   window.PrintDoc(1);                       // preview
//
// "&Modifier" and the preview's "Modifier" open the designer on the layout
// the options select, only for a user of level 5 who gives their password
// again. The queue button queues the statement shown, under its own title.
// A module without an active template: the "not linked" box, nothing shown.
// Engine errors: the error log, one box, the dialog stays open.

#include "datalayer/reports/Statements.h"
#include "platform/ui/Form.h"

#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class QButtonGroup;
class QLineEdit;
class QVBoxLayout;
class QWidget;
class TDM1;

namespace tdv::ui::kit {
class LookupField;
}

namespace tdv::report {
class PreparedReport;
class Report;
} // namespace tdv::report

using StatementMaker = std::function<tdv::data::statements::Statement(TDM1 &dm)>;

// Lays out the options of one statement (group boxes one under the other).
class StatementOptions {
public:
    explicit StatementOptions(QVBoxLayout *layout) : layout_(layout) {}

    // A group of radio buttons, button `checked` chosen; the group's checked
    // id is the index of the chosen button.
    QButtonGroup *choice(const QString &name, const QString &title,
                         const QList<std::pair<QString, QString>> &buttons, int checked = 0);
    // A labelled code box.
    QLineEdit *code(const QString &name, const QString &label);
    // A labelled code with its picker ("…" or F4) and the name it stands
    // for beside it; `entry` names the picker of shell/kit/Pickers.h when it
    // opens, `filter` (when given) the value its rows are filtered on.
    tdv::ui::kit::LookupField *lookup(const QString &name, const QString &label,
                                      std::function<QString()> entry, std::function<QString()> filter = {});
    tdv::ui::kit::LookupField *lookup(const QString &name, const QString &label, const QString &entry);
    // `widget` is enabled only while one of the buttons `ids` of `group` is chosen.
    static void enableWith(QButtonGroup *group, const QList<int> &ids, QWidget *widget);
    // A tick box and two date boxes (from the first of the month to today).
    struct Period {
        QCheckBox *enabled;
        QDateEdit *from, *to;
        // Writes the choice into options with `period`, `from` and `to`.
        template <typename Options> void into(Options &options) const
        {
            options.period = enabled->isChecked();
            options.from = from->date();
            options.to = to->date();
        }
    };
    Period period(const QString &name, const QString &title);
    QCheckBox *tick(const QString &name, const QString &caption, bool checked = false);

private:
    QVBoxLayout *layout_;
};

struct StatementPage {
    QString systemName;
    QString caption;
    std::function<StatementMaker(StatementOptions &options)> build;
};

class TfmStatement : public tdv::ui::Form {
    Q_OBJECT
public:
    TfmStatement(QWidget *owner, TDM1 &dm, const StatementPage &page);
    ~TfmStatement() override;

    // The statement the options select now (its query run).
    tdv::data::statements::Statement MakeStatement();

    // 1 preview, 2 print.
    void PrintDoc(int mode);
    void cmdModifierClick();
    void cmdQueueClick();

    // What shows, prints, designs and asks; tests answer instead.
    struct Hooks {
        // Shows (mode 1) or prints (mode 2) the pages; the window's own
        // preview with its queue and designer buttons when empty.
        std::function<void(TfmStatement &, tdv::report::PreparedReport &, int mode)> show;
        // The user's password, asked again; nothing when cancelled.
        std::function<std::optional<QString>(QWidget *owner)> password;
        // Runs the designer on the template; its save calls the function
        // given. Empty: the report engine's designer.
        std::function<void(tdv::report::Report &,
                           const std::function<void(const tdv::report::Report &)> &save)>
            design;
    };
    static Hooks &hooks();

private:
    // The designer on `statement`'s layout once the user may.
    void design(tdv::data::statements::Statement &statement);
    void preview(tdv::data::statements::Statement &statement, tdv::report::PreparedReport &pages);
    void queue(tdv::data::statements::Statement &statement);
    void engineError(const QString &message, const QString &detail);
    void notLinked(const QString &module);

    TDM1 &dm_;
    StatementMaker make_;
};
