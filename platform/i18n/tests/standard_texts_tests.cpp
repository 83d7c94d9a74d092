// Qt's own texts follow the interface language, not the system's locale.
#include "platform/i18n/StandardTexts.h"
#include "platform/i18n/Translator.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

TEST(StandardTexts, StandardButtonsSpeakTheInterfaceLanguage)
{
    tdv::i18n::installStandardTexts();
    tdv::i18n::installStandardTexts(); // a second call changes nothing
    struct Case {
        int language;
        const char *yes, *no, *cancel, *copy;
    };
    // The rows go French, English, then French again, so the last row checks that the texts switch
    // back rather than staying on the first language loaded.
    const Case cases[] = {
        {1, "&Oui", "&Non", "Annuler", "&Copier"},
        {2, "&Yes", "&No", "Cancel", "&Copy"},
        {1, "&Oui", "&Non", "Annuler", "&Copier"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        tdv::i18n::setLanguage(c.language);
        // A fresh box and line edit are built each round, under the language just set.
        QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
        EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text(), QString::fromUtf8(c.yes));
        EXPECT_EQ(box.button(QDialogButtonBox::No)->text(), QString::fromUtf8(c.no));
        EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8(c.cancel));
        QLineEdit edit;
        // createStandardContextMenu returns a menu the caller must delete, hence the unique_ptr.
        // Each entry keeps only the part before a tab, which drops the shortcut text.
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList entries;
        for (QAction *a : menu->actions())
            entries << a->text().section(QLatin1Char('\t'), 0, 0);
        EXPECT_TRUE(entries.contains(QString::fromUtf8(c.copy))) << entries.join(u'|').toStdString();
    }
    // Restores language 1 so later tests start from it.
    tdv::i18n::setLanguage(1);
}

// Qt's own dialogs (file, folder, colour) take Qt's catalogue of the
// interface language; English is Qt's own.
TEST(StandardTexts, QtsDialogsSpeakTheInterfaceLanguage)
{
    tdv::i18n::installStandardTexts();
    struct Case {
        int language;
        const char *context, *english, *shown;
    };
    const Case cases[] = {
        {1, "QFileDialog", "Look in:", "Voir dans :"},
        {1, "QColorDialog", "&Basic colors", "Couleurs de &base"},
        {2, "QFileDialog", "Look in:", "Look in:"},
        {2, "QColorDialog", "&Basic colors", "&Basic colors"},
    };
    for (const Case &c : cases) {
        tdv::i18n::setLanguage(c.language);
        // Asks Qt's translation directly for a source text in a Qt class context. Under language 2
        // the English source comes back unchanged.
        EXPECT_EQ(QCoreApplication::translate(c.context, c.english), QString::fromUtf8(c.shown))
            << c.language << " " << c.english;
    }
    // Restores language 1 for later tests.
    tdv::i18n::setLanguage(1);
}
