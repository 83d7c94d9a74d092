/*
 * Maps purchase translation keys to texts. A fixed table gives a French fallback for each known
 * key. purchaseText finds the key in that table and asks the translation store for it in section
 * "Purchasing". PurchaseOutcome keeps only the key and its detail, and text() fetches the text in
 * the interface language when it is shown.
 */
#include "datalayer/purchasing/PurchaseOutcome.h"

#include "platform/i18n/Translator.h"

namespace tdv::data {

namespace {

// One row of the fallback table: the key spelled exactly as callers pass it, and its French text
// as UTF-8 bytes.
struct Text {
    const char *key;
    const char *french;
};
// The French texts, for a translation store that lacks a key.
const Text kTexts[] = {
    {"strstrImpossible", "Impossible"},
    {"strmsgSupplierCodeRequired", "Code du fournisseur obligatoire !"},
    {"strmsgSupplierCodeTooLong", "Le code du fournisseur a au plus 8 caractères."},
    {"strmsgSupplierNameRequired", "Nom du fournisseur obligatoire."},
    {"strmsgTextTooLong", "Le texte saisi est trop long : "},
    {"strmsgUsersMustDisconnect", "Pour changer un code, les autres utilisateurs doivent être déconnectés."},
    {"strmsgSupplierCodeInUse", "Code fournisseur déjà utilisé"},
    {"strmsgSupplierNameInUse", "Un nom de fournisseur est déjà utilisé. Voulez-vous quand même continuer ?"},
    {"strmsgSupplierNameTaken", "Un autre fournisseur porte déjà ce nom."},
    {"strmsgSupplierGone", "Ce fournisseur n'existe plus."},
    {"strmsgSupplierHasOrders", "-commandes fournisseurs"},
    {"strmsgSupplierHasArticles", "-fournisseurs des articles"},
    {"strmsgAccessLevel", "Cette commande exige un utilisateur de niveau "},
    {"strstrNumeroCommande", "Veuillez entrer le n° de la commande"},
    {"strstrDateCommande", "Date de la commande obligatoire!"},
    {"strmsgAucunArticleSaisie", "Aucun article saisie"},
    {"strmsgInvoiceNumberAlreadyUsed", "N° de facture déja utilisé pour ce fournisseur"},
    {"strmsgOrderNumberAlreadyUsed", "N° de commande déjà utilisé"},
    {"strmsgMissingIDorQty", "Code article et/ou qté manquant. Vérifiez les lignes de détails."},
    {"strmsgSupplierRequired", "Veuillez choisir le fournisseur."},
    {"strmsgOrderTransferedInvoice",
     "Commande transférée vers facture... Veuillez effectuer cette opération sur la facture"},
    {"strmsgOrderBlocked", "Commande bloquée"},
    {"strmsgOrderLocked", "La commande est bloquée. "},
    {"strmsgMustDeleteInvoice",
     "Commande transférée vers facture\rVous devez d'abord annuler sa facture n° "},
    {"strmsgAlreadyValidated", "Déjà validée "},
    {"strmsgCannotDeletePiece", "Impossible de supprimer la pièce.\rLe stock d'une de ces lignes a déjà été "
                                "mouvementé\rAssurez-vous qu'elle ne contient pas d'articles composés."},
    {"strmsgNoPayment", "Aucun règlement saisi"},
    {"strmsgAlreadyTransfered", "Déjà transférée"},
    {"strmsgAcompteAlreadyEntered", "Un acompte est déjà saisi."},
    {"strmsgAdvanceAmount", "Veuillez indiquer le montant de l'acompte"},
    {"strmsgAdvanceTooHigh", "L'acompte doit être inférieur au montant de la pièce."},
    {"strmsgNoAdvanceToEdit", "La commande n'a pas d'acompte : saisissez-le avec le bouton acompte."},
    {"strmsgPaymentModeRequired", "Mode de règlement obligatoire"},
    {"strmsgNumberTooLong", "Le numéro est trop long : "},
    {"strmsgOrderGone", "Cette commande n'existe plus."},
    {"strmsgReceptionGone", "Cette réception n'existe plus."},
    {"strmsgReceptionNumberRequired", "N° réception obligatoire"},
    {"strmsgReceptionDateRequired", "Date réception obligatoire"},
    {"strmsgReceptionNumberUsed", "Le numéro du BR est déjà utilisé pour l'exercice courant."},
    {"strmsgReceptionLinesMissing", "Code article et/ou qté manquant.\rVérifiez les lignes de détails."},
    {"strmsgQtyExcedeLivrer",
     "La quantité saisie excède le reste à livrer\r<ECHAPE> pour sortir de la zone."},
    {"strmsgFullyReceived", "La qté de cet article est entièrement livrée."},
    {"strmsgDeliveryNumberRequired", "Veuillez indiquer le n° de livraison du fournisseur."},
    {"strmsgOrderToReceive", "Veuillez indiquer la commande à livrer."},
    {"strmsgReceptionValidated", "Pièce déjà validée"},
    {"strmsgInvoiceMustBeValidated", "La facture correspondante doit être validée"},
    {"strmsgBlAreNotSameClient",
     "La sélection contient des réceptions de plusieurs fournisseurs.\rUn groupage ne concerne que les "
     "réceptions d'un seul fournisseur."},
    {"strmsgPiecesValidated", "Une ou plusieurs pièces sont déjà validées."},
    {"strmsgPiecesTransfered", "Une ou plusieurs pièces sont déjà transférées."},
    {"strmsgNothingSelected", "Aucune réception sélectionnée."},
    {"strmsgEngineError", "Erreur de la base de données : "},
    {"strmsgOperationRefused", "Opération refusée."},
    {"strmsgRestoreFailed", "Les quantités reçues n'ont pas pu être rendues à la commande : "},
    {"strmsgArticleBlocked", "Article bloqué"},
    {"strmsgDirectReceptionLine", "Cette ligne ne vient d'aucune commande."},
    {"strstrGroupedOrderNote", "Commande issue du groupage de bons de réception"},
    {"strmsgPriceIncorrect", "Impossible...! PU incorrect."},
    {"strmsgIncorrectValue", "Valeur incorrecte !"},
    {"strmsgArticleNotOrdered", "Cet article n'est pas sur la commande"},
    {"strmsgArticleRequired", "Sélection de l'article obligatoire !"},
    {"strmsgPlaceGone", "Cet emplacement n'existe plus."},
    {"strmsgReceptionLineGone", "Cette ligne n'est plus dans la réception."},
    {"strmsgReceptionLinePosted", "Impossible de supprimer la ligne.\rLe stock est déjà mouvementé. Sinon,\r"
                                  "assurez-vous que ce n'est pas un article composé."},
    {"strmsgOrderLineGone", "Cette ligne n'est plus dans la commande."},
    {"strmsgOrderFromStockEntries", "La commande courante a été générée depuis un groupage\rde bons "
                                    "d'entrée : la suppression d'un de ses articles est impossible."},
    {"strmsgOrderLineInvoiceValidated",
     "Annulation d'articles non autorisée\rCommande transférée en facture et validée."},
    {"strmsgOrderLinePosted",
     "Impossible de supprimer la ligne. Motif : ligne de stock validée ou article composé.\r"},
    {"strmsgOrderLineReceived", "Cette ligne a déjà été reçue : annulez d'abord la ligne de sa réception.\r"},
    {"strmsgLinePosted",
     "La mise à jour sur cette ligne n'est pas autorisée. Motif :\rLe stock est déjà mouvementé."},
};

} // namespace

QString purchaseText(const char *key)
{
    // A linear scan with qstrcmp compares byte content, so a key built at run time matches as well
    // as a literal does; if a key appeared twice, the first row would win.
    for (const Text &t : kTexts)
        if (qstrcmp(t.key, key) == 0)
            return tdv::i18n::message(QStringLiteral("Purchasing"), QString::fromLatin1(key),
                                      QString::fromUtf8(t.french));
    // A key missing from the table is still looked up in the store, only with no fallback text
    // passed along.
    return tdv::i18n::message(QStringLiteral("Purchasing"), QString::fromLatin1(key));
}

QString PurchaseOutcome::text() const
{
    // An outcome that is done has no text, so a caller can take text() without testing ok() first.
    if (refusal.isEmpty())
        return {};
    // The key was stored through fromLatin1, so toLatin1 gives back the same bytes for the lookup.
    // The detail follows with no separator, which is why texts such as "Le numéro est trop long :
    // " end in their own punctuation and space.
    return purchaseText(refusal.toLatin1().constData()) + detail;
}

PurchaseOutcome PurchaseOutcome::refused(const char *key, const QString &detail)
{
    // Aggregate initialisation: refusal takes the key and detail defaults to empty. An empty key
    // gives an outcome for which ok() is true.
    return {QString::fromLatin1(key), detail};
}

} // namespace tdv::data
