/*
 * Builds the automatic-backup prompt and runs its count-down. A one-second timer calls
 * Timer1Timer, which lowers counter_ and rewrites lblTexte1, or closes the window as a backup once
 * the counter is already zero. Both buttons and the count-down end through finish, which stops the
 * timer, records skip_ and sets the modal result: mrOk to back up, mrCancel to skip. Because
 * reject is empty, Escape never ends the prompt.
 */
#include "libs/backup/ui/TfmWaitBackUp.h"

#include "platform/i18n/Translator.h"
#include "platform/ui/Form.h"

#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const tdv::ui::Texts T(QStringLiteral("TfmWaitBackUp"));
} // namespace

TfmWaitBackUp::TfmWaitBackUp(QWidget *owner, const QDate &lastBackup, const QString &backupPath)
    : Form(owner, QStringLiteral("TfmWaitBackUp"))
{
    setWindowTitle(QStringLiteral("Sauvegarde"));
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint);
    auto *outer = new QVBoxLayout(this);
    lblTexte1 = tdv::ui::named(new QLabel(QStringLiteral("Préparation de la sauvegarde ....."), this),
                               QStringLiteral("lblTexte1"));
    outer->addWidget(lblTexte1);
    auto *grid = new QGridLayout;
    grid->addWidget(tdv::ui::named(new QLabel(QStringLiteral("Derniere sauvegarde le :"), this),
                                   QStringLiteral("lblDerniere")),
                    0, 0);
    // A date of the calendar's day zero means "never"; it is shown as it is.
    const QDate shown = lastBackup.isValid() ? lastBackup : QDate(1899, 12, 30);
    // Day and month names follow the language: English for language 2, French for any other value,
    // Arabic included.
    const QLocale locale(tdv::i18n::Translator::instance().language() == 2 ? QLocale::English
                                                                           : QLocale::French);
    Label4 = tdv::ui::named(new QLabel(locale.toString(shown, QStringLiteral("dddd dd MMMM yyyy")), this),
                            QStringLiteral("Label4"));
    grid->addWidget(Label4, 0, 1);
    grid->addWidget(tdv::ui::named(new QLabel(QStringLiteral("Chemin de sauvegarde :"), this),
                                   QStringLiteral("lblChemin")),
                    1, 0);
    Label5 = tdv::ui::named(new QLabel(backupPath, this), QStringLiteral("Label5"));
    grid->addWidget(Label5, 1, 1);
    outer->addLayout(grid);
    cmdBackup = addButton(QStringLiteral("cmdBackup"), QStringLiteral("&Sauvegarder"));
    cmdNoBackUp = addButton(QStringLiteral("cmdNoBackUp"), QStringLiteral("&Continuer sans sauvegarde"));
    cmdBackup->setDefault(true);
    cmdBackup->setFocus();
    translate();

    connect(cmdBackup, &QPushButton::clicked, this, [this] { finish(false); });
    connect(cmdNoBackUp, &QPushButton::clicked, this, [this] { finish(true); });
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TfmWaitBackUp::Timer1Timer);
    Timer1->start();
}

void TfmWaitBackUp::Timer1Timer()
{
    // The counter is checked before it is lowered. Starting from 20, ticks one to twenty show 19
    // down to 00, and the twenty-first tick closes the window about 21 seconds after it opened.
    if (counter_ == 0) {
        finish(false);
        return;
    }
    --counter_;
    // The count is padded with zeros to two digits, so 9 shows as "09". Until the first tick, the
    // label keeps its initial text.
    lblTexte1->setText(T("strstrPreparingBak", "Préparation de la sauvegarde") + QStringLiteral(" ...") +
                       QStringLiteral("%1").arg(counter_, 2, 10, QLatin1Char('0')) + QLatin1Char(' ') +
                       T("strstrSecondes", "Secondes"));
}

void TfmWaitBackUp::reject() {}

void TfmWaitBackUp::finish(bool skip)
{
    // The timer is stopped first so that no later tick can reach zero and overwrite a skip choice
    // with finish(false).
    Timer1->stop();
    skip_ = skip;
    setModalResult(skip ? tdv::ui::mrCancel : tdv::ui::mrOk);
}
