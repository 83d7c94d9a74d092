#include "shell/app/TFrmRepairTablex.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/folders/TableRepair.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Errors.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/MessageBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using tdv::ui::named;

TFrmRepairTablex::TFrmRepairTablex(QWidget *owner) : Form(owner, QStringLiteral("TFrmRepairTablex"))
{
    setWindowTitle(QStringLiteral("Tradivo - Maintenance de dossiers"));
    auto *layout = new QVBoxLayout(this);
    AliasCombo = named(new QComboBox(this), QStringLiteral("AliasCombo"));
    layout->addWidget(AliasCombo);
    auto *scope = new QHBoxLayout;
    rbAllTable =
        named(new QRadioButton(QStringLiteral("&toutes les tables"), this), QStringLiteral("rbAllTable"));
    rbTable = named(new QRadioButton(QStringLiteral("&de la table ..."), this), QStringLiteral("rbTable"));
    TableCombo = named(new QComboBox(this), QStringLiteral("TableCombo"));
    TableCombo->setEnabled(false);
    scope->addWidget(rbAllTable);
    scope->addWidget(rbTable);
    scope->addWidget(TableCombo, 1);
    layout->addLayout(scope);
    auto *kinds = named(new QGroupBox(QStringLiteral("Maintenance"), this), QStringLiteral("gbKind"));
    auto *kindLayout = new QHBoxLayout(kinds);
    rbRebuild =
        named(new QRadioButton(QStringLiteral("R&econstruction"), kinds), QStringLiteral("rbRebuild"));
    rbCompacter =
        named(new QRadioButton(QStringLiteral("&Compactage"), kinds), QStringLiteral("rbCompacter"));
    rbReindex = named(new QRadioButton(QStringLiteral("&Réindexation"), kinds), QStringLiteral("rbReindex"));
    for (QRadioButton *rb : {rbRebuild, rbCompacter, rbReindex})
        kindLayout->addWidget(rb);
    layout->addWidget(kinds);
    chkSkipVerif = named(new QCheckBox(QStringLiteral("&Ignorer la vérification des tables"), this),
                         QStringLiteral("chkSkipVerif"));
    chkSkipVerif->setChecked(true);
    layout->addWidget(chkSkipVerif);
    Memo1 = named(new QPlainTextEdit(this), QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    layout->addWidget(Memo1, 1);
    RebuildBtn = addButton(QStringLiteral("RebuildBtn"), QStringLiteral("&Exécuter"));
    RebuildBtn->setEnabled(false);
    addButton(QStringLiteral("cmdClose"), QStringLiteral("&Quitter"), tdv::ui::mrCancel);

    connect(rbTable, &QRadioButton::toggled, TableCombo, &QComboBox::setEnabled);
    connect(AliasCombo, &QComboBox::currentTextChanged, this, &TFrmRepairTablex::chooseAlias);
    connect(RebuildBtn, &QPushButton::clicked, this, [this] { RebuildBtnClick(); });

    if (DataModule1) {
        tdv::db::Database *common = DataModule1->Session1.openDatabase(QStringLiteral("quelsor"));
        const QSignalBlocker blocker(AliasCombo);
        for (const QString &alias : tdv::data::companyAliases(*common))
            AliasCombo->addItem(alias);
        AliasCombo->setCurrentIndex(-1);
    }
    translate();
}

TFrmRepairTablex::~TFrmRepairTablex() = default;

QString TFrmRepairTablex::text(const QString &key, const QString &french) const
{
    return tdv::i18n::message(QStringLiteral("TFrmRepairTablex"), key, french);
}

void TFrmRepairTablex::chooseAlias(const QString &alias)
{
    folder_.reset();
    TableCombo->clear();
    RebuildBtn->setEnabled(false);
    if (alias.isEmpty())
        return;
    try {
        auto db = std::make_unique<tdv::db::Database>(nullptr, QStringLiteral("repair"));
        db->setAliasName(alias);
        db->open();
        folder_ = std::move(db);
        TableCombo->addItems(tdv::data::TableRepair(*folder_).tables());
        RebuildBtn->setEnabled(true);
    } catch (const tdv::db::EngineError &e) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(text(QStringLiteral("strstrError"), QStringLiteral("Erreur")), e.message(),
                            tdv::ui::Icon::Error);
    }
}

QString TFrmRepairTablex::RebuildBtnClick(bool ask)
{
    auto refuse = [this](const QString &key, const QString &french) {
        tdv::ui::defaultBeep();
        tdv::ui::messageBox(text(QStringLiteral("strstrInformation"), QStringLiteral("Information")),
                            text(key, french));
        return QString();
    };
    if (!folder_)
        return refuse(QStringLiteral("strmsgSelectFolderToRepair"),
                      QStringLiteral("Veuillez sélectionner le dossier à réparer."));
    if (!rbAllTable->isChecked() && !rbTable->isChecked())
        return refuse(QStringLiteral("strmsgChoice"),
                      QStringLiteral("Veuillez faire un choix (toutes les tables/de la table...)"));
    if (!rbRebuild->isChecked() && !rbCompacter->isChecked() && !rbReindex->isChecked())
        return refuse(QStringLiteral("strmsgTypeMaintenance"),
                      QStringLiteral("Veuillez sélectionner le type de maintenance"));

    tdv::ui::WaitCursor wait;
    tdv::data::TableRepair repair(*folder_);
    const QDateTime now = QDateTime::currentDateTime();
    repair.note(text(QStringLiteral("strstrDateTime"), QStringLiteral("Date/heure")) + QStringLiteral(" : ") +
                now.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
    repair.note(text(QStringLiteral("strstrDatabase"), QStringLiteral("Base de données")) +
                QStringLiteral(" : ") + AliasCombo->currentText());
    repair.note(QString(60, QLatin1Char('-')));
    const QStringList tables =
        rbTable->isChecked() ? QStringList{TableCombo->currentText()} : repair.tables();
    if (!chkSkipVerif->isChecked())
        repair.verify(tables);
    QString result;
    if (rbRebuild->isChecked()) {
        for (const QString &t : tables)
            repair.rebuild(t);
        if (rbTable->isChecked())
            repair.RepairTableArticle();
        result = QStringLiteral("Reconstruction terminée !");
    } else if (rbReindex->isChecked()) {
        for (const QString &t : tables)
            repair.reindex(t);
        result = QStringLiteral("Réindexation terminée !");
    } else {
        for (const QString &t : tables)
            repair.pack(t);
        result = QStringLiteral("Compactage terminé !");
    }
    repair.note(QString(51, QLatin1Char('-')));
    repair.note(result);
    Memo1->setPlainText(repair.log().join(QLatin1Char('\n')));
    const QString path = repair.saveLog(AppDir);
    if (ask) {
        tdv::ui::defaultBeep();
        tdv::ui::messageBox(
            text(QStringLiteral("strstrInformation"), QStringLiteral("Information")),
            result + QLatin1Char('\n') +
                text(QStringLiteral("strmsgSavedLogAs"), QStringLiteral("Le journal est enregistré sous :")) +
                QLatin1Char('\n') + path);
    }
    return path;
}
