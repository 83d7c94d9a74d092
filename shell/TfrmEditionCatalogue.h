#pragma once
// "Edition du catalogue des articles": previews, prints or designs the
// article catalogue (module "catalogue_article") for all articles or for one
// family. The data come from CatalogueArticles (datalayer/articles/Catalogue.h); the
// company and global settings from the data module's tables.
//
// Every command has one path with its access level: preview 1, print 2,
// design 4, whether it comes from a button or from the menu.

#include "platform/ui/Form.h"

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
namespace tdv::report {
class PreparedReport;
}

class TfrmEditionCatalogue : public tdv::ui::Form {
    Q_OBJECT
public:
    explicit TfrmEditionCatalogue(QWidget *owner = nullptr);

    // Mode 1 preview, 2 print.
    void RunCatalogue(int mode);
    void DesignCatalogue();
    // The mail export of the previewed pages (level 3).
    void MailCatalogue(const tdv::report::PreparedReport &pages);
    void ChooseFamily();

    QRadioButton *rbFamille = nullptr;
    QRadioButton *rbTous = nullptr;
    QLineEdit *edFamille = nullptr;
    QToolButton *spdFamille = nullptr;
    QLabel *lblFamille = nullptr;
    QPushButton *cmdApercu = nullptr;
    QPushButton *cmdImprimer = nullptr;
    QPushButton *cmdModifier = nullptr;
    QAction *mnApercu = nullptr;
    QAction *mnImprimer = nullptr;
    QAction *mnModifier = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void guarded(const std::function<void()> &command);
};
