#include "testsupport/SavedGlobals.h"

#include "datalayer/routines/Uroutine.h"
#include "platform/i18n/Translator.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QToolTip>

namespace tdv::test {

// The globals declared in datalayer/routines/Uroutine.h, in their order there; a new
// global is added here too.
SavedGlobals::SavedGlobals()
{
    keep(AppDir);
    keep(ExeDir);
    keep(Language);
    keep(InstallType);
    keep(NetFileDir);
    keep(NetworkDrive);
    keep(AppPath);
    keep(NetAppPath);
    keep(Host);
    keep(NetUserName);
    keep(NetPassword);
    keep(Shared);
    keep(UserId);
    keep(UserName);
    keep(UserLevel);
    keep(AliasName);
    keep(AliasLocalUse);
    keep(HelpDir);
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
    keep(Edition);
    keep(EntityWord);
    keep(DecimalQuantity);
    keep(DecimalCurrency);
    keep(DecimalTaxe);
    keep(TauxArrondi);
    keep(TableCodePostaux);
    keep(SubCurrencyName);
    keep(ReportLang);
    keep(StampMode);
    keep(ShowTips);
    keep(ShowMessageUrl);
    keep(FirstStart);
    keep(FirstStartAtOpen);
    keep(LabelMF);
    keep(LabelRC);
    keep(LabelArt);
    keep(ProvinceLabel);
    keep(ValidationStockVente);
    keep(ValidationStockAchat);
    keep(TypeValidationStock);
    keep(TypePuCalculPamp);
    keep(DefaultBarcodeType);
    keep(BarcodeCountryCode);
    keep(CurrencyName);
    keep(CurrencySymbol);
    keep(StampDutyOn);
    keep(TauxTimbre);
    keep(DebutExercice);
    keep(FinExercice);
    keep(AllowDeleteReglement);
    keep(AllowInputCode);
    keep(CheckSpooler);
    keep(CheckEncoursStock);
    keep(CheckEcheance);
    keep(CheckSequentialCode);
    keep(MaxEcheanceAllowed);
    keep(DelaiEcheance);
    keep(AlertJourEcheance);
    keep(LastBackupDate);
    keep(TypeDocument);
    keep(NbCopy);
    keep(EntetePreimprime);
    keep(HauteurEntete);
    keep(ClientBloque);
    keep(ArticleBloque);
    keep(TailleFichierTrans);
    keep(ModeGestionNomen);
    keep(PampEgalZero);
    keep(RowHeight);
    keep(GridFontSize);
    keep(ConcatArticle);
    keep(AlerteStock);
    keep(AlerteLot);
    keep(AlerteTarif);
    keep(AlerteStockDialogBox);
    keep(DisplayRemise);
    keep(HideNumSerie);
    keep(HideReference);
    keep(FormatQuantite);
    keep(HideMontantComposant);
    keep(HideQtyComposant);
    keep(HideMontantComposer);
    keep(HideQtyComposer);
    keep(HintFontName);
    keep(HintFontSize);
    keep(HintFontStyle);
    keep(HintColor);
    keep(HintHidePause);
    keep(HintPause);
    keep(ShowHints);
    keep(NbDayForBackup);
    keep(BackupPath);
    keep(EveryTimeBackup);
    keep(NoBackupFile);
    keep(LastBackupFile);
    keep(EnableNumericToString);
    keep(AutoReindexOn);
    keep(StockNegatif);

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
