#pragma once
// Choosing a storage place (a row of emplacement, a place inside a warehouse)
// and the articles it applies to: the article chosen in the caller's list,
// the articles selected there, or every article shown there. The dialog
// writes nothing: its caller stores the place through the data layer
// (tdv::data::ArticleStock::assignStoragePlace).
//
//   TfrmAffectionArticle dlg(owner);
//   dlg.SqlEmplacement = tdv::data::storagePlaceLookupSql(true);
//   dlg.RestrictToDepot = true;  dlg.CodeDepot = row.codeDepot;
//   dlg.lblCodeArticle->setText(row.codeArticle);
//   dlg.rbArticleSelected->setEnabled(false); dlg.rbAll->setEnabled(false);
//   if (dlg.Execute() == 1) store(dlg.PlaceId());      // 0 when no place was chosen

#include "platform/ui/Form.h"

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

class TfrmAffectionArticle : public tdv::ui::Form {
    Q_OBJECT
public:
    explicit TfrmAffectionArticle(QWidget *owner = nullptr);

    // 1 on "&OK"; 7 on "&Annuler", Escape or the close box.
    int Execute();
    // The chosen place's number (EMPL_ID); 0 when none was chosen.
    int PlaceId() const;
    // Opens the place lookup (the button beside the place box).
    void pickPlace();

    // The place lookup's statement (from the data layer): its first column
    // is the place's number, its second the text the box shows.
    QString SqlEmplacement;
    // The lookup keeps the places of warehouse CodeDepot (bound to :param1).
    bool RestrictToDepot = false;
    QString CodeDepot;

    QLabel *Label1 = nullptr;
    QLineEdit *edEmplacement = nullptr;
    QToolButton *cmdEmplacement = nullptr;
    QRadioButton *rbArticle = nullptr;
    QRadioButton *rbArticleSelected = nullptr; // its "Tag" property: how many rows are selected
    QRadioButton *rbAll = nullptr;
    QLabel *lblCodeArticle = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;
    QPushButton *cmdHelp = nullptr;

private:
    void showScope();
    QString codeArticle_;
};
