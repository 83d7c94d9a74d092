#pragma once
// The printed article sheet (template module "fiche_article") of the card's
// article: previewed (mode 1) or printed (mode 2) at access level 2, the
// preview with "E-Mail" and "Calculette" in its tool bar; designed after the
// user has given their password again and at access level 5.
//
//   PrintArticleCard(card, 1, "AR0001", supplierBox->text());
//   DesignArticleCard(card);
//
// The password check is a hook the program start installs (the login
// dialog); while none is installed the design command is refused.

#include <QString>

#include <functional>

class QWidget;

namespace tdv::catalogue {

void PrintArticleCard(QWidget *owner, int mode, const QString &codeArticle, const QString &codeFour);
void DesignArticleCard(QWidget *owner);

// Asks the user to authenticate again, with the caption given; true when
// they did.
using PasswordCheck = std::function<bool(const QString &caption)>;
void setArticleSheetPasswordCheck(PasswordCheck check);

} // namespace tdv::catalogue
