#include "testsupport/SavedGlobals.h"

#include "datalayer/routines/Uroutine.h"
#include "platform/i18n/Translator.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QToolTip>

namespace tdv::test {

// The globals declared in datalayer/routines/Uroutine.h: the four groups of
// settings as four values, then the session's globals in their order there (a
// new session global is added here too).
SavedGlobals::SavedGlobals()
{
    // The four groups of settings, each as one value.
    keep(Installation);
    keep(CommonConfig);
    keep(CompanyParams);
    keep(UserPrefs);
    // The session.
    keep(UserId);
    keep(UserName);
    keep(UserLevel);
    keep(AliasName);
    keep(AliasLocalUse);
    keep(AppHandle);
    keep(ImageModule);
    keep(StringModule);
    keep(RestoreAtStart);
    keep(RestoreFile);
    keep(AliasPath);
    keep(BackupAlias);
    keep(BackupMode);
    keep(WaitCancelled);
    keep(MailCancelled);
    keep(BulkLineCopy);
    keep(NewProformaId);
    keep(LivraisonMode);
    keep(QuantityFormat);
    keep(MoneyFormat);
    keep(ReportTitle);
    keep(ReportSubTitle1);
    keep(ReportSubTitle2);
    keep(ReportPeriodTitle);
    keep(DossierOpen);

    // Set by ReadWriteLanguage and by the user settings' hints.
    restorers_.push_back([language = tdv::i18n::language()] {
        if (tdv::i18n::language() != language)
            tdv::i18n::setLanguage(language);
    });
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        restorers_.push_back([font = QToolTip::font(), palette = QToolTip::palette()] {
            QToolTip::setFont(font);
            QToolTip::setPalette(palette);
        });
}

void SavedGlobals::restore() const
{
    for (const auto &r : restorers_)
        r();
}

} // namespace tdv::test
