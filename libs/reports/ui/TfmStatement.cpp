/*
 * Runs one statement dialog from a StatementPage: while the page's builder runs, StatementOptions
 * stacks the option widgets into the dialog's column, and the maker it returns is kept in make_.
 * Every button rebuilds the statement from the options as they stand through MakeStatement, which
 * also adds the company datasets, then previews, prints, opens the designer or queues it. Each
 * action catches the data layer's and report engine's errors itself and shows them in a message
 * box, engine errors also going to the error log, so the dialog stays open. The static hooks, when
 * set, take over showing, password entry and designing.
 */
#include "libs/reports/ui/TfmStatement.h"

#include "datalayer/reports/ReportStore.h"
#include "datalayer/routines/Uroutine.h"
#include "libs/common/TDM1.h"
#include "platform/db/Errors.h"
#include "platform/i18n/Translator.h"
#include "platform/report/PageRenderer.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportError.h"
#include "platform/report/ReportModel.h"
#include "platform/report/ui/DesignerWindow.h"
#include "platform/report/ui/ReportDialogs.h"
#include "platform/ui/kit/LookupField.h"
#include "shell/TPrevi.h"
#include "shell/kit/Pickers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace tdv::data::statements;

namespace {

// The frame's texts, by key from the store's section TDM1 (French default).
QString frameText(const char *key, const char *french)
{
    return tdv::i18n::message(QStringLiteral("TDM1"), QLatin1String(key), QString::fromUtf8(french));
}

} // namespace

// ---- options ----------------------------------------------------------------

QButtonGroup *StatementOptions::choice(const QString &name, const QString &title,
                                       const QList<std::pair<QString, QString>> &buttons, int checked)
{
    auto *box = tdv::ui::named(new QGroupBox(title), name);
    auto *column = new QVBoxLayout(box);
    // The group is parented to the box, so it is destroyed with it; each button's id is its index
    // in `buttons`, which is what the builders read back through checkedId.
    auto *group = new QButtonGroup(box);
    for (int i = 0; i < buttons.size(); ++i) {
        auto *button = tdv::ui::named(new QRadioButton(buttons[i].second), buttons[i].first);
        group->addButton(button, i);
        column->addWidget(button);
    }
    // An out-of-range `checked`, such as -1, leaves every button unchecked, and checkedId then
    // answers -1.
    if (checked >= 0 && checked < buttons.size())
        group->button(checked)->setChecked(true);
    layout_->addWidget(box);
    return group;
}

QLineEdit *StatementOptions::code(const QString &name, const QString &label)
{
    auto *row = new QHBoxLayout;
    auto *edit = tdv::ui::named(new QLineEdit, name);
    // The caption is named "lbl" plus the field's name, and being the buddy its mnemonic moves the
    // focus to the edit.
    auto *caption = tdv::ui::named(new QLabel(label), QStringLiteral("lbl") + name);
    caption->setBuddy(edit);
    row->addWidget(caption);
    // Stretch factor 1 gives the edit all the spare width of the row.
    row->addWidget(edit, 1);
    layout_->addLayout(row);
    return edit;
}

tdv::ui::kit::LookupField *StatementOptions::lookup(const QString &name, const QString &label,
                                                    std::function<QString()> entry,
                                                    std::function<QString()> filter)
{
    auto *row = new QHBoxLayout;
    auto *field = new tdv::ui::kit::LookupField(nullptr, name);
    // The typed text is ignored; `entry` and `filter` are called each time the picker opens, so
    // the filter can follow options chosen later, and an empty `filter` passes an empty string.
    field->setPicker(
        [entry, filter](const QString &) { return pickCode(entry(), filter ? filter() : QString()); });
    field->setNameLookup([entry](const QString &code) { return pickerName(entry(), code); });
    auto *caption = tdv::ui::named(new QLabel(label), QStringLiteral("lbl") + name);
    caption->setBuddy(field->codeEdit());
    row->addWidget(caption);
    row->addWidget(field, 1);
    layout_->addLayout(row);
    return field;
}

tdv::ui::kit::LookupField *StatementOptions::lookup(const QString &name, const QString &label,
                                                    const QString &entry)
{
    // The fixed entry is wrapped in a function, with no filter.
    return lookup(name, label, [entry] { return entry; });
}

void StatementOptions::enableWith(QButtonGroup *group, const QList<int> &ids, QWidget *widget)
{
    // `follow` reads the checked id on every toggle, so both the unchecking and the checking of a
    // button lead to the right state; the widget as context drops the connection when it is
    // destroyed.
    const auto follow = [group, ids, widget] { widget->setEnabled(ids.contains(group->checkedId())); };
    QObject::connect(group, &QButtonGroup::idToggled, widget, follow);
    // Run once so the widget starts in the state of the button checked now.
    follow();
}

StatementOptions::Period StatementOptions::period(const QString &name, const QString &title)
{
    auto *row = new QHBoxLayout;
    // The start date is the first of the month: on the 17th, addDays(1 - 17) goes back 16 days to
    // the 1st. Every period names its date boxes edFrom and edTo.
    Period p{tdv::ui::named(new QCheckBox(title), name),
             tdv::ui::named(new QDateEdit(QDate::currentDate().addDays(1 - QDate::currentDate().day())),
                            QStringLiteral("edFrom")),
             tdv::ui::named(new QDateEdit(QDate::currentDate()), QStringLiteral("edTo"))};
    for (QDateEdit *d : {p.from, p.to}) {
        d->setCalendarPopup(true);
        // The dates stay disabled until the tick is checked, and the tick starts unchecked.
        d->setEnabled(false);
    }
    QObject::connect(p.enabled, &QCheckBox::toggled, p.from, &QWidget::setEnabled);
    QObject::connect(p.enabled, &QCheckBox::toggled, p.to, &QWidget::setEnabled);
    row->addWidget(p.enabled);
    row->addWidget(new QLabel(QStringLiteral("du ")));
    row->addWidget(p.from);
    row->addWidget(new QLabel(QStringLiteral("au")));
    row->addWidget(p.to);
    layout_->addLayout(row);
    return p;
}

QCheckBox *StatementOptions::tick(const QString &name, const QString &caption, bool checked)
{
    auto *box = tdv::ui::named(new QCheckBox(caption), name);
    box->setChecked(checked);
    layout_->addWidget(box);
    return box;
}

// ---- the dialog -------------------------------------------------------------

TfmStatement::Hooks &TfmStatement::hooks()
{
    // One set of hooks, shared by every dialog for the life of the program.
    static Hooks h;
    return h;
}

TfmStatement::TfmStatement(QWidget *owner, TDM1 &dm, const StatementPage &page)
    : tdv::ui::Form(owner, page.systemName), dm_(dm)
{
    setWindowTitle(page.caption);
    // The pickers read from this library's own session.
    setPickerSession(QLatin1String(TDM1::SessionName));
    auto *column = new QVBoxLayout(this);
    StatementOptions options(column);
    // The builder runs once, here; it adds its widgets to the column and returns the maker that
    // reads them later.
    make_ = page.build(options);
    column->addStretch();
    connect(addButton(QStringLiteral("cmdApercu"), QStringLiteral("&Aperçu")), &QPushButton::clicked, this,
            [this] { PrintDoc(1); });
    connect(addButton(QStringLiteral("cmdImprimer"), QStringLiteral("&Imprimer")), &QPushButton::clicked,
            this, [this] { PrintDoc(2); });
    connect(addButton(QStringLiteral("cmdModifier"), QStringLiteral("&Modifier")), &QPushButton::clicked,
            this, [this] { cmdModifierClick(); });
    connect(addButton(QStringLiteral("cmdQueue"), frameText("strmsSendToQueue", "Mettre en file d'attente")),
            &QPushButton::clicked, this, [this] { cmdQueueClick(); });
    // Closing needs no handler: the button ends the dialog with the cancel result.
    addButton(QStringLiteral("cmdFermer"), QStringLiteral("&Fermer"), tdv::ui::mrCancel);
    // Fixed at the size hint taken after all options and buttons are in.
    setFixedSize(sizeHint());
    translate();
}

TfmStatement::~TfmStatement() = default;

Statement TfmStatement::MakeStatement()
{
    // The maker runs on every call, so each action sees the options as they stand now.
    Statement statement = make_(dm_);
    addCompanyDatasets(statement, dm_.Database1, dm_.Common());
    return statement;
}

void TfmStatement::engineError(const QString &message, const QString &detail)
{
    // The log detail is the dialog's object name, " : ", then the caller's detail, such as the
    // module name.
    WriteErrorLog(message, objectName() + QStringLiteral(" : ") + detail);
    tdv::ui::warningBeep();
    tdv::ui::messageBox(frameText("strstrError", "Erreur"),
                        message + QLatin1Char('\r') +
                            frameText("strmsgErrorsLog",
                                      "Consulter le journal des erreurs\rSi le problème persiste, "
                                      "veuillez contacter l'auteur/editeur."),
                        tdv::ui::Icon::Error, tdv::ui::Buttons::Ok, this);
}

void TfmStatement::notLinked(const QString &module)
{
    tdv::ui::warningBeep();
    tdv::ui::messageBox(frameText("strstrInformation", "Information"),
                        frameText("strmsgReportNotLinked", "Le document  n'est pas encore lier au module") +
                            QStringLiteral(" : ") + module,
                        tdv::ui::Icon::Information, tdv::ui::Buttons::Ok, this);
}

void TfmStatement::PrintDoc(int mode)
{
    // Declared outside the try so the handlers can report it; it stays empty when MakeStatement
    // itself throws.
    QString module;
    try {
        Statement statement = MakeStatement();
        module = statement.module;
        tdv::report::PreparedReport pages =
            prepareStatement(dm_.Common(), statement, [this](tdv::report::ReportEngine &engine) {
                return tdv::report::prepareWithProgress(engine, this);
            });
        // A show hook takes over both modes.
        if (hooks().show)
            hooks().show(*this, pages, mode);
        else if (mode == 1)
            preview(statement, pages);
        else if (pages.pageCount() > 0) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setDocName(pages.name());
            tdv::report::PrintRequest request;
            request.pageCount = pages.pageCount();
            request.currentPage = 1;
            if (tdv::report::askPrinter(this, printer, request))
                tdv::report::printPages(pages, printer);
        }
    } catch (const NotLinked &e) {
        notLinked(e.module);
    } catch (const tdv::report::ReportError &e) {
        // A cancelled preparation shows nothing; any other engine error is reported with the
        // module.
        if (e.code() != tdv::report::ReportError::Code::Cancelled)
            engineError(QString::fromUtf8(e.what()), module);
    } catch (const tdv::db::EngineError &e) {
        engineError(e.message(), module);
    }
}

void TfmStatement::preview(Statement &statement, tdv::report::PreparedReport &pages)
{
    TPrevi window(this);
    window.setReportName(statement.module);
    window.setPages(pages);
    // The tool buttons keep `statement` by reference; this holds because execute returns before
    // PrintDoc's statement goes out of scope.
    window.addToolButton(QStringLiteral("tlbQueue"),
                         frameText("strmsSendToQueue", "Mettre en file d'attente"), {},
                         [this, &statement] { queue(statement); });
    window.addToolButton(QStringLiteral("tlbDesign"), QStringLiteral("Modifier"), {},
                         [this, &statement] { design(statement); });
    window.execute();
}

void TfmStatement::cmdModifierClick()
{
    try {
        // Only the query's errors are caught here: design reports its own errors.
        Statement statement = MakeStatement();
        design(statement);
    } catch (const tdv::db::EngineError &e) {
        engineError(e.message(), QString());
    }
}

void TfmStatement::design(Statement &statement)
{
    // The layout is shared by every user of the installation: only level 5,
    // and only once the password has been given again.
    std::optional<QString> typed;
    if (hooks().password) {
        typed = hooks().password(this);
    } else {
        bool ok = false;
        const QString text = QInputDialog::getText(this, frameText("strstrPassword", "Mot de passe"),
                                                   frameText("strmsgPassword", "Mot de passe :"),
                                                   QLineEdit::Password, QString(), &ok);
        // A cancelled dialog leaves `typed` empty and design stops below; an empty password that
        // was confirmed is still checked.
        if (ok)
            typed = text;
    }
    if (!typed)
        return;
    // The user's level and the password typed decide together whether the designer may open.
    switch (designRight(dm_.Common(), UserId, *typed)) {
    case DesignRight::LevelTooLow:
        tdv::ui::warningBeep();
        tdv::ui::messageBox(
            frameText("strstrAccess", "Accès refusé"),
            frameText("strmsgLevel5", "Seul un utilisateur de niveau 5 peut modifier le document."),
            tdv::ui::Icon::Warning, tdv::ui::Buttons::Ok, this);
        return;
    case DesignRight::WrongPassword:
        tdv::ui::warningBeep();
        tdv::ui::messageBox(frameText("strstrAccess", "Accès refusé"),
                            frameText("strmsgWrongPassword", "Mot de passe incorrect !"),
                            tdv::ui::Icon::Warning, tdv::ui::Buttons::Ok, this);
        return;
    case DesignRight::Allowed:
        break;
    }
    tdv::report::Report report;
    try {
        // A module without a template shows the "not linked" box; any other load error shows one
        // error box; in both the designer is not opened.
        report = loadStatementTemplate(dm_.Common(), statement);
    } catch (const NotLinked &e) {
        notLinked(e.module);
        return;
    } catch (const tdv::report::ReportError &) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(frameText("strstrError", "Erreur"),
                            frameText("strmsgCannotLoadReport", "Impossible de charger le document !"),
                            tdv::ui::Icon::Error, tdv::ui::Buttons::Ok, this);
        return;
    }
    const QString module = statement.module;
    tdv::db::Database &common = dm_.Common();
    // The save copies the module name and keeps the common database, and writes the edited layout
    // as the module's active template.
    const auto save = [&common, module](const tdv::report::Report &edited) {
        tdv::data::ReportStore(common).saveActiveTemplate(module, edited.save());
    };
    if (hooks().design) {
        hooks().design(report, save);
        return;
    }
    tdv::report::DesignerWindow designer(this);
    // The designer edits a clone, so changes reach the store only through the save handler.
    designer.setReport(report.clone());
    // The statement's data sources are given so the designer can offer their fields.
    for (tdv::report::ReportDataSource *source : statement.sources())
        designer.addDataSource(source);
    designer.setSaveHandler(save);
    designer.execute();
}

void TfmStatement::cmdQueueClick()
{
    try {
        Statement statement = MakeStatement();
        queue(statement);
    } catch (const tdv::db::EngineError &e) {
        engineError(e.message(), QString());
    }
}

void TfmStatement::queue(Statement &statement)
{
    try {
        // Queued under the session's alias and the user's id; the confirmation box shows only when
        // nothing throws.
        queueStatement(dm_.Common(), statement, AliasName, UserId);
        tdv::ui::defaultBeep();
        tdv::ui::messageBox(frameText("strstrConfirm", "Confirmation"),
                            frameText("strmsgSuccessfully", "Traitement bien effectué..."),
                            tdv::ui::Icon::Information, tdv::ui::Buttons::Ok, this);
    } catch (const NotLinked &e) {
        notLinked(e.module);
    } catch (const tdv::report::ReportError &e) {
        // Both error kinds are logged with the same fixed detail instead of the module.
        engineError(QString::fromUtf8(e.what()), QStringLiteral("TDataModule1.SaveReportToSpooler"));
    } catch (const tdv::db::EngineError &e) {
        engineError(e.message(), QStringLiteral("TDataModule1.SaveReportToSpooler"));
    }
}
