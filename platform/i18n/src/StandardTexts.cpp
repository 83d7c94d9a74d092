/*
 * Supplies French, and Arabic where Qt's own catalogue has it, for the built-in texts of Qt
 * widgets such as dialog buttons and edit and spin-box context menus. The constructor loads a hash
 * from the kTexts table, keyed by Qt context and English source text, and loads Qt's qtbase
 * catalogues from Qt's translations folder. translate reads the current language from
 * Translator::instance() at each lookup rather than fixing it at construction.
 * installStandardTexts creates and installs at most one such translator per application object.
 */
#include "platform/i18n/StandardTexts.h"

#include "platform/i18n/Translator.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace tdv::i18n {

namespace {

// One table row: the Qt context and Qt's exact English source text to match, and the French that
// replaces it.
struct Text {
    const char *context;
    const char *english;
    const char *french;
};

// Qt's own source texts (English) and their French.
const Text kTexts[] = {
    {"QPlatformTheme", "OK", "OK"},
    {"QPlatformTheme", "Save", "Enregistrer"},
    {"QPlatformTheme", "Save All", "Tout enregistrer"},
    {"QPlatformTheme", "Open", "Ouvrir"},
    {"QPlatformTheme", "&Yes", "&Oui"},
    {"QPlatformTheme", "Yes to &All", "Oui à &tout"},
    {"QPlatformTheme", "&No", "&Non"},
    {"QPlatformTheme", "N&o to All", "N&on à tout"},
    {"QPlatformTheme", "Abort", "Abandonner"},
    {"QPlatformTheme", "Retry", "Réessayer"},
    {"QPlatformTheme", "Ignore", "Ignorer"},
    {"QPlatformTheme", "Close", "Fermer"},
    {"QPlatformTheme", "Cancel", "Annuler"},
    {"QPlatformTheme", "Discard", "Ne pas enregistrer"},
    {"QPlatformTheme", "Help", "Aide"},
    {"QPlatformTheme", "Apply", "Appliquer"},
    {"QPlatformTheme", "Reset", "Réinitialiser"},
    {"QPlatformTheme", "Restore Defaults", "Valeurs par défaut"},
    {"QMessageBox", "Show Details...", "Afficher les détails..."},
    {"QMessageBox", "Hide Details...", "Masquer les détails..."},
    {"QMessageBox", "OK", "OK"},
    {"QMessageBox", "About Qt", "À propos de Qt"},
    {"QLineEdit", "&Undo", "&Annuler"},
    {"QLineEdit", "&Redo", "&Rétablir"},
    {"QLineEdit", "Cu&t", "Co&uper"},
    {"QLineEdit", "&Copy", "&Copier"},
    {"QLineEdit", "&Paste", "C&oller"},
    {"QLineEdit", "Delete", "Supprimer"},
    {"QLineEdit", "Select All", "Tout sélectionner"},
    {"QWidgetTextControl", "&Undo", "&Annuler"},
    {"QWidgetTextControl", "&Redo", "&Rétablir"},
    {"QWidgetTextControl", "Cu&t", "Co&uper"},
    {"QWidgetTextControl", "&Copy", "&Copier"},
    {"QWidgetTextControl", "Copy &Link Location", "Copier l'adresse du &lien"},
    {"QWidgetTextControl", "&Paste", "C&oller"},
    {"QWidgetTextControl", "Delete", "Supprimer"},
    {"QWidgetTextControl", "Select All", "Tout sélectionner"},
    {"QAbstractSpinBox", "&Select All", "&Tout sélectionner"},
    {"QAbstractSpinBox", "&Step up", "&Augmenter"},
    {"QAbstractSpinBox", "Step &down", "&Diminuer"},
};

// Qt's own dialogs (file, folder, colour) take Qt's French or Arabic
// catalogues (Debian package qt6-translations-l10n).
class StandardTextTranslator : public QTranslator {
public:
    StandardTextTranslator()
    {
        for (const Text &t : kTexts)
            french_.insert(key(t.context, t.english), QString::fromUtf8(t.french));
        // Qt's own catalogues (the file, folder and colour dialogs, …), as
        // the system's Qt translations install them; missing ones translate
        // nothing.
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        (void)qtFrench_.load(QStringLiteral("qtbase_fr"), folder);
        (void)qtArabic_.load(QStringLiteral("qtbase_ar"), folder);
    }
    // Nothing is loaded into the base QTranslator itself, so its own isEmpty would report true;
    // the texts live in french_ and the two member translators instead.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        // English is Qt's own language: nothing to change.
        const int language = Translator::instance().language();
        // An empty result tells Qt this translator has no translation, so the English source text
        // stays; null context or source cannot be looked up.
        if (language == 2 || !context || !sourceText)
            return {};
        // Arabic first where Qt has it, French as the fallback of every text.
        if (language == 3)
            if (QString t = qtArabic_.translate(context, sourceText, disambiguation, n); !t.isEmpty())
                return t;
        // The table is checked before Qt's French catalogue, so its wording wins for the texts it
        // lists. An Arabic user also lands here for texts Qt's Arabic catalogue lacks.
        if (QString t = french_.value(key(context, sourceText)); !t.isEmpty())
            return t;
        return qtFrench_.translate(context, sourceText, disambiguation, n);
    }

private:
    // The 0x1F separator keeps the parts apart, so context "ab" with text "c" and context "a" with
    // text "bc" give different keys.
    static QByteArray key(const char *context, const char *text)
    {
        return QByteArray(context) + '\x1f' + QByteArray(text);
    }
    QHash<QByteArray, QString> french_;
    // Neither translator is installed on the application; they are consulted only from translate.
    // A catalogue that failed to load returns empty strings, which fall through to the next
    // source.
    QTranslator qtFrench_, qtArabic_;
};

} // namespace

// Does nothing until a QCoreApplication exists, so it must be called after the application object
// is created; repeat calls while one is installed are ignored.
void installStandardTexts()
{
    // Owned by the application: a later application object gets its own.
    static QPointer<StandardTextTranslator> installed;
    if (installed || !QCoreApplication::instance())
        return;
    installed = new StandardTextTranslator;
    // Parenting to the application deletes the translator with it, which clears the QPointer so a
    // later call can install again.
    installed->setParent(QCoreApplication::instance());
    QCoreApplication::installTranslator(installed);
}

} // namespace tdv::i18n
