#pragma once
// A company folder as an older release left it, for the upgrade tests.
//
// makeOldLayoutFolder rewrites every table of the company database:
// - the fields later releases added are missing (oldLayoutMissingFields);
// - the tables later releases added are missing (oldLayoutMissingTables),
//   the counters table among them;
// - identifiers that were autoincrement (Commande_Client.COMMANDE_ID and the
//   Num_Ligne of Facture, Avoir, Avoir_Four, Detail_avoir, Detail_avoir_four)
//   still are, Detail_Cde_Four.Taux_tva is money, the e-mail addresses of
//   Client and Four are 48 characters wide;
// - Art_Four keeps the article code (code_article) instead of its id, Art_anx
//   still has the Arabic name and unit, Famille has no tree (no parent, id);
// - Facture and Facture_Achat lack the descending date index, Detail_avoir
//   its IdAvoir index.
// and fills it with the rows listed in old_layout.cpp (OldRows).
//
// makeOldLayoutCommon drops the later columns of the common config_db and
// leaves one row whose currency_name is "Dinars".

#include "platform/db/Database.h"

#include <QMap>
#include <QStringList>

namespace tdv::test {

void makeOldLayoutFolder(tdv::db::Database &company);
void makeOldLayoutCommon(tdv::db::Database &common);

// Table (schema spelling) -> fields the old layout lacks.
QMap<QString, QStringList> oldLayoutMissingFields();
QStringList oldLayoutMissingTables();
// config_db fields the old common database lacks.
QStringList oldLayoutMissingConfigFields();

// Rows of the old folder the tests check after the upgrade.
namespace OldRows {
// Articles (Num_Ligne, Code_article, Stock_actuel, Pu_achat_HT):
//   1 "A001" 10 12.5 — no pending rows
//   2 "a002" 2  8    — pending "S" 4 and 1, "E" 10: on client order 5,
//                      on supplier order 10, theoretical 7
//   3 "A003" NULL 3  — no stock recorded
// Every article carries Theorique 99, En_Cde_Client 7, En_Cde_Four 7 and
// POID_NET NULL.
inline constexpr int ArticleCount = 3;
// Art_Four (old): Num_Ligne 1 "A001"/"F001"/"REF-1", 2 "A002" (article
// "a002" by case-insensitive code)/"F002"/"REF-2", 3 "ZZZ" (no article)/
// "F003"/"REF-3".
inline constexpr int ArtFourCount = 3;
// Client payments "R12", "R7"; supplier payment "F7"; prefixes "RC"/"RF".
// Families "FA01", "FA02". Client "CL0001" with a 48-character address,
// supplier "FR0001" with a 40-character one. Invoices Num_Ligne 5 and 9.
// Purchase invoice "00000001" with COMPTABILISEE, AUTRE_FRAIS and
// TVA_AUTRE_FRAIS empty. Purchase-invoice lines: Pu 100 with 10 % discount,
// Pu 50 without a discount rate. Parametre: "Ancienne Sarl", fiscal year from
// 2025-01-01. One production order, two delivery notes.
inline const char *const ClientEmail48 = "adresse.longue.de.quarante.huit@exemple-tests.fr";
} // namespace OldRows

} // namespace tdv::test
