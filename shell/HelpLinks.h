#pragma once
// Help pages: a local help file in the program folder and pages of the web
// site under one base address (an installation setting). Every help button
// of the program opens its page through OpenHelpUrl.
//
// The base address is the key WEB_SITE of section [INTERFACE] of
// AppDir + "setup.ini", an https address ("https://aide.example.com/tradivo");
// without it, or with anything else there, the program's default address.

#include <QString>

// The base address of the help site (https only), without a trailing slash.
QString WebSiteAddress();
// Opens WebSiteAddress() + pagePath ("/gestion-des-dossiers"...).
void OpenHelpPage(const QString &pagePath);
// Asks first when ShowMessageUrl is set, checks that the page answers (with
// a time-out) and opens it with the desktop's browser; only http and https
// addresses are opened. A page that does not answer shows
// "strstrRessourceNotAvailable".
void OpenHelpUrl(const QString &address);

// How long OpenHelpUrl waits for a help page to answer.
inline constexpr int kHelpPageTimeoutMs = 5000;
// Whether an http or https address answers a GET with a success status
// within `timeoutMs`. Window messages go on being served meanwhile (user
// input aside), so the windows stay painted.
bool HelpPageAnswers(const QString &address, int timeoutMs = kHelpPageTimeoutMs);

// The commands of the Help menu.
// "Aide...": the local help file HelpDir + "sommaire.htm" (AppDir + "aide/"
// while no folder is open); a missing file is not reported.
void LocalHelp();
// "Manuel en lignes....": asks (Yes/No), then opens the site.
void OnlineManual();
// "Visitez le site internet de Quelsor": asks (Yes/No), then clicks the
// site link of the main window (SiteLinkClicked), which asks again.
void VisitWebSite();
// The site link of the main window: asks (Yes/No); unless the answer is No
// the site opens.
void SiteLinkClicked();
