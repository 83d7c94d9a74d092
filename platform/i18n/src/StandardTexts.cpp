#include "platform/i18n/StandardTexts.h"

#include "platform/i18n/Translator.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QTranslator>

namespace tdv::i18n {

namespace {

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

class StandardTextTranslator : public QTranslator {
public:
    StandardTextTranslator()
    {
        for (const Text &t : kTexts)
            french_.insert(key(t.context, t.english), QString::fromUtf8(t.french));
    }
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        // English is Qt's own language: nothing to change.
        if (Translator::instance().language() == 2 || !context || !sourceText)
            return {};
        return french_.value(key(context, sourceText));
    }

private:
    static QByteArray key(const char *context, const char *text)
    {
        return QByteArray(context) + '\x1f' + QByteArray(text);
    }
    QHash<QByteArray, QString> french_;
};

} // namespace

void installStandardTexts()
{
    // Owned by the application: a later application object gets its own.
    static QPointer<StandardTextTranslator> installed;
    if (installed || !QCoreApplication::instance())
        return;
    installed = new StandardTextTranslator;
    installed->setParent(QCoreApplication::instance());
    QCoreApplication::installTranslator(installed);
}

} // namespace tdv::i18n
